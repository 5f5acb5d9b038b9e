#include "settings/records/AllOptions.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
#include "platform/registry/change_group.h"
#include "platform/text/wtext.h"

DWORD g_NotificationOptions = NV_NOTIFICATION_OPTIONS_DEFAULT;

namespace {

// What the GPS options held when last loaded or saved by this program.
struct GpsState {
  DWORD options = 0;
  double longitude = 0.0;
  double latitude = 0.0;
  double elevation = -1000.0;
  std::u16string port;
  SYSTEMTIME time = {};
};

GpsState g_GpsAtLoad;
// The home-screen item's options as last loaded or saved by this program.
std::vector<std::pair<const char16_t*, DWORD>> g_TodayNumbersAtLoad;
std::u16string g_TodaySkinAtLoad;
bool g_DownloadOptionsChanged = false;
// Whether the last load of every record took the location list from a settings file, for the
// save into the registry that follows it.
bool g_LocationsFromFile = false;

GpsState CurrentGps() {
  GpsState state;
  state.options = GPSOptions().m_GPSOptions;
  state.longitude = GPSOptions().m_GPSLongitude;
  state.latitude = GPSOptions().m_GPSLatitude;
  state.elevation = GPSOptions().m_GPSElevation;
  if (GPSOptions().m_GPSCommsPort.GetText()) state.port = GPSOptions().m_GPSCommsPort.GetText();
  state.time = GPSOptions().m_GPSTimeStamp;
  return state;
}

bool SameGps(const GpsState& a, const GpsState& b) {
  return a.options == b.options && a.longitude == b.longitude && a.latitude == b.latitude &&
         a.elevation == b.elevation && a.port == b.port &&
         memcmp(&a.time, &b.time, sizeof a.time) == 0;
}

void RememberTodayOptions() {
  g_TodayNumbersAtLoad = g_TodayScreenOptions.StoredNumbers();
  g_TodaySkinAtLoad = g_TodayScreenOptions.SkinFilename;
}

bool TodayOptionsChanged() {
  return g_TodayScreenOptions.StoredNumbers() != g_TodayNumbersAtLoad ||
         g_TodayScreenOptions.SkinFilename != g_TodaySkinAtLoad;
}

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

void RememberLoadedOptions() {
  g_GpsAtLoad = CurrentGps();
  RememberTodayOptions();
}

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
  g_GpsAtLoad = CurrentGps();
  RememberTodayOptions();
  // A settings file without a location list leaves the list as it is.
  g_LocationsFromFile = LoadLocationListOf(file);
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
    g_GpsAtLoad = CurrentGps();
    RememberTodayOptions();
    g_DownloadOptionsChanged = false;
  }
}

void MarkDownloadOptionsChanged() { g_DownloadOptionsChanged = true; }

void SaveChangedRecordsAtExit() {
  const bool gps = !SameGps(CurrentGps(), g_GpsAtLoad);
  const bool download = g_DownloadOptionsChanged;
  const bool today = TodayOptionsChanged();
  const bool language = g_LanguageIdRecord.IsChanged();
  if (!gps && !download && !today && !language) return;
  // One change of the registry, as an import is: a program stopped while it closes leaves the
  // records as they were or all of them written, never half a proxy table.
  nvreg::ChangeGroup change;
  if (!change.IsOpen()) {
    LogMessage(u"SaveChangedRecordsAtExit - ERROR - the registry cannot be changed");
    return;
  }
  if (gps) GPSOptions().Save(nullptr);
  if (download) DownloadOptions().Save(nullptr);
  if (today) (void)g_TodayScreenOptions.Save(nullptr);
  if (language) g_LanguageIdRecord.Save();
  if (change.Commit() != ERROR_SUCCESS) {
    // Kept as changed: a later save (an export stores them first) tries again.
    LogMessage(u"SaveChangedRecordsAtExit - ERROR - the changed settings were not stored");
    return;
  }
  if (gps) g_GpsAtLoad = CurrentGps();
  if (download) g_DownloadOptionsChanged = false;
  if (today) RememberTodayOptions();
}
