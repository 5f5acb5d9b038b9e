// Skytune asked for what it cannot do, as a person or another program asks: a later start whose
// file is not there or whose line is no request, and a first start with a missing file, are told
// in a box and end with exit code 1 while a running program stays as it was; a location file
// that adds nothing (no usable code, a value out of range, a location switched off or listed
// already) says why and the start fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 20000;

bool Running(const PROCESS_INFORMATION& pi) {
  return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
}

// Whether the device holds a key of the location code.
bool HasLocationKey(const std::u16string& code) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  const bool found =
      RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (key) RegCloseKey(key);
  return found;
}

class SettingsRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&first_, &second_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  // A start with the command line, run to its end; its exit code. The boxes it showed are the
  // only ones in the message log.
  DWORD RunToItsEnd(const std::u16string& commandLine) {
    nvtest::EndStartedProgram(second_, kGuardMs);
    second_ = {};
    std::remove((nvtest::DeviceRoot() + "/run/msgbox.log").c_str());
    std::u16string line = commandLine;
    EXPECT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &second_));
    return ExitCodeOnceEnded(second_, kGuardMs);
  }

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
};

}  // namespace

// Opened while the program runs: a location file that is not there, and a line that asks for
// nothing. Each later start says so and fails; the running program goes on where it was.
TEST_F(SettingsRequests, ARequestThatCannotBeDoneIsToldAndTheLaterStartFails) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &first_));
  const struct {
    const char16_t* line;
    const char* told;
  } cases[] = {
      {u"\\missing.nvl", "missing.nvl could not be read"},
      {u"\\Missing.NVS", "Missing.NVS could not be read"},
      {u"bogus", "cannot do \\\"bogus\\\""},
      {u"2 5", "cannot do \\\"2 5\\\""},
      // Numbers beyond an int: a scanner wrapped them into location 2's editor and into the
      // locations page's own 1.
      {u"1 4294967298", "cannot do \\\"1 4294967298\\\""},
      {u"4294967297", "cannot do \\\"4294967297\\\""},
      // A word that only begins with a number: a reader of its start took location 2 and 0.
      {u"1 2abc", "cannot do \\\"1 2abc\\\""},
      {u"1 0x2", "cannot do \\\"1 0x2\\\""},
      // A number beyond the list: the first row's editor opened in its place.
      {u"1 7", "There is no location 7: the list holds 1 locations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    EXPECT_EQ(RunToItsEnd(c.line), 1u);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
  }
  EXPECT_TRUE(Running(first_));
  EXPECT_EQ(Title(), "NV Options");
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(2), u"");
  // A request it can do is still taken and the later start succeeds.
  EXPECT_EQ(RunToItsEnd(u"1 0"), 0u);
  EXPECT_EQ(TitleBecomes("Location"), "Location");
}

// A first start for a location number the list does not hold, or for a word that only begins
// with a number, opens no editor (the first row's opened in its place): it is told, with the
// list's count for a number beyond it, and the start fails.
TEST_F(SettingsRequests, AFirstStartForALocationTheListDoesNotHoldOpensNoEditorAndFails) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", u"SLXX0002"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0002", u"CityName", u"Othertown"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode3", u"SLXX0003"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0003", u"CityName", u"Thirdtown"));
  const struct {
    const char16_t* line;
    const char* told;
  } cases[] = {
      {u"1 7", "There is no location 7: the list holds 3 locations"},
      {u"1 3", "There is no location 3: the list holds 3 locations"},
      {u"1 2abc", "cannot do \\\"1 2abc\\\""},
      {u"1 0x2", "cannot do \\\"1 0x2\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.line));
    EXPECT_EQ(RunToItsEnd(c.line), 1u);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
  }
  EXPECT_EQ(StoredCode(3), u"SLXX0003");
}

// A listed location whose stored name is empty is a location of the list: Skytune opened on
// another location's editor, and closed, leaves it listed with its key (it removed both).
TEST_F(SettingsRequests, ALocationWithoutANameStaysListed) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", u"NONAME01"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\NONAME01", u"CityName", u""));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\NONAME01", u"Latitude", u"12.500000"));
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"1 0", &first_));
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  ShutDownAndEnd(&first_, kGuardMs);
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(2), u"NONAME01");
  EXPECT_TRUE(HasLocationKey(u"NONAME01"));
  EXPECT_EQ(Stored(u"NONAME01", u"Latitude"), u"12.500000");
}

// A first start for a settings file that is not there says so instead of opening the category
// list without a word, and ends as a failed request.
TEST_F(SettingsRequests, AFirstStartForAMissingFileSaysSoAndFails) {
  EXPECT_EQ(RunToItsEnd(u"\\missing.nvs"), 1u);
  EXPECT_NE(MessageLog().find("missing.nvs could not be read"), std::string::npos)
      << MessageLog();
  EXPECT_EQ(StoredCode(1), u"SLXX0001") << "nothing was replaced";
}

// A location file whose code names no place: the editor's "<New>" mark, or a code with a NUL
// (written escaped, as the settings files keep control characters) that would be cut to "CA".
// Nothing is added, no key is made, the person is told why and the start fails.
TEST_F(SettingsRequests, ALocationFileWithoutAUsableCodeImportsNothing) {
  const struct {
    const char* written;
    const char16_t* key;
  } cases[] = {
      {"XXXX0000=<New>", u"<New>"},
      {"XXXX0000*=CA\\x00XX0603", u"CA"},
      {"XXXX0000*=CA\\x01XX0603", u"CA\x01XX0603"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::ofstream(nvtest::DeviceRoot() + "/fs/place.nvl")
        << "[SOFTWARE\\QUELMOR\\NIMBOVA]\nCITYCODE10000=XXXX0000\n" << c.written << "\n"
        << "[SOFTWARE\\QUELMOR\\NIMBOVA\\XXXX0000]\nAUTOUPDATE=1\nCITYNAME=Coldplace\n";
    // Headless, the question before the import takes its default answer (OK).
    EXPECT_EQ(RunToItsEnd(u"\\place.nvl"), 1u);
    EXPECT_NE(MessageLog().find("holds no usable location code. Nothing was imported."),
              std::string::npos)
        << MessageLog();
    EXPECT_EQ(MessageLog().find("The location was added."), std::string::npos) << MessageLog();
    EXPECT_EQ(StoredCode(1), u"SLXX0001");
    EXPECT_EQ(StoredCode(2), u"");
    EXPECT_FALSE(HasLocationKey(c.key));
  }
  EXPECT_FALSE(HasLocationKey(u"XXXX0000"));
}

// A location file with a usable code that still adds nothing: its AutoUpdate beyond any number
// (which the location's load takes for off), switched off, or a code the list holds. Each says
// why, and the start fails.
TEST_F(SettingsRequests, ALocationFileThatAddsNothingSaysWhyAndFails) {
  const struct {
    const char* code;
    const char* autoUpdate;
    const char* told;
    const char* more;
  } cases[] = {
      {"CAXX0603", "99999999999", "value AutoUpdate=99999999999 is out of range", ""},
      // Words that only begin with a number: the location was read as updated and added.
      {"CAXX0603", "1abc", "value AutoUpdate=1abc is out of range", ""},
      {"CAXX0603", "0x1", "value AutoUpdate=0x1 is out of range", ""},
      {"CAXX0603", "0", "is not updated automatically", ""},
      {"SLXX0001", "1", "Location Sampletown (SLXX0001) already exists", ""},
      // A position off the globe, which the location's load put at 0 and the import told added.
      {"CAXX0603", "1", "value Latitude=95 is out of range", "LATITUDE=95\n"},
      {"CAXX0603", "1", "value Longitude=1e400 is out of range", "LONGITUDE=1e400\n"},
      // Values that only begin with a number: read as 45 and as 0.
      {"CAXX0603", "1", "value Latitude=45abc is out of range", "LATITUDE=45abc\n"},
      {"CAXX0603", "1", "value Longitude=0x20 is out of range", "LONGITUDE=0x20\n"},
      // A location without a name, which no list shows.
      {"CAXX0603", "1", "The location CAXX0603 of the file has no name", "CITYNAME=\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    std::ofstream(nvtest::DeviceRoot() + "/fs/place.nvl")
        << "[SOFTWARE\\QUELMOR\\NIMBOVA]\nCITYCODE10000=XXXX0000\nXXXX0000=" << c.code << "\n"
        << "[SOFTWARE\\QUELMOR\\NIMBOVA\\XXXX0000]\nAUTOUPDATE=" << c.autoUpdate
        << "\nCITYNAME=Coldplace\n" << c.more;
    EXPECT_EQ(RunToItsEnd(u"\\place.nvl"), 1u);
    EXPECT_NE(MessageLog().find(c.told), std::string::npos) << MessageLog();
    EXPECT_EQ(StoredCode(2), u"");
    EXPECT_EQ(Stored(u"SLXX0001", u"CityName"), u"Sampletown");
  }
  EXPECT_FALSE(HasLocationKey(u"CAXX0603"));
}

// A location file refused as already listed changed nothing, so it tells the other programs
// nothing: the open console goes on. (An import that adds its location tells them to quit and
// reload, and the console ends; that shows the console would have heard.)
TEST_F(SettingsRequests, ARefusedLocationFileLeavesTheOpenConsoleRunning) {
  // The console's fresh view settings less "close when another program comes to the front".
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings",
                                     0x01D5000Au));
  ASSERT_NO_FATAL_FAILURE(StartConsoleWithWindow(u"0", &first_));
  const auto write = [](const char* code) {
    std::ofstream(nvtest::DeviceRoot() + "/fs/place.nvl")
        << "[SOFTWARE\\QUELMOR\\NIMBOVA]\nCITYCODE10000=XXXX0000\nXXXX0000=" << code << "\n"
        << "[SOFTWARE\\QUELMOR\\NIMBOVA\\XXXX0000]\nAUTOUPDATE=1\nCITYNAME=Coldplace\n";
  };
  write("SLXX0001");
  EXPECT_EQ(RunToItsEnd(u"\\place.nvl"), 1u);
  EXPECT_NE(MessageLog().find("already exists"), std::string::npos) << MessageLog();
  // The console ends within moments of a shutdown broadcast; this one must not come.
  EXPECT_EQ(WaitForSingleObject(first_.hProcess, 3000), (DWORD)WAIT_TIMEOUT) << "the console ended";

  write("CAXX0603");
  EXPECT_EQ(RunToItsEnd(u"\\place.nvl"), 0u);
  EXPECT_EQ(StoredCode(2), u"CAXX0603");
  EXPECT_EQ(WaitForSingleObject(first_.hProcess, kGuardMs), (DWORD)WAIT_OBJECT_0)
      << "an import that changed the list tells the console";
}
