// The keep-alive watchdog's stages followed with an elapsed time the test gives, the wake-up
// interval from the device's suspend time-outs, the overrun count, and the power monitor that
// forces a device woken into a dark state to IDLE and puts it back.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/notifications/NotificationEvents.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/power/power.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "updater/engine/device/DeviceKeepAlive.h"
#include "updater/engine/device/PowerMonitor.h"
#include "updater/engine/shell/UpdaterTextHelpers.h"

namespace {

void NoPause(DWORD) {}

// What the watchdog asked for, in order.
std::vector<std::string> g_actions;
bool g_keepAliveOption = false;

const CKeepAliveActions kRecorder = {
    [](bool allowTerminate) { g_actions.push_back(allowTerminate ? "terminate" : "abort"); },
    [] { g_actions.push_back("broadcast"); },
    [] { g_actions.push_back("idle"); },
    [](bool reset) {
      g_actions.push_back(reset ? "count-reset" : "count");
      return 0;
    },
    [] { return g_keepAliveOption; },
};

int CountOf(const std::string& action) {
  int n = 0;
  for (const std::string& a : g_actions) n += a == action;
  return n;
}

const DWORD kMinute = 60000;

TEST(KeepAliveStages, EscalateFromAbortToTermination) {
  g_actions.clear();
  CKeepAliveStages stages(kRecorder);
  // Woken every 18 s from 30 minutes on.
  DWORD elapsed = 30 * kMinute + 1;
  for (int i = 0; i < 4; ++i, elapsed += 18000) ASSERT_TRUE(stages.Step(elapsed, true));
  // At most two "aborting" broadcasts, no abort flag yet, the overrun counted once.
  EXPECT_EQ(CountOf("broadcast"), 2);
  EXPECT_EQ(CountOf("abort"), 0);
  EXPECT_EQ(CountOf("count"), 1);
  EXPECT_EQ(stages.Counter(), 4);

  g_actions.clear();
  elapsed = 31 * kMinute + 1;
  for (int i = 0; i < 3; ++i, elapsed += 18000) ASSERT_TRUE(stages.Step(elapsed, true));
  EXPECT_EQ(CountOf("abort"), 3);  // the abort flag is set as well from 31 minutes
  EXPECT_EQ(CountOf("broadcast"), 3);
  EXPECT_EQ(stages.Counter(), 7);

  g_actions.clear();
  elapsed = 32 * kMinute + 1;
  int wakes = 0;
  while (stages.Step(elapsed, true)) {
    elapsed += 18000;
    ASSERT_LT(++wakes, 100);
  }
  // Termination is requested on each wake while the counter is below 22; once it passes 30 the
  // thread ends.
  EXPECT_EQ(CountOf("terminate"), 22 - 7);
  EXPECT_EQ(stages.Counter(), 30);
  stages.Finish(true);
  EXPECT_EQ(CountOf("count-reset"), 0);  // an overrunning run keeps its count
}

TEST(KeepAliveStages, IdleTimerResetsDuringTheFirstMinutes) {
  struct Case {
    bool option;
    DWORD elapsed;
    bool resets;
  };
  const Case cases[] = {{false, 4 * kMinute, true},  {false, 6 * kMinute, false},
                        {true, 6 * kMinute, true},   {true, 14 * kMinute, true},
                        {true, 16 * kMinute, false}, {false, 20 * kMinute, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.elapsed / kMinute) + " minutes, option " +
                 std::to_string(c.option));
    g_actions.clear();
    g_keepAliveOption = c.option;
    CKeepAliveStages stages(kRecorder);
    EXPECT_TRUE(stages.Step(c.elapsed, true));
    EXPECT_EQ(CountOf("idle"), c.resets ? 1 : 0);
    // A timely automatic run clears the overrun streak when it ends.
    stages.Finish(true);
    EXPECT_EQ(CountOf("count-reset"), 1);
  }
  g_keepAliveOption = false;
}

void SetTimeout(LPCWSTR key, LPCWSTR name, DWORD seconds) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, key, name, seconds));
}

TEST(KeepAliveInterval, FromTheSuspendTimeouts) {
  const LPCWSTR timeouts = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
  const LPCWSTR power = u"SYSTEM\\CurrentControlSet\\Control\\Power";
  struct Case {
    DWORD seconds;
    bool wakeupPowerOff;
    DWORD interval;  // before the thread takes its 2000 ms off
  };
  const Case cases[] = {{180, true, 20000}, {180, false, 10000}, {45, true, 40000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + (c.wakeupPowerOff ? " with" : " without") +
                 " WakeupPowerOff");
    for (LPCWSTR name : {u"BattSuspendTimeout", u"ACSuspendTimeout", u"BattResumingSuspendTimeout",
                         u"ACResumingSuspendTimeout"})
      SetTimeout(timeouts, name, c.seconds);
    if (c.wakeupPowerOff)
      SetTimeout(power, u"WakeupPowerOff", c.seconds);
    else
      ASSERT_TRUE(RegClearValue(HKEY_LOCAL_MACHINE, power, u"WakeupPowerOff"));
    EXPECT_EQ(GetKeepAliveInterval(), c.interval);
  }
}

TEST(KeepAliveOverruns, CountedAcrossRunsAndResetByATimelyOne) {
  SetNotificationPause(NoPause);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(CountUpdateOverrun(false), i);
  EXPECT_EQ(CountUpdateOverrun(true), 0);
  DWORD stored = 0;
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, u"Software\\Quelmor\\Nimbova\\Update",
                            u"OverrunCount", &stored));
  EXPECT_EQ(CountUpdateOverrun(false), 1);

  // The eleventh overrun in a row tells the user.
  envtest::InstallEnglishLibrary();
  DataPaths().Load();
  for (int i = 2; i <= 10; ++i) CountUpdateOverrun(false);
  CNotificationEvents before;
  before.Load();
  EXPECT_EQ(before.GetAt(0), nullptr);
  EXPECT_EQ(CountUpdateOverrun(false), 11);
  CNotificationEvents after;
  after.Load();
  ASSERT_NE(after.GetAt(0), nullptr);
  EXPECT_EQ(after.GetAt(0)->m_Kind, NV_EVENT_KIND_OVERRUN);

  // A stored count at or beyond an int's end stays there, still overrunning.
  for (const DWORD large : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, u"Software\\Quelmor\\Nimbova\\Update",
                                       u"OverrunCount", large));
    EXPECT_EQ(CountUpdateOverrun(false), INT_MAX);
  }
}

TEST(KeepAliveThread, StartsOnceAndStops) {
  CDeviceKeepAlive keepAlive;
  const long resets = nvk::IdleTimerResetCount();
  ASSERT_TRUE(StartKeepAlive(&keepAlive));
  HANDLE thread = keepAlive.m_Thread;
  ASSERT_TRUE(StartKeepAlive(&keepAlive));
  EXPECT_EQ(keepAlive.m_Thread, thread);
  EXPECT_GE(nvk::IdleTimerResetCount(), resets + 2);
  StopKeepAlive(&keepAlive);
  EXPECT_EQ(keepAlive.m_Thread, nullptr);
  EXPECT_FALSE(keepAlive.m_Running.IsSet());
}

DWORD State() {
  DWORD flags = 0;
  EXPECT_EQ(GetSystemPowerState(nullptr, 0, &flags), (DWORD)ERROR_SUCCESS);
  return flags;
}

TEST(PowerMonitorState, ADarkDeviceGoesIdleForTheUpdateAndBackAfterwards) {
  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_SUSPEND | POWER_STATE_IDLE, 0),
            (DWORD)ERROR_SUCCESS);
  CPowerMonitor monitor;
  ForceSystemPowerState(&monitor, true, false);
  EXPECT_TRUE(monitor.m_Forced);
  EXPECT_EQ(State(), (DWORD)POWER_STATE_IDLE);
  PowerMonitor(&monitor);
  EXPECT_EQ(State(), (DWORD)(POWER_STATE_SUSPEND | POWER_STATE_IDLE));
  EXPECT_FALSE(monitor.m_Forced);

  // Something else switched the device on meanwhile: that state stays.
  CPowerMonitor second;
  ForceSystemPowerState(&second, true, false);
  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_ON, 0), (DWORD)ERROR_SUCCESS);
  PowerMonitor(&second);
  EXPECT_EQ(State(), (DWORD)POWER_STATE_ON);
}

TEST(PowerMonitorState, NothingIsForcedWhenOnOrNotAllowed) {
  CPowerMonitor on;
  ForceSystemPowerState(&on, true, false);
  EXPECT_FALSE(on.m_Forced);
  EXPECT_EQ(on.m_InitialState, (DWORD)POWER_STATE_ON);
  ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, 0), (DWORD)ERROR_SUCCESS);
  CPowerMonitor notAllowed;
  ForceSystemPowerState(&notAllowed, false, false);
  EXPECT_FALSE(notAllowed.m_Forced);
  EXPECT_EQ(State(), (DWORD)POWER_STATE_SUSPEND);
  // To full power, as the missing-component message asks.
  CPowerMonitor toOn;
  ForceSystemPowerState(&toOn, true, true);
  EXPECT_TRUE(toOn.m_ForcedOn);
  EXPECT_EQ(State(), (DWORD)POWER_STATE_ON);
}

}  // namespace

namespace {

TEST(PowerReports, SourceAndStateGoToTheLog) {
  dltest::SetPlatformText(u"Power", u"Battery");
  dltest::EnableDebugLog();
  LogPowerSource();
  LogPowerState();
  LogMessage(u"reports done");
  ASSERT_TRUE(dltest::WaitForLog("reports done"));
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("Power: Battery"), std::string::npos) << log;
  EXPECT_NE(log.find("System Power State 0x10000 name - \"on\""), std::string::npos) << log;
  EXPECT_NE(log.find("System Power State - On"), std::string::npos) << log;
}

}  // namespace
