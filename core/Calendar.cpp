/*
 * Does calendar arithmetic on SYSTEMTIME records: carrying overflowing fields, adding offsets,
 * taking differences and parsing text. Changes to a record are worked out in plain ints, which may
 * go below zero or past their range, and NormalizeDateTimeFields brings them back before they are
 * stored as WORDs. Differences instead turn each date into a day number counted from 1970 and
 * subtract. Null records are tolerated throughout the public functions that take them, giving
 * zero, false or no change.
 */
#include "core/Calendar.h"

#include "platform/text/wtext.h"

namespace {

const int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The month indexes the table, so it must already be in 1..12; NormalizeDateTimeFields runs
// NormalizeMonth first.
int MonthLength(int year, int month) {
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLength[month - 1];
}

// Brings month into 1..12, moving whole years.
void NormalizeMonth(int& year, int& month) {
  if (month > 12) {
    // Month 14 gives 13 / 12 = 1 year and month 2. In the other branch month 0 gives 12 / 12 = 1,
    // so December of the year before.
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
  // Years are counted from March, which puts the leap day at the end. For January 1970 y is 1969,
  // era 4, yoe 369 and doy 306, so doe is 135080; 4 * 146097 + 135080 - 719468 = 0.
  const long long y = (month <= 2) ? (long long)year - 1 : (long long)year;
  // Division truncates towards zero, so negative years are shifted first: -1 falls in era -1 with
  // yoe 399.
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

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void NormalizeDateTimeFields(int& year, int& month, int& day, int& hour, int& minute,
                             int& second, int& dayOfWeek) {
  // Units are settled from the smallest up, because each carry can push the next one out of range.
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

  // Year 0 marks a record without a date, such as a parsed time of day. Its clock fields are
  // settled by now; day and month stay as they are.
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
    // The length added is that of the month just stepped back to: day 0 of March 2024 becomes 29
    // February.
    day += MonthLength(year, month);
  }
  NormalizeMonth(year, month);
}

void NormalizeSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  int year = time->wYear, month = time->wMonth, day = time->wDay;
  int hour = time->wHour, minute = time->wMinute, second = time->wSecond;
  int dayOfWeek = time->wDayOfWeek;
  NormalizeDateTimeFields(year, month, day, hour, minute, second, dayOfWeek);
  time->wYear = (WORD)year;
  time->wMonth = (WORD)month;
  time->wDay = (WORD)day;
  time->wHour = (WORD)hour;
  time->wMinute = (WORD)minute;
  time->wSecond = (WORD)second;
  time->wDayOfWeek = (WORD)dayOfWeek;
}

int AddToSystemTime(SYSTEMTIME* time, int years, int months, int days, int hours, int minutes,
                    int seconds) {
  if (!time) return 0;
  // A day that the new month lacks runs over into the next: 31 January plus one month is 3 March
  // in a common year.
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

// Compares dates alone, so 23:59 and 00:01 on the next day are one day apart. The result is
// positive when a is later.
int DiffDays(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0;
  return (int)(DayNumber(a) - DayNumber(b));
}

float DiffHours(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0.0f;
  // The clock differences may be negative and correct the whole days: from 23:00 to 01:30 the next
  // day is 24 - 22 + 0.5 = 2.5 hours.
  const double hours = (double)DiffDays(a, b) * 24.0 + ((int)a->wHour - (int)b->wHour) +
                       ((int)a->wMinute - (int)b->wMinute) / 60.0 +
                       ((int)a->wSecond - (int)b->wSecond) / 3600.0;
  return (float)hours;
}

float DiffMinutes(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (!a || !b) return 0.0f;
  const double minutes =
      ((double)DiffDays(a, b) * 24.0 + ((int)a->wHour - (int)b->wHour)) * 60.0 +
      ((int)a->wMinute - (int)b->wMinute) + ((int)a->wSecond - (int)b->wSecond) / 60.0;
  return (float)minutes;
}

bool ParseDateTimeString(LPCWSTR text, SYSTEMTIME* time) {
  if (!text || !time) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int read = swscanf(text, u"%d/%d/%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
  if (read < 3) {
    // The failed date attempt may have filled some fields: "10:30" leaves 10 in year. They are
    // cleared before the text is read as a time, which needs at least hour and minute.
    year = month = day = hour = minute = second = 0;
    read = swscanf(text, u"%d:%d:%d", &hour, &minute, &second);
    if (read < 2) return false;
  }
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
