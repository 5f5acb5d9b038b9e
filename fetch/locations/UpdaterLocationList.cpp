#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/locations/TimeZoneLookup.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/PositionTemplates.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/places/PlaceDatabase.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Verify.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/GpsPosition.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/notify/ShellNotifications.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"

namespace {

bool IsNewPlaceholder(CWeatherForecast* location) {
  return location && wcsstr(location->m_CityCode.GetText(), NEW_LOCATION_CODE) != nullptr;
}

bool HasNoCode(CWeatherForecast* location) { return !location || location->m_CityCode.IsEmpty(); }

// Whether another location of the list than the one given uses the same code (and so the same
// key).
bool IsCodeUsedByAnother(CWeatherForecast* location) {
  CWeatherForecast** array = GetLocationArray();
  const int count = GetLocationCount();
  for (int i = 0; array && i < count; ++i)
    if (array[i] != location && IsSameCityCode(location, array[i])) return true;
  return false;
}

void FollowDefaultMapSettings();

void UpdaterAfterLoad() {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  RemoveDuplicateLocations();
  FollowDefaultMapSettings();
  (void)EarthquakeList().LoadFromRegistry();
}

}  // namespace

// A base address from a setting of the product key, or the built-in one; trailing "/" go so
// that the fixed paths can be appended.
SharedString ReadServerSetting(LPCWSTR name, LPCWSTR builtIn) {
  return ReadOutsideServiceSetting(name, builtIn);
}

namespace {

// ---- The default locations -------------------------------------------------------------------

struct DefaultMap {
  LPCWSTR serverSetting;
  LPCWSTR serverDefault;
  LPCWSTR path;
  bool animate;
  bool display;
  int cropX;
  int cropY;
  int zoom;
  int totalImages;  // 0: left as it is
  int resizeWidth;  // 0: no resizing; else a width for a 96-DPI screen
};

struct DefaultLocation {
  LPCWSTR code;
  LPCWSTR name;
  LPCWSTR country;
  double latitude;
  double longitude;  // West-positive
  float timezone;
  int timeZoneId;
  float elevation;
  bool alertsTemplate;  // current conditions from the installation's alerts template
  bool satelliteTile;   // a satellite tile of the location as the last map
  const DefaultMap* maps;
  int mapCount;
};

// The images of the default maps. Where the Parts' images are no longer served anywhere, public
// images served today without a key take their places: the satellite pictures of western Europe
// of the European weather satellite service (for the rain chart and the traffic camera), the
// world map of sea temperatures of the national ocean service, the national weather service's
// radar of New York and the geostationary satellite's picture of the north-east of the United
// States. The pressure chart and the Australian images are still served where they were.
const DefaultMap kLondonMaps[] = {
    {MAP_SERVER_SETTING_RAIN_CHART, DEFAULT_MAP_SERVER_RAIN_CHART,
     u"/static-images/latestImages/EUMETSAT_MSG_IR108Color_WesternEurope.jpg", true, true, 295, 360,
     16, 0, 0},
    {MAP_SERVER_SETTING_PRESSURE_CHART, DEFAULT_MAP_SERVER_PRESSURE_CHART, u"/pics/bracka.gif",
     false, false, 560, 460, 25, 0, 0},
    {MAP_SERVER_SETTING_TRAFFIC_CAMERA, DEFAULT_MAP_SERVER_TRAFFIC_CAMERA,
     u"/static-images/latestImages/EUMETSAT_MSG_RGBNatColourEnhncd_WesternEurope.jpg", true, true,
     160, 120, 10, 0, 0},
    {MAP_SERVER_SETTING_SEA_TEMPERATURE, DEFAULT_MAP_SERVER_SEA_TEMPERATURE,
     u"/data_current/5km/v3.1_op/daily/png/ct5km_sst_v3.1_global_current.png", true, false, 160,
     120, 10, 30, 480},
};

const DefaultMap kNewYorkMaps[] = {
    {MAP_SERVER_SETTING_US_RADAR, DEFAULT_MAP_SERVER_US_RADAR, u"/ridge/standard/KOKX_0.gif", true,
     true, 295, 360, 16, 0, 0},
    {MAP_SERVER_SETTING_US_SATELLITE, DEFAULT_MAP_SERVER_US_SATELLITE,
     u"/GOES19/ABI/SECTOR/ne/GEOCOLOR/600x600.jpg", false, false, 560, 460, 25, 0, 0},
};

const DefaultMap kSydneyMaps[] = {
    {MAP_SERVER_SETTING_AUSTRALIA, DEFAULT_MAP_SERVER_AUSTRALIA, u"/radar/IDR033.gif", true, true,
     254, 257, 70, 0, 0},
    {MAP_SERVER_SETTING_AUSTRALIA, DEFAULT_MAP_SERVER_AUSTRALIA, u"/fwo/IDY00050.png", false, false,
     560, 460, 25, 0, 0},
};

const DefaultLocation kDefaultLocations[] = {
    {u"UKXX0085", u"London", u"UNITED KINGDOM", 51.5, 0.13, 0.0f, 85, 15.0f, false, false,
     kLondonMaps, 4},
    {u"USNY0996", u"New York", u"USA-NEW_YORK", 40.67, 73.94, -5.0f, 35, 30.0f, true, false,
     kNewYorkMaps, 2},
    {u"ASXX0112", u"Sydney", u"AUSTRALIA", -33.87, -151.21, 11.0f, 255, 63.0f, false, true,
     kSydneyMaps, 2},
};

const int kSatelliteTileZoom = 7;
// The view settings of a location whose maps include the calibrated satellite tile.
const DWORD kSatelliteViewSettings = 48;

// The default map's address on the server its setting names now.
std::u16string DefaultMapAddress(const DefaultMap& entry) {
  SharedString url = ReadServerSetting(entry.serverSetting, entry.serverDefault);
  url.Append(entry.path);
  return url.GetText();
}

void AddDefaultMap(CWeatherForecast* location, const DefaultMap& entry) {
  CMapImage* map = location->AddMap();
  if (!map) return;
  // In memory only: the location is stored whole, maps and all, when it is added to the list.
  const std::u16string url = DefaultMapAddress(entry);
  map->m_URL.Set(url.c_str());
  // It follows its setting until the person edits its address.
  map->SetDefaultAddress(url);
  map->m_Enable = true;
  map->m_Animate = entry.animate;
  if (entry.totalImages > 0) map->m_AnimateTotalImages = entry.totalImages;
  map->SetDisplayRadarImage(entry.display);
  map->SetRadarCropCenterX(entry.cropX);
  map->SetRadarCropCenterY(entry.cropY);
  map->SetCroppedZoom(entry.zoom);
  if (entry.resizeWidth > 0) {
    DetectScreenDpi();
    map->SetEnableResize(true);
    map->SetResizeWidth(ScaleX(entry.resizeWidth));
  }
}

void AddSatelliteTileMap(CWeatherForecast* location) {
  CMapImage* map = location->AddMap();
  if (!map) return;
  WCHAR cookie[RANDOM_COOKIE_LENGTH + 1];
  MakeRandomCookie(cookie);
  SharedString url;
  double west = 0, south = 0, east = 0, north = 0;
  if (BuildSatelliteTileURL(map, url, cookie, -location->m_Longitude, location->m_Latitude,
                            kSatelliteTileZoom, &west, &south, &east, &north)) {
    map->m_URL.Set(url.GetText());
    map->SetStaticImage(true);
    map->m_Enable = true;
    // The tile's corners tie its pixels to the globe (longitudes West-positive).
    map->m_Calibration[0] = {0, 255, south, -west};
    map->m_Calibration[1] = {255, 0, north, -east};
    // Stored with the location when it is listed (ConfigureDefaultLocations).
    location->m_ViewSettings = kSatelliteViewSettings;
  }
  map->m_Animate = false;
  map->SetDisplayRadarImage(false);
}

void SetUpDefaultLocation(CWeatherForecast* location, int index, const DefaultLocation& entry) {
  location->Reset();
  location->m_Index = index;
  location->m_Enabled = true;
  location->m_AutoUpdate = true;
  location->SetCityCode(entry.code);
  location->SetCityName(entry.name);
  location->SetCityCountry(entry.country);
  location->m_Latitude = entry.latitude;
  location->m_Longitude = entry.longitude;
  location->m_Elevation = entry.elevation;
  location->m_Timezone = entry.timezone;
  // After the offset, so that the device's city database may refresh offset and daylight
  // saving where it knows the id.
  location->SetTimeZoneId(entry.timeZoneId);
  if (entry.alertsTemplate) {
    SharedString install = DataPaths().m_InstallPath;
    if (install.IsEmpty()) install.Set(NV_DEFAULT_INSTALL_PATH);
    SharedString path;
    path.Format(u"%s\\%s\\%s", install.GetText(), u"templates", u"CorvaneAlerts.cwf");
    location->SetCustomTemplate(0, path);
    location->SetCustomTemplate(1, location->m_CityCode);
    location->m_CurrentConditionsSource = CC_SOURCE_CHOSEN_OR_OWN;
  }
  // The default template files are not shipped: the position templates take their place.
  if (!UsePositionTemplates(location))
    LogMessage(u"SetUpDefaultLocation - %s keeps its template settings", entry.code);
  location->ClearMaps();
  for (int i = 0; i < entry.mapCount; ++i) AddDefaultMap(location, entry.maps[i]);
  if (entry.satelliteTile) AddSatelliteTileMap(location);
  location->AddDefaultMaps();
}

bool EndsWith(const std::u16string& text, LPCWSTR tail) {
  const size_t length = wcslen(tail);
  return text.size() > length && text.compare(text.size() - length, length, tail) == 0;
}

// What a default map's address is now that its setting may have changed: the address on the
// server the setting names now; empty for an address that is no default map's.
std::u16string CurrentDefaultMapAddress(const std::u16string& address) {
  if (IsWorldMapAddress(address.c_str())) {
    // The path, and with it the size the map was made in, stays.
    const SharedString server =
        ReadServerSetting(NV_SETTING_WORLD_MAP_SERVER, NV_DEFAULT_WORLD_MAP_SERVER);
    return std::u16string(server.GetText()) + address.substr(address.rfind(u"/earth/mercator/"));
  }
  for (const DefaultLocation& location : kDefaultLocations)
    for (int i = 0; i < location.mapCount; ++i)
      if (EndsWith(address, location.maps[i].path)) return DefaultMapAddress(location.maps[i]);
  return u"";
}

// A map made before default maps kept their address: one whose address is a default map's on
// its built-in server is one the person has not edited.
bool IsBuiltInDefaultMapAddress(const std::u16string& address) {
  if (IsBuiltInWorldMapAddress(address.c_str())) return true;
  for (const DefaultLocation& location : kDefaultLocations)
    for (int i = 0; i < location.mapCount; ++i)
      if (address == std::u16string(location.maps[i].serverDefault) + location.maps[i].path)
        return true;
  return false;
}

// A default map follows its server setting: while its stored address is the one its setting
// made (the person has not edited it), it takes the address on the server the setting names now.
// Written as a patch of that map, found by its address, while its location is listed.
// The write's change group is taken without the location's lock, as every write of a location
// takes them (the group first).
void FollowDefaultMapSetting(CWeatherForecast* location, int number) {
  std::u16string url, made;
  CMapImage* map = nullptr;
  {
    CAutoLock lock = location->Lock();
    map = location->GetMap(number);
    if (!map) return;
    url = map->m_URL.IsEmpty() ? u"" : map->m_URL.GetText();
    made = map->GetDefaultAddress();
  }
  if (url.empty() || (made.empty() ? !IsBuiltInDefaultMapAddress(url) : made != url)) return;
  const std::u16string now = CurrentDefaultMapAddress(url);
  if (now.empty() || (now == url && made == url)) return;
  const bool kept = WriteStoredMap(*map, u"FollowDefaultMapSetting", [&](LPCWSTR key) {
    bool ok = RegWriteUserString(nullptr, key, MAP_VALUE_URL, now.c_str());
    ok = RegWriteUserString(nullptr, key, MAP_VALUE_DEFAULT_ADDRESS, now.c_str()) && ok;
    // The download on the new server is processed anew.
    ok = RegClearValue(HKEY_CURRENT_USER, key, MAP_VALUE_IMAGE_CRC) && ok;
    return RegClearValue(HKEY_CURRENT_USER, key, MAP_VALUE_LAST_DOWNLOAD_SIZE) && ok;
  });
  if (!kept) return;
  CAutoLock lock = location->Lock();
  LogMessage(u"%s - default map now %s", location->m_CityCode.GetText(), now.c_str());
  map->m_URL.Set(now.c_str());
  map->SetDefaultAddress(now);
}

void FollowDefaultMapSettings() {
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (HasNoCode(location) || IsNewPlaceholder(location)) continue;
    for (int m = 0; m < location->GetMapCount(); ++m) FollowDefaultMapSetting(location, m);
  }
}

// A location being added stores its maps as new: appended one by one after a count of none
// (what a location of the same code left under its key does not join them).
bool StoreNewLocationMaps(CWeatherForecast* location) {
  if (!RegWriteUserString(nullptr, location->GetRegistryKey(), u"NumberOfMaps", u"0")) return false;
  if (location->GetMapCount() == 0) return true;
  return EditStoredMaps(location, u"StoreNewLocationMaps", [location](CStoredMapsEdit& maps) {
    bool ok = true;
    for (int m = 0; m < location->GetMapCount(); ++m) ok = maps.Append(location->GetMap(m)) && ok;
    return ok;
  });
}

bool AskYesNo(UINT textId) {
  WCHAR text[1024];
  if (!LoadLocalizedString(textId, text, 1024)) return false;
  return MessageBoxW(nullptr, text, u"Nimbova", MB_YESNO) == IDYES;
}

}  // namespace

// ---- The list -----------------------------------------------------------------------------------

void InitUpdaterLocationList() {
  SetUpdaterLocationBuild(true);
  CLocationListHooks hooks;
  hooks.create = CreateUpdaterLocation;
  hooks.destroy = DestroyUpdaterLocation;
  hooks.launchUpdaterWhenEmpty = false;
  hooks.afterLoad = UpdaterAfterLoad;
  SetLocationListHooks(hooks);
  // A location given a time-zone id takes its offset and name from the city database.
  SetUpdateTimezoneFromDatabase(UpdateTimezoneUsingLocalDatabase);
}

bool IsSameCityCode(CWeatherForecast* a, CWeatherForecast* b) {
  if (!a || !b) return false;
  return IsSameCityCodeText(a->m_CityCode.GetText(), b->m_CityCode.GetText());
}

bool IsSameCityCodeText(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return false;
  return wcslen(a) == wcslen(b) && _wcsicmp(a, b) == 0;
}

void RecountEnabledLocations() {
  CLocationListLock lock;
  CWeatherForecast** array = GetLocationArray();
  const int count = GetLocationCount();
  const int home = GetHomeCityIndex();
  int enabled = 0;
  for (int j = 0; array && j < count; ++j) {
    CWeatherForecast* location = array[j];
    if (HasNoCode(location) || IsNewPlaceholder(location)) continue;
    if (j == home) location->m_Enabled = true;
    if (location->m_Enabled) ++enabled;
  }
  SetEnabledLocationCount(enabled);
}

bool IsLocationListFull() {
  CLocationListLock lock;
  const int count = GetLocationCount();
  if (count < MAX_LOCATIONS) return false;
  CWeatherForecast** array = GetLocationArray();
  for (int i = 0; array && i < count; ++i)
    if (array[i] && (HasNoCode(array[i]) || IsNewPlaceholder(array[i]))) return false;
  return true;
}

int AddNewLocation() {
  CLocationListLock lock;
  CWeatherForecast** array = GetLocationArray();
  if (!array) return -1;
  const int count = GetLocationCount();

  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = array[i];
    if (!location || !(HasNoCode(location) || IsNewPlaceholder(location))) continue;
    location->m_Index = i;
    location->SetCityCode(NEW_LOCATION_CODE);
    location->SetCityName(NEW_LOCATION_CODE);
    location->SetCityCountry(NEW_LOCATION_CODE);
    return i;
  }

  // The list is read back at most MAX_LOCATIONS long: a location past it would be stored where
  // no program loads it, and the next one would take its key.
  if (count >= MAX_LOCATIONS) {
    LogMessage(u"AddNewLocation - the list is full (%d locations)", count);
    return -1;
  }
  CWeatherForecast* location = CreateLocationObject();
  if (!location) return -1;
  CWeatherForecast** longer = new CWeatherForecast*[count + 1];
  for (int i = 0; i < count; ++i) longer[i] = array[i];
  longer[count] = location;
  location->m_Index = count;
  location->SetCityCode(NEW_LOCATION_CODE);
  location->SetCityName(NEW_LOCATION_CODE);
  location->SetCityCountry(NEW_LOCATION_CODE);
  location->m_Enabled = true;
  location->m_AutoUpdate = true;
  location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST;
  location->m_ForecastSource = WEATHER_SOURCE_DEFAULT_TEMPLATE;
  ReplaceLocationArray(longer, count + 1);
  return count;
}

bool StoreAddedLocation(int index, bool makeHome) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (!location) return false;
  const ListEditResult result = AddListedLocation(location, makeHome);
  if (result != ListEditResult::kDone)
    LogMessage(u"StoreAddedLocation - %s not added (%d)", location->m_CityCode.GetText(),
               (int)result);
  LoadCityIDs(nullptr, false);
  return result == ListEditResult::kDone;
}

namespace {

// Takes the entry out of the list in memory only; the stored list is changed by its edits.
void DropFromMemory(int index) {
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  CWeatherForecast** array = GetLocationArray();
  const int count = GetLocationCount();
  if (!array || index < 0 || index >= count) return;
  CWeatherForecast* removed = array[index];
  CWeatherForecast** shorter = new CWeatherForecast*[count > 1 ? count - 1 : 1];
  for (int i = 0; i < index; ++i) shorter[i] = array[i];
  for (int i = index + 1; i < count; ++i) {
    shorter[i - 1] = array[i];
    if (shorter[i - 1]) shorter[i - 1]->m_Index = i - 1;
  }
  ReplaceLocationArray(shorter, count - 1);
  DestroyLocationObject(removed);
}

}  // namespace

void ForgetLocation(int index) {
  CLocationListLock lock;
  DropFromMemory(index);
}

bool RemoveLocation(int index, bool deleteKeyTree, bool saveAndReload) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (!location) return true;
  const std::u16string code = HasNoCode(location) ? u"" : location->m_CityCode.GetText();
  // By its code, in the list as stored now: an index read earlier may name another location.
  // A second object of a code in memory is no entry of its own.
  if (!code.empty() && !IsNewPlaceholder(location) && !IsCodeUsedByAnother(location))
    (void)RemoveListedLocation(code.c_str(), deleteKeyTree && IsSafeLocationCode(code.c_str()));
  DropFromMemory(index);
  if (saveAndReload) LoadCityIDs(nullptr, false);
  return true;
}

void RemoveEmptyAndNewLocations(bool keepNew) {
  CLocationListLock lock;
  (void)TidyListedCodes();
  for (int i = 0; i < GetLocationCount();) {
    CWeatherForecast* location = GetLocation(i);
    if (HasNoCode(location) || (!keepNew && IsNewPlaceholder(location)))
      DropFromMemory(i);
    else
      ++i;
  }
}

void RemoveDuplicateLocations() {
  CLocationListLock lock;
  (void)TidyListedCodes();
  for (int i = 0; i < GetLocationCount(); ++i) {
    for (int j = i + 1; j < GetLocationCount();) {
      if (IsSameCityCode(GetLocation(i), GetLocation(j)))
        DropFromMemory(j);
      else
        ++j;
    }
  }
}

// ---- The default locations ------------------------------------------------------------------

void ConfigureDefaultLocations() {
  CLocationListLock lock;
  ClearLocationData();

  // The device position gives a location of its own in front of the built-in ones.
  bool havePosition = false;
  bool havePlace = false;
  CPlaceMatch place;
  if (IsGpsInUse() && AskYesNo(IDS_DEFAULT_LOCATIONS_USE_GPS)) {
    double latitude = 0.0, longitude = 0.0, altitude = 0.0;
    SYSTEMTIME fix{};
    havePosition =
        GetCurrentPosition(&latitude, &longitude, &altitude, &fix, 15000, true, true) == S_OK;
    if (havePosition)
      havePlace = FindNearestLocationToPosition(static_cast<float>(latitude),
                                                static_cast<float>(longitude), &place);
  }
  const int slots = havePosition ? 4 : 3;

  LogMessage(u"LoadCityIDs called - allocating memory");
  CWeatherForecast** array = new CWeatherForecast*[slots]();
  bool ok = true;
  for (int i = 0; ok && i < slots; ++i) {
    array[i] = CreateLocationObject();
    ok = array[i] != nullptr;
  }
  if (!ok) {
    for (int i = 0; i < slots; ++i) DestroyLocationObject(array[i]);
    delete[] array;
    ReplaceLocationArray(nullptr, 0);
    return;
  }
  ReplaceLocationArray(array, slots);

  // Without a place near the position the first slot stays empty and goes when the list is
  // saved.
  if (havePlace) SetUpLocationFromPlace(array[0], 0, place);
  int next = havePosition ? 1 : 0;
  for (const DefaultLocation& entry : kDefaultLocations) {
    SetUpDefaultLocation(array[next], next, entry);
    ++next;
  }
  // The list replaced in one change: emptied (the keys of earlier locations stay), then each
  // default added as a location is.
  nvreg::ChangeGroup change;
  (void)RemoveAllListedLocations(false);
  for (int i = 0; i < slots; ++i) {
    if (HasNoCode(array[i])) continue;
    const ListEditResult added = AddListedLocation(array[i], i == 0 && havePlace, [&] {
      if (!StoreNewLocationMaps(array[i]))
        LogMessage(u"ConfigureDefaultLocations - ERROR - maps of %s not saved",
                   array[i]->m_CityCode.GetText());
      // The view its satellite tile asks for, bit by bit over what the key holds (a key of an
      // earlier location with the code keeps its own view bits and station); other locations
      // keep the default view.
      const DWORD view = array[i]->m_ViewSettings;
      if (view != 0 && !SetStoredViewBits(array[i], 0, view))
        LogMessage(u"ConfigureDefaultLocations - ERROR - view of %s not saved",
                   array[i]->m_CityCode.GetText());
      return true;
    });
    if (added != ListEditResult::kDone)
      LogMessage(u"ConfigureDefaultLocations - %s not added", array[i]->m_CityCode.GetText());
  }
  if (change.IsOpen() && change.Commit() != ERROR_SUCCESS)
    LogMessage(u"ConfigureDefaultLocations - ERROR - the default locations were not stored");
  LoadCityIDs(nullptr, false);

  if (AskYesNo(IDS_DEFAULT_LOCATIONS_ADD_FROM_IP)) {
    SharedString updater = DataPaths().m_InstallPath;
    if (updater.IsEmpty()) updater.Set(NV_DEFAULT_INSTALL_PATH);
    updater.AppendPath(SharedString(u"nvupdater.exe"));
    LaunchApplication(updater, u"/addlocationfromipaddress", true);
  }
}

void ClearLocationDataAndTempFiles() {
  CLocationListLock lock;
  ClearLocationData();
  // The station archive copy of this run goes; the station lock lives until the program's end.
  DeleteDownloadedStationArchive();
  ClearNotificationEventsAtExit();
}

// ---- Satellite tiles ----------------------------------------------------------------------------

namespace {

// One generator per thread, seeded from the system's entropy.
std::mt19937& RandomEngine() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return engine;
}

}  // namespace

bool BuildSatelliteTileURL(CMapImage* /*map*/, SharedString& address, LPCWSTR /*cookie*/,
                           double longitudeEast, double latitude, int zoom, double* west,
                           double* south, double* east, double* north) {
  address.Release();
  if (!(std::fabs(latitude) <= 85.0511287798066)) return false;
  if (!(longitudeEast >= -180.0 && longitudeEast <= 180.0)) return false;
  if (zoom < 0 || zoom > SATELLITE_TILE_MAX_ZOOM) return false;

  constexpr double kPi = std::numbers::pi;
  const double n = std::ldexp(1.0, zoom);
  const double s = std::sin(latitude * kPi / 180.0);
  int x = (int)std::floor((longitudeEast / 180.0 + 1.0) / 2.0 * n);
  int y = (int)std::floor((1.0 - std::log((1.0 + s) / (1.0 - s)) * 0.5 / kPi) / 2.0 * n);
  // The east and south borders of the map belong to the last tile.
  const int last = (int)n - 1;
  if (x > last) x = last;
  if (y > last) y = last;
  if (x < 0) x = 0;
  if (y < 0) y = 0;

  // The server number of a numbered server goes in by hand: the setting is no format.
  SharedString server =
      ReadServerSetting(SATELLITE_TILE_SERVER_SETTING, DEFAULT_SATELLITE_TILE_SERVER);
  LPCWSTR text = server.GetText();
  LPCWSTR mark = wcsstr(text, u"%d");
  if (mark) {
    std::uniform_int_distribution<int> serverNumber(0, 3);
    WCHAR number[2] = {(WCHAR)(u'0' + serverNumber(RandomEngine())), 0};
    address.Append(text, (int)(mark - text));
    address.Append(number);
    address.Append(mark + 2);
  } else {
    address.Set(text);
  }
  SharedString query;
  query.Format(SATELLITE_TILE_PATH, zoom, y, x);
  address.AppendString(query);

  auto latitudeOfRow = [n](int row) {
    const double v = 2.0 * kPi * (1.0 - 2.0 * row / n);
    const double t = (std::exp(v) - 1.0) / (std::exp(v) + 1.0);
    return std::asin(t) * 180.0 / kPi;
  };
  if (west) *west = (2.0 * x / n - 1.0) * 180.0;
  if (east) *east = (2.0 * (x + 1) / n - 1.0) * 180.0;
  if (north) *north = latitudeOfRow(y);
  if (south) *south = latitudeOfRow(y + 1);
  return true;
}

void MakeRandomCookie(WCHAR* cookie) {
  static const WCHAR kCharacters[] =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
  const int last = (int)(sizeof kCharacters / sizeof(WCHAR)) - 2;
  if (!cookie) return;
  // Every character equally likely, and the sequence not the same in every run.
  std::uniform_int_distribution<int> pick(0, last);
  for (int i = 0; i < RANDOM_COOKIE_LENGTH; ++i) cookie[i] = kCharacters[pick(RandomEngine())];
  cookie[RANDOM_COOKIE_LENGTH] = 0;
}

void SetHomeCity(int index) {
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(index);
  if (HasNoCode(location)) return;
  if (SetListedHome(location->m_CityCode.GetText()) != ListEditResult::kDone)
    LogMessage(u"SetHomeCity - %s is not listed, the home location stays",
               location->m_CityCode.GetText());
}
