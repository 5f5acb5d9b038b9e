// A location's time zone refreshed from the device's city database (see TimeZoneRefresh.h).
#include "core/locations/TimeZoneRefresh.h"

#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "platform/draw/imaging.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/citydb.h"

#include <mutex>
#include <vector>

namespace {

// Days from 1899-12-30 (the OLE date's day 0) to the date.
long OleDay(int year, int month, int day) {
  // Days from 1970-01-01 by the civil calendar, then shifted.
  year -= month <= 2;
  // January and February already count to the year before, so the leap day ends the year. The -399
  // makes the division round down for negative years: year -1 belongs to era -1, not 0.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  // Counts from 1 March as day 0, so 29 February is (153 * 11 + 2) / 5 + 28 = 365.
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 + 25569;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

// The time of day is the fraction, so 18:00 adds 0.75; milliseconds are dropped.
double OleTime(const SYSTEMTIME& t) {
  return static_cast<double>(OleDay(t.wYear, t.wMonth, t.wDay)) +
         (t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond) / 86400.0;
}

// The object's steps, each releasing what it made; false when one fails.
bool ReadCityDatabase(int timeZoneId, TIME_ZONE_INFORMATION* record) {
  // S_FALSE, for a thread already initialised this way, passes as success and is balanced by the
  // CoUninitialize below.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) return false;
  ICityDatabase* database = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_CityDatabase, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_ICityDatabase, reinterpret_cast<void**>(&database))) &&
            database;
  if (ok) {
    const bool initialised = SUCCEEDED(database->Initialize(0));
    *record = TIME_ZONE_INFORMATION{};
    ok = initialised && SUCCEEDED(database->GetTimeZoneData(timeZoneId, record));
    // Uninitialize is paired only with an Initialize that succeeded, and the object is released
    // before COM is closed.
    if (initialised) database->Uninitialize();
    database->Release();
  }
  CoUninitialize();
  return ok;
}

// The rules read of each zone, by the year of the device clock they were read in: every
// location time shown asks for them, and the database gives the same rules all year.
struct ZoneRulesCache {
  struct Entry {
    int timeZoneId;
    WORD year;
    // False records a failed read, which is remembered too, so that zone is not looked up again in
    // the same year.
    bool known;
    TIME_ZONE_INFORMATION record;
  };
  std::mutex lock;
  std::vector<Entry> entries;
};

ZoneRulesCache& RulesCache() {
  static ZoneRulesCache cache;
  return cache;
}

}  // namespace

bool ReadTimeZoneRules(int timeZoneId, TIME_ZONE_INFORMATION* record) {
  if (timeZoneId < 0 || !record) return false;
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  ZoneRulesCache& cache = RulesCache();
  // Held across the database read as well: a second thread asking for the same zone waits and then
  // finds the entry.
  std::lock_guard<std::mutex> hold(cache.lock);
  for (const ZoneRulesCache::Entry& entry : cache.entries) {
    if (entry.timeZoneId != timeZoneId || entry.year != now.wYear) continue;
    // The caller's record is left untouched when the zone is not known.
    if (entry.known) *record = entry.record;
    return entry.known;
  }
  ZoneRulesCache::Entry entry = {timeZoneId, now.wYear, false, {}};
  entry.known = ReadCityDatabase(timeZoneId, &entry.record);
  if (entry.known) *record = entry.record;
  cache.entries.push_back(entry);
  return entry.known;
}

double TransitionDate(const SYSTEMTIME& rule, int year) {
  const int month = rule.wMonth;
  const long first = OleDay(year, month, 1);
  // OLE day 0 (1899-12-30) was a Saturday.
  const int firstWeekday = static_cast<int>(((first % 7) + 6) % 7);
  // The second Sunday of March 2024, whose 1st is a Friday, is 1 + (0 - 5 + 7) % 7 + 7 = 10. Week
  // 5 can run past the month: the last Sunday of October 2024 comes to 34 and drops to 27. One
  // step back is enough, as the sum is at most 35.
  int day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + 7 * (rule.wDay - 1);
  if (day > DaysInMonth(year, month)) day -= 7;
  return static_cast<double>(OleDay(year, month, day)) +
         (rule.wHour * 60.0 + rule.wMinute) / 1440.0;
}

bool IsDaylightSavingNow(const TIME_ZONE_INFORMATION& record, const SYSTEMTIME& utcNow) {
  // Month 0 in either rule means the zone has no daylight saving.
  if (record.DaylightDate.wMonth == 0 || record.StandardDate.wMonth == 0) return false;
  SYSTEMTIME standardTime = utcNow;
  // Bias is the minutes to add to local time to reach UTC, so it is subtracted: 300 puts the clock
  // five hours behind.
  AddToSystemTime(&standardTime, 0, 0, 0, 0, -static_cast<int>(record.Bias), 0);
  const double localStandard = OleTime(standardTime);
  const double localDaylight = localStandard - record.DaylightBias / 1440.0;
  // The year is that of the local standard time, which differs from the UTC year for some hours
  // around New Year.
  const double start = TransitionDate(record.DaylightDate, standardTime.wYear);
  const double end = TransitionDate(record.StandardDate, standardTime.wYear);
  // South of the equator daylight saving runs over New Year, say from October to April, so it is
  // in force before the end or after the start rather than between them.
  if (end < start) return localDaylight < end || localStandard >= start;
  return start <= localStandard && localDaylight < end;
}

bool UpdateTimezoneUsingLocalDatabase(CWeatherForecast* location, bool* changed, bool* daylightNow) {
  if (!location || location->m_TimeZoneID < 0) return false;
  TIME_ZONE_INFORMATION record = {};
  // Read before the location is locked, so a slow database does not hold up its other users, and a
  // failure leaves everything as it was.
  if (!ReadCityDatabase(location->m_TimeZoneID, &record)) return false;
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  const bool zoneInDaylight = IsDaylightSavingNow(record, now);
  if (daylightNow) *daylightNow = zoneInDaylight;
  bool save = false;
  {
    CAutoLock lock = location->Lock();
    // A zone set by hand keeps the user's daylight-saving choice; any other follows its zone.
    if (!location->m_ManualTimezone) location->m_DayLightSaving = zoneInDaylight;
    const bool inDaylight = location->m_DayLightSaving;
    // A Bias of 300 gives -5; with a DaylightBias of -60 the next line makes it -4.
    float offset = -static_cast<float>(record.Bias) / 60.0f;
    if (inDaylight) offset -= static_cast<float>(record.DaylightBias) / 60.0f;
    // An empty zone name counts as a change too, so the name is filled in even when the offset
    // already matches.
    if (offset != location->m_Timezone || location->m_TimeZoneName.IsEmpty()) {
      if (changed) *changed = true;
      // Logged before the assignments below, while m_Timezone still holds the old offset.
      LogMessage(inDaylight ? u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset with DLS %f (was %f)"
                            : u"UpdateTimezoneUsingLocalDatabase - using WM DB - TZID %d (%s) - "
                              u"updated offset %f (was %f)",
                 location->m_TimeZoneID, record.StandardName, (double)offset,
                 (double)location->m_Timezone);
      location->m_TimeZoneName.Set(inDaylight ? record.DaylightName : record.StandardName);
      location->m_Timezone = offset;
      save = true;
    }
  }
  if (save) (void)location->SaveTimezoneAndPosition();
  // Stamped even when nothing changed, since the zone was still checked.
  location->SaveTimezoneTimeStamp(false);
  return true;
}
