// A location's position and time zone from the place archive, the city database and the
// zip-code services (see TimeZoneLookup.h).
#include "updater/engine/locations/TimeZoneLookup.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/weather/StationRecord.h"
#include "platform/draw/imaging.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/citydb.h"
#include "platform/text/wtext.h"
#include "updater/engine/download/DownloadHandler.h"
#include "updater/engine/download/DownloadOptions.h"
#include "updater/engine/download/JsonFields.h"
#include "updater/engine/download/UpdaterFetch.h"
#include "updater/engine/locations/StationDatabase.h"
#include "updater/engine/locations/UpdaterLocationList.h"
#include "updater/engine/places/PlaceDatabase.h"

namespace {

// Gives a location its position and its offset from UTC, trying local data before the web.
// UpdateLocationPositionAndTimezone drives it: the place list comes first for a location lacking
// position or zone, then the city database's rules for the location's zone id, and last the
// geocoding look-ups by code and by name. The rules are turned into dates on the OLE day scale, so
// that deciding on daylight saving is a comparison of doubles. The location's fields are mostly
// written under its m_Lock, while downloads, database reads and saves run outside it. The changed
// flags are only ever set to true, so the caller must clear them first.
const float kElevationNotSet = -1000.0f;
const float kNearPlaceKm = 10.0f;

// Days from 1899-12-30 (the OLE date's day 0) to the date.
long OleDay(int year, int month, int day) {
  // Days from 1970-01-01 by the civil calendar, then shifted.
  year -= month <= 2;
  // Rounds towards minus infinity, as plain integer division would put negative years in the wrong
  // 400-year era.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  // Months count from March (March 0, January 10, February 11), so a leap day falls at the end of
  // the shifted year and needs no special case.
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 moves the count to 1970-01-01 and 25569 moves it on to the OLE scale. For 1970-01-01
  // the first two terms are 4 * 146097 + 135080 = 719468, which leaves 25569.
  return era * 146097 + dayOfEra - 719468 + 25569;
}

// The month must be 1 or more: for 0 the remainder is -1, which is outside the table.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

// Whole days plus the fraction of the day, without milliseconds: noon on 1970-01-01 is 25569.5.
double OleTime(const SYSTEMTIME& t) {
  return static_cast<double>(OleDay(t.wYear, t.wMonth, t.wDay)) +
         (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
}

// The object's steps, each releasing what it made; false when one fails.
bool ReadCityDatabase(int timeZoneId, TIME_ZONE_INFORMATION* record) {
  // S_FALSE, for a thread that has COM already, counts as success and still needs its
  // CoUninitialize. A thread set up for another threading model fails here and must not be
  // uninitialised.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) return false;
  ICityDatabase* database = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_CityDatabase, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ICityDatabase, reinterpret_cast<void**>(&database))) &&
            database;
  if (ok) {
    // Uninitialize is owed only when this succeeded, but Release is owed either way, so the result
    // is kept apart from ok.
    const bool initialised = SUCCEEDED(database->Initialize(0));
    *record = TIME_ZONE_INFORMATION{};
    ok = initialised && SUCCEEDED(database->GetTimeZoneData(timeZoneId, record));
    if (initialised) database->Uninitialize();
    database->Release();
  }
  // Comes after Release, as the object must not be used once COM has been closed on this thread.
  CoUninitialize();
  return ok;
}

// The code as a query value: letters, digits and "-._~" as they are, every other byte escaped.
std::u16string QueryValue(const SharedString& code) {
  std::u16string out;
  const std::string bytes = nvtext::ToUtf8(code.IsEmpty() ? u"" : code.GetText());
  for (unsigned char c : bytes) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      // Room for "%", two hex digits and the terminating null. A letter outside ASCII gives one
      // escape for each of its UTF-8 bytes, so "ü" becomes "%C3%BC".
      WCHAR escaped[4];
      swprintf(escaped, 4, u"%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// One look-up as data: Download builds the address from the server, path and query fields,
// LookUpOnTheWeb chooses what to ask by byName, and read interprets the reply. The name serves the
// log only.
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

// Parsing stops at the first character that cannot belong to the number, so "47.37,8.54" read from
// 0 gives 47.37. A position at or past the end fails before the text is touched.
bool ReadNumber(const std::u16string& text, size_t at, double* value) {
  if (at >= text.size()) return false;
  return swscanf(text.c_str() + at, u"%lf", value) == 1;
}

// Open-Meteo's geocoding answer: {"results":[{"name":...,"latitude":...,"longitude":...,...}]},
// without "results" when nothing matched, {"error":true,"reason":"..."} for a bad request. The
// first result's position is taken (East-positive); a markup or text answer of a user's own
// service is read as the comma-separated "latitude,longitude" the older geocoders gave.
bool ReadGeocodingAnswer(const std::u16string& reply, double* latitude, double* longitude) {
  if (!LooksLikeJson(reply)) {
    // For "47.37,8.54" the latitude is read from the start and the longitude from just after the
    // first comma.
    const size_t comma = reply.find(u',');
    return ReadNumber(reply, 0, latitude) && comma != std::u16string::npos &&
           ReadNumber(reply, comma + 1, longitude);
  }
  bool error = false;
  std::u16string reason;
  // A refusal is looked for before the results, so that its reason reaches the log instead of
  // passing for a search without a match.
  if (ReadJsonFlag(reply, u"error", &error) && error) {
    if (!ReadJsonText(reply, u"reason", &reason)) reason = u"no reason given";
    LogMessage(u"The geocoding service refused the request - %s", reason.c_str());
    return false;
  }
  size_t at = reply.find(u"\"results\"");
  if (at == std::u16string::npos) return false;
  // Each search gets its own start at "results", so the longitude is found whatever the latitude's
  // search does to its position and whichever field comes first.
  size_t lonAt = at;
  return ReadJsonNumber(reply, u"latitude", latitude, &at) &&
         ReadJsonNumber(reply, u"longitude", longitude, &lonAt) && std::fabs(*latitude) <= 90.0 &&
         std::fabs(*longitude) <= 180.0;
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
// Differs from kGeocoder in its server setting and in asking for the location's name instead of
// its code.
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
    // Covers the copying only. The copies belong to this function, so the list may change while
    // the archive is being read.
    CAutoLock lock(&location->m_Lock);
    for (int i = 0; i < location->GetStationCount(); ++i) {
      const CStationRecord* station = location->GetStation(i);
      if (!station) continue;
      stations.push_back(std::make_unique<CStationRecord>());
      stations.back()->Assign(*station);
    }
  }
  for (const auto& station : stations)
    if (!CheckICAO(location, station.get())) return false;
  // A location without stations agrees as well, so it causes no reset.
  return true;
}

// For the code 8001 the address ends in "/v1/search?name=8001&count=1&language=en&format=json". A
// failed fetch leaves the reply as it was.
bool Download(const WebLookup& lookup, const SharedString& asked, std::u16string* reply) {
  SharedString url = ReadServerSetting(lookup.serverSetting, lookup.serverDefault);
  url.Append(lookup.path);
  url.Append(u"?");
  url.Append(lookup.queryKey);
  url.Append(u"=");
  url.Append(QueryValue(asked).c_str());
  url.Append(lookup.queryRest);
  auto handler = std::make_unique<CDownloadHandler>();
  CUpdaterFetchRequest request;
  request.expectedSize = lookup.expectedSize;
  CUpdaterFetchResult fetched;
  if (!FetchWithUpdaterSettings(handler.get(), url.GetText(), request, &fetched)) return false;
  // The length comes from the fetch, so the copy does not depend on a terminating null.
  reply->assign(fetched.page.get(), fetched.length);
  return true;
}

// Moved by 0.015 degrees or more (hundredths, rounded, above 1).
bool Moved(double stored, double found) {
  // A difference of 0.014 rounds to 1 hundredth and is ignored, while 0.02 gives 2 and counts as a
  // move.
  return std::lround(std::fabs(stored - found) * 100.0) > 1;
}

// An empty name counts too, and a marker counts anywhere within the name. Such a name is not sent
// to the service and may be replaced by that of a nearby place.
bool IsPlaceholderName(const SharedString& name) {
  if (name.IsEmpty()) return true;
  for (LPCWSTR marker : {u"<New>", u"<ZIP code>", u"<LocID>"})
    if (wcsstr(name.GetText(), marker)) return true;
  return false;
}

// A new position's elevation, country, name and time zone from a place within 10 km.
void FillFromNearestPlace(CWeatherForecast* location) {
  CPlaceMatch place;
  if (!FindNearestLocationToPosition(static_cast<float>(location->m_Latitude),
                                     static_cast<float>(location->m_Longitude), &place) ||
      place.distance >= kNearPlaceKm)
    return;
  bool taken = false;
  {
    CAutoLock lock(&location->m_Lock);
    // The elevation is overwritten without a test because the caller comes here only when it is
    // unset or 0. Country and name below fill gaps only and keep what the user has.
    location->m_Elevation = static_cast<float>(place.elevation);
    taken = true;
    if (location->m_CityCountry.IsEmpty()) location->m_CityCountry = place.country;
    if (IsPlaceholderName(location->m_CityName)) location->m_CityName = place.name;
  }
  // A negative id means that no zone is set; a zone already chosen is kept.
  if (location->m_TimeZoneID < 0 && place.timeZoneId >= 0)
    location->SetTimeZoneId(place.timeZoneId);
  if (taken) (void)location->Save(true);
}

// Asks one service for the location's position and stores it. True means that a position was read
// and stored, not that it differs from the old one; on false the location is untouched.
bool LookUpOnTheWeb(const WebLookup& lookup, CWeatherForecast* location, bool* changed) {
  SharedString asked;
  {
    // The text is copied so that the lock is not held during the download.
    CAutoLock lock(&location->m_Lock);
    asked = lookup.byName ? location->m_CityName : location->m_CityCode;
  }
  // A placeholder or a name of one letter finds no place (the service needs two).
  if (asked.GetLength() < 2 || (lookup.byName && IsPlaceholderName(asked))) return false;
  std::u16string reply;
  if (!Download(lookup, asked, &reply)) return false;
  double latitude = 0.0, longitude = 0.0;
  // A position is stored only when both numbers were read.
  if (!lookup.read(reply, &latitude, &longitude)) return false;
  // Must come before the comparison with the stored value: a reply of 8.54 for a place east of
  // Greenwich is kept as -8.54, and unflipped it would look like a move.
  longitude = -longitude;  // the suite stores longitudes West-positive
  bool reset = false;
  bool isNew = false;
  {
    CAutoLock lock(&location->m_Lock);
    // Has to be read before the new numbers are written, as afterwards the location would no
    // longer show that it had no position.
    const bool known = location->HasPosition();
    isNew = !known;
    reset =
        !known || Moved(location->m_Latitude, latitude) || Moved(location->m_Longitude, longitude);
    // Stored even when the shift is too small to count as a move; only the choice of stations
    // depends on that.
    location->m_Latitude = latitude;
    location->m_Longitude = longitude;
  }
  if (reset) {
    LogMessage(u"%s found error in Longitude/Latitude - resetting METAR stations", lookup.name);
    if (changed) *changed = true;
    // The stations were chosen for the old position, so they are dropped. Only this case reports a
    // change to the caller; the station mismatch below does not.
    location->ClearICAOStations(true);
  } else if (!StationsAgreeWithArchive(location)) {
    // A station the archive places elsewhere was chosen for a wrong position: the stations are
    // chosen again, though the position itself stands.
    LogMessage(u"%s found error in Longitude/Latitude of ICAO station - resetting METAR stations",
               lookup.name);
    location->ClearICAOStations(true);
  }
  location->SaveTimezoneTimeStamp(false);
  // Limited to a first position, so a correction does not overwrite details already held. Both
  // -1000 and 0 count as an elevation not set.
  if (isNew && (location->m_Elevation == kElevationNotSet || location->m_Elevation == 0.0f))
    FillFromNearestPlace(location);
  (void)location->SaveTimezoneAndPosition();
  return true;
}

}  // namespace

// A negative id or a null record is turned away before COM is started.
bool ReadTimeZoneRules(int timeZoneId, TIME_ZONE_INFORMATION* record) {
  return timeZoneId >= 0 && record && ReadCityDatabase(timeZoneId, record);
}

// Turns a yearly rule such as "last Sunday of March at 02:00" into a date of the given year. The
// rule's month must not be 0, which IsDaylightSavingNow checks before calling.
double TransitionDate(const SYSTEMTIME& rule, int year) {
  const int month = rule.wMonth;
  const long first = OleDay(year, month, 1);
  // OLE day 0 (1899-12-30) was a Saturday.
  const int firstWeekday = static_cast<int>(((first % 7) + 6) % 7);
  // First the month's first matching weekday, then whole weeks on, where wDay 5 means the last
  // one. For the last Sunday of March 2024, the 1st being a Friday (5), it is 1 + 2 + 28 = 31.
  int day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + 7 * (rule.wDay - 1);
  // One week back is enough, as the sum is at most 35. The last Sunday of October 2024 comes out
  // as 34 and becomes 27.
  if (day > DaysInMonth(year, month)) day -= 7;
  return static_cast<double>(OleDay(year, month, day)) +
         (rule.wHour * 60.0 + rule.wMinute) / 1440.0;
}

bool IsDaylightSavingNow(const TIME_ZONE_INFORMATION& record, const SYSTEMTIME& utcNow) {
  // Month 0 in either rule marks a zone without daylight saving.
  if (record.DaylightDate.wMonth == 0 || record.StandardDate.wMonth == 0) return false;
  SYSTEMTIME standardTime = utcNow;
  // Bias is UTC minus local time in minutes, hence the minus sign: -60 puts the clock one hour
  // ahead of UTC.
  AddToSystemTime(&standardTime, 0, 0, 0, 0, -static_cast<int>(record.Bias), 0);
  const double localStandard = OleTime(standardTime);
  // The start rule is given in standard time and the end rule in daylight time, so each is
  // compared with its own clock. With an end at 03:00 and a DaylightBias of -60, 01:59 standard is
  // 02:59 daylight and still inside.
  const double localDaylight = localStandard - record.DaylightBias / 1440.0;
  // The year is that of local time, as around New Year the UTC year can be another one.
  const double start = TransitionDate(record.DaylightDate, standardTime.wYear);
  const double end = TransitionDate(record.StandardDate, standardTime.wYear);
  // South of the equator daylight saving runs over New Year: with a start in October and an end in
  // April, both January and November are inside.
  if (end < start) return localDaylight < end || localStandard >= start;
  return start <= localStandard && localDaylight < end;
}

// Works out the offset that applies now from the rules of the location's zone id. True means that
// the rules were read, even if nothing had to be changed.
bool UpdateTimezoneUsingLocalDatabase(CWeatherForecast* location, bool* changed,
                                      bool* daylightSaving) {
  if (!location || location->m_TimeZoneID < 0) return false;
  TIME_ZONE_INFORMATION record = {};
  if (!ReadCityDatabase(location->m_TimeZoneID, &record)) return false;
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  const bool inDaylight = IsDaylightSavingNow(record, now);
  if (daylightSaving) *daylightSaving = inDaylight;
  // Minutes become hours, East-positive: a Bias of -60 gives 1.0, and a DaylightBias of -60 adds
  // another 1.0 in summer.
  float offset = -static_cast<float>(record.Bias) / 60.0f;
  if (inDaylight) offset -= static_cast<float>(record.DaylightBias) / 60.0f;
  bool save = false;
  {
    CAutoLock lock(&location->m_Lock);
    // An empty name forces the update even when the offset is already right, so that the name gets
    // filled.
    if (offset != location->m_Timezone || location->m_TimeZoneName.IsEmpty()) {
      if (changed) *changed = true;
      LogMessage(inDaylight ? u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset with DLS %f (was %f)"
                            : u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset %f (was %f)",
                 location->m_TimeZoneID, record.StandardName, (double)offset,
                 (double)location->m_Timezone);
      location->m_TimeZoneName.Set(inDaylight ? record.DaylightName : record.StandardName);
      location->m_Timezone = offset;
      location->m_DayLightSaving = inDaylight;
      save = true;
    }
  }
  if (save) (void)location->SaveTimezoneAndPosition();
  // Written on every successful check, whether or not the offset changed.
  location->SaveTimezoneTimeStamp(false);
  return true;
}

bool UpdateLongitudeLatitudeTimezoneFromGeocoder(CWeatherForecast* location, bool* changed) {
  return location && LookUpOnTheWeb(kGeocoder, location, changed);
}

bool UpdateLongitudeLatitudeTimezoneFromZipCodePage(CWeatherForecast* location, bool* changed) {
  return location && LookUpOnTheWeb(kZipCodePage, location, changed);
}

// The order is place list, city database, web, and the first that succeeds ends the search. A time
// zone set by hand stops everything, the position included.
bool UpdateLocationPositionAndTimezone(CWeatherForecast* location, bool allowWeb, bool* changed) {
  if (!location || location->m_ManualTimezone) return false;
  // A code of the place list is no postal code: it is never sent to the geocoding service.
  bool listedPlace = false;
  if (!location->HasPositionAndTimeZone()) {
    CPlaceMatch place;
    listedPlace = LookupLocationInDatabase(
        location->m_CityCountry.IsEmpty() ? u"" : location->m_CityCountry.GetText(),
        location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText(), &place);
    // A listed place without a zone can still give its position. The search then goes on to the
    // city database, which succeeds only if the location has a zone id of its own.
    if (listedPlace && place.timeZoneId < 0) {
      LogMessage(u"UpdateLocationPositionAndTimezone - %s has no time zone in the place list",
                 place.code.GetText());
      bool placed = false;
      {
        CAutoLock lock(&location->m_Lock);
        // A position the location already has wins over the one from the list.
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
        CAutoLock lock(&location->m_Lock);
        if (!location->HasPosition()) {
          location->m_Latitude = place.latitude;
          location->m_Longitude = place.longitude;
          location->m_Elevation = static_cast<float>(place.elevation);
        }
      }
      // The list's zone id is stored and the function returns, without working out the offset from
      // the city database in this call.
      location->SetTimeZoneId(place.timeZoneId);
      (void)location->SaveTimezoneAndPosition();
      if (changed) *changed = true;
      return true;
    }
  }
  // Starts from the present value, and the result is written back below because
  // UpdateTimezoneUsingLocalDatabase sets the field only when the offset or the name needed
  // updating.
  bool daylightSaving = location->m_DayLightSaving;
  if (UpdateTimezoneUsingLocalDatabase(location, changed, &daylightSaving)) {
    location->m_DayLightSaving = daylightSaving;
    return true;
  }
  if (!allowWeb || listedPlace) return false;
  // The look-up by name runs only when the one by code fails.
  return UpdateLongitudeLatitudeTimezoneFromGeocoder(location, changed) ||
         UpdateLongitudeLatitudeTimezoneFromZipCodePage(location, changed);
}
