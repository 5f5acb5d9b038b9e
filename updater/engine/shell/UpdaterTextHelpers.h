// The reports the updater writes into its debug log at the start of a command, and the bodies of
// a few small helpers whose declarations sit on the floors that call them (download/PageText.h,
// locations/LocationTimeText.h, SetHomeCity in locations/UpdaterLocationList.h).
//
// The updater's additions to the core string classes (SharedString::Right and GetAt, and
// CShortString's ANSI conversions, Append, MakeUpper and Trim) are declared with those classes
// and defined here.
#pragma once

#include "platform/base/types.h"
#include "updater/engine/download/PageText.h"
#include "updater/engine/locations/LocationTimeText.h"
#include "updater/engine/locations/UpdaterLocationList.h"

// Debug-log reports; each does nothing while the debug log is off.
// Every running program of the device with its heap (memory used and address space reserved)
// and its thread count.
void LogProcessMemoryReport();
// Whether the device runs on battery or external power.
void LogPowerSource();
// The device's power state as the power monitor reads it.
void LogPowerState();
