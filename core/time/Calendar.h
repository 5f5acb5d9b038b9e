// Calendar and time arithmetic on SYSTEMTIME values. The suite keeps every time as a SYSTEMTIME
// (stored download time stamps in UTC, display times in local time) and does its own arithmetic
// on the fields: adding with carries, differences in days, hours and minutes, conversion
// between UTC and local time, reading the stored time-stamp text
// "%04d/%02d/%02d %02d:%02d:%02d" and report issue groups, and the date and time texts shown
// to the user. Milliseconds are ignored throughout.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/locale.h"

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);

// Brings the fields into their ranges with carries. Only hour carries move the day of week.
// With year 0 the date part is left alone (time differences use that form).
void NormalizeDateTimeFields(int& year, int& month, int& day, int& hour, int& minute,
                             int& second, int& dayOfWeek);

// Normalises the fields of the time as they stand.
void NormalizeSystemTime(SYSTEMTIME* time);

// Adds each amount to its field and normalises; returns the new day of week.
int AddToSystemTime(SYSTEMTIME* time, int years, int months, int days, int hours, int minutes,
                    int seconds);

// Calendar days from b's date to a's date (a - b), times of day ignored; 0 when either is null.
int DiffDays(const SYSTEMTIME* a, const SYSTEMTIME* b);
// Negative when a is earlier than b, 0 when equal, positive when later, to the second
// (milliseconds and the day of week ignored).
int CompareToSecond(const SYSTEMTIME& a, const SYSTEMTIME& b);

// a - b in hours (days x 24 + hours + minutes / 60 + seconds / 3600, computed in double
// precision); 0 when either is null.
float DiffHours(const SYSTEMTIME* a, const SYSTEMTIME* b);

// a - b in minutes; 0 when either is null.
float DiffMinutes(const SYSTEMTIME* a, const SYSTEMTIME* b);

// The time as a count of seconds on the day numbers DiffDays uses (milliseconds ignored): the
// difference of two is what DiffMinutes and DiffHours scale, so a list can compute it once per
// item instead of in every comparison.
long long SecondsOfTime(const SYSTEMTIME& time);

// Reads "%d/%d/%d %d:%d:%d" (year, month, day, hour, minute, second); when fewer than three
// fields were read, "%d:%d:%d" (hour, minute, second) with an all-zero date. Fails when fewer
// than two fields were read that way. Fields not read are 0, as are the day of week and the
// milliseconds. A field outside its calendar range (month 13, minute 60, a negative day...)
// fails too. On failure the out time is left as it was.
bool ParseDateTimeString(LPCWSTR text, SYSTEMTIME* time);

// Converts in place with the device's time zone, applying the daylight-saving rule in force on
// the date converted (the zone's yearly rule applied to that date's year). False, leaving the
// time unchanged, when the zone cannot be read or the time holds no real date.
bool UtcToLocalTime(SYSTEMTIME* time);
bool LocalToUtcTime(SYSTEMTIME* time);
// The same with the rules of a given zone (a place's, not the device's); yearlyChanges false
// reads the zone's standard offset all year.
bool ZoneUtcToLocal(const TIME_ZONE_INFORMATION& zone, bool yearlyChanges, SYSTEMTIME* time);
// A local time that happens twice (the hour repeated when the clocks go back) is its earlier
// moment, or its later one with later set.
bool ZoneLocalToUtc(const TIME_ZONE_INFORMATION& zone, bool yearlyChanges, SYSTEMTIME* time,
                    bool later = false);

// The date whose day of the month is day nearest the anchor's date in one direction: the
// earliest on or after it (forwards) or the latest on or before it; months without that day
// are passed over. The time of day is 0. False for a day outside 1..31 or an anchor that is
// no real date.
[[nodiscard]] bool CompleteDayOfMonth(int day, const SYSTEMTIME& anchor, bool forwards,
                                      SYSTEMTIME* date);

// Equal year, month and day.
bool IsSameDate(const SYSTEMTIME* a, const SYSTEMTIME* b);

// Whether the UTC time falls on today's local date.
bool IsToday(const SYSTEMTIME* utcTime);

// Reads a report's issue group "DDHHMMZ" (day, hour, minute and a zone letter). The date is the
// latest one, up to tomorrow (UTC), whose day of the month is the one read; a zone letter other
// than Z means local time offsetHours from UTC, which is taken off. Fails for fewer than three
// numbers or a day, hour or minute out of range.
bool ParseMetarIssueTime(LPCWSTR text, SYSTEMTIME* time, float offsetHours);

// Date and time texts relative to today, in one of the suite's styles (1 to 16; see the .cpp).
// The locale is the configured language's when the unit settings ask for it (DateFormat), else
// the user's. The buffer holds length characters with the terminator.
void FormatRelativeDate(const SYSTEMTIME* time, WCHAR* buffer, int length, int style);
// The same for a UTC time, converted to local time first.
void FormatRelativeDateUtc(const SYSTEMTIME* utcTime, WCHAR* buffer, int length, int style);
// A time of day alone, hours and minutes in the locale of FormatRelativeDate: a daily time (a
// schedule's) is no time stamp, so the full date that time stamps may show has no place in it.
void FormatTimeOfDay(int hour, int minute, WCHAR* buffer, int length);

// The full or abbreviated name of the day of week (0 = Sunday) in the configured language.
// False, with an empty text, for a day outside 0..6 or when the locale has no name.
bool GetDayName(int dayOfWeek, WCHAR* buffer, int length, bool abbreviated);
