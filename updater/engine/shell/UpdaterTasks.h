// The steps of the updater's commands that belong to its other subsystems: the download run,
// the location list, scheduling, power and keep-alive, the version check and the connection
// test, the add-location and maintenance commands, the image cache, the earthquake store and
// the notification events.
//
// The command dispatch calls these by name.
#pragma once

#include "core/signalling/UpdaterProtocol.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// ---- Imaging ----
// Starts and releases the imaging factory of the command.
void StartCommandImaging();
void ReleaseCommandImaging();

// ---- Power and keep-alive ----
// Resets the device's idle timer so that it does not suspend now.
void ResetDeviceIdleTimerNow();
// Starts the keep-alive thread of the process (once; later calls find it running).
void StartCommandKeepAlive();
// Tells the keep-alive that the run serves an automatic update.
void MarkKeepAliveAutomatic();
// Has the power monitor bring a device that is not ON into the IDLE state, when allowed.
void ForceCommandPowerState(bool allowed);
// The AC line status of the device's power (0 battery, 1 external, 2 backup battery); false
// when it cannot be read.
bool ReadAcLineStatus(BYTE* status);
// The power monitor's reading of the device's power state, written to the log.
void LogSystemPowerState();

// ---- Location list ----
// Loads the updater's location list, with full data only for the locations enabled for updates
// when onlyEnabled is set.
void LoadUpdaterLocationList(bool onlyEnabled);
// Creates the default set of locations.
void ConfigureDefaultLocationSet();
// Puts the location at the index back to its default settings.
void ResetLocationToDefaults(int index);
// Clears the location's weather data in memory and in the registry.
void ClearLocationWeatherData(int index);

// ---- Download run ----
// Writes LastDownloadTimeStamp (UTC now) into the product key.
void WriteLastDownloadTimeStamp();
// Records what came of the download run's connection: a connection made moves
// LastConnectedDownloadTimeStamp to now and forgets an earlier failure; one that could not be
// made is stored with its time and why, and told by the bubble of failed downloads.
void RecordDownloadConnection(bool connected);
// Refreshes the time zone and position of the locations from what the device holds, before a
// run starts (the web is asked only within a run); true when some location changed.
bool UpdateLocationTimeZones(bool forced, const SYSTEMTIME* utcNow);
// Whether an automatic update has anything to fetch now (with the reasons in the log).
bool IsAnythingToDownloadForAutomaticUpdate(bool logReasons);
// One download run over the download request, ending by the run's deadline.
void RunDownload(const Deadline& runDeadline);
// Sets the "latest" download counters to 0.
void ZeroLatestDownloadCounters();

// ---- Scheduling ----
// Registers the timed starts of the connection stub for the next scheduled updates.
void ScheduleNextTimedStart();
// Removes every timed start of "nvcmstub.exe".
void RemoveScheduledStubStarts();

// ---- Version check and connection test ----
// The interactive version check.
void RunVersionCheck(const Deadline& runDeadline);
// The connection test, its messages owned by the window.
void RunConnectionTest(HWND owner);

// ---- Add-location commands ----
void RunAddLocationFromIpAddress();
void RunAddLocationFromGpsPosition();
void RunAddLocationNearCoordinates(LPCWSTR commandLine);

// ---- Maintenance commands ----
void RunIconSearch(LPCWSTR commandLine);
void RunRebuildImageIcons();
void RunDeleteVgaResources();
// True when the template ran.
bool RunTemplateTest(LPCWSTR commandLine);

// ---- Stores ----
// Deletes the cached images of a location (empty code: of every location), of one map or, with
// a map index of NV_UPDATER_ALL_MAPS or above, of all its maps.
void DeleteCachedImagesOf(LPCWSTR locationCode, int mapIndex);
// Empties the earthquake list and deletes its stored values.
void ClearStoredEarthquakes();
// Loads the stored notification events (the notification part of the updater).
void LoadStoredNotificationEvents();
