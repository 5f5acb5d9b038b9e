// The calendar: field arithmetic checked against std::chrono over many years, conversions
// between UTC and local time checked against ICU's zone data, issue groups of reports, and the
// date and time texts of the suite's main locales checked against ICU's own formatting.
#include <gtest/gtest.h>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/environment_testutil.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"

using namespace envtest;
using namespace std::chrono;

namespace {

// Only the date fields count here; the time of day and wDayOfWeek are ignored. The month must be 1
// to 12, because chrono gives no defined day count for any other.
sys_days Days(const SYSTEMTIME& t) {
  return sys_days(year_month_day(year(t.wYear), month(t.wMonth), day(t.wDay)));
}

// Builds the expected values of most tests. It sets the day of week from the date, so a test can
// compare that field as well as the date itself.
SYSTEMTIME FromDays(sys_days d, int hour = 0, int minute = 0, int second = 0) {
  year_month_day ymd(d);
  SYSTEMTIME t = Time((int)ymd.year(), (int)(unsigned)ymd.month(), (int)(unsigned)ymd.day(), hour,
                      minute, second);
  // c_encoding() counts from 0 for Sunday to 6 for Saturday, the same numbering as SYSTEMTIME.
  t.wDayOfWeek = (WORD)weekday(d).c_encoding();
  return t;
}

// Milliseconds are dropped, so a round trip through FromSeconds is exact only to the second.
sys_seconds Seconds(const SYSTEMTIME& t) {
  return Days(t) + hours(t.wHour) + minutes(t.wMinute) + seconds(t.wSecond);
}

// The inverse of Seconds. Rounding down, not towards zero, keeps moments before 1970 right: one
// second before the epoch becomes day -1 with 86399 seconds left, which is 23:59:59 on 31 December
// 1969. Cutting towards zero would give day 0 and a negative time.
SYSTEMTIME FromSeconds(sys_seconds s) {
  sys_days d = floor<days>(s);
  auto rest = s - d;
  // Dividing one duration by another gives a plain number, but the remainder of a duration is
  // still a duration, hence count() on the seconds alone.
  return FromDays(d, (int)(rest / 3600s), (int)(rest / 60s % 60), (int)(rest % 60s).count());
}

// Compares the two times as texts, so that a failure prints readable dates. Tests that care about
// wDayOfWeek or wMilliseconds check those fields separately.
void ExpectSame(const SYSTEMTIME& actual, const SYSTEMTIME& expected, const std::string& what) {
  EXPECT_EQ(Text(actual), Text(expected)) << what;
}

// The length is passed along because the buffer of a UnicodeString need not end in a null.
std::u16string U16(const icu::UnicodeString& s) {
  return PlainSpaces(std::u16string(s.getBuffer(), (size_t)s.length()));
}

// ICU's UDate is a count of milliseconds since 1970 in UTC. The fields are counted as if they were
// UTC, so only a formatter set to UTC prints them back unchanged.
UDate Moment(const SYSTEMTIME& t) {
  return (UDate)duration_cast<milliseconds>(Seconds(t).time_since_epoch()).count();
}

// The time formatted by ICU with the date or time style or pattern of the locale, the fields
// taken as they stand (no zone conversion).
std::u16string IcuText(const SYSTEMTIME& t, const char* locale, icu::DateFormat::EStyle dateStyle,
                       icu::DateFormat::EStyle timeStyle) {
  std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale(locale)));
  // Without this the formatter would use ICU's default zone and shift the fields that Moment
  // counted as UTC. setTimeZone copies the zone, so the unique_ptr goes on owning its own object.
  format->setTimeZone(*utc);
  icu::UnicodeString text;
  format->format(Moment(t), text);
  return U16(text);
}

// Like IcuText, but with an explicit pattern: the day name tests use EEEE for the full name and
// EEE for the short one.
std::u16string IcuPattern(const SYSTEMTIME& t, const char* locale, const char16_t* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale(locale), status);
  std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
  format.setTimeZone(*utc);
  icu::UnicodeString text;
  format.format(Moment(t), text);
  return U16(text);
}

// Minutes of local time ahead of UTC at the moment, as ICU knows the zone.
int IcuOffsetMinutes(const char* zone, sys_seconds utc) {
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(zone));
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The false says that the moment is UTC, not local time. ICU returns the standard offset and the
  // daylight part separately, in milliseconds. For Berlin in summer that is 3600000 + 3600000, and
  // divided by 60000 it makes 120 minutes.
  tz->getOffset((UDate)duration_cast<milliseconds>(utc.time_since_epoch()).count(), false, raw, dst,
                status);
  return (raw + dst) / 60000;
}

// Runs one style and returns its text. The buffer starts as "#", so a call that writes nothing is
// told apart from one that writes an empty text, which some styles do for today. The length may be
// at most 128, the size of the buffer.
std::u16string Relative(const SYSTEMTIME& t, int style, int length = 128) {
  WCHAR buffer[128];
  buffer[0] = u'#';
  buffer[1] = 0;
  FormatRelativeDate(&t, buffer, length, style);
  return buffer;
}

}  // namespace

// The range spans ten full 400-year cycles, so it includes century years of both kinds, such as
// 1900 (no leap year) and 2000 (a leap year).
TEST(Calendar, LeapYearsAgreeWithChrono) {
  for (int y = 1; y <= 4000; ++y) EXPECT_EQ(IsLeapYear(y), year(y).is_leap()) << y;
}

// The seed is fixed, so a failure comes back on the next run. The start dates reach from 1850 to
// about 2149, and the offsets go both ways, so borrowing from earlier months and years is covered
// too.
TEST(Calendar, AddingDaysAndMonthsAgreesWithChrono) {
  std::mt19937 random(20091014);
  std::uniform_int_distribution<int> dayOfRange(0, 365 * 300);
  std::uniform_int_distribution<int> offset(-300, 300);
  std::uniform_int_distribution<int> monthOffset(-9, 9);
  const sys_days first = sys_days(1850y / January / 1);
  for (int i = 0; i < 20000; ++i) {
    const sys_days start = first + days(dayOfRange(random));
    const int n = offset(random);
    SYSTEMTIME t = FromDays(start, 12, 30, 15);
    // The days are the third amount and the months the second. The time of day, 12:30:15, must
    // come through unchanged.
    AddToSystemTime(&t, 0, 0, n, 0, 0, 0);
    SYSTEMTIME expected = FromDays(start + days(n), 12, 30, 15);
    ASSERT_EQ(Text(t), Text(expected)) << Text(FromDays(start)) << " + " << n << " days";

    // Months: a day past the new month's end runs over into the month after.
    const int m = monthOffset(random);
    t = FromDays(start);
    AddToSystemTime(&t, 0, m, 0, 0, 0, 0);
    const year_month_day ymd(start);
    const year_month target = year_month(ymd.year(), ymd.month()) + months(m);
    // The expected date counts on from the first of the target month. 31 January plus one month is
    // 1 February plus 30 days, so 3 March, or 2 March in a leap year. Chrono's own year_month_day
    // addition would leave an invalid 31 February instead.
    const sys_days overflow = sys_days(target / 1) + days((unsigned)ymd.day() - 1);
    ASSERT_EQ(Text(t), Text(FromDays(overflow)))
        << Text(FromDays(start)) << " + " << m << " months";
  }
}

// Minutes and seconds are added in one call and may have opposite signs. 200000 minutes are almost
// 139 days, so the carry often passes through several months or over a year's end.
TEST(Calendar, AddingTimeCarriesIntoDateAndDayOfWeek) {
  std::mt19937 random(4759);
  std::uniform_int_distribution<int> dayOfRange(0, 365 * 200);
  std::uniform_int_distribution<int> minuteOffset(-200000, 200000);
  std::uniform_int_distribution<int> secondOffset(-100000, 100000);
  const sys_days first = sys_days(1900y / January / 1);
  for (int i = 0; i < 20000; ++i) {
    const sys_seconds start =
        first + days(dayOfRange(random)) + seconds(dayOfRange(random) % 86400);
    const int m = minuteOffset(random);
    const int s = secondOffset(random);
    SYSTEMTIME t = FromSeconds(start);
    // The day of week comes back twice, as the return value and in the structure, and both are
    // checked below.
    const int dayOfWeek = AddToSystemTime(&t, 0, 0, 0, 0, m, s);
    const SYSTEMTIME expected = FromSeconds(start + minutes(m) + seconds(s));
    ASSERT_EQ(Text(t), Text(expected))
        << Text(FromSeconds(start)) << " + " << m << "m " << s << "s";
    // Hour carries keep the day of week in step with the date.
    ASSERT_EQ(dayOfWeek, expected.wDayOfWeek) << Text(expected);
    ASSERT_EQ(t.wDayOfWeek, expected.wDayOfWeek) << Text(expected);
  }
}

TEST(Calendar, DifferencesAgreeWithChrono) {
  std::mt19937 random(1324);
  std::uniform_int_distribution<int> dayOfRange(0, 365 * 400);
  std::uniform_int_distribution<int> secondOfDay(0, 86399);
  const sys_days first = sys_days(1800y / January / 1);
  for (int i = 0; i < 20000; ++i) {
    const sys_seconds a = first + days(dayOfRange(random)) + seconds(secondOfDay(random));
    // The second moment lies from 2000 days before the first to about 2000 days after it, so the
    // differences take both signs.
    const sys_seconds b = a + seconds(secondOfDay(random)) + days(dayOfRange(random) % 4000 - 2000);
    const SYSTEMTIME ta = FromSeconds(a);
    const SYSTEMTIME tb = FromSeconds(b);
    // Days are counted between calendar dates, not as spans of 24 hours, so each moment is rounded
    // down to its date before subtracting. The sign is that of the first time minus the second.
    ASSERT_EQ(DiffDays(&ta, &tb), (floor<days>(a) - floor<days>(b)).count())
        << Text(ta) << Text(tb);
    // From here to the end of the loop body this name hides std::chrono::seconds.
    const double seconds = (double)(a - b).count();
    // The tolerance grows with the difference: 2000 days are 2880000 minutes, which may be off by
    // about 2.9, while a difference near zero must hold to a thousandth of a minute.
    ASSERT_NEAR(DiffMinutes(&ta, &tb), seconds / 60.0, std::abs(seconds / 60.0) * 1e-6 + 1e-3);
    ASSERT_NEAR(DiffHours(&ta, &tb), seconds / 3600.0, std::abs(seconds / 3600.0) * 1e-6 + 1e-4);
  }
}

TEST(Calendar, EdgeCasesOfTheDifferences) {
  SYSTEMTIME a = Time(2010, 1, 1);
  SYSTEMTIME b = Time(2009, 12, 31);
  EXPECT_EQ(DiffDays(&a, &b), 1);
  // 2008 is a leap year, so 29 February lies between the two dates and the difference is 2, not 1.
  a = Time(2008, 3, 1);
  b = Time(2008, 2, 28);
  EXPECT_EQ(DiffDays(&a, &b), 2);
  // These two are one minute apart across midnight; the minutes follow the time that passed, not
  // the change of date.
  a = Time(2009, 10, 15, 0, 0, 30);
  b = Time(2009, 10, 14, 23, 59, 30);
  EXPECT_FLOAT_EQ(DiffMinutes(&a, &b), 1.0f);
  EXPECT_TRUE(IsSameDate(&a, &a));
  EXPECT_FALSE(IsSameDate(&a, &b));
  EXPECT_FALSE(IsSameDate(nullptr, &b));
}

// Both directions follow the zone's rule in force on the date converted, whatever the season of
// the device clock.
TEST(Calendar, ConversionsFollowTheZoneOnTheDateConverted) {
  struct Zone {
    const char16_t* id;
    const char* icu;
    int firstYear;  // the zone's present rules hold from this year on
  } zones[] = {{u"Europe/Berlin", "Europe/Berlin", 1997},
               {u"America/New_York", "America/New_York", 2008},
               {u"Australia/Sydney", "Australia/Sydney", 2009},
               {u"Asia/Kolkata", "Asia/Kolkata", 1946}};
  for (const Zone& zone : zones) {
    SetDeviceZone(zone.id);
    // Once in summer and once in winter. A conversion that took the offset in force now, instead
    // of on the converted date, would fail in one of the two.
    for (const SYSTEMTIME& clock : {Time(2021, 7, 1, 10), Time(2021, 1, 15, 10)}) {
      SetClockUtc(clock);
      // Seeded inside the clock loop, so both seasons convert the same 3000 moments.
      std::mt19937 random(7);
      std::uniform_int_distribution<int> hourOfRange(0, 24 * 365 * 30);
      for (int i = 0; i < 3000; ++i) {
        const sys_seconds utc = sys_days(year(zone.firstYear) / January / 1) +
                                hours(hourOfRange(random)) + minutes(i % 60);
        const int offset = IcuOffsetMinutes(zone.icu, utc);
        SYSTEMTIME t = FromSeconds(utc);
        ASSERT_TRUE(UtcToLocalTime(&t));
        const SYSTEMTIME expected = FromSeconds(utc + minutes(offset));
        ASSERT_EQ(Text(t), Text(expected))
            << nvtext::ToUtf8(zone.id) << " UTC " << Text(FromSeconds(utc));
        ASSERT_EQ(t.wDayOfWeek, expected.wDayOfWeek);

        // Back again, except for the local hours that a change skips or repeats.
        if (IcuOffsetMinutes(zone.icu, utc - 3h) != offset ||
            IcuOffsetMinutes(zone.icu, utc + 3h) != offset) {
          // Three hours on each side is wider than the one-hour shift of these zones, so both
          // readings of a repeated hour are left out.
          continue;
        }
        // t still holds the local time from the first conversion, and this call turns it back in
        // place.
        ASSERT_TRUE(LocalToUtcTime(&t));
        ASSERT_EQ(Text(t), Text(FromSeconds(utc)))
            << nvtext::ToUtf8(zone.id) << " local " << Text(expected);
      }
    }
  }
}

// In 2021 Berlin changes at 01:00 UTC on both dates. In March the local clock jumps from 01:59:59
// to 03:00:00, in October it falls from 02:59:59 back to 02:00:00. Each pair of rows takes the
// last second before the change and the first one after it.
TEST(Calendar, ConversionsAroundTheChanges) {
  SetDeviceZone(u"Europe/Berlin");
  SetClockUtc(Time(2021, 7, 1, 10));
  struct Case {
    SYSTEMTIME utc;
    SYSTEMTIME local;
  } cases[] = {
      {Time(2021, 3, 28, 0, 59, 59), Time(2021, 3, 28, 1, 59, 59)},
      {Time(2021, 3, 28, 1, 0, 0), Time(2021, 3, 28, 3, 0, 0)},
      {Time(2021, 10, 31, 0, 59, 59), Time(2021, 10, 31, 2, 59, 59)},
      {Time(2021, 10, 31, 1, 0, 0), Time(2021, 10, 31, 2, 0, 0)},
      {Time(2021, 12, 31, 23, 30, 0), Time(2022, 1, 1, 0, 30, 0)},
  };
  for (const Case& c : cases) {
    SYSTEMTIME t = c.utc;
    ASSERT_TRUE(UtcToLocalTime(&t));
    ExpectSame(t, c.local, Text(c.utc));
  }
  // The first reading of a repeated hour is the daylight one.
  SYSTEMTIME t = Time(2021, 10, 31, 2, 30, 0);
  // Daylight time is two hours ahead, so 02:30 is 00:30 UTC. Read as standard time it would be
  // 01:30 UTC.
  ASSERT_TRUE(LocalToUtcTime(&t));
  ExpectSame(t, Time(2021, 10, 31, 0, 30, 0), "repeated hour");
  // Asked for its later reading, the repeated hour is the standard one; any other time, the
  // hour skipped in spring included, reads the same either way.
  TIME_ZONE_INFORMATION zone{};
  ASSERT_NE(GetTimeZoneInformation(&zone), (DWORD)TIME_ZONE_ID_INVALID);
  // Only the first row has two readings. 01:59 is still daylight time (minus two hours) and 03:00
  // already standard time (minus one hour). The skipped 02:30 in March is taken with the daylight
  // offset and gives 00:30 UTC.
  const struct {
    SYSTEMTIME local;
    SYSTEMTIME earlier;
    SYSTEMTIME later;
  } readings[] = {
      {Time(2021, 10, 31, 2, 30, 0), Time(2021, 10, 31, 0, 30, 0), Time(2021, 10, 31, 1, 30, 0)},
      {Time(2021, 10, 31, 1, 59, 0), Time(2021, 10, 30, 23, 59, 0), Time(2021, 10, 30, 23, 59, 0)},
      {Time(2021, 10, 31, 3, 0, 0), Time(2021, 10, 31, 2, 0, 0), Time(2021, 10, 31, 2, 0, 0)},
      {Time(2021, 3, 28, 2, 30, 0), Time(2021, 3, 28, 0, 30, 0), Time(2021, 3, 28, 0, 30, 0)},
      {Time(2021, 7, 1, 12, 0, 0), Time(2021, 7, 1, 10, 0, 0), Time(2021, 7, 1, 10, 0, 0)},
  };
  for (const auto& r : readings) {
    for (bool later : {false, true}) {
      SYSTEMTIME u = r.local;
      // The last argument asks for the later reading. The conversion works in place, so each pass
      // starts from a fresh copy.
      ASSERT_TRUE(ZoneLocalToUtc(zone, true, &u, later));
      ExpectSame(u, later ? r.later : r.earlier, Text(r.local) + (later ? " later" : " earlier"));
    }
  }
  // A time without a real date is left alone.
  t = SYSTEMTIME{};
  t.wHour = 5;
  EXPECT_FALSE(UtcToLocalTime(&t));
  EXPECT_EQ(t.wHour, 5);
  EXPECT_FALSE(LocalToUtcTime(nullptr));
}

// The argument is UTC, but the dates compared are local. The clock stands at noon of 1 July in
// Berlin, and that day runs from 22:00 UTC on 30 June up to, but not including, 22:00 UTC on 1
// July. The four times lie on either side of those limits.
TEST(Calendar, IsTodayUsesTheLocalDate) {
  SetDeviceZone(u"Europe/Berlin");
  SetClockUtc(Time(2021, 7, 1, 10));
  SYSTEMTIME t = Time(2021, 6, 30, 22, 30);  // 00:30 on July 1st in Berlin
  EXPECT_TRUE(IsToday(&t));
  t = Time(2021, 6, 30, 21, 30);
  EXPECT_FALSE(IsToday(&t));
  t = Time(2021, 7, 1, 21, 59);
  EXPECT_TRUE(IsToday(&t));
  t = Time(2021, 7, 1, 22, 0);
  EXPECT_FALSE(IsToday(&t));
}

TEST(Calendar, ParsingDateTimeStrings) {
  // Starts with every field set, so that anything a successful parse fails to overwrite shows up.
  // A text with only a time must clear the date to zeros.
  SYSTEMTIME t = Time(1999, 1, 1, 1, 1, 1);
  ASSERT_TRUE(ParseDateTimeString(u"12:34", &t));
  ExpectSame(t, Time(0, 0, 0, 12, 34, 0), "time only");
  ASSERT_TRUE(ParseDateTimeString(u"2009/10/14", &t));
  ExpectSame(t, Time(2009, 10, 14), "date only");
  ASSERT_TRUE(ParseDateTimeString(u"2009/10/14 02:12:44", &t));
  ExpectSame(t, Time(2009, 10, 14, 2, 12, 44), "both");
  EXPECT_FALSE(ParseDateTimeString(u"42", &t));
  ExpectSame(t, Time(2009, 10, 14, 2, 12, 44), "left alone");
  // Fields no calendar has, as a damaged stored text can hold them.
  for (const char16_t* damaged :
       {u"00/012009/120", u"2009/13/01", u"2009/10/32", u"2009/10/14 24:00:00",
        u"2009/10/14 12:60:00", u"2009/-1/14", u"25:10", u"12:75"}) {
    // t still holds the last good result, so a parser that stored fields before checking them
    // would be caught. The first text scans as year 0, month 12009 and day 120, and fails on the
    // month.
    EXPECT_FALSE(ParseDateTimeString(damaged, &t)) << nvtext::ToUtf8(damaged);
    ExpectSame(t, Time(2009, 10, 14, 2, 12, 44), "left alone");
  }
}

// Stored time stamps are read without the general scanner: every text, however odd, reads as
// the scanner with "%d/%d/%d %d:%d:%d" (else "%d:%d:%d") reads it.
TEST(Calendar, DateTimeStringsReadAsTheScannerReadsThem) {
  // The reference reader. It writes to out only after all checks have passed, so a refused text
  // leaves the caller's value as it was.
  auto scanned = [](const char16_t* text, SYSTEMTIME* out) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int read = swscanf(text, u"%d/%d/%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
    if (read < 3) {
      // The first scan may have stored a field before it stopped: "12:34" puts 12 into the year.
      // Everything is cleared before the text is read again as a time.
      year = month = day = hour = minute = second = 0;
      read = swscanf(text, u"%d:%d:%d", &hour, &minute, &second);
      if (read < 2) return false;
    }
    // Month 0 and day 0 must pass, because a text with only a time has no date. Fields that the
    // scan did not reach are still 0, so "2009/10/14 02" reads as 02:00:00.
    if (year < 0 || year > 9999 || month < 0 || month > 12 || day < 0 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
      return false;
    *out = Time(year, month, day, hour, minute, second);
    return true;
  };
  // Texts broken off at each point, odd spaces and signs, wrong separators and characters that
  // only look like digits or slashes. In "2009/10/1402:12:44" the missing space makes the day
  // 1402, so the text is refused.
  const char16_t* const texts[] = {
      u"", u" ", u"/", u":", u"2009", u"2009/", u"2009/10", u"2009/10/", u"2009/10/14",
      u"2009/10/14 ", u"2009/10/14 02", u"2009/10/14 02:", u"2009/10/14 02:12",
      u"2009/10/14 02:12:", u"2009/10/14 02:12:44", u"2009/10/14 02:12:44 trailing",
      u"2009/10/1402:12:44", u"2009/10/14\t\n 02:12:44", u"  2009 / 10/14", u"2009/ 10/ 14",
      u"2009 /10/14", u"+2009/+10/+14 +2:+3:+4", u"-0/-0/-0", u"2009/-1/14", u"2009/10/-",
      u"2009/10/+", u"2009/10/14 -1:00", u"2009/10/14:02:12", u"2009-10-14 02:12:44",
      u"2009/10/14/02:12:44", u"12:34", u" 12 : 34", u"12:34:56", u"12 :34", u"12: 34",
      u"12:34:", u"12:34:5x", u"12:", u":34", u"0x10:20", u"1e3:20", u"12.5:30",
      u"99999999999999999999999/1/1",
      u"2009/10/14 02:12:44\u00a0", u"\u3000" u"2009/10/14", u"2009\uff0f10/14",
      u"\uff11\uff12:30", u"2009/10/14 23:59:59", u"9999/12/31 23:59:59", u"10000/1/1",
  };
  for (const char16_t* text : texts) {
    SYSTEMTIME expected = Time(1999, 1, 1, 1, 1, 1);
    // Both results start from the same value, so the comparison below also proves that a refused
    // text changes nothing.
    SYSTEMTIME got = expected;
    const bool wanted = scanned(text, &expected);
    EXPECT_EQ(ParseDateTimeString(text, &got), wanted) << nvtext::ToUtf8(text);
    ExpectSame(got, expected, nvtext::ToUtf8(text).c_str());
  }
}

// A field beyond an int makes the text damaged, as any field no calendar has: the scanner would
// wrap it into a field that reads (an alert's expiry "2026/4294967308/31" as 31 December).
TEST(Calendar, FieldsBeyondAnIntAreDamagedNotWrapped) {
  // Most of these would wrap to a field that reads, being a multiple of 2^32 away from it:
  // 4294967310 less 4294967296 is 14, and -4294967284 plus 4294967296 is 12. 18446744073709551628
  // is 2^64 + 12, so a 64-bit count would wrap too. 2147483648 is the first value above the int
  // range.
  const char16_t* const damaged[] = {
      u"2026/4294967308/31",          u"4294967308/10/14",
      u"2009/10/4294967310",          u"2009/10/14 4294967298:00:00",
      u"2009/10/14 02:4294967308:44", u"2009/10/14 02:12:4294967340",
      u"-4294967284/1/1",             u"18446744073709551628:30",
      u"12:4294967326",               u"2147483648/1/1",
  };
  for (const char16_t* text : damaged) {
    SYSTEMTIME t = Time(1999, 1, 1, 1, 1, 1);
    EXPECT_FALSE(ParseDateTimeString(text, &t)) << nvtext::ToUtf8(text);
    ExpectSame(t, Time(1999, 1, 1, 1, 1, 1), nvtext::ToUtf8(text).c_str());
  }
  // The largest fields that still read, with leading zeros however many.
  SYSTEMTIME t = {};
  ASSERT_TRUE(ParseDateTimeString(u"9999/0000000000000012/31 23:59:59", &t));
  ExpectSame(t, Time(9999, 12, 31, 23, 59, 59), "leading zeros");
}

// A group gives only day, hour and minute; month and year come from the clock. The expected date
// is the latest one with that day number that is no later than tomorrow.
TEST(Calendar, IssueTimesOfReports) {
  SetDeviceZone(u"UTC");
  struct Case {
    SYSTEMTIME clock;  // UTC
    // Two digits each for day, hour and minute, then Z for UTC; an L or nothing means local time.
    const char16_t* group;
    // Hours of local time ahead of UTC, used only for groups without Z. At -5, 12:30 local is
    // 17:30 UTC, and 23:30 falls on the next UTC day.
    float offset;
    bool ok;
    SYSTEMTIME expected;
  } cases[] = {
      // Read on the 1st: the day before.
      {Time(2021, 10, 1, 0, 20), u"302350Z", 0.0f, true, Time(2021, 9, 30, 23, 50)},
      {Time(2021, 7, 14, 13, 0), u"141230Z", 0.0f, true, Time(2021, 7, 14, 12, 30)},
      // Tomorrow is allowed for, not more.
      {Time(2021, 7, 14, 23, 0), u"150010Z", 0.0f, true, Time(2021, 7, 15, 0, 10)},
      {Time(2021, 7, 14, 23, 0), u"160010Z", 0.0f, true, Time(2021, 6, 16, 0, 10)},
      // At a month's end the next month's first day is tomorrow, not a month ago.
      {Time(2021, 1, 31, 23, 0), u"010600Z", 0.0f, true, Time(2021, 2, 1, 6, 0)},
      // A day the month before lacks goes to the latest month that has it.
      {Time(2021, 3, 1, 6, 0), u"301200Z", 0.0f, true, Time(2021, 1, 30, 12, 0)},
      {Time(2021, 5, 1, 6, 0), u"311200Z", 0.0f, true, Time(2021, 3, 31, 12, 0)},
      {Time(2021, 1, 1, 5, 0), u"311800Z", 0.0f, true, Time(2020, 12, 31, 18, 0)},
      // Local issue times (no Z) are taken back to UTC.
      {Time(2021, 7, 14, 20, 0), u"141230", -5.0f, true, Time(2021, 7, 14, 17, 30)},
      {Time(2021, 7, 14, 20, 0), u"142330L", -5.0f, true, Time(2021, 7, 15, 4, 30)},
      {Time(2021, 7, 14, 20, 0), u"140100Z", -5.0f, true, Time(2021, 7, 14, 1, 0)},
      {Time(2021, 7, 14, 20, 0), u"001200Z", 0.0f, false, {}},
      {Time(2021, 7, 14, 20, 0), u"321200Z", 0.0f, false, {}},
      {Time(2021, 7, 14, 20, 0), u"142400Z", 0.0f, false, {}},
      {Time(2021, 7, 14, 20, 0), u"141260Z", 0.0f, false, {}},
      {Time(2021, 7, 14, 20, 0), u"1412", 0.0f, false, {}},
      {Time(2021, 7, 14, 20, 0), u"", 0.0f, false, {}},
  };
  for (const Case& c : cases) {
    SetClockUtc(c.clock);
    // Filled with nines so that seconds left over from before would show in the comparison.
    SYSTEMTIME t = Time(1999, 9, 9, 9, 9, 9);
    const bool ok = ParseMetarIssueTime(c.group, &t, c.offset);
    ASSERT_EQ(ok, c.ok) << nvtext::ToUtf8(c.group);
    if (!ok) continue;
    ExpectSame(t, c.expected, nvtext::ToUtf8(c.group) + " read at " + Text(c.clock));
    EXPECT_EQ(t.wMilliseconds, 0);
  }
  SYSTEMTIME t;
  EXPECT_FALSE(ParseMetarIssueTime(nullptr, &t, 0.0f));
}

TEST(Calendar, DayNamesInTheConfiguredLanguage) {
  struct Case {
    DWORD lcid;
    const char* locale;
  } cases[] = {{0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0407, "de_DE"}, {0x040C, "fr_FR"}};
  for (const Case& c : cases) {
    SetLanguageId(c.lcid);
    for (int d = 0; d < 7; ++d) {
      // 4 July 2021 is a Sunday, so d is both the offset in days and the day number that
      // GetDayName takes.
      const SYSTEMTIME date = FromDays(sys_days(2021y / July / 4) + days(d));  // a Sunday first
      WCHAR buffer[64];
      ASSERT_TRUE(GetDayName(d, buffer, 64, false));
      EXPECT_EQ(std::u16string(buffer), IcuPattern(date, c.locale, u"EEEE")) << c.locale << d;
      ASSERT_TRUE(GetDayName(d, buffer, 64, true));
      EXPECT_EQ(std::u16string(buffer), IcuPattern(date, c.locale, u"EEE")) << c.locale << d;
    }
  }
  // Starts non-empty, so the check below proves that a day number out of range empties the buffer
  // as well as returning false.
  WCHAR buffer[8] = u"x";
  EXPECT_FALSE(GetDayName(7, buffer, 8, false));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(GetDayName(-1, buffer, 8, false));
}

namespace {

// Pairs a Windows language id with the ICU locale that must give the same texts.
struct LocaleCase {
  DWORD lcid;
  const char* locale;
};

const LocaleCase kLocales[] = {
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0407, "de_DE"}, {0x040C, "fr_FR"}};

// Every style on today, tomorrow and another day, against the short date and time that ICU
// formats for the locale.
void CheckRelativeTexts(const char* locale, const std::u16string& todayWord,
                        const std::u16string& tomorrowWord) {
  // The caller must have set the clock to this date and the zone to UTC. The clock stands at
  // 10:00, not 14:05: only the date decides what counts as today.
  const SYSTEMTIME today = Time(2021, 7, 1, 14, 5);
  const SYSTEMTIME tomorrow = Time(2021, 7, 2, 9, 30);
  const SYSTEMTIME other = Time(2021, 7, 10, 18, 45);
  auto D = [&](const SYSTEMTIME& t) {
    return IcuText(t, locale, icu::DateFormat::kShort, icu::DateFormat::kNone);
  };
  auto T = [&](const SYSTEMTIME& t) {
    return IcuText(t, locale, icu::DateFormat::kNone, icu::DateFormat::kShort);
  };
  auto DT = [&](const SYSTEMTIME& t) { return D(t) + u" " + T(t); };

  // One row for each style. Styles 13 and 15 give an empty text for today, and style 4 puts the
  // word for today before every time, whatever the date. Style 16 is a fixed 24-hour form in all
  // locales, and the numbers 0 and 99 give date and time.
  struct Row {
    int style;
    std::u16string today, tomorrow, other;
  } rows[] = {
      {2, T(today), DT(tomorrow), DT(other)},
      {8, T(today), DT(tomorrow), DT(other)},
      {3, todayWord + u" " + T(today), tomorrowWord + u" " + T(tomorrow), DT(other)},
      {10, todayWord + u" " + T(today), tomorrowWord + u" " + T(tomorrow), DT(other)},
      {4, todayWord + u"\n" + T(today), todayWord + u"\n" + T(tomorrow),
       todayWord + u"\n" + T(other)},
      {5, T(today), tomorrowWord + u" " + T(tomorrow), DT(other)},
      {12, T(today), tomorrowWord + u" " + T(tomorrow), DT(other)},
      {6, D(today), D(tomorrow), D(other)},
      {7, DT(today), DT(tomorrow), DT(other)},
      {9, todayWord + u" " + T(today), DT(tomorrow), DT(other)},
      {11, todayWord + u"\n" + T(today), DT(tomorrow), DT(other)},
      {13, u"", D(tomorrow), D(other)},
      {14, todayWord, D(tomorrow), D(other)},
      {15, u"", tomorrowWord, D(other)},
      {16, u"14:05", u"09:30", u"18:45"},
      {0, DT(today), DT(tomorrow), DT(other)},
      {99, DT(today), DT(tomorrow), DT(other)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Relative(today, row.style), row.today) << locale << " style " << row.style;
    EXPECT_EQ(Relative(tomorrow, row.style), row.tomorrow) << locale << " style " << row.style;
    EXPECT_EQ(Relative(other, row.style), row.other) << locale << " style " << row.style;
  }

  // Style 1 is the hour alone.
  const std::u16string hour = Relative(today, 1);
  EXPECT_EQ(hour.find(u"05"), std::u16string::npos) << locale;
  EXPECT_TRUE(hour.find(u"14") != std::u16string::npos || hour.find(u"2") != std::u16string::npos)
      << locale << " " << nvtext::ToUtf8(hour);
}

}  // namespace

TEST(RelativeDates, UsersLocaleAgreesWithIcu) {
  SetDeviceZone(u"UTC");
  SetClockUtc(Time(2021, 7, 1, 10));
  for (const LocaleCase& c : kLocales) {
    SetDeviceLocale(c.lcid);
    // The two words stay English for all four locales, since they follow the program's language
    // and not the device's locale.
    CheckRelativeTexts(c.locale, u"Today", u"Tomorrow");
  }
}

TEST(RelativeDates, ConfiguredLanguageWhenDateFormatIsSet) {
  SetDeviceZone(u"UTC");
  SetClockUtc(Time(2021, 7, 1, 10));
  // The device stays on US English while the configured language is German, so German dates below
  // can only come from the DateFormat setting.
  SetDeviceLocale(0x0409);
  // String 30048 is the word for today and 30084 the one for tomorrow, as the check below expects
  // them.
  BuildLibrary(std::u16string(kInstall) + u"\\NV_DEU.dll", {{30048, "Heute"}, {30084, "Morgen"}});
  DataPaths().Load();
  PutUserDword(NV_REGISTRY_KEY, u"LocaleFilename", 0x0407);
  LoadLanguageId();
  FreeLanguageDll();
  UnitSettings().m_DateFormat = true;
  CheckRelativeTexts("de_DE", u"Heute", u"Morgen");
  // Without DateFormat the user's locale holds, with the configured language's words.
  UnitSettings().m_DateFormat = false;
  const SYSTEMTIME other = Time(2021, 7, 10, 18, 45);
  // Style 6 is the date alone, so this compares the locale's format without any word in it.
  EXPECT_EQ(Relative(other, 6),
            IcuText(other, "en_US", icu::DateFormat::kShort, icu::DateFormat::kNone));
}

TEST(RelativeDates, FullTimeStampsCutsAndUtcTimes) {
  SetDeviceZone(u"Europe/Berlin");
  SetClockUtc(Time(2021, 7, 1, 10));
  SetDeviceLocale(0x0407);
  const SYSTEMTIME today = Time(2021, 7, 1, 14, 5);
  // Written out instead of taken from ICU, so the tests below rest on a fixed text; the assertion
  // after it stops the test if the locale gives another form.
  const std::u16string dateTime = u"01.07.21 14:05";
  ASSERT_EQ(Relative(today, 7), dateTime);

  // With full time stamps every relative style shows date and time.
  BaseOptions().m_DisplayFullTimeStampDate = true;
  for (int style : {2, 3, 5, 8, 9, 10, 11, 12, 13, 14, 15}) {
    EXPECT_EQ(Relative(today, style), dateTime) << style;
  }
  // Styles 4 and 16 are the exceptions and keep their own form.
  EXPECT_EQ(Relative(today, 4), u"Today\n14:05");
  EXPECT_EQ(Relative(today, 16), u"14:05");
  BaseOptions().m_DisplayFullTimeStampDate = false;

  // Texts are cut to the buffer.
  EXPECT_EQ(Relative(today, 3, 8), u"Today 1");
  EXPECT_EQ(Relative(today, 7, 4), u"01.");
  EXPECT_EQ(Relative(today, 14, 1), u"");

  // Fields out of range are normalised first: the 32nd of June is tomorrow's 2nd of July.
  EXPECT_EQ(Relative(Time(2021, 6, 32, 9, 30), 15), u"Tomorrow");

  // A UTC time is shown in local time: 22:30 UTC is 00:30 of the next day in Berlin.
  WCHAR buffer[64];
  const SYSTEMTIME utc = Time(2021, 7, 1, 22, 30);
  // The clock reads noon of 1 July in Berlin, so the converted time falls on tomorrow and style 5
  // puts the word before it.
  FormatRelativeDateUtc(&utc, buffer, 64, 5);
  EXPECT_EQ(std::u16string(buffer), u"Tomorrow 00:30");
}
