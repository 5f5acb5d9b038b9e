// What one program stores of the options stays when another writes its own: Skytune's pages,
// the console's menu and the item's menu each store only what the person changed there, over
// what is stored now (a word of bits bit by bit), and every program is told at once. Driven as
// a person drives them: the console and Skytune as programs of the device, their menus and keys.
#include <gtest/gtest.h>

#include <string>

#include "core/menus/ProcessCommand.h"
#include "core/options/NVUpdateOptions.h"
#include "core/records/ConsoleSettings.h"
#include "core/settings/UnitSettings.h"
#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "settings/tests/program/program_test_support.h"

namespace {

using namespace skytunetest;

constexpr DWORD kGuardMs = 60000;
// The automatic-update menu's Forecast and Images of the connections that are not cellular.
constexpr UINT kAutoOtherForecast = kTextAutoOther + 2;
constexpr UINT kAutoOtherImages = kTextAutoOther + 3;
constexpr DWORD kOtherBits = NV_UPDATE_FORECAST_AUTO_OTHER | NV_UPDATE_IMAGES_AUTO_OTHER;

DWORD StoredUpdateType() {
  DWORD value = 0;
  (void)RegReadUserDword(nullptr, NV_UPDATE_KEY, u"UpdateType", &value);
  return value;
}

DWORD StoredDword(LPCWSTR name) {
  DWORD value = 99;
  (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, name, &value);
  return value;
}

std::string Hex(DWORD value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// A program's log (their debug logs are on).
std::string ProgramLog(const char* file) {
  std::string out;
  const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
  (void)nvtest::RunCommand(tool + " log " + file + " 2>/dev/null", &out);
  return out;
}

std::string ConsoleLog() { return ProgramLog("NV_SL.txt"); }

// Waits until the log holds the line; false when it did not within the guard.
bool LogShows(const char* file, const std::string& line) {
  for (int i = 0; i < kAttempts * 10; ++i) {
    if (ProgramLog(file).find(line) != std::string::npos) return true;
    Sleep(10);
  }
  return false;
}

class OptionsKept : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_UPDATE_KEY, u"UpdateType", NV_UPDATE_TYPE_DEFAULT));
    RegisterWindowMessages();
  }

  void TearDown() override {
    nvtest::EndStartedProgram(program_, kGuardMs);
    nvtest::EndStartedProgram(console_, kGuardMs);
  }

  void StartConsole() {
    // The console stays open behind Skytune (it closes when it loses the screen by default).
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_CONSOLE_SETTINGS_KEY, u"SLViewSettings",
                                       0x11D5000Au & ~SLVIEW_CLOSE_WHEN_DEACTIVATED));
    ASSERT_NO_FATAL_FAILURE(StartConsoleWithWindow(u"", &console_));
    console_window_ = FindWindowW(u"Skyloom", u"Skyloom");
    ASSERT_TRUE(console_window_);
  }

  // A command of the console's menu, as a tap on its item sends it; waits until the stored word
  // shows it (the console acts on its own time).
  void ConsoleMenu(UINT id, DWORD bit, bool on) {
    PostMessageW(console_window_, WM_COMMAND, id, 0);
    for (int i = 0; i < kAttempts * 10 && ((StoredUpdateType() & bit) != 0) != on; ++i) Sleep(10);
    ASSERT_EQ((StoredUpdateType() & bit) != 0, on) << Hex(StoredUpdateType());
  }

  // Skytune's category page opened by its key and closed untouched.
  void OpenAndClose(const char* key, const std::string& title) {
    Keys({key});
    ASSERT_EQ(TitleBecomes(title), title);
    Keys({"F1"});
    ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  }

  PROCESS_INFORMATION program_{};
  PROCESS_INFORMATION console_{};
  HWND console_window_ = nullptr;
};

}  // namespace

// Skytune open since before; meanwhile the console's menu unticks Images of automatic updates
// and the item's menu ticks "Show last update time". The Schedule and Today pages opened and
// closed untouched leave both as stored, and so does Skytune's end.
TEST_F(OptionsKept, APageClosedUntouchedKeepsWhatAnotherProgramStoredMeanwhile) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayLastUpdateTime", 0));
  ASSERT_NO_FATAL_FAILURE(StartIdle(u"", &program_));
  ASSERT_NO_FATAL_FAILURE(StartConsole());
  ASSERT_NO_FATAL_FAILURE(ConsoleMenu(kAutoOtherImages, NV_UPDATE_IMAGES_AUTO_OTHER, false));
  // The item's menu stores its switch alone.
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayLastUpdateTime", 1));
  const DWORD meanwhile = StoredUpdateType();

  ASSERT_NO_FATAL_FAILURE(OpenAndClose("7", "Schedule"));
  EXPECT_EQ(Hex(StoredUpdateType()), Hex(meanwhile)) << "the Schedule page's Close";
  ASSERT_NO_FATAL_FAILURE(OpenAndClose("3", "Today"));
  EXPECT_EQ(StoredDword(u"DisplayLastUpdateTime"), 1u) << "the Today page's Close";

  Keys({"F1"});
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
  EXPECT_EQ(Hex(StoredUpdateType()), Hex(meanwhile)) << "Skytune's end";
  EXPECT_EQ(StoredDword(u"DisplayLastUpdateTime"), 1u) << "Skytune's end";
}

// A menu toggle changes its bit alone in the word stored now: the console loaded UpdateType at
// its start; another program unticks Forecast since (here as a program that tells no one); the
// console's menu then unticks Images, and Forecast stays unticked. The change is told to every
// program, and the item (here this program, through the menu commands it shares with the
// console) then changes its own bit over both.
TEST_F(OptionsKept, AMenuToggleChangesItsBitAloneAndIsToldAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartConsole());
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_UPDATE_KEY, u"UpdateType",
                                NV_UPDATE_TYPE_DEFAULT & ~NV_UPDATE_FORECAST_AUTO_OTHER));
  sigtest::Receiver receiver;
  ASSERT_NO_FATAL_FAILURE(ConsoleMenu(kAutoOtherImages, NV_UPDATE_IMAGES_AUTO_OTHER, false));
  EXPECT_EQ(Hex(StoredUpdateType()), Hex(NV_UPDATE_TYPE_DEFAULT & ~kOtherBits))
      << "the console's copy of the other bits was written";
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged, kGuardMs)) << "the console told no one";

  // The item's copy as loaded before both changes; its menu ticks Forecast again.
  ASSERT_TRUE(NVUpdateOptions().Load(nullptr));
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_UPDATE_KEY, u"UpdateType",
                                NV_UPDATE_TYPE_DEFAULT & ~kOtherBits & ~NV_UPDATE_CLOCK_AUTO_OTHER));
  ASSERT_TRUE(ProcessCommand(kAutoOtherForecast, 0, false));
  EXPECT_EQ(Hex(StoredUpdateType()),
            Hex((NV_UPDATE_TYPE_DEFAULT & ~kOtherBits & ~NV_UPDATE_CLOCK_AUTO_OTHER) |
                NV_UPDATE_FORECAST_AUTO_OTHER));
}

// Fahrenheit chosen on the Units page and the page closed: stored, and the running console told
// at once, while Skytune still runs.
TEST_F(OptionsKept, APagesChangeIsToldWhenThePageClosesNotWhenTheProgramEnds) {
  ASSERT_NO_FATAL_FAILURE(StartIdle(u"", &program_));
  ASSERT_NO_FATAL_FAILURE(StartConsole());
  const size_t toldBefore = ConsoleLog().find("m_NV_Msg_Options_Changed message received") == std::string::npos ? 0 : 1;
  ASSERT_EQ(toldBefore, 0u) << "the console was told before anything changed";
  sigtest::Receiver receiver;
  Keys({"4"});
  ASSERT_EQ(TitleBecomes("Units"), "Units");
  // The temperature list has the focus: a letter picks its item.
  Type("F");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  EXPECT_EQ(StoredDword(u"TemperatureUnits"), 1u);
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged, kGuardMs)) << "not told at the page's Close";
  EXPECT_EQ(WaitForSingleObject(program_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "Skytune ended";
  // The console took it in (it reloads its records on the notice).
  std::string log;
  for (int i = 0; i < kAttempts * 10; ++i) {
    log = ConsoleLog();
    if (log.find("m_NV_Msg_Options_Changed message received") != std::string::npos) break;
    Sleep(10);
  }
  EXPECT_NE(log.find("m_NV_Msg_Options_Changed message received"), std::string::npos) << log;
  Keys({"F1"});
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
}

// A page open while another program stores one of its values shows the stored value: with
// Celsius shown, Fahrenheit is stored elsewhere; the person, seeing Fahrenheit, picks Celsius
// again and closes the page: Celsius is stored.
TEST_F(OptionsKept, AnOpenPageFollowsAChangeStoredElsewhere) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"TemperatureUnits", 0));
  ASSERT_NO_FATAL_FAILURE(StartIdle(u"", &program_));
  Keys({"4"});
  ASSERT_EQ(TitleBecomes("Units"), "Units");
  UnitSettings().SetTemperatureUnits(1);  // another program's store, told to every program
  ASSERT_TRUE(LogShows("NV_setup.txt", "FollowStoredOptions - page 3 shows the stored values again"))
      << ProgramLog("NV_setup.txt");
  Type("C");
  Keys({"F1"});
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  EXPECT_EQ(StoredDword(u"TemperatureUnits"), 0u) << "the person's choice was taken for no change";
  Keys({"F1"});
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
}
