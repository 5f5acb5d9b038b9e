#include "core/time/Calendar.h"

#include <climits>
#include <cstdint>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/text/wtext.h"

namespace {

const int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int MonthLength(int year, int month) {
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLength[month - 1];
}

// Brings month into 1..12, moving whole years.
void NormalizeMonth(int& year, int& month) {
  if (month > 12) {
    const int years = (month - 1) / 12;
    year += years;
    month -= years * 12;
  } else if (month < 1) {
    const int years = (12 - month) / 12;
    year -= years;
    month += years * 12;
  }
}

// Days since 1970-01-01 of the first day of the month, for the proleptic Gregorian calendar
// (year 0 is a leap year); month may lie outside 1..12.
long long DaysOfMonthStart(int year, int month) {
  NormalizeMonth(year, month);
  const long long y = (month <= 2) ? (long long)year - 1 : (long long)year;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Day number of a date; day 0 is the last day of the month before, as the arithmetic on
// month-only records expects.
long long DayNumber(const SYSTEMTIME* t) {
  return DaysOfMonthStart(t->wYear, t->wMonth) + (long long)t->wDay - 1;
}

const long long kSecondsPerDay = 86400;

long long FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// 0 = Sunday; day 0 (1970-01-01) was a Thursday.
int DayOfWeekOf(long long dayNumber) { return (int)(((dayNumber % 7) + 11) % 7); }

void DateOfDayNumber(long long z, int* year, int* month, int* day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = (int)(doy - (153 * mp + 2) / 5 + 1);
  const int m = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = (int)(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = m;
  *day = d;
}

// Only such times can be placed against the zone's yearly changes.
bool HasRealDate(const SYSTEMTIME* t) { return t->wYear >= 1 && t->wMonth >= 1 && t->wMonth <= 12; }

long long ToSeconds(const SYSTEMTIME* t) {
  return DayNumber(t) * kSecondsPerDay + t->wHour * 3600LL + t->wMinute * 60LL + t->wSecond;
}

// The time of the count of seconds, keeping the milliseconds of the original.
void FromSeconds(long long seconds, SYSTEMTIME* t) {
  const long long days = FloorDiv(seconds, kSecondsPerDay);
  const long long rest = seconds - days * kSecondsPerDay;
  int year = 0, month = 0, day = 0;
  DateOfDayNumber(days, &year, &month, &day);
  t->wYear = (WORD)year;
  t->wMonth = (WORD)month;
  t->wDay = (WORD)day;
  t->wDayOfWeek = (WORD)DayOfWeekOf(days);
  t->wHour = (WORD)(rest / 3600);
  t->wMinute = (WORD)(rest / 60 % 60);
  t->wSecond = (WORD)(rest % 60);
}

// The moment of a yearly change in the given year, in the wall-clock time in force just before
// it. The rule names the weekday of the month by its week (5 standing for the last); a rule with
// a year of its own names a fixed date.
long long ChangeInYear(int year, const SYSTEMTIME& rule) {
  long long dayNumber;
  if (rule.wYear != 0) {
    SYSTEMTIME fixed = rule;
    fixed.wYear = (WORD)year;
    dayNumber = DayNumber(&fixed);
  } else {
    const long long first = DaysOfMonthStart(year, rule.wMonth);
    const int week = rule.wDay < 1 ? 1 : (rule.wDay > 5 ? 5 : rule.wDay);
    int day = 1 + ((int)rule.wDayOfWeek - DayOfWeekOf(first) + 7) % 7 + (week - 1) * 7;
    while (day > MonthLength(year, rule.wMonth)) day -= 7;
    dayNumber = first + day - 1;
  }
  return dayNumber * kSecondsPerDay + rule.wHour * 3600LL + rule.wMinute * 60LL + rule.wSecond;
}

bool HasYearlyChanges(DWORD state, const TIME_ZONE_INFORMATION& zone) {
  return state != TIME_ZONE_ID_UNKNOWN && zone.DaylightDate.wMonth >= 1 &&
         zone.DaylightDate.wMonth <= 12 && zone.StandardDate.wMonth >= 1 &&
         zone.StandardDate.wMonth <= 12;
}

// Whether a moment lies in the daylight part of its year, from the starts of daylight and of
// standard time given in the same reckoning. In the southern hemisphere daylight time spans the
// turn of the year.
bool InDaylight(long long moment, long long daylightStart, long long standardStart) {
  if (daylightStart < standardStart) return moment >= daylightStart && moment < standardStart;
  return moment >= daylightStart || moment < standardStart;
}

// Copies as much of the text as fits after what the buffer holds (length with the terminator).
void AppendCut(WCHAR* buffer, int length, LPCWSTR text) {
  int used = (int)wcslen(buffer);
  for (const WCHAR* p = text; *p && used < length - 1; ++p) buffer[used++] = *p;
  buffer[used] = 0;
}

// The parts joined with the separator, cut to the buffer.
void Join(WCHAR* buffer, int length, LPCWSTR first, LPCWSTR separator, LPCWSTR second) {
  buffer[0] = 0;
  AppendCut(buffer, length, first);
  AppendCut(buffer, length, separator);
  AppendCut(buffer, length, second);
}

void CopyCut(WCHAR* buffer, int length, LPCWSTR text) {
  buffer[0] = 0;
  AppendCut(buffer, length, text);
}

LCID LanguageLocale() {
  const LCID id = GetLanguageId();
  return id != 0 ? id : (LCID)LOCALE_USER_DEFAULT;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void NormalizeDateTimeFields(int& year, int& month, int& day, int& hour, int& minute, int& second,
                             int& dayOfWeek) {
  while (second >= 60) {
    second -= 60;
    ++minute;
  }
  while (second < 0) {
    second += 60;
    --minute;
  }
  while (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  while (minute < 0) {
    minute += 60;
    --hour;
  }
  while (hour < 0) {
    hour += 24;
    --day;
    --dayOfWeek;
  }
  while (hour > 23) {
    hour -= 24;
    ++day;
    ++dayOfWeek;
  }
  while (dayOfWeek > 6) dayOfWeek -= 7;
  while (dayOfWeek < 0) dayOfWeek += 7;

  if (year == 0) return;

  // Each pass moves the day by at least one whole month, so any day offset settles; callers
  // normally add far less than ten months' worth.
  for (;;) {
    NormalizeMonth(year, month);
    const int length = MonthLength(year, month);
    if (day > length) {
      day -= length;
      ++month;
      continue;
    }
    if (day >= 1) break;
    if (month == 1) {
      month = 12;
      --year;
    } else {
      --month;
    }
    day += MonthLength(year, month);
  }
  NormalizeMonth(year, month);
}

int AddToSystemTime(SYSTEMTIME* time, int years, int months, int days, int hours, int minutes,
                    int seconds) {
  if (!time) return 0;
  int year = time->wYear + years, month = time->wMonth + months, day = time->wDay + days;
  int hour = time->wHour + hours, minute = time->wMinute + minutes;
  int second = time->wSecond + seconds;
  int dayOfWeek = time->wDayOfWeek;
  NormalizeDateTimeFields(year, month, day, hour, minute, second, dayOfWeek);
  time->wYear = (WORD)year;
  time->wMonth = (WORD)month;
  time->wDay = (WORD)day;
  time->wHour = (WORD)hour;
  time->wMinute = (WORD)minute;
  time->wSecond = (WORD)second;
  time->wDayOfWeek = (WORD)dayOfWeek;
  return dayOfWeek;
}

void NormalizeSystemTime(SYSTEMTIME* time) { AddToSystemTime(time, 0, 0, 0, 0, 0, 0); }

int DiffDays(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0;
  return (int)(DayNumber(a) - DayNumber(b));
}

float DiffHours(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0.0f;
  const double hours = (double)DiffDays(a, b) * 24.0 + ((int)a->wHour - (int)b->wHour) +
                       ((int)a->wMinute - (int)b->wMinute) / 60.0 +
                       ((int)a->wSecond - (int)b->wSecond) / 3600.0;
  return (float)hours;
}

long long SecondsOfTime(const SYSTEMTIME& time) { return ToSeconds(&time); }

float DiffMinutes(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0.0f;
  const double minutes = ((double)DiffDays(a, b) * 24.0 + ((int)a->wHour - (int)b->wHour)) * 60.0 +
                         ((int)a->wMinute - (int)b->wMinute) +
                         ((int)a->wSecond - (int)b->wSecond) / 60.0;
  return (float)minutes;
}

namespace {

// iswspace, with the characters a time stamp is made of answered without the look-up.
bool IsSpace(WCHAR c) {
  if ((c >= u'0' && c <= u'9') || c == u'/' || c == u':') return false;
  return c == u' ' || iswspace(c);
}

// What reading one field at *pos came to.
enum class FieldRead { kRead, kMissing, kOutOfRange };

// One "%d" of swscanf at *pos (white space skipped, a sign, decimal digits), through the checked
// reader: a number beyond an int is out of range, where the scanner would wrap it into another
// field value (a month of 4294967308 into December). *pos moves only past a number read.
FieldRead ScanInt(LPCWSTR text, size_t* pos, int* out) {
  size_t i = *pos;
  while (IsSpace(text[i])) ++i;
  long long value = 0;
  size_t used = 0;
  const WholeNumber read = ScanLeadingWholeNumber(text + i, INT_MIN, INT_MAX, &value, &used);
  if (read == WholeNumber::kNone) return FieldRead::kMissing;
  if (read != WholeNumber::kInRange) return FieldRead::kOutOfRange;
  *out = (int)value;
  *pos = i + used;
  return FieldRead::kRead;
}

// What swscanf reads of numbers joined by the separators (a blank there stands for any white
// space, none included): the count of numbers read before the first that is missing or not
// preceded by its separator; -1 when a number is too large for an int (the text is damaged,
// not shorter). Every stored time stamp passes through here, so it does without the general
// scanner.
int ScanInts(LPCWSTR text, const char16_t* separators, int* values, int count) {
  size_t pos = 0;
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      const char16_t separator = separators[k - 1];
      if (separator == u' ') {
        while (IsSpace(text[pos])) ++pos;
      } else if (text[pos] != separator) {
        return k;
      } else {
        ++pos;
      }
    }
    const FieldRead read = ScanInt(text, &pos, &values[k]);
    if (read == FieldRead::kOutOfRange) return -1;
    if (read == FieldRead::kMissing) return k;
  }
  return count;
}

}  // namespace

bool ParseDateTimeString(LPCWSTR text, SYSTEMTIME* time) {
  if (!text || !time) return false;
  // year, month, day, hour, minute, second as "%d/%d/%d %d:%d:%d", else the time alone as
  // "%d:%d:%d".
  int v[6] = {};
  int read = ScanInts(text, u"// ::", v, 6);
  if (read < 0) return false;
  if (read < 3) {
    for (int& field : v) field = 0;
    read = ScanInts(text, u"::", v + 3, 3);
    if (read < 2) return false;
  }
  const int year = v[0], month = v[1], day = v[2], hour = v[3], minute = v[4], second = v[5];
  // A stored text can be damaged: a field no calendar has (month 12009) would index month and
  // day tables out of range later and never read back the same.
  if (year < 0 || year > 9999 || month < 0 || month > 12 || day < 0 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  SYSTEMTIME result = {};
  result.wYear = (WORD)year;
  result.wMonth = (WORD)month;
  result.wDay = (WORD)day;
  result.wHour = (WORD)hour;
  result.wMinute = (WORD)minute;
  result.wSecond = (WORD)second;
  *time = result;
  return true;
}

bool ZoneUtcToLocal(const TIME_ZONE_INFORMATION& zone, bool yearlyChanges, SYSTEMTIME* time) {
  if (!time || !HasRealDate(time)) return false;
  const long long utc = ToSeconds(time);
  long long local;
  if (!yearlyChanges || !HasYearlyChanges(TIME_ZONE_ID_STANDARD, zone)) {
    local = utc - zone.Bias * 60LL;
  } else {
    // Both changes in standard time, so one moment can be placed against them.
    const long long standard = utc - (zone.Bias + zone.StandardBias) * 60LL;
    SYSTEMTIME standardTime = *time;
    FromSeconds(standard, &standardTime);
    const int year = standardTime.wYear;
    const long long daylightStart = ChangeInYear(year, zone.DaylightDate);
    const long long standardStart =
        ChangeInYear(year, zone.StandardDate) + (zone.DaylightBias - zone.StandardBias) * 60LL;
    local = InDaylight(standard, daylightStart, standardStart)
                ? utc - (zone.Bias + zone.DaylightBias) * 60LL
                : standard;
  }
  FromSeconds(local, time);
  return true;
}

namespace {

// The later moment of a local time read with the other offset of the zone, when that moment
// shows the same local time (the time happens twice); else the moment found.
long long LaterReading(const TIME_ZONE_INFORMATION& zone, long long local, long long utc,
                       bool daylight) {
  const long long other =
      local + (zone.Bias + (daylight ? zone.StandardBias : zone.DaylightBias)) * 60LL;
  if (other <= utc) return utc;
  SYSTEMTIME back = {};
  FromSeconds(other, &back);
  if (!ZoneUtcToLocal(zone, true, &back) || ToSeconds(&back) != local) return utc;
  return other;
}

}  // namespace

bool ZoneLocalToUtc(const TIME_ZONE_INFORMATION& zone, bool yearlyChanges, SYSTEMTIME* time,
                    bool later) {
  if (!time || !HasRealDate(time)) return false;
  const long long local = ToSeconds(time);
  long long utc;
  if (!yearlyChanges || !HasYearlyChanges(TIME_ZONE_ID_STANDARD, zone)) {
    utc = local + zone.Bias * 60LL;
  } else {
    // A local time in the hour skipped in spring counts as daylight time, one in the hour
    // repeated in autumn as the earlier, daylight, reading.
    const long long daylightStart = ChangeInYear(time->wYear, zone.DaylightDate);
    const long long standardStart = ChangeInYear(time->wYear, zone.StandardDate);
    const bool inDaylight = InDaylight(local, daylightStart, standardStart);
    utc = local + (zone.Bias + (inDaylight ? zone.DaylightBias : zone.StandardBias)) * 60LL;
    if (later) utc = LaterReading(zone, local, utc, inDaylight);
  }
  FromSeconds(utc, time);
  return true;
}

bool UtcToLocalTime(SYSTEMTIME* time) {
  if (!time || !HasRealDate(time)) return false;
  TIME_ZONE_INFORMATION zone = {};
  const DWORD state = GetTimeZoneInformation(&zone);
  if (state == TIME_ZONE_ID_INVALID) return false;
  return ZoneUtcToLocal(zone, HasYearlyChanges(state, zone), time);
}

bool LocalToUtcTime(SYSTEMTIME* time) {
  if (!time || !HasRealDate(time)) return false;
  TIME_ZONE_INFORMATION zone = {};
  const DWORD state = GetTimeZoneInformation(&zone);
  if (state == TIME_ZONE_ID_INVALID) return false;
  return ZoneLocalToUtc(zone, HasYearlyChanges(state, zone), time);
}

bool CompleteDayOfMonth(int day, const SYSTEMTIME& anchor, bool forwards, SYSTEMTIME* date) {
  if (!date || day < 1 || day > 31 || !HasRealDate(&anchor)) return false;
  int year = anchor.wYear;
  int month = anchor.wMonth;
  // The anchor's own month serves when the day lies on the asked side of the anchor's day;
  // every month has a 31st within a year, so twelve steps always find one.
  bool sameMonth = forwards ? day >= anchor.wDay : day <= anchor.wDay;
  for (int step = 0; step <= 12; ++step) {
    if ((step > 0 || sameMonth) && day <= MonthLength(year, month)) {
      SYSTEMTIME found = {};
      found.wYear = (WORD)year;
      found.wMonth = (WORD)month;
      found.wDay = (WORD)day;
      found.wDayOfWeek = (WORD)DayOfWeekOf(DayNumber(&found));
      *date = found;
      return true;
    }
    month += forwards ? 1 : -1;
    if (month > 12) {
      month = 1;
      ++year;
    } else if (month < 1) {
      month = 12;
      --year;
    }
  }
  return false;
}

bool IsSameDate(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return false;
  return a->wYear == b->wYear && a->wMonth == b->wMonth && a->wDay == b->wDay;
}

bool IsToday(const SYSTEMTIME* utcTime) {
  if (!utcTime) return false;
  SYSTEMTIME local = *utcTime;
  UtcToLocalTime(&local);
  SYSTEMTIME now;
  GetLocalTime(&now);
  return IsSameDate(&local, &now);
}

bool ParseMetarIssueTime(LPCWSTR text, SYSTEMTIME* time, float offsetHours) {
  if (!text || !time) return false;
  int day = 0, hour = 0, minute = 0;
  size_t used = 0;
  if (ScanWholeNumbers(text, u"%2%2%2", 0, 99, {&day, &hour, &minute}, &used) < 3) return false;
  const WCHAR zone = text[used];
  if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;

  // Reports are at most a few weeks old: the issue date is the latest date up to tomorrow (a
  // day of slack for clocks and zones) that has this day of the month. Stepping back a plain
  // month could name a day the month does not have, or skip a month at a month's end.
  SYSTEMTIME now;
  GetSystemTime(&now);
  const long long today = DayNumber(&now);
  int year = 0, month = 0, found = 0;
  long long dayNumber = today + 1;
  for (; dayNumber >= today - 62; --dayNumber) {
    DateOfDayNumber(dayNumber, &year, &month, &found);
    if (found == day) break;
  }

  SYSTEMTIME result = {};
  result.wYear = (WORD)year;
  result.wMonth = (WORD)month;
  result.wDay = (WORD)day;
  result.wDayOfWeek = (WORD)DayOfWeekOf(dayNumber);
  result.wHour = (WORD)hour;
  result.wMinute = (WORD)minute;
  if (zone != u'Z') AddToSystemTime(&result, 0, 0, 0, 0, (int)(offsetHours * -60.0), 0);
  *time = result;
  return true;
}

void FormatTimeOfDay(int hour, int minute, WCHAR* buffer, int length) {
  if (!buffer || length < 1) return;
  buffer[0] = 0;
  SYSTEMTIME t;
  GetLocalTime(&t);
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = 0;
  t.wMilliseconds = 0;
  const LCID locale = UnitSettings().m_DateFormat ? LanguageLocale() : (LCID)LOCALE_USER_DEFAULT;
  if (GetTimeFormatW(locale, TIME_NOSECONDS, &t, nullptr, buffer, length) <= 0) buffer[0] = 0;
}

void FormatRelativeDate(const SYSTEMTIME* time, WCHAR* buffer, int length, int style) {
  if (!time || !buffer || length < 1) return;
  SYSTEMTIME t = *time;
  NormalizeSystemTime(&t);
  const LCID locale = UnitSettings().m_DateFormat ? LanguageLocale() : (LCID)LOCALE_USER_DEFAULT;

  SYSTEMTIME now;
  GetLocalTime(&now);
  SYSTEMTIME tomorrow = now;
  AddToSystemTime(&tomorrow, 0, 0, 1, 0, 0, 0);
  const bool isToday = IsSameDate(&t, &now);
  const bool isTomorrow = IsSameDate(&t, &tomorrow);

  if (BaseOptions().m_DisplayFullTimeStampDate &&
      (style == 2 || style == 3 || style == 5 || (style >= 8 && style <= 15))) {
    style = 7;
  }

  WCHAR dateText[15];
  auto formatDate = [&]() { return GetDateFormatW(locale, 0, &t, nullptr, dateText, 15) > 0; };
  // Date and time with a blank between them; the empty text when the date cannot be had.
  auto dateAndTime = [&](LPCWSTR timeText) {
    if (formatDate()) {
      Join(buffer, length, dateText, u" ", timeText);
    } else {
      buffer[0] = 0;
    }
  };
  auto dateAlone = [&]() { CopyCut(buffer, length, formatDate() ? dateText : u""); };

  if (style == 1 || style == 16) {
    WCHAR timeText[32];
    int n = style == 1 ? GetTimeFormatW(locale, TIME_NOMINUTESORSECONDS, &t, nullptr, timeText, 32)
                       : GetTimeFormatW(locale, TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, &t,
                                        u"HH:mm", timeText, 32);
    if (n > 0) {
      CopyCut(buffer, length, timeText);
      return;
    }
    WCHAR fullTime[32];
    if (GetTimeFormatW(locale, TIME_NOSECONDS, &t, nullptr, fullTime, 32) <= 0) return;
    dateAndTime(fullTime);
    return;
  }

  WCHAR timeText[32];
  if (GetTimeFormatW(locale, TIME_NOSECONDS, &t, nullptr, timeText, 32) <= 0) return;
  SharedString todayWord = LoadLanguageString(kTextToday, u"Today");
  SharedString tomorrowWord = LoadLanguageString(kTextTomorrow, u"Tomorrow");

  switch (style) {
    case 2:
    case 8:
      if (isToday) {
        CopyCut(buffer, length, timeText);
      } else {
        dateAndTime(timeText);
      }
      break;
    case 3:
    case 10:
      if (isToday) {
        Join(buffer, length, todayWord, u" ", timeText);
      } else if (isTomorrow) {
        Join(buffer, length, tomorrowWord, u" ", timeText);
      } else {
        dateAndTime(timeText);
      }
      break;
    case 4:
      Join(buffer, length, todayWord, u"\n", timeText);
      break;
    case 5:
    case 12:
      if (isToday) {
        CopyCut(buffer, length, timeText);
      } else if (isTomorrow) {
        Join(buffer, length, tomorrowWord, u" ", timeText);
      } else {
        dateAndTime(timeText);
      }
      break;
    case 6:
      dateAlone();
      break;
    case 9:
      if (isToday) {
        Join(buffer, length, todayWord, u" ", timeText);
      } else {
        dateAndTime(timeText);
      }
      break;
    case 11:
      if (isToday) {
        Join(buffer, length, todayWord, u"\n", timeText);
      } else {
        dateAndTime(timeText);
      }
      break;
    case 13:
      if (isToday) {
        buffer[0] = 0;
      } else {
        dateAlone();
      }
      break;
    case 14:
      if (isToday) {
        CopyCut(buffer, length, todayWord);
      } else {
        dateAlone();
      }
      break;
    case 15:
      if (isToday) {
        buffer[0] = 0;
      } else if (isTomorrow) {
        CopyCut(buffer, length, tomorrowWord);
      } else {
        dateAlone();
      }
      break;
    default:  // 7 and every style the suite does not know
      dateAndTime(timeText);
      break;
  }
}

void FormatRelativeDateUtc(const SYSTEMTIME* utcTime, WCHAR* buffer, int length, int style) {
  if (!utcTime) return;
  SYSTEMTIME local = *utcTime;
  UtcToLocalTime(&local);
  FormatRelativeDate(&local, buffer, length, style);
}

bool GetDayName(int dayOfWeek, WCHAR* buffer, int length, bool abbreviated) {
  if (!buffer || length < 1) return false;
  buffer[0] = 0;
  if (dayOfWeek < 0 || dayOfWeek > 6) return false;
  // The locale numbers its days from Monday; Sunday is the seventh.
  static const LCTYPE kFull[7] = {LOCALE_SDAYNAME7, LOCALE_SDAYNAME1, LOCALE_SDAYNAME2,
                                  LOCALE_SDAYNAME3, LOCALE_SDAYNAME4, LOCALE_SDAYNAME5,
                                  LOCALE_SDAYNAME6};
  static const LCTYPE kShort[7] = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1,
                                   LOCALE_SABBREVDAYNAME2, LOCALE_SABBREVDAYNAME3,
                                   LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                   LOCALE_SABBREVDAYNAME6};
  const LCTYPE type = abbreviated ? kShort[dayOfWeek] : kFull[dayOfWeek];
  if (GetLocaleInfoW(LanguageLocale(), type, buffer, length) > 0) return true;
  buffer[0] = 0;
  return false;
}

int CompareToSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  const WORD av[6] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
  const WORD bv[6] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
  for (int i = 0; i < 6; ++i)
    if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
  return 0;
}
