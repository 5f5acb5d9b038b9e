#include "settings/records/AllOptions.h"

#include "core/records/ConsoleSettings.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "settings/locations/LocationListEdits.h"
#include "settings/records/LanguageIdRecord.h"
#include "settings/records/TodayScreenOptions.h"
#include "core/records/DownloadOptions.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/text/wtext.h"

DWORD g_NotificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;

namespace {

// Whether the last load of every record took the location list from a settings file, for the
// save into the registry that follows it.
bool g_LocationsFromFile = false;

int Clamped(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// The registry map saves that the list's own save leaves out.
void SaveEveryMapToRegistry() {
  CLocationListLock lock;
  CWeatherForecast** list = GetLocationArray();
  const int count = GetLocationCount();
  for (int i = 0; list && i < count; ++i) {
    // The import replaced the list: each location's maps are the file's.
    CWeatherForecast* location = list[i];
    if (location && location->GetMapCount() > 0) (void)ReplaceStoredMaps(location);
  }
}

}  // namespace

void ClampOptionsToPageRanges() {
  UnitSettings().m_TemperatureUnits = Clamped(UnitSettings().m_TemperatureUnits, 0, NV_TEMPERATURE_UNITS_LAST);
  UnitSettings().m_PressureUnits = Clamped(UnitSettings().m_PressureUnits, 0, NV_PRESSURE_UNITS_LAST);
  UnitSettings().m_DistanceUnits = Clamped(UnitSettings().m_DistanceUnits, 0, NV_DISTANCE_UNITS_LAST);
  UnitSettings().m_ElevationUnits =
      Clamped(UnitSettings().m_ElevationUnits, NV_ELEVATION_UNITS_FIRST, NV_ELEVATION_UNITS_LAST);
  UnitSettings().m_SpeedUnits = Clamped(UnitSettings().m_SpeedUnits, 0, NV_SPEED_UNITS_LAST);
  BaseOptions().m_TempMaxMinLayout = Clamped(BaseOptions().m_TempMaxMinLayout, 0, NV_TEMP_LAYOUT_LAST);
  NVUpdateOptions().m_FailedUpdateWaitTime =
      Clamped(NVUpdateOptions().m_FailedUpdateWaitTime, NV_FAILED_WAIT_FIRST, NV_FAILED_WAIT_LAST);
  DownloadOptions().m_MaximumDownloadThreads =
      Clamped(DownloadOptions().m_MaximumDownloadThreads, 1, NV_DOWNLOAD_THREADS_LAST);
}

void LoadAllOptions(CSettingsFile* file) {
  BaseOptions().Load(file);
  NimbovaOptionsIcons().m_StoreFallbackChoices = true;
  NimbovaOptionsIcons().Load(file);
  (void)ConsoleSettings().Load(file);
  if (!file) DataPaths().Load();
  DownloadOptions().LoadDownloadOptions();
  (void)g_TodayScreenOptions.Load(file);
  UnitSettings().Load(file);
  NVUpdateOptions().Load(file);
  GPSOptions().Load(file);
  g_NotificationOptions = LoadNotificationOptions(file);
  ClampOptionsToPageRanges();
  // A settings file without a location list leaves the list as it is.
  g_LocationsFromFile = LoadLocationListOf(file);
}

void ReloadStoredOptions() {
  BaseOptions().Load(nullptr);
  (void)NimbovaOptionsIcons().Load(nullptr);
  (void)ConsoleSettings().Load(nullptr);
  DownloadOptions().LoadDownloadOptions();
  (void)g_TodayScreenOptions.Load(static_cast<CSettingsFile*>(nullptr));
  UnitSettings().Load(nullptr);
  NVUpdateOptions().Load(nullptr);
  GPSOptions().Load(nullptr);
  g_NotificationOptions = LoadNotificationOptions(nullptr);
  (void)g_LanguageIdRecord.Load();
  ClampOptionsToPageRanges();
}

void SaveAllOptions(CSettingsFile* file) {
  BaseOptions().Save(file);
  NimbovaOptionsIcons().Save(file);
  (void)ConsoleSettings().Save(file);
  DownloadOptions().Save(file);
  (void)g_TodayScreenOptions.Save(file);
  UnitSettings().Save(file);
  NVUpdateOptions().Save(file);
  GPSOptions().Save(file);
  (void)SaveNotificationOptions(file, g_NotificationOptions);
  if (file) {
    SaveHomeCityToConsoleKey(file);
    SaveCityIDsToFile(file);
  } else {
    // Only a list the file brought is stored: the loaded one is no more than what was stored at
    // its load, and would undo what another program changed since.
    if (g_LocationsFromFile) {
      StoreImportedLocations();
      SaveEveryMapToRegistry();
    }
  }
}
