// The power monitor: a scheduled start may wake the device into a state other than full power.
// For the update the monitor switches it to IDLE (the system runs, the screen stays dark) and at
// the end puts back the state it found, unless something else changed it meanwhile.
#pragma once

#include "platform/base/types.h"

#define NV_POWER_STATE_NOT_READ 0xFFFFFFFFu

class CPowerMonitor {
 public:
  DWORD m_InitialState = NV_POWER_STATE_NOT_READ;
  DWORD m_LastState = NV_POWER_STATE_NOT_READ;
  bool m_Forced = false;
  bool m_ForcedOn = false;
};

// The updater's one monitor.
extern CPowerMonitor g_PowerMonitor;

// The system power state flags, or E_FAIL; the first reading of the run is kept as the initial
// state. With log, the flags and their names go to the debug log.
DWORD QuerySystemPowerState(CPowerMonitor* monitor, bool log);
// When allowed and the device is not ON: switches it to IDLE (or ON with toOn).
void ForceSystemPowerState(CPowerMonitor* monitor, bool allowed, bool toOn);
// Puts back the initial state when this program changed it and nothing else did since.
void PowerMonitor(CPowerMonitor* monitor);
