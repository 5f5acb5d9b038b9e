// Entry points of the updater's subsystems that this build does not have yet: the place
// database, time-zone look-ups, shell notifications. Each one writes "<name> - not available"
// to the debug log once per call and gives the answer that leaves the caller's data as it was.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherFeed;
class CDownloadHandler;
class CStationRecord;
struct CTemplateNearbyStation;
struct CTemplateNotification;

// Position and time zone of a location from the web or the city database; false.
bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, bool webAllowed, bool* updated);
// The run's single failure notification: one log line per run; no notification is shown.
void NotifyFailure(LPCWSTR detail);
// Start of each run: the failure notification may be given again.
void ResetFailureNotification();

// Adds an event to the updater's notification store; nothing.
void AddNotificationEvent(const CTemplateNotification& notification);

// ---- Added by the download run ----
class CMapImage;

// The earthquake list's update level now (0 off ... 4 no data); 0 (off).
int GetEarthquakeUpdateLevel(const SYSTEMTIME& now);
// Downloads the earthquake feed; false (nothing downloaded).
bool DownloadEarthquakes();
// Downloads one map image for the location's local time; false (nothing downloaded).
bool UpdateMapImage(CMapImage* map, const SYSTEMTIME& localTime, bool forced);
// The manual clock update from a time server; nothing.
void UpdateClockFromServer();
// Whether the automatic clock check is due; false.
bool IsClockCheckDue();
// Checks the device clock against a time server, correcting it; false (nothing corrected).
bool CheckDeviceClock(bool automatic);
// The version check, automatic or interactive; nothing.
void ShowVersionCheckResult(bool automatic);
// Adds or selects the location at the GPS position (the automatic GPS location); nothing.
void AddOrSelectAutomaticGpsLocation();
