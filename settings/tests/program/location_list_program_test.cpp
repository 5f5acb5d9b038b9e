// Skytune's location list while other programs change what is stored, driven as a person drives
// it: a code changed in the editor to one another location has; the updater adding a place by
// position while the program is open and handing it over; elevations outside any place read from
// a settings file, a location file and the registry.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/network_testutil.h"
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

constexpr char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
constexpr DWORD kGuardMs = 20000;

// A listed location with its own key, as the program finds it stored.
void StoreListed(int number, LPCWSTR code, LPCWSTR name) {
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), code));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", name));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Latitude", u"47.383330"));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate", 1));
}

// A settings or location file holding the values given (key path, name, text).
void WriteFile(LPCWSTR path, std::initializer_list<std::array<LPCWSTR, 3>> values) {
  CSettingsFile file(path, CSettingsFile::kWrite);
  for (const auto& [key, name, text] : values) ASSERT_TRUE(file.SetString(key, name, text));
}

DWORD StoredHome() {
  DWORD home = 0xDEADBEEF;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home);
  return home;
}

class LocationList : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&program_, &updater_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  void StartProgram(const std::u16string& commandLine) {
    ASSERT_NO_FATAL_FAILURE(StartIdle(commandLine, &program_));
  }

  // Started with the command line and left to end by itself (an import ends the program).
  void RunToItsEnd(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &program_));
    EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
    nvtest::EndStartedProgram(program_, kGuardMs);
    program_ = {};
  }

  void EndProgram() {
    ShutDownAndEnd(&program_, kGuardMs);
  }

  // The editor's Close, then the locations page's, then the end.
  void CloseEditorAndPageAndEnd() {
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Locations"), "Locations");
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
    ASSERT_NO_FATAL_FAILURE(EndProgram());
  }

  static bool MessageShown(const std::string& text) {
    for (int i = 0; i < kAttempts; ++i) {
      if (MessageLog().find(text) != std::string::npos) return true;
      Sleep(10);
    }
    return false;
  }

  PROCESS_INFORMATION program_{};
  PROCESS_INFORMATION updater_{};
};

}  // namespace

// A listed location's code changed to the code of another listed location is refused with the
// message that names that location; nothing is deleted, moved or merged, the editor shows the old
// code again and stays open, and its next Close stores the location as it was.
TEST_F(LocationList, ACodeChangedToAnotherListedLocationsCodeIsRefused) {
  StoreListed(1, u"MYPLACE1", u"Somewhere");
  StoreListed(2, u"MYPLACE2", u"Elsewhere");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\MYPLACE2", u"Latitude",
                                      u"-33.860000"));
  ASSERT_NO_FATAL_FAILURE(StartProgram(u"1 0"));
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  // A code the place list does not know is a custom code: its box takes the keys.
  Keys({"DOWN", "END"});
  for (int i = 0; i < 8; ++i) Keys({"BACK"});
  Type("MYPLACE2");
  Keys({"F1"});
  EXPECT_TRUE(MessageShown("already exists")) << MessageLog();
  EXPECT_NE(MessageLog().find("Elsewhere"), std::string::npos) << MessageLog();
  EXPECT_EQ(Title(), "Location") << "the editor stays open";
  EXPECT_EQ(StoredCode(1), u"MYPLACE1");
  EXPECT_EQ(Stored(u"MYPLACE1", u"CityName"), u"Somewhere");

  ASSERT_NO_FATAL_FAILURE(CloseEditorAndPageAndEnd());
  EXPECT_EQ(StoredCode(1), u"MYPLACE1");
  EXPECT_EQ(StoredCode(2), u"MYPLACE2");
  EXPECT_EQ(StoredCode(3), u"");
  EXPECT_EQ(Stored(u"MYPLACE1", u"CityName"), u"Somewhere");
  EXPECT_EQ(Stored(u"MYPLACE2", u"CityName"), u"Elsewhere");
  EXPECT_EQ(Stored(u"MYPLACE2", u"Latitude"), u"-33.860000") << "nothing merged into it";
}

// The updater adds the place nearest a position while the program is open on its category list,
// and hands "1 3" over to it: the running program reads the list again, opens the editor on the
// added location, and its Closes keep it listed, with HomeCity (which the updater made it)
// naming it.
TEST_F(LocationList, ALocationTheUpdaterAddsWhileTheProgramIsOpenIsEditedAndKept) {
  StoreListed(1, u"SLXX0001", u"Sampletown");
  StoreListed(2, u"SLXX0002", u"Otherton");
  StoreListed(3, u"SLXX0003", u"Thirdham");
  ASSERT_NO_FATAL_FAILURE(StartProgram(u""));
  // Berlin, longitudes East negative as the suite keeps them.
  std::u16string line = u"/addlocationclosettothesecoordinates 52.52 -13.40";
  ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &updater_));
  ASSERT_EQ(WaitForSingleObject(updater_.hProcess, kGuardMs), WAIT_OBJECT_0);
  const std::u16string added = StoredCode(4);
  ASSERT_FALSE(added.empty()) << dltest::ReadLog();
  const std::u16string name = Stored(added, u"CityName");
  ASSERT_FALSE(name.empty());
  // As the add by network position does after it.
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", 3));

  ASSERT_EQ(TitleBecomes("Location"), "Location") << dltest::ReadLog("NV_setup.txt");
  ASSERT_NO_FATAL_FAILURE(CloseEditorAndPageAndEnd());
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(3), u"SLXX0003");
  EXPECT_EQ(StoredCode(4), added);
  EXPECT_EQ(StoredCode(5), u"");
  EXPECT_EQ(Stored(added, u"CityName"), name);
  EXPECT_EQ(StoredHome(), 3u);
  // The editor was the added location's: its open is logged with its code.
  EXPECT_NE(dltest::ReadLog("NV_setup.txt").find(nvtext::ToUtf8(u"EditLocation 3 " + added)),
            std::string::npos)
      << dltest::ReadLog("NV_setup.txt");
}

// An elevation that no place has (or no number, "nan" among them) is taken as not set, with the
// log line that names it, wherever the program reads it: a settings file, a location file, the
// registry.
TEST_F(LocationList, AnElevationOutsideItsRangeIsReadAsNotSet) {
  const struct {
    const char* from;
    const char* elevation;
    std::u16string code;
  } cases[] = {{"settings file", "-1e30", u"UKXX0085"},
               {"location file", "1e9", u"AUXX0011"},
               {"registry", "250000", u"SLXX0001"},
               {"registry", "nan", u"SLXX0001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    StoreListed(1, u"SLXX0001", u"Sampletown");
    const std::string from = c.from;
    const std::u16string elevation = nvtext::FromUtf8(c.elevation);
    if (from == "settings file") {
      WriteFile(u"\\london.nvs",
                {{NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"},
                 {NV_REGISTRY_KEY, u"Debug", u"1"},
                 {NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", u"London"},
                 {NV_REGISTRY_KEY u"\\UKXX0085", u"Elevation", elevation.c_str()}});
      ASSERT_NO_FATAL_FAILURE(RunToItsEnd(u"\\london.nvs"));
    } else if (from == "location file") {
      WriteFile(u"\\graz.nvl", {{NV_REGISTRY_KEY, u"CityCode10000", u"XXXX0000"},
                                {NV_REGISTRY_KEY, u"XXXX0000", u"AUXX0011"},
                                {NV_REGISTRY_KEY u"\\XXXX0000", u"CityName", u"Graz"},
                                {NV_REGISTRY_KEY u"\\XXXX0000", u"Elevation", elevation.c_str()}});
      ASSERT_NO_FATAL_FAILURE(RunToItsEnd(u"\\graz.nvl"));
    } else {
      ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0001", u"Elevation",
                                     elevation.c_str()));
      // The locations page reads the list; its Close writes only what the page changed.
      ASSERT_NO_FATAL_FAILURE(StartProgram(u""));
      Keys({"2"});
      ASSERT_EQ(TitleBecomes("Locations"), "Locations");
      Keys({"F1"});
      ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
      ASSERT_NO_FATAL_FAILURE(EndProgram());
    }
    // Imported, the location is written as read; in the registry it stays as stored (no
    // program writes it back from what it read), read as not set.
    EXPECT_EQ(Stored(c.code, u"Elevation"),
              from == "registry" ? elevation : std::u16string(u"-1000.000000"));
    EXPECT_NE(dltest::ReadLog("NV_setup.txt").find(std::string("Stored value Elevation")),
              std::string::npos);
    std::remove((nvtest::DeviceRoot() + "/fs/NV_setup.txt").c_str());
  }
}
