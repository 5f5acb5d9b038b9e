// The add-location commands and the download run's automatic GPS location.
#include "fetch/locations/AddLocationCommands.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/base/StoredValues.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/update/DownloadCounters.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/RunDeadline.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/JsonFields.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/locations/GpsPosition.h"
#include "core/locations/PositionTemplates.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/places/PlaceDatabase.h"

namespace {

constexpr DWORD kGpsCommandLimitMs = 15000;
constexpr DWORD kGpsAutomaticLimitMs = 80000;

// A language text with its one "%s" replaced by the value; the text is never used as a format,
// so a translation's other "%" signs stay as they are.
std::u16string FillPlaceholder(const std::u16string& text, LPCWSTR value) {
  std::u16string filled = text;
  const size_t at = filled.find(u"%s");
  if (at != std::u16string::npos) filled.replace(at, 2, value ? value : u"");
  return filled;
}

bool LoadText(UINT id, std::u16string* text) {
  WCHAR buffer[1024];
  if (!LoadLocalizedString(id, buffer, 1024)) return false;
  *text = buffer;
  return true;
}

void Show(const std::u16string& text, UINT extraStyle = 0) {
  MessageBoxW(nullptr, text.c_str(), u"Nimbova", MB_OK | MB_TOPMOST | extraStyle);
}

// Shows the text with its value; a text that does not load shows the built-in one, or nothing.
void ShowText(UINT id, LPCWSTR value, LPCWSTR builtIn, UINT extraStyle = 0) {
  std::u16string text;
  if (!LoadText(id, &text)) {
    if (!builtIn) return;
    text = builtIn;
  }
  Show(FillPlaceholder(text, value), extraStyle);
}

// The index of the location whose code is exactly the place's; -1 when none (enabledOnly: only
// among the locations enabled for updates).
int FindLocationWithCode(LPCWSTR code, bool enabledOnly) {
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || (enabledOnly && !location->m_Enabled)) continue;
    if (IsSameCityCodeText(location->m_CityCode.GetText(), code)) return i;
  }
  return -1;
}

void StartSettingsFor(int index) {
  SharedString program = DataPaths().m_InstallPath;
  if (program.IsEmpty()) program.Set(NV_DEFAULT_INSTALL_PATH);
  program.AppendPath(SharedString(u"Skytune.exe"));
  WCHAR arguments[32];
  swprintf(arguments, 32, u"1 %d", index);
  LaunchApplication(program, arguments, true);
}

// A new GPS location becomes home; an earlier home location that came from the GPS stops being
// updated automatically (a home location added by hand keeps its updates).
void MakeGpsLocationHome(int index) {
  const int previous = GetHomeCityIndex();
  SetHomeCity(index);
  CWeatherForecast* earlier = GetLocation(previous);
  if (previous != index && earlier && earlier->m_Enabled &&
      (earlier->m_Options & LOCATION_OPTION_FROM_GPS)) {
    earlier->m_Enabled = false;
    earlier->m_AutoUpdate = false;
    (void)SetListedEnabled(earlier->m_CityCode.GetText(), false);
  }
}

// The existing location is updated again, by its code in the list as stored now.
void EnableExisting(int index) {
  CWeatherForecast* location = GetLocation(index);
  location->m_Enabled = true;
  location->m_AutoUpdate = true;
  if (SetListedEnabled(location->m_CityCode.GetText(), true) != ListEditResult::kDone)
    LogMessage(u"%s is no longer listed - not enabled", location->m_CityCode.GetText());
}

// Selects or adds the location of the place at the GPS position; its index, or -1 when nothing
// was selected or added. *added tells which.
int SelectOrAddGpsPlace(const CPlaceMatch& place, bool enabledOnly, bool* added) {
  *added = false;
  const int existing = FindLocationWithCode(place.code, enabledOnly);
  if (existing >= 0) {
    EnableExisting(existing);
    SetHomeCity(existing);
    return existing;
  }
  const int slot = AddNewLocation();
  CWeatherForecast* location = GetLocation(slot);
  if (slot < 0 || !location) return -1;
  SetUpLocationFromPlace(location, slot, place);
  location->m_Options |= LOCATION_OPTION_FROM_GPS;
  if (AddListedLocation(location, false) != ListEditResult::kDone) {
    // Only the unfinished slot goes: a location of the code that another program listed
    // meanwhile, or one the list holds beyond what was loaded, stays listed.
    ForgetLocation(slot);
    return -1;
  }
  MakeGpsLocationHome(slot);
  *added = true;
  return slot;
}

// The device's position as the IP-geolocation page gives it (East-positive longitude); false
// with the reason logged.
// The JSON answer of an IP-position service, by its documented fields: ip-api.com's "lat" and
// "lon" (with "status" "fail" and a "message" when it has no position), or ipwho.is's "latitude"
// and "longitude" (with "success" false and a "message"). Positions are East-positive.
bool ReadPositionFromJson(const std::u16string& page, double* latitude, double* longitude) {
  std::u16string status, message;
  bool success = true;
  const bool failed = (ReadJsonText(page, u"status", &status) && status == u"fail") ||
                      (ReadJsonFlag(page, u"success", &success) && !success);
  if (failed) {
    if (!ReadJsonText(page, u"message", &message)) message = status;
    LogMessage(u"The position service found no position - %s", message.c_str());
    return false;
  }
  const bool read = (ReadJsonNumber(page, u"lat", latitude, nullptr) &&
                     ReadJsonNumber(page, u"lon", longitude, nullptr)) ||
                    (ReadJsonNumber(page, u"latitude", latitude, nullptr) &&
                     ReadJsonNumber(page, u"longitude", longitude, nullptr));
  if (!read || std::fabs(*latitude) > 90.0 || std::fabs(*longitude) > 180.0) {
    LogMessage(u"Unable to find the position in the answer");
    return false;
  }
  return true;
}

bool ReadPositionFromPage(const std::u16string& page, double* latitude, double* longitude) {
  if (LooksLikeJson(page)) return ReadPositionFromJson(page, latitude, longitude);
  size_t at = page.find(u"Latitude / Longitude");
  if (at == std::u16string::npos) {
    LogMessage(u"Unable to find Latitude / Longitude");
    return false;
  }
  at = page.find(u"Latitude\" class=", at);
  if (at == std::u16string::npos) {
    LogMessage(u"Unable to find position information");
    return false;
  }
  at = page.find(u'>', at);
  if (at == std::u16string::npos) {
    LogMessage(u"Found Latitude, but not the next bit");
    return false;
  }
  const std::u16string rest = page.substr(at + 1);
  if (ScanRealNumbers(rest.c_str(), u"% LATITUDE, %", -kMaxLongitude, kMaxLongitude,
                      {latitude, longitude}) != 2 ||
      std::fabs(*latitude) > kMaxLatitude) {
    LogMessage(u"Found start, but failed to decode it - %s", rest.c_str());
    return false;
  }
  return true;
}

// *status: the service's HTTP status, 0 when it could not be reached at all.
std::unique_ptr<WCHAR[]> DownloadIpLocationPage(const Deadline& runDeadline, DWORD* length,
                                                DWORD* status) {
  SharedString url = ReadServerSetting(IP_LOCATION_SERVER_SETTING, DEFAULT_IP_LOCATION_SERVER);
  url.Append(u"/");
  CDownloadHandler handler;
  CUpdaterFetchRequest request(runDeadline);
  request.expectedSize = 75000;
  request.stop = &g_bAbortDownload;
  CUpdaterFetchResult result;
  *length = 0;
  const bool fetched = FetchWithUpdaterSettings(&handler, url, request, &result);
  *status = result.status;
  if (!fetched) return nullptr;
  *length = result.length;
  return std::move(result.page);
}

}  // namespace

std::u16string DescribeListedPlace(LPCWSTR name, LPCWSTR country, LPCWSTR code) {
  WCHAR text[512];
  // A place without a country is named without the country's comma and space.
  if (country && *country)
    swprintf(text, 512, u"%s, %s (%s)", name ? name : u"", country, code ? code : u"");
  else
    swprintf(text, 512, u"%s (%s)", name ? name : u"", code ? code : u"");
  return text;
}

void SetUpLocationFromPlace(CWeatherForecast* location, int index, const CPlaceMatch& place) {
  location->m_Index = index;
  location->m_Enabled = true;
  location->m_AutoUpdate = true;
  location->SetCityCode(place.code);
  location->SetCityName(place.name);
  location->SetCityCountry(place.country);
  location->m_Latitude = place.latitude;
  location->m_Longitude = place.longitude;
  location->m_Elevation = static_cast<float>(place.elevation);
  location->m_Timezone = place.offset;
  // After the offset, so that the device's city database may refresh offset and daylight saving.
  location->SetTimeZoneId(place.timeZoneId);
  // A new location has no sources of the user's choosing yet: it gets the weather by position.
  if (!UsePositionTemplates(location))
    LogMessage(u"SetUpLocationFromPlace - %s keeps its template settings", place.code.GetText());
}

int AddNearestLocationToPosition(LPCWSTR commandText) {
  if (!commandText) return -1;
  const std::u16string text(commandText);
  const size_t blank = text.find(u' ');
  float latitude = 0.0f, longitude = 0.0f;
  if (blank == std::u16string::npos ||
      ScanRealNumbers(text.c_str() + blank, u" % %", -kMaxLongitude, kMaxLongitude,
                      {&latitude, &longitude}) != 2 ||
      std::fabs(latitude) > kMaxLatitude) {
    return -1;
  }
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(latitude, longitude, &place)) {
    ShowText(IDS_NO_LOCATION_NEARBY, nullptr, u"Unable to find any suitable location nearby");
    return -1;
  }
  CLocationListLock lock;
  LoadCityIDs(nullptr, false);
  const std::u16string described =
      DescribeListedPlace(place.name.GetText(), place.country.GetText(), place.code.GetText());

  const int existing = FindLocationWithCode(place.code, false);
  if (existing >= 0) {
    EnableExisting(existing);
    ShowText(IDS_LOCATION_EXISTS, described.c_str(), u"Location %s already exists");
    return existing;
  }
  if (IsLocationListFull()) {
    ShowText(kTextLocationListFull, nvtext::FromUtf8(std::to_string(MAX_LOCATIONS)).c_str(),
             u"Error - Location added failed");
    return -1;
  }
  const int slot = AddNewLocation();
  CWeatherForecast* location = GetLocation(slot);
  if (slot < 0 || !location) {
    Show(u"Error - Location added failed");
    return slot < 0 ? slot : -1;
  }
  SetUpLocationFromPlace(location, slot, place);
  if (!StoreAddedLocation(slot, false)) {
    Show(u"Error - Location added failed");
    return -1;
  }
  // Where the list as stored holds it: another program may have changed the list meanwhile.
  const int index = FindLocationWithCode(place.code, false);
  std::u16string added;
  if (LoadText(IDS_LOCATION_ADDED, &added)) Show(FillPlaceholder(added, described.c_str()));
  if (index >= 0) StartSettingsFor(index);
  return index;
}

bool AddLocationUsingIPAddress(const Deadline& runDeadline, bool* noConnection) {
  LogMessage(u"AddLocationUsingIPAddress");
  if (noConnection) *noConnection = false;
  DWORD length = 0;
  DWORD status = 0;
  std::unique_ptr<WCHAR[]> page = DownloadIpLocationPage(runDeadline, &length, &status);
  if (!page) {
    LogMessage(u"No data obtained");
    if (noConnection) *noConnection = status == 0;
    return false;
  }
  LogMessage(u"Got response - analysing");
  double latitude = 0.0, longitude = 0.0;
  if (!ReadPositionFromPage(std::u16string(page.get(), length), &latitude, &longitude))
    return false;
  WCHAR command[96];
  swprintf(command, 96, u"add %f %f", latitude, -longitude);
  const int index = AddNearestLocationToPosition(command);
  if (index < 0) {
    LogMessage(u"Found start, adding %s failed", command);
    return false;
  }
  SetHomeCity(index);
  return true;
}

void RunAddLocationNearCoordinatesCommand(LPCWSTR commandLine) {
  (void)AddNearestLocationToPosition(commandLine);
}

void RunAddLocationFromIpAddressCommand() {
  ResetLatestDownloadCounters();
  bool added = false;
  bool noConnection = true;
  // The list's own edits tell the other programs of the location and the home.
  const CRunDeadline run = CRunDeadline::Start(DownloadOptions().m_DownloadTimeout);
  if (g_ConnectionManager.EstablishConnection(true, run.ConnectionSetUp()))
    added = AddLocationUsingIPAddress(run.Whole(), &noConnection);
  // The person is told what the log tells: a service out of reach did not fail to find a position.
  if (!added && noConnection)
    ShowText(IDS_ADD_FROM_IP_NO_CONNECTION, nullptr, nullptr);
  else if (!added)
    ShowText(IDS_ADD_FROM_IP_FAILED, nullptr, nullptr);
}

void RunAddLocationFromGpsPositionCommand() {
  GPSOptions().Load(nullptr);
  double latitude = 0.0, longitude = 0.0, altitude = 0.0;
  SYSTEMTIME fix{};
  if (GetCurrentPosition(&latitude, &longitude, &altitude, &fix, kGpsCommandLimitMs, true, false) !=
      S_OK) {
    ShowText(IDS_NO_GPS_POSITION, nullptr, nullptr, MB_ICONHAND);
    return;
  }
  CLocationListLock lock;
  LoadCityIDs(nullptr, false);
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(static_cast<float>(latitude), static_cast<float>(longitude),
                                     &place))
    return;
  bool added = false;
  const int index = SelectOrAddGpsPlace(place, false, &added);
  if (index < 0) return;
  CWeatherForecast* location = GetLocation(index);
  if (!added) {
    ShowText(IDS_GPS_LOCATION_EXISTS, location->m_CityName.GetText(), nullptr);
  } else {
    std::u16string text;
    if (LoadText(IDS_GPS_LOCATION_ADDED, &text)) {
      Show(FillPlaceholder(text, location->m_CityName.GetText()));
      StartSettingsFor(index);
    }
  }
}

void AddOrSelectAutomaticGpsLocation(bool automatic) {
  LogMessage(u"DownloadWeather - automatically adding GPS location");
  GPSOptions().Load(nullptr);
  double latitude = 0.0, longitude = 0.0, altitude = 0.0;
  SYSTEMTIME fix{};
  if (GetCurrentPosition(&latitude, &longitude, &altitude, &fix, kGpsAutomaticLimitMs, false,
                         automatic) != S_OK)
    return;
  LogMessage(u"DownloadWeather - GPS position:  %lfN %lfW", latitude, longitude);
  CLocationListLock lock;
  LoadCityIDs(nullptr, false);
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(static_cast<float>(latitude), static_cast<float>(longitude),
                                     &place))
    return;
  LogMessage(u"DownloadWeather - GPS location found is %s (%s)", place.name.GetText(),
             place.code.GetText());
  bool added = false;
  const int index = SelectOrAddGpsPlace(place, true, &added);
  if (index < 0) return;
  if (!added)
    LogMessage(u"DownloadWeather - GPS location %s (%s) already exists", place.name.GetText(),
               place.code.GetText());
}
