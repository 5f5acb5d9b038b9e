// Entry points of the updater's subsystems that this build does not have yet: the station
// database, the choice of the current-conditions station, METAR
// downloads, shell notifications. Each one writes "<name> - not available" to the debug log
// once per call and gives the answer that leaves the caller's data as it was.
#pragma once

#include "core/signalling/StopFlag.h"
#include "platform/base/types.h"

class CWeatherForecast;
class CWeatherFeed;
class CDownloadHandler;
class CStationRecord;
struct CTemplateNearbyStation;
struct CTemplateNotification;

// Sets up the stations of a location that has none; nothing.
void FindAvailableICAOForLocation(CWeatherForecast* location);
// One station's METAR report; false with *result E_FAIL.
bool DownloadMETARForStation(CWeatherFeed* feed, CDownloadHandler* handler, CStationRecord* station,
                             int* result, CStopFlag* stop, int index);
// Chooses the station that gives the current conditions; false (nothing chosen).
bool DetermineTheBestCurrentConditions(CWeatherFeed* feed, const SYSTEMTIME& now);
// The alert notifications after a METAR run; nothing.
void PostCurrentConditionsAlerts(CWeatherFeed* feed);
// The run's single failure notification: one log line per run; no notification is shown.
void NotifyFailure(LPCWSTR detail);
// Start of each run: the failure notification may be given again.
void ResetFailureNotification();

// Whether the location shows alerts (the alert-notification bit of its Options, as no station
// decides yet).
bool LocationWantsAlerts(CWeatherForecast* location, int station);
// The stations nearest a position, nearest first; 0 (no station database).
int FindICAOFromLocation(double latitude, double longitude, CTemplateNearbyStation* stations,
                         int max);
// Adds an event to the updater's notification store; nothing.
void AddNotificationEvent(const CTemplateNotification& notification);

// ---- Added by the download run ----
class CMapImage;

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
