// The reports the updater writes into its debug log at the start of a command. The small text
// helpers the shell also uses are declared (and defined) on the floors that call them; this
// header brings them along for the shell's files.
#pragma once

#include "fetch/download/PageText.h"
#include "fetch/locations/LocationTimeText.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/base/types.h"

// Debug-log reports; each does nothing while the debug log is off.
// Every running program of the device with its heap (memory used and address space reserved)
// and its thread count.
void LogProcessMemoryReport();
// Whether the device runs on battery or external power.
void LogPowerSource();
// The device's power state as the power monitor reads it.
void LogPowerState();
