// The keep-alive watchdog: an updater run must neither be cut short by the device going to
// sleep nor run forever. One thread for the whole process keeps resetting the idle timer during
// the first minutes of the run and watches the run time: after 30 minutes the update is asked to
// abort, after 31 harder, after 32 the process is ended. Automatic runs that overrun are counted
// (OverrunCount), and a streak of them is reported to the user.
#pragma once

#include <atomic>

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

// What the watchdog does to the process; tests put recorders in their place.
struct CKeepAliveActions {
  void (*requestAbort)(bool allowTerminate);
  void (*broadcastAbort)();
  void (*resetIdleTimer)();
  int (*countOverrun)(bool reset);
  // The DeviceKeepAlive download option: keep the device awake for 15 minutes instead of 5.
  bool (*keepAliveOption)();
};

// The real actions: HandleAbortMessage, "Nimbova Abort Download", SystemIdleTimerReset,
// CountUpdateOverrun and the download options.
const CKeepAliveActions& DefaultKeepAliveActions();

// The watchdog's stages, one step per wake-up of its thread.
class CKeepAliveStages {
 public:
  explicit CKeepAliveStages(const CKeepAliveActions& actions) : m_Actions(actions) {}
  // Acts on the time since the start; false once the thread is to end.
  [[nodiscard]] bool Step(DWORD elapsed, bool countOverruns);
  // What the thread does when it ends: a run that never reached 30 minutes clears the count.
  void Finish(bool countOverruns);
  [[nodiscard]] int Counter() const { return m_Counter; }

 private:
  const CKeepAliveActions& m_Actions;
  int m_Counter = 0;
};

class CDeviceKeepAlive {
 public:
  HANDLE m_Thread = nullptr;
  HANDLE m_StopEvent = nullptr;
  CStopFlag m_Running;
  DWORD m_Interval = 20000;
  std::atomic<bool> m_CountOverruns{false};
  std::atomic<bool> m_HandleStored{false};
};

// The updater's one keep-alive.
extern CDeviceKeepAlive g_DeviceKeepAlive;

// Resets the idle timer and starts the thread unless it runs.
bool StartKeepAlive(CDeviceKeepAlive* keepAlive);
void StopKeepAlive(CDeviceKeepAlive* keepAlive);
// The wake-up period from the device's suspend time-outs, in ms (10000..60000, else 20000).
DWORD GetKeepAliveInterval();
// Adds one overrun (or, with reset, deletes the count) and tells the user of a long streak.
int CountUpdateOverrun(bool reset);
