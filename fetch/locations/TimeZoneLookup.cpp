// A location's position and time zone from the place archive, the city database and the
// zip-code services (see TimeZoneLookup.h).
#include "fetch/locations/TimeZoneLookup.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base/StoredValues.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "core/time/Calendar.h"
#include "core/weather/StationRecord.h"
#include "platform/draw/imaging.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/citydb.h"
#include "platform/text/wtext.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/RunDeadline.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/JsonFields.h"
#include "fetch/download/PageText.h"
#include "fetch/download/UpdaterFetch.h"
#include "core/locations/PositionTemplates.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/places/PlaceDatabase.h"

namespace {

const float kElevationNotSet = -1000.0f;
const float kNearPlaceKm = 10.0f;

// The code as a query value: letters, digits and "-._~" as they are, every other byte escaped.
std::u16string QueryValue(const SharedString& code) {
  std::u16string out;
  const std::string bytes = nvtext::ToUtf8(code.IsEmpty() ? u"" : code.GetText());
  for (unsigned char c : bytes) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      WCHAR escaped[4];
      swprintf(escaped, 4, u"%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

struct WebLookup {
  LPCWSTR name;
  LPCWSTR serverSetting;
  LPCWSTR serverDefault;
  LPCWSTR path;
  LPCWSTR queryKey;
  // What is asked for: the location's name, else its code (as a postal code).
  bool byName;
  // Fixed further query fields, from "&" on.
  LPCWSTR queryRest;
  DWORD expectedSize;
  // Reads the two numbers from the reply; false unless both read.
  bool (*read)(const std::u16string& reply, double* latitude, double* longitude);
};

bool ReadNumber(const std::u16string& text, size_t at, double* value) {
  if (at >= text.size()) return false;
  // Either coordinate of a place; the reply goes on after it.
  size_t used = 0;
  return ScanLeadingRealNumber(text.c_str() + at, -kMaxLongitude, kMaxLongitude, value, &used) ==
         NumberRead::kInRange;
}

// Open-Meteo's geocoding answer: {"results":[{"name":...,"latitude":...,"longitude":...,...}]},
// without "results" when nothing matched, {"error":true,"reason":"..."} for a bad request. The
// first result's position is taken (East-positive); a markup or text answer of a user's own
// service is read as the comma-separated "latitude,longitude" the older geocoders gave.
bool ReadGeocodingAnswer(const std::u16string& reply, double* latitude, double* longitude) {
  if (!LooksLikeJson(reply)) {
    const size_t comma = reply.find(u',');
    return ReadNumber(reply, 0, latitude) && comma != std::u16string::npos &&
           ReadNumber(reply, comma + 1, longitude);
  }
  bool error = false;
  std::u16string reason;
  if (ReadJsonFlag(reply, u"error", &error) && error) {
    if (!ReadJsonText(reply, u"reason", &reason)) reason = u"no reason given";
    LogMessage(u"The geocoding service refused the request - %s", reason.c_str());
    return false;
  }
  size_t at = reply.find(u"\"results\"");
  if (at == std::u16string::npos) return false;
  size_t lonAt = at;
  return ReadJsonNumber(reply, u"latitude", latitude, &at) &&
         ReadJsonNumber(reply, u"longitude", longitude, &lonAt) && std::fabs(*latitude) <= 90.0 &&
         std::fabs(*longitude) <= 180.0;
}

// A text of the answer's first result ("name", "country"); empty for an answer without one.
std::u16string GeocodedText(const std::u16string& reply, LPCWSTR field) {
  const size_t results = reply.find(u"\"results\"");
  std::u16string text;
  if (!LooksLikeJson(reply) || results == std::u16string::npos ||
      !ReadJsonText(std::u16string_view(reply).substr(results), field, &text))
    return u"";
  return text;
}

// No country yet: none stored, or the new slot's placeholder.
bool LacksCountry(const SharedString& country) {
  return country.IsEmpty() || wcsstr(country.GetText(), u"<New>") != nullptr;
}

// Both look-ups ask the geocoding service: for the location's code as a postal code, then for
// its name as a place.
const WebLookup kGeocoder = {u"UpdateLongitudeLatitudeTimezoneFromGeocoder",
                             GEOCODER_SERVER_SETTING,
                             DEFAULT_GEOCODER_SERVER,
                             u"/v1/search",
                             u"name",
                             false,
                             u"&count=1&language=en&format=json",
                             1000,
                             ReadGeocodingAnswer};
const WebLookup kZipCodePage = {u"UpdateLongitudeLatitudeTimezoneFromZipCodePage",
                                ZIP_CODE_PAGE_SERVER_SETTING,
                                DEFAULT_ZIP_CODE_PAGE_SERVER,
                                u"/v1/search",
                                u"name",
                                true,
                                u"&count=1&language=en&format=json",
                                1000,
                                ReadGeocodingAnswer};

// Whether every station of the location agrees with the station archive. The stations are
// copied under the location's lock and checked without it, as each check reads the archive.
bool StationsAgreeWithArchive(CWeatherForecast* location) {
  std::vector<std::unique_ptr<CStationRecord>> stations;
  {
    CAutoLock lock = location->Lock();
    for (int i = 0; i < location->GetStationCount(); ++i) {
      const CStationRecord* station = location->GetStation(i);
      if (!station) continue;
      stations.push_back(std::make_unique<CStationRecord>());
      stations.back()->Assign(*station);
    }
  }
  for (const auto& station : stations)
    if (!CheckICAO(location, station.get())) return false;
  return true;
}

bool Download(const WebLookup& lookup, const SharedString& asked, const Deadline& runDeadline,
              std::u16string* reply) {
  SharedString url = ReadServerSetting(lookup.serverSetting, lookup.serverDefault);
  url.Append(lookup.path);
  url.Append(u"?");
  url.Append(lookup.queryKey);
  url.Append(u"=");
  url.Append(QueryValue(asked).c_str());
  url.Append(lookup.queryRest);
  auto handler = std::make_unique<CDownloadHandler>();
  CUpdaterFetchRequest request(runDeadline);
  request.expectedSize = lookup.expectedSize;
  CUpdaterFetchResult fetched;
  if (!FetchWithUpdaterSettings(handler.get(), url.GetText(), request, &fetched)) return false;
  // Names of places are read as letters, not as the bytes that carry them.
  *reply = DecodePageText(fetched.page.get(), fetched.length, handler->GetContentType());
  return true;
}

// Moved by 0.015 degrees or more (hundredths, rounded, above 1).
bool Moved(double stored, double found) {
  return std::lround(std::fabs(stored - found) * 100.0) > 1;
}

bool IsPlaceholderName(const SharedString& name) {
  if (name.IsEmpty()) return true;
  for (LPCWSTR marker : {u"<New>", u"<ZIP code>", u"<LocID>"})
    if (wcsstr(name.GetText(), marker)) return true;
  return false;
}

// A place found on the web is completed as a place picked from the place list is: the time zone
// of the nearest place of the place list, and weather from the templates that run with its
// position.
void CompleteFoundPlace(CWeatherForecast* location) {
  if (location->m_TimeZoneID < 0) {
    CPlaceMatch place;
    if (FindNearestLocationToPosition(static_cast<float>(location->m_Latitude),
                                      static_cast<float>(location->m_Longitude), &place) &&
        place.timeZoneId >= 0) {
      location->SetTimeZoneId(place.timeZoneId);
      bool daylightSaving = false;
      if (UpdateTimezoneUsingLocalDatabase(location, nullptr, &daylightSaving))
        location->m_DayLightSaving = daylightSaving;
    }
  }
  (void)UsePositionTemplates(location);
}

// A new position's elevation, country, name and time zone from a place within 10 km.
void FillFromNearestPlace(CWeatherForecast* location) {
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(static_cast<float>(location->m_Latitude),
                                     static_cast<float>(location->m_Longitude), &place) ||
      place.distance >= kNearPlaceKm)
    return;
  {
    CAutoLock lock = location->Lock();
    location->m_Elevation = static_cast<float>(place.elevation);
    if (LacksCountry(location->m_CityCountry)) location->m_CityCountry = place.country;
    if (IsPlaceholderName(location->m_CityName)) location->m_CityName = place.name;
  }
  if (location->m_TimeZoneID < 0 && place.timeZoneId >= 0)
    location->SetTimeZoneId(place.timeZoneId);
}

// The stored text of the location's value; "" when there is none.
std::u16string StoredText(const std::u16string& code, LPCWSTR name) {
  std::u16string text;
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
  if (!RegReadUserString(nullptr, key.c_str(), name, &text)) text.clear();
  return text;
}

// The patch of a look-up, in one change while the location is listed. The name and country the
// place found go only over a placeholder stored still: the person may have named the location
// (or given its country) while the service answered, and that stays, in memory too.
bool StoreFoundPlace(CWeatherForecast* location, LocationPatch patch) {
  std::u16string code;
  {
    CAutoLock lock = location->Lock();
    if (location->m_CityCode.IsEmpty()) return false;
    code = location->m_CityCode.GetText();
  }
  std::u16string keptName;
  std::u16string keptCountry;
  const bool stored = WriteWhileListed(code.c_str(), u"StoreFoundPlace", [&] {
    SharedString text;
    if (patch.name) {
      text.Set(StoredText(code, u"CityName").c_str());
      if (!IsPlaceholderName(text)) {
        keptName = text.GetText();
        patch.name.reset();
      }
    }
    if (patch.country) {
      text.Set(StoredText(code, u"CityCountry").c_str());
      if (!LacksCountry(text)) {
        keptCountry = text.GetText();
        patch.country.reset();
      }
    }
    return StoreLocationPatch(code.c_str(), patch);
  });
  CAutoLock lock = location->Lock();
  if (!keptName.empty()) location->m_CityName.Set(keptName.c_str());
  if (!keptCountry.empty()) location->m_CityCountry.Set(keptCountry.c_str());
  return stored;
}

// *answered (when given) becomes true once the service answered, whatever it found.
bool LookUpOnTheWeb(const WebLookup& lookup, CWeatherForecast* location, const Deadline& runDeadline,
                    bool* changed, bool* answered = nullptr) {
  SharedString asked;
  {
    CAutoLock lock = location->Lock();
    asked = lookup.byName ? location->m_CityName : location->m_CityCode;
  }
  // A placeholder or a name of one letter finds no place (the service needs two).
  if (asked.GetLength() < 2 || (lookup.byName && IsPlaceholderName(asked))) return false;
  std::u16string reply;
  if (!Download(lookup, asked, runDeadline, &reply)) return false;
  if (answered) *answered = true;
  double latitude = 0.0, longitude = 0.0;
  // A position is stored only when both numbers were read.
  if (!lookup.read(reply, &latitude, &longitude)) return false;
  longitude = -longitude;  // the suite stores longitudes West-positive
  // Only what the look-up changes is stored, over what is stored by then: the person may rename
  // the location or untick its automatic update while the service answers.
  const LocationValues before = LocationValues::Of(*location);
  bool reset = false;
  bool isNew = false;
  {
    CAutoLock lock = location->Lock();
    const bool known = location->HasPosition();
    isNew = !known;
    reset =
        !known || Moved(location->m_Latitude, latitude) || Moved(location->m_Longitude, longitude);
    location->m_Latitude = latitude;
    location->m_Longitude = longitude;
  }
  if (reset) {
    LogMessage(u"%s found error in Longitude/Latitude - resetting METAR stations", lookup.name);
    if (changed) *changed = true;
    location->ClearICAOStations(true);
  } else if (!StationsAgreeWithArchive(location)) {
    // A station the archive places elsewhere was chosen for a wrong position: the stations are
    // chosen again, though the position itself stands.
    LogMessage(u"%s found error in Longitude/Latitude of ICAO station - resetting METAR stations",
               lookup.name);
    location->ClearICAOStations(true);
  }
  location->SaveTimezoneTimeStamp(false);
  if (isNew) {
    // The name and country the service gave the place, before any place of the list nearby.
    const std::u16string name = GeocodedText(reply, u"name");
    const std::u16string country = GeocodedText(reply, u"country");
    {
      CAutoLock lock = location->Lock();
      if (!name.empty() && IsPlaceholderName(location->m_CityName))
        location->m_CityName.Set(name.c_str());
      if (!country.empty() && LacksCountry(location->m_CityCountry))
        location->m_CityCountry.Set(country.c_str());
    }
    if (location->m_Elevation == kElevationNotSet || location->m_Elevation == 0.0f)
      FillFromNearestPlace(location);
    CompleteFoundPlace(location);
  }
  LocationPatch patch = LocationPatch::Between(before, LocationValues::Of(*location));
  patch.TakePositionAndTimeZone(*location);
  if (!StoreFoundPlace(location, patch))
    LogMessage(u"%s - ERROR - the place found for %s was not stored", lookup.name,
               location->m_CityCode.GetText());
  return true;
}

}  // namespace

bool UpdateLongitudeLatitudeTimezoneFromGeocoder(CWeatherForecast* location,
                                                 const Deadline& runDeadline, bool* changed) {
  return location && LookUpOnTheWeb(kGeocoder, location, runDeadline, changed);
}

bool UpdateLongitudeLatitudeTimezoneFromZipCodePage(CWeatherForecast* location,
                                                    const Deadline& runDeadline, bool* changed) {
  return location && LookUpOnTheWeb(kZipCodePage, location, runDeadline, changed);
}

Deadline StartPlaceLookUpRun() {
  return CRunDeadline::Start(DownloadOptions().m_DownloadTimeout).Whole();
}

WebPlaceLookup FindLocationOnTheWeb(CWeatherForecast* location, const Deadline& runDeadline) {
  if (!location) return WebPlaceLookup::kNotFound;
  bool answered = false;
  bool changed = false;
  if (LookUpOnTheWeb(kGeocoder, location, runDeadline, &changed, &answered) ||
      LookUpOnTheWeb(kZipCodePage, location, runDeadline, &changed, &answered))
    return WebPlaceLookup::kFound;
  return answered ? WebPlaceLookup::kNotFound : WebPlaceLookup::kUnreachable;
}

bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, const Deadline* webDeadline,
                                       bool* changed) {
  if (!location || location->m_ManualTimezone) return false;
  // A code of the place list is no postal code: it is never sent to the geocoding service.
  bool listedPlace = false;
  if (!location->HasPositionAndTimeZone()) {
    CPlaceMatch place;
    listedPlace = LookupLocationInDatabase(
        location->m_CityCountry.IsEmpty() ? u"" : location->m_CityCountry.GetText(),
        location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText(), &place);
    if (listedPlace && place.timeZoneId < 0) {
      LogMessage(u"UpdateLocationPositionAndTimezone - %s has no time zone in the place list",
                 place.code.GetText());
      bool placed = false;
      {
        CAutoLock lock = location->Lock();
        if (!location->HasPosition()) {
          location->m_Latitude = place.latitude;
          location->m_Longitude = place.longitude;
          location->m_Elevation = static_cast<float>(place.elevation);
          placed = true;
        }
      }
      if (placed) {
        (void)location->SaveTimezoneAndPosition();
        if (changed) *changed = true;
      }
    }
    if (listedPlace && place.timeZoneId >= 0) {
      {
        CAutoLock lock = location->Lock();
        if (!location->HasPosition()) {
          location->m_Latitude = place.latitude;
          location->m_Longitude = place.longitude;
          location->m_Elevation = static_cast<float>(place.elevation);
        }
      }
      location->SetTimeZoneId(place.timeZoneId);
      (void)location->SaveTimezoneAndPosition();
      if (changed) *changed = true;
      return true;
    }
  }
  bool daylightSaving = location->m_DayLightSaving;
  if (UpdateTimezoneUsingLocalDatabase(location, changed, &daylightSaving)) {
    location->m_DayLightSaving = daylightSaving;
    return true;
  }
  if (!webDeadline || listedPlace) return false;
  return UpdateLongitudeLatitudeTimezoneFromGeocoder(location, *webDeadline, changed) ||
         UpdateLongitudeLatitudeTimezoneFromZipCodePage(location, *webDeadline, changed);
}
