/*
 * Forwards the steps of an updater command to the subsystems that carry them out, so that the
 * dispatch needs only the plain functions of the header. Most bodies are one call that fills in
 * arguments the caller does not choose. The few with logic of their own read the AC line, change
 * one location under the list lock, or record how a connection attempt ended. The keep-alive and
 * the power monitor are process-wide objects, so the calls on them act on shared state. Where a
 * registry write is checked here, its failure goes to the log and the command carries on.
 */
#include "updater/engine/shell/UpdaterTasks.h"

#include "core/base/LanguageLibrary.h"
#include "core/drawing/AlphaImage.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/time/RegistryTimeStamp.h"
#include "core/update/AutomaticUpdate.h"
#include "core/update/DownloadCounters.h"
#include "platform/kernel/kernel.h"
#include "platform/power/power.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/device/DeviceKeepAlive.h"
#include "updater/engine/device/PowerMonitor.h"
#include "core/update/TimedStarts.h"
#include "updater/engine/download/ConnectionTest.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "updater/engine/maintenance/IconSearch.h"
#include "updater/engine/maintenance/TemplateTest.h"
#include "updater/engine/maintenance/VgaResources.h"
#include "updater/engine/maps/ImageIconRebuild.h"
#include "fetch/notify/ShellNotifications.h"
#include "updater/engine/run/DownloadRun.h"
#include "nvtexts/TextNames.h"

void StartCommandImaging() { InitImagingFactory(); }
void ReleaseCommandImaging() { ReleaseImagingFactory(); }

void ResetDeviceIdleTimerNow() { SystemIdleTimerReset(); }
void StartCommandKeepAlive() { StartKeepAlive(&g_DeviceKeepAlive); }
// Only sets a flag in the shared keep-alive object; the thread itself is started by
// StartCommandKeepAlive.
void MarkKeepAliveAutomatic() { g_DeviceKeepAlive.m_CountOverruns.store(true); }
void ForceCommandPowerState(bool allowed) {
  ForceSystemPowerState(&g_PowerMonitor, allowed, false);
}

// Writes the status only on success, so a value the caller put there beforehand survives a
// failure. A null pointer is refused before the system is asked.
bool ReadAcLineStatus(BYTE* status) {
  SYSTEM_POWER_STATUS_EX2 power = {};
  // FALSE accepts the system's cached reading instead of having the battery driver refresh it; a
  // return of 0 means failure.
  if (!status || GetSystemPowerStatusEx2(&power, sizeof power, FALSE) == 0) return false;
  *status = power.ACLineStatus;
  return true;
}

void LogSystemPowerState() { QuerySystemPowerState(&g_PowerMonitor, true); }

void LoadUpdaterLocationList(bool onlyEnabled) { LoadCityIDs(nullptr, onlyEnabled); }
void ConfigureDefaultLocationSet() { ConfigureDefaultLocations(); }

void ResetLocationToDefaults(int index) {
  // Taken before the lookup and held to the end of the function, so that the location is used only
  // while the list is locked.
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  // An index without a location ends here silently, since the null test comes first; only a reset
  // that fails is logged.
  if (location && !location->ResetToDefaults())
    LogMessage(u"ResetLocationToDefaults - ERROR - the reset of %s was not stored",
               location->m_CityCode.GetText());
}

void ClearLocationWeatherData(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (location) location->ClearWeatherData(true);
}

void WriteLastDownloadTimeStamp() { LastDownloadTimeStamp(); }

// Both outcomes share one UTC time, taken at the start. A failure leaves the time of the last good
// connection as it is, so the two values can stand side by side.
void RecordDownloadConnection(bool connected) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (connected) {
    // The earlier failure is deleted even when the time stamp could not be saved. The result of
    // the delete is dropped, as there may be no such value.
    if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_LAST_CONNECTED_DOWNLOAD_TIMESTAMP, now))
      LogMessage(u"RecordDownloadConnection - ERROR - not saved");
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_DOWNLOAD_CONNECTION_FAILURE);
    return;
  }
  const WCHAR* why = u"no connection could be made";
  WCHAR failure[128];
  // The time takes 20 characters with its last space and the reason 27, so the 47 fit the buffer
  // with room to spare.
  swprintf(failure, 128, u"%04d/%02d/%02d %02d:%02d:%02d %s", now.wYear, now.wMonth, now.wDay, now.wHour,
           now.wMinute, now.wSecond, why);
  LogMessage(u"RecordDownloadConnection - %s", failure);
  if (!RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_DOWNLOAD_CONNECTION_FAILURE, failure))
    LogMessage(u"RecordDownloadConnection - ERROR - not saved");
  // The notification says it in the person's language; the status keeps the words above.
  WCHAR told[128];
  // The buffer is used only when the text was loaded; otherwise the bubble shows the English
  // reason.
  NotifyFailure(LoadLocalizedString(kTextNoConnectionFailure, told, 128) ? told : why);
}

bool UpdateLocationTimeZones(bool forced, const SYSTEMTIME* utcNow) {
  SYSTEMTIME now;
  if (utcNow)
    now = *utcNow;
  else
    GetSystemTime(&now);
  // Starts as false, so no change is reported unless the update sets it.
  bool changed = false;
  UpdateAllTimeZoneInformation(forced, now, nullptr, &changed, nullptr);
  return changed;
}

bool IsAnythingToDownloadForAutomaticUpdate(bool logReasons) {
  return IsThereAnythingToDownloadForAutomaticUpdate(logReasons);
}

void RunDownload(const Deadline& runDeadline) { DoDownload(runDeadline); }
void ZeroLatestDownloadCounters() { ResetLatestDownloadCounters(); }

void ScheduleNextTimedStart() { ConfigureNextScheduledUpdateEvents(NVUpdateOptions()); }
void RemoveScheduledStubStarts() { RemoveScheduledRuns(u"nvcmstub.exe", false); }

void RunVersionCheck(const Deadline& runDeadline) { ShowVersionCheckResult(false, runDeadline); }
void RunConnectionTest(HWND owner) { DoTestCommsConnection(owner); }

void RunAddLocationFromIpAddress() { RunAddLocationFromIpAddressCommand(); }
void RunAddLocationFromGpsPosition() { RunAddLocationFromGpsPositionCommand(); }
void RunAddLocationNearCoordinates(LPCWSTR commandLine) {
  RunAddLocationNearCoordinatesCommand(commandLine);
}

// The search is a run of its own: its deadline is fixed as it starts.
void RunIconSearch(LPCWSTR commandLine) {
  RunIconSearchCommand(commandLine, Deadline::In(kIconSearchTimeLimitMs));
}
void RunRebuildImageIcons() { RebuildImageIcons(); }
void RunDeleteVgaResources() { DeleteVGAResourcesThatAreNotNeeded(); }

bool RunTemplateTest(LPCWSTR commandLine) { return TestTemplate(commandLine); }

void DeleteCachedImagesOf(LPCWSTR locationCode, int mapIndex) { ClearStoredMaps(locationCode, mapIndex); }
void ClearStoredEarthquakes() { EarthquakeList().ClearAndDeleteStored(true); }
