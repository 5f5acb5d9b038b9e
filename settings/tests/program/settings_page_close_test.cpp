// What Skytune's pages store and when: a page's values (its ticked boxes included) reach the
// registry only when it closes, in one change, so a program killed (SIGKILL) before or during the
// Close leaves them all as they were or all as set; a new location's slot is stored only when
// the editor adds it, and a "<New>" slot an ended program left behind goes when the list is read;
// after a sub-page closes, the control that had the focus takes the keys again.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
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

// Three switches of the home-screen item's page: one taken at Close since ever, two that used to
// be stored the moment they were ticked.
constexpr const char16_t* kSwitches[] = {u"EnableTodayScreenTouchHandling", u"DisplaySettingsButton",
                                         u"DisplayIconIconsBelow"};
using Switches = std::array<DWORD, 3>;
constexpr Switches kBefore = {0, 1, 0};
constexpr Switches kAfter = {1, 0, 1};

Switches StoredSwitches() {
  Switches values{};
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = 99;
    (void)RegReadUserDword(nullptr, NV_REGISTRY_KEY, kSwitches[i], &values[i]);
  }
  return values;
}

void StoreSwitches(const Switches& values) {
  for (size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, kSwitches[i], values[i]));
}

std::string Text(const Switches& values) {
  return std::to_string(values[0]) + std::to_string(values[1]) + std::to_string(values[2]);
}

bool KeyExists(const std::u16string& path) {
  return CRegKeyReader::KeyExists(nullptr, path.c_str());
}

class SettingsPageClose : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallWithOneLocation());
    RegisterWindowMessages();
  }

  void TearDown() override { nvtest::EndStartedProgram(program_, kGuardMs); }

  void Kill() {
    TerminateProcess(program_.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(program_.hProcess, kGuardMs), WAIT_OBJECT_0);
    nvtest::EndStartedProgram(program_, kGuardMs);
    program_ = {};
  }

  // The home-screen item's page open with its three switches turned over by keys: Return on the
  // first control, then Down to the settings button and to the icons below it.
  void TurnTheSwitchesOver() {
    ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
    RunTool("key Skytune 3");
    ASSERT_EQ(TitleBecomes("Today"), "Today");
    Keys({"RETURN", "DOWN", "DOWN", "RETURN", "DOWN", "RETURN"});
  }

  PROCESS_INFORMATION program_{};
};

}  // namespace

// Its rounds are dealt to 3 tests, so that each stays short on a busy machine.
constexpr int kSettingsPageCloseShards = 3;
class SettingsPageCloseRounds : public SettingsPageClose, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsPageCloseRounds, APagesValuesLandWholeAtItsCloseOrNotAtAll) {
  ASSERT_NO_FATAL_FAILURE(StoreSwitches(kBefore));
  // Killed with the page open: nothing of it is stored.
  ASSERT_NO_FATAL_FAILURE(TurnTheSwitchesOver());
  ASSERT_NO_FATAL_FAILURE(Kill());
  EXPECT_EQ(Text(StoredSwitches()), Text(kBefore)) << "a ticked box waits for the page's Close";

  // Killed at a moment around the Close: all three as before, or all three as set.
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int before = 0, after = 0;
  for (int round = GetParam(); round < 13; round += kSettingsPageCloseShards) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(StoreSwitches(kBefore));
    ASSERT_NO_FATAL_FAILURE(TurnTheSwitchesOver());
    PostMessageW(MainWindow(), WM_COMMAND, 1, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ASSERT_NO_FATAL_FAILURE(Kill());
    const Switches now = StoredSwitches();
    if (now == kAfter) ++after;
    else EXPECT_EQ(Text(now), Text(kBefore)) << "neither as before nor as set";
    if (now == kBefore) ++before;
  }
  RecordProperty("killed before the page's change", before);
  RecordProperty("killed after it", after);

  // Closed to the end, the page stores all three.
  ASSERT_NO_FATAL_FAILURE(StoreSwitches(kBefore));
  ASSERT_NO_FATAL_FAILURE(TurnTheSwitchesOver());
  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Settings..."), "Settings...");
  EXPECT_EQ(Text(StoredSwitches()), Text(kAfter));
  RunTool("key Skytune F1");
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shards, SettingsPageCloseRounds, ::testing::Range(0, kSettingsPageCloseShards));

// The updater opens the editor of a new location ("1"); the program is killed meanwhile.
TEST_F(SettingsPageClose, AKilledEditorLeavesNoNewLocation) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"1", &program_));
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  ASSERT_NO_FATAL_FAILURE(Kill());
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(2), u"") << "the slot is stored only when the editor adds a location";
}

// A "<New>" slot that a program ended long ago left in the list (with a key) goes with its key
// when the program next reads the list; the locations after it move up.
TEST_F(SettingsPageClose, ANewSlotLeftBehindGoesWhenTheListIsRead) {
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode2", u"<New>"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\<New>", u"CityName", u"<New>"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode3", u"SLXX0003"));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\SLXX0003", u"CityName", u"Othertown"));
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  RunTool("key Skytune F1");
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
  EXPECT_EQ(StoredCode(1), u"SLXX0001");
  EXPECT_EQ(StoredCode(2), u"SLXX0003");
  EXPECT_EQ(StoredCode(3), u"");
  EXPECT_FALSE(KeyExists(NV_REGISTRY_KEY u"\\<New>"));
  EXPECT_TRUE(KeyExists(NV_REGISTRY_KEY u"\\SLXX0003"));
}

// New opens the editor by Return; once the editor closes, Return on New opens it again without
// an arrow key first.
TEST_F(SettingsPageClose, TheControlThatHadTheFocusTakesTheKeysAfterASubPage) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindow(u"", &program_));
  RunTool("key Skytune 2");
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  RunTool("key Skytune RETURN");
  ASSERT_EQ(TitleBecomes("Location"), "Location");
  RunTool("key Skytune F1");
  ASSERT_EQ(TitleBecomes("Locations"), "Locations");
  RunTool("key Skytune RETURN");
  EXPECT_EQ(TitleBecomes("Location"), "Location");
  Keys({"F1", "F1", "F1"});
  EXPECT_EQ(ExitCodeOnceEnded(program_, kGuardMs), 0u);
}
