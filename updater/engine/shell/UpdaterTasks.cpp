#include "updater/engine/shell/UpdaterTasks.h"

#include "core/drawing/AlphaImage.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/log/DebugLog.h"
#include "core/update/DownloadCounters.h"
#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/locations/DownloadRun.h"
#include "updater/engine/locations/UpdaterLocationList.h"

namespace {

void NotAvailable(LPCWSTR step) { LogMessage(u"%s - not available", step); }

}  // namespace

void StartCommandImaging() { InitImagingFactory(); }
void ReleaseCommandImaging() { ReleaseImagingFactory(); }

void ResetDeviceIdleTimerNow() { NotAvailable(u"ResetDeviceIdleTimerNow"); }
void StartCommandKeepAlive() { NotAvailable(u"StartCommandKeepAlive"); }
void MarkKeepAliveAutomatic() { NotAvailable(u"MarkKeepAliveAutomatic"); }
void ForceCommandPowerState(bool) { NotAvailable(u"ForceCommandPowerState"); }

bool ReadAcLineStatus(BYTE*) {
  NotAvailable(u"ReadAcLineStatus");
  return false;
}

void LogSystemPowerState() { NotAvailable(u"LogSystemPowerState"); }

void LoadUpdaterLocationList(bool onlyEnabled) { LoadCityIDs(nullptr, onlyEnabled); }
void ConfigureDefaultLocationSet() { ConfigureDefaultLocations(); }

void ResetLocationToDefaults(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (location) location->ResetToDefaults();
}

void ClearLocationWeatherData(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (location) location->ClearWeatherData(true);
}

void WriteLastDownloadTimeStamp() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"LastDownloadTimeStamp", now))
    LogMessage(u"WriteLastDownloadTimeStamp - ERROR - not saved");
}

bool UpdateLocationTimeZones(bool forced, const SYSTEMTIME* utcNow, bool webLookups) {
  SYSTEMTIME now;
  if (utcNow)
    now = *utcNow;
  else
    GetSystemTime(&now);
  bool changed = false;
  UpdateAllTimeZoneInformation(forced, now, nullptr, &changed, webLookups);
  return changed;
}

bool IsAnythingToDownloadForAutomaticUpdate(bool logReasons) {
  return IsThereAnythingToDownloadForAutomaticUpdate(logReasons);
}

void RunDownload() { DoDownload(); }
void ZeroLatestDownloadCounters() { ResetLatestDownloadCounters(); }

void ScheduleNextTimedStart() { NotAvailable(u"ScheduleNextTimedStart"); }
void RemoveScheduledStubStarts() { NotAvailable(u"RemoveScheduledStubStarts"); }

void RunVersionCheck() { NotAvailable(u"RunVersionCheck"); }
void RunConnectionTest(HWND) { NotAvailable(u"RunConnectionTest"); }

void RunAddLocationFromIpAddress() { NotAvailable(u"RunAddLocationFromIpAddress"); }
void RunAddLocationFromGpsPosition() { NotAvailable(u"RunAddLocationFromGpsPosition"); }
void RunAddLocationNearCoordinates(LPCWSTR) { NotAvailable(u"RunAddLocationNearCoordinates"); }

void RunIconSearch(LPCWSTR) { NotAvailable(u"RunIconSearch"); }
void RunRebuildImageIcons() { NotAvailable(u"RunRebuildImageIcons"); }
void RunDeleteVgaResources() { NotAvailable(u"RunDeleteVgaResources"); }

bool RunTemplateTest(LPCWSTR) {
  NotAvailable(u"RunTemplateTest");
  return false;
}

void DeleteCachedImagesOf(LPCWSTR, int) { NotAvailable(u"DeleteCachedImagesOf"); }
void ClearStoredEarthquakes() { g_EarthquakeList.ClearAndDeleteStored(true); }
void LoadStoredNotificationEvents() { NotAvailable(u"LoadStoredNotificationEvents"); }
