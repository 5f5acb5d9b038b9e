// Entry points of the updater's subsystems that this build does not have yet: map images. Each
// one writes "<name> - not available" to the debug log once per call and gives the answer that
// leaves the caller's data as it was.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "updater/engine/device/ClockSync.h"
#include "updater/engine/download/VersionCheck.h"
#include "updater/engine/notify/ShellNotifications.h"

class CMapImage;

// Downloads one map image for the location's local time; false (nothing downloaded).
bool UpdateMapImage(CMapImage* map, const SYSTEMTIME& localTime, bool forced);
