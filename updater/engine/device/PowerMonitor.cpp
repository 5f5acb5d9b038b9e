// Forcing and restoring the system power state around one updater run.
#include "updater/engine/device/PowerMonitor.h"

#include "core/log/DebugLog.h"
#include "platform/power/power.h"

// Brackets an updater run: ForceSystemPowerState takes the device out of a state other than ON,
// and PowerMonitor later undoes that. Both go through QuerySystemPowerState, whose first
// successful reading becomes m_InitialState, the value to restore. m_Forced and m_ForcedOn carry
// what was done from the one call to the other.
CPowerMonitor g_PowerMonitor;

namespace {

struct CStateName {
  DWORD flag;
  LPCWSTR line;
};

const CStateName kStateLines[] = {
    {POWER_STATE_IDLE, u"System Power State - Idle"},
    {POWER_STATE_ON, u"System Power State - On"},
    {POWER_STATE_OFF, u"System Power State - Off"},
    {POWER_STATE_CRITICAL, u"System Power State - Critical"},
    {POWER_STATE_BOOT, u"System Power State - Boot"},
    {POWER_STATE_SUSPEND, u"System Power State - Suspend"},
    {POWER_STATE_RESET, u"System Power State - Reset"},
};

// Besides writing the log line, this sets the system power state back to m_InitialState.
void LogResetting(const CPowerMonitor* monitor) {
  LogMessage(u"PowerMonitor: resetting power status to original value of 0x%X", monitor->m_InitialState);
  SetSystemPowerState(nullptr, monitor->m_InitialState, 0);
}

}  // namespace

DWORD QuerySystemPowerState(CPowerMonitor* monitor, bool log) {
  WCHAR name[64] = {};
  DWORD flags = 0;
  // Only 63 of the 64 zeroed characters are offered, so the name stays terminated. A failed read
  // leaves both stored states as they were.
  if (GetSystemPowerState(name, 63, &flags) != ERROR_SUCCESS) return (DWORD)E_FAIL;
  if (monitor->m_InitialState == NV_POWER_STATE_NOT_READ) monitor->m_InitialState = flags;
  monitor->m_LastState = flags;
  if (log) {
    LogMessage(u"System Power State 0x%X name - \"%s\"", flags, name);
    for (const CStateName& state : kStateLines)
      if (flags & state.flag) LogMessage(u"%s", state.line);
  }
  return flags;
}

void ForceSystemPowerState(CPowerMonitor* monitor, bool allowed, bool toOn) {
  QuerySystemPowerState(monitor, true);
  // Without a first reading there would be nothing to restore, so nothing is forced.
  if (!allowed || monitor->m_InitialState == NV_POWER_STATE_NOT_READ ||
      (monitor->m_InitialState & POWER_STATE_ON) != 0)
    return;
  if (toOn) {
    LogMessage(u"PowerMonitor: System Power State is not ON - forcing to ON (force ON in configuration)");
    SetSystemPowerState(nullptr, POWER_STATE_ON, 0);
    monitor->m_Forced = true;
    monitor->m_ForcedOn = true;
  } else {
    LogMessage(u"PowerMonitor: System Power State is not ON - forcing to IDLE");
    SetSystemPowerState(nullptr, POWER_STATE_IDLE, 0);
    monitor->m_Forced = true;
    monitor->m_ForcedOn = false;
  }
}

void PowerMonitor(CPowerMonitor* monitor) {
  if (!monitor->m_Forced) return;
  const DWORD state = QuerySystemPowerState(monitor, false);
  // E_FAIL is a bit pattern too, so a failed read is ruled out before the state flags are tested.
  const bool read = state != (DWORD)E_FAIL;
  if (monitor->m_ForcedOn) {
    if (read && (state & POWER_STATE_ON)) {
      LogMessage(u"PowerMonitor: force on option enabled, and still is in ON state");
      LogResetting(monitor);
    } else {
      LogMessage(u"PowerMonitor: updated started in Idle state, but no longer in Idle state");
    }
  } else if (read && (state & POWER_STATE_IDLE)) {
    LogMessage(u"PowerMonitor: updated started in Idle state, and still is in Idle state");
    LogResetting(monitor);
  } else {
    LogMessage(u"PowerMonitor: updated started in Idle state, but no longer in Idle state");
  }
  // With the flags cleared, a second call returns at once and cannot restore the state twice.
  monitor->m_Forced = false;
  monitor->m_ForcedOn = false;
}
