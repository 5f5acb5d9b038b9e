// Entry points of the updater's subsystems that this build does not have yet: the place
// database and time-zone look-ups. Each one writes "<name> - not available" to the debug log
// once per call and gives the answer that leaves the caller's data as it was.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"
#include "updater/engine/device/ClockSync.h"
#include "updater/engine/download/VersionCheck.h"
#include "updater/engine/notify/ShellNotifications.h"

class CWeatherForecast;
class CWeatherFeed;
class CDownloadHandler;
class CStationRecord;
struct CTemplateNearbyStation;
struct CTemplateNotification;

// Position and time zone of a location from the web or the city database; false.
bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, bool webAllowed, bool* updated);

// ---- Added by the download run ----
class CMapImage;

// The earthquake list's update level now (0 off ... 4 no data); 0 (off).
int GetEarthquakeUpdateLevel(const SYSTEMTIME& now);
// Downloads the earthquake feed; false (nothing downloaded).
bool DownloadEarthquakes();
// Downloads one map image for the location's local time; false (nothing downloaded).
bool UpdateMapImage(CMapImage* map, const SYSTEMTIME& localTime, bool forced);
// Adds or selects the location at the GPS position (the automatic GPS location); nothing.
void AddOrSelectAutomaticGpsLocation();
