// Skytune taking requests of later starts while it runs: a file handed over while an import's
// question is open is imported after it, a file handed over while a page is open first closes the
// page with its edits stored, and the program stays open for the person; a request it cannot take
// is said so by the later start. Each import keeps a backup of its own, also two in one minute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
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

// A location file of one place, as the locations page exports it.
void WriteLocationFile(LPCWSTR path, LPCWSTR code, LPCWSTR name) {
  CSettingsFile file(path, CSettingsFile::kWrite);
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode10000", u"XXXX0000"));
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"XXXX0000", code));
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\XXXX0000", u"CityName", name));
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\XXXX0000", u"AutoUpdate", u"1"));
}

// A settings file of one location, London, in the temperature unit given.
void WriteSettingsFile(LPCWSTR path, DWORD temperatureUnits) {
  CSettingsFile file(path, CSettingsFile::kWrite);
  ASSERT_TRUE(file.SetDword(NV_REGISTRY_KEY, u"TemperatureUnits", temperatureUnits));
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"));
  ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", u"London"));
}

DWORD TemperatureUnits() {
  DWORD units = 99;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", &units);
  return units;
}

// The list position (from 1) that holds the code; 0 when none does.
int ListedAt(const std::u16string& code) {
  for (int n = 1; n <= 10; ++n)
    if (StoredCode(n) == code) return n;
  return 0;
}

// Polls until the condition holds (the program works on its own time).
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < kAttempts && !condition(); ++i) Sleep(10);
  return condition();
}

bool Running(const PROCESS_INFORMATION& pi) { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

class SettingsHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", 1));
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&first_, &second_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  // A later start with the command line, run to its end; its exit code.
  DWORD StartASecondTime(const std::u16string& commandLine) {
    nvtest::EndStartedProgram(second_, kGuardMs);
    second_ = {};
    std::u16string line = commandLine;
    EXPECT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &second_));
    return ExitCodeOnceEnded(second_, kGuardMs);
  }

  // Answers every box of the running program with Return, as a person does, until the test holds.
  template <typename Done>
  bool AnswerBoxesUntil(Done done) {
    for (int i = 0; i < kAttempts && !done(); ++i) {
      if (FindWindowW(nullptr, u"Import")) RunTool("key Skytune RETURN");
      else Sleep(10);
    }
    return done();
  }

  void EndFirst() {
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(ExitCodeOnceEnded(first_, kGuardMs), 0u);
  }

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
};

}  // namespace

// The person at the screen is asked about the settings file; meanwhile a location file is opened
// too. It waits for the settings import and is then imported into the new configuration.
TEST_F(SettingsHandOver, AFileHandedOverDuringAnImportIsImportedAfterIt) {
  ASSERT_NO_FATAL_FAILURE(WriteSettingsFile(u"\\a.nvs", 2));
  ASSERT_NO_FATAL_FAILURE(WriteLocationFile(u"\\t.nvl", u"CAXX0504", u"Toronto"));
  RunTool("reg set 'HKLM\\Platform' UserAtScreen dword 1");
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"\\a.nvs", &first_));
  for (int i = 0; i < kAttempts && !FindWindowW(nullptr, u"Import"); ++i) Sleep(10);
  ASSERT_TRUE(FindWindowW(nullptr, u"Import")) << "the question about the settings file";

  EXPECT_EQ(StartASecondTime(u"\\t.nvl"), 0u) << "handed over";
  EXPECT_TRUE(AnswerBoxesUntil([] { return ListedAt(u"CAXX0504") != 0; })) << MessageLog();
  EXPECT_EQ(StoredCode(1), u"UKXX0085") << "the settings file came first";
  EXPECT_EQ(ListedAt(u"CAXX0504"), 2);
  EXPECT_EQ(Stored(u"CAXX0504", u"CityName"), u"Toronto");
  EXPECT_EQ(TemperatureUnits(), 2u);
  // The program stays for the person who handed the file over: a later start still finds it.
  EXPECT_EQ(StartASecondTime(u""), 0u);
  EXPECT_TRUE(Running(first_));
  EndFirst();
}

// Kelvin is chosen on the units page, then a location file is opened: the page closes as its
// Close does (Kelvin stored), Ottawa is added and the program stays open at its list.
TEST_F(SettingsHandOver, AFileHandedOverWhileAPageIsOpenKeepsThePagesEditAndTheProgram) {
  ASSERT_NO_FATAL_FAILURE(WriteLocationFile(u"\\temp\\ottawa.nvl", u"CAXX0343", u"Ottawa"));
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &first_));
  RunTool("key Skytune 4");
  ASSERT_EQ(TitleBecomes("Units"), "Units");
  RunTool("key Skytune K");

  // Headless, the question takes its default answer (OK).
  EXPECT_EQ(StartASecondTime(u"\\temp\\ottawa.nvl"), 0u);
  EXPECT_EQ(TitleBecomes("Settings..."), "Settings...") << "the page was closed";
  EXPECT_TRUE(Eventually([] { return ListedAt(u"CAXX0343") == 2; }));
  EXPECT_TRUE(Running(first_));
  EXPECT_EQ(TemperatureUnits(), 2u) << "Kelvin, stored by the page's Close";

  // It goes on taking requests: the locations page, and Exit from the list ends it normally.
  EXPECT_EQ(StartASecondTime(u"1 0"), 0u);
  EXPECT_EQ(TitleBecomes("Location"), "Location");
  RunTool("key Skytune F1");
  EXPECT_EQ(TitleBecomes("Locations"), "Locations");
  EndFirst();
}

// A command line too long to carry to the running program is not dropped without a word: the
// later start says so and fails, and the running program goes on.
TEST_F(SettingsHandOver, ARequestThatCannotBeHandedOverIsSaidSoByTheLaterStart) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &first_));
  // "1 0", its two words far apart.
  const std::u16string tooLong = u"1" + std::u16string(40000, u' ') + u"0";
  EXPECT_NE(StartASecondTime(tooLong), 0u);
  EXPECT_NE(MessageLog().find("did not take"), std::string::npos) << MessageLog();
  EXPECT_TRUE(Running(first_));
  EXPECT_EQ(Title(), "NV Options");
  EndFirst();
}

// Two imports within the same minute: the first backup holds the person's own settings and the
// second the first file's; neither replaces the other.
TEST_F(SettingsHandOver, TwoImportsInOneMinuteKeepTwoBackups) {
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  SYSTEMTIME start{};
  start.wYear = 2026, start.wMonth = 12, start.wDay = 14, start.wHour = 12, start.wMinute = 30;
  ASSERT_TRUE(SetSystemTime(&start));
  ASSERT_NO_FATAL_FAILURE(WriteSettingsFile(u"\\a.nvs", 2));
  ASSERT_NO_FATAL_FAILURE(WriteSettingsFile(u"\\b.nvs", 3));
  EXPECT_EQ(StartASecondTime(u"\\a.nvs"), 0u);
  EXPECT_EQ(StartASecondTime(u"\\b.nvs"), 0u);
  EXPECT_EQ(TemperatureUnits(), 3u);

  std::vector<std::u16string> backups;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"\\My Documents\\nvsettings-*.original.nvs", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do backups.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  ASSERT_EQ(backups.size(), 2u) << MessageLog();

  // The clock was set to the start of a minute: the minute's name, then the same with "-2".
  DWORD first = 0, second = 0;
  for (const std::u16string& name : backups) {
    CSettingsFile file((u"\\My Documents\\" + name).c_str(), CSettingsFile::kRead);
    DWORD units = 0;
    ASSERT_TRUE(file.GetDword(NV_REGISTRY_KEY, u"TemperatureUnits", &units)) << nvtext::ToUtf8(name);
    (name.find(u"-2.original") == std::u16string::npos ? first : second) = units;
  }
  EXPECT_EQ(first, 1u) << "the person's own settings";
  EXPECT_EQ(second, 2u) << "the first file's";
}
