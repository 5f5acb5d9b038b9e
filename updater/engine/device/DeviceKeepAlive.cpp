// The keep-alive thread and its abort stages. The stages are a step function of the elapsed
// time, so that the escalation can be followed with a tick count the caller controls.
#include "updater/engine/device/DeviceKeepAlive.h"

#include <algorithm>
#include <climits>

#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/WindowsFriendlyMsgWait.h"
#include "core/time/ElapsedTicks.h"
#include "platform/kernel/kernel.h"
#include "platform/power/power.h"
#include "platform/registry/registry.h"
#include "fetch/abort/UpdaterAbort.h"
#include "core/records/DownloadOptions.h"
#include "fetch/notify/ShellNotifications.h"

// Runs one background thread that wakes at a period derived from the device's suspend time-outs
// and hands the elapsed time to CKeepAliveStages::Step. Early steps reset the idle timer, later
// ones ask for an abort with rising force, and Finish settles the overrun count after the loop.
// StartKeepAlive and StopKeepAlive steer the thread through the flags and the event in
// CDeviceKeepAlive. The stages act only through CKeepAliveActions, so they depend on neither the
// thread nor a clock.
CDeviceKeepAlive g_DeviceKeepAlive;

namespace {

const LPCWSTR kUpdateKey = u"Software\\Quelmor\\Nimbova\\Update";
const LPCWSTR kTimeoutsKey = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
const LPCWSTR kPowerKey = u"SYSTEM\\CurrentControlSet\\Control\\Power";
const DWORD kDefaultTimeout = 15000;
const int kOverrunMinutes = 30;
const DWORD kTerminateAfter = 1920000;  // 32 minutes
const DWORD kHarderAfter = 1860000;     // 31 minutes
const DWORD kAbortAfter = 1800000;      // 30 minutes
const DWORD kLongKeepAlive = 900000;    // 15 minutes
const DWORD kShortKeepAlive = 300000;   // 5 minutes

void BroadcastAbort() {
  RegisterWindowMessages();
  BroadcastAbortDownload();
}

bool KeepAliveOptionOn() { return DownloadOptions().m_DeviceKeepAlive != 0; }

// A suspend time-out of the power manager in ms; the default when missing or 0.
DWORD TimeoutMs(LPCWSTR key, LPCWSTR name) {
  DWORD seconds = 0;
  if (!RegReadDword(HKEY_LOCAL_MACHINE, key, name, &seconds) || seconds == 0)
    return kDefaultTimeout;
  return seconds * 1000;
}

DWORD KeepAliveThread(LPVOID parameter) {
  CDeviceKeepAlive* keepAlive = static_cast<CDeviceKeepAlive*>(parameter);
  // Waits until StartKeepAlive has stored the handle in m_Thread; a cleared m_Running ends the
  // wait too. The run time is counted only from after this loop.
  while (!keepAlive->m_HandleStored.load() && keepAlive->m_Running.IsSet())
    WindowsFriendlyMsgWait(nullptr, &keepAlive->m_Running, keepAlive->m_StopEvent, 100);
  CElapsedTicks clock(TickStepBack::RestartCount);
  DWORD interval = GetKeepAliveInterval();
  // Wakes 2 seconds earlier than the computed period: 10000 becomes 8000, 60000 becomes 58000.
  if (interval > 5000) interval -= 2000;
  keepAlive->m_Interval = interval;
  LogMessage(u"DeviceKeepAliveThread - Keep Alive Interval %ldms", (LONG)interval);
  CKeepAliveStages stages(DefaultKeepAliveActions());
  while (keepAlive->m_Running.IsSet() && keepAlive->m_StopEvent) {
    WindowsFriendlyMsgWait(nullptr, &keepAlive->m_Running, keepAlive->m_StopEvent, interval);
    // A stop during the wait must not lead to one more step, which could reset the idle timer or
    // broadcast an abort.
    if (!keepAlive->m_Running.IsSet()) break;
    if (!stages.Step(clock.Elapsed(), keepAlive->m_CountOverruns.load())) break;
  }
  stages.Finish(keepAlive->m_CountOverruns.load());
  LogMessage(u"DeviceKeepAliveThread - Keep Alive stopping");
  keepAlive->m_Running.Clear();
  return 0;
}

}  // namespace

const CKeepAliveActions& DefaultKeepAliveActions() {
  // CKeepAliveStages keeps a reference to its actions, so they must outlive it; a static does.
  static const CKeepAliveActions actions = {HandleAbortMessage, BroadcastAbort,
                                            SystemIdleTimerReset, CountUpdateOverrun,
                                            KeepAliveOptionOn};
  return actions;
}

bool CKeepAliveStages::Step(DWORD elapsed, bool countOverruns) {
  // The longest time is tested first, since 33 minutes exceeds all three limits and would
  // otherwise stay in the mildest stage. m_Counter runs on across the stages and limits how often
  // each one acts.
  if (elapsed > kTerminateAfter) {
    if (m_Counter < 22) {
      LogMessage(u"DeviceKeepAlive - been running for over %d minutes - terminating process",
                 kOverrunMinutes);
      m_Actions.requestAbort(true);
      m_Actions.broadcastAbort();
    }
    // From 22 on the steps only count. Entered with 20, this stage makes two requests, and its
    // eleventh step returns false and ends the thread.
    if (++m_Counter > 30) {
      m_Counter = 30;
      return false;
    }
  } else if (elapsed > kHarderAfter) {
    if (m_Counter < 12) {
      LogMessage(u"DeviceKeepAlive - been running for over %d minutes - aborting harder",
                 kOverrunMinutes);
      m_Actions.requestAbort(false);
      m_Actions.broadcastAbort();
    }
    if (++m_Counter > 20) m_Counter = 20;
  } else if (elapsed > kAbortAfter) {
    // Counter 0 marks the first step past 30 minutes, so one run adds at most one overrun.
    if (m_Counter == 0 && countOverruns) m_Actions.countOverrun(false);
    if (m_Counter < 2) {
      LogMessage(u"DeviceKeepAlive - been running for over %d minutes - aborting", kOverrunMinutes);
      m_Actions.broadcastAbort();
    }
    // The cap keeps the next stage able to act: however many steps fall here, the counter enters
    // the 31-minute stage at 10 at most, below its limit of 12, which leaves room for two
    // requests.
    if (++m_Counter > 10) m_Counter = 10;
  } else if (elapsed < kLongKeepAlive &&
             (m_Actions.keepAliveOption() || elapsed < kShortKeepAlive)) {
    m_Actions.resetIdleTimer();
  }
  return true;
}

void CKeepAliveStages::Finish(bool countOverruns) {
  // A counter still at 0 means that no abort stage was entered, so the streak of overruns is over.
  if (m_Counter == 0 && countOverruns) m_Actions.countOverrun(true);
}

DWORD GetKeepAliveInterval() {
  DWORD smallest = TimeoutMs(kTimeoutsKey, u"BattSuspendTimeout");
  for (DWORD value : {TimeoutMs(kTimeoutsKey, u"ACSuspendTimeout"),
                      TimeoutMs(kTimeoutsKey, u"BattResumingSuspendTimeout"),
                      TimeoutMs(kTimeoutsKey, u"ACResumingSuspendTimeout"),
                      TimeoutMs(kPowerKey, u"WakeupPowerOff")}) {
    if (value < smallest) smallest = value;
  }
  // Subtracting only above 5000 keeps the unsigned value from wrapping. With one time-out missing
  // and the rest longer, 15000 is the smallest and gives 10000; with all at 300 seconds, 295000 is
  // out of range and gives 20000.
  const DWORD result = smallest > 5000 ? smallest - 5000 : 0;
  return result < 10000 || result > 60000 ? 20000 : result;
}

int CountUpdateOverrun(bool reset) {
  if (reset) {
    (void)RegClearValue(HKEY_CURRENT_USER, kUpdateKey, u"OverrunCount");
    return 0;
  }
  DWORD count = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, kUpdateKey, u"OverrunCount", &count)) count = 0;
  // Ranged before it grows: beyond an int it would be returned negative, and the largest DWORD
  // would wrap to 0 and start the series of overruns again.
  count = std::min<DWORD>(count, INT_MAX - 1) + 1;
  if (!RegWriteDwordCreateKey(HKEY_CURRENT_USER, kUpdateKey, u"OverrunCount", count))
    LogMessage(u"CountUpdateOverrun - OverrunCount not saved");
  // The first ten overruns are only logged; from the eleventh on the user is notified as well.
  if (count <= 10) {
    LogMessage(
        u"Automatic update overran - unable to complete within %d minutes - re-occurance count %ld",
        kOverrunMinutes, (LONG)count);
  } else {
    LogMessage(
        u"Automatic update continues to overrun - update rate too frequent for internet bandwidth, "
        u"number of "
        u"locations, and image configurations - re-occurance count %ld",
        (LONG)count);
    NotifyUpdateOverrun(&GetUpdaterNotificationEvents());
  }
  return (int)count;
}

bool StartKeepAlive(CDeviceKeepAlive* keepAlive) {
  SystemIdleTimerReset();
  if (keepAlive->m_Thread) return true;
  // Set before the thread exists, because both of its loops end as soon as the flag is clear.
  keepAlive->m_Running.Set();
  keepAlive->m_HandleStored.store(false);
  if (!keepAlive->m_StopEvent)
    keepAlive->m_StopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  keepAlive->m_Thread = CreateThread(nullptr, 262144, KeepAliveThread, keepAlive,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!keepAlive->m_Thread) {
    keepAlive->m_Running.Clear();
    return false;
  }
  keepAlive->m_HandleStored.store(true);
  return true;
}

void StopKeepAlive(CDeviceKeepAlive* keepAlive) {
  if (!keepAlive->m_Thread) return;
  // Cleared before the event is set, so that the thread finds the flag clear when it wakes.
  keepAlive->m_Running.Clear();
  if (keepAlive->m_StopEvent)
    SetEvent(keepAlive->m_StopEvent);
  else
    TerminateThread(keepAlive->m_Thread, 1);
  // At most the handheld's 100 ms pause, less when the thread is done sooner.
  WaitForSingleObject(keepAlive->m_Thread, 100);
  CloseHandle(keepAlive->m_Thread);
  if (keepAlive->m_StopEvent) CloseHandle(keepAlive->m_StopEvent);
  keepAlive->m_Thread = nullptr;
  keepAlive->m_StopEvent = nullptr;
}
