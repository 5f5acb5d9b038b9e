// Entry points of the updater's subsystems that this build does not have yet: the automatic
// GPS location. Each one writes "<name> - not available" to the debug log once per call and
// gives the answer that leaves the caller's data as it was.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "updater/engine/device/ClockSync.h"
#include "updater/engine/download/VersionCheck.h"
#include "updater/engine/notify/ShellNotifications.h"

// Adds or selects the location at the GPS position (the automatic GPS location); nothing.
void AddOrSelectAutomaticGpsLocation();
