/*
 * Checks the locale, text comparison and time zone calls, largely by asking ICU for the same thing
 * directly. For the formatting tests, one SYSTEMTIME goes both through the call under test and
 * through an IcuFormatter for the same locale, and the two texts must be equal. Fixed tables cover
 * what such a comparison cannot settle: exact strings, flags, buffer sizes and error codes. The
 * tests of device defaults first write the device's settings and then read them back through the
 * calls, so the order of steps within those tests matters.
 */
#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/device_clock.h"
#include "platform/kernel/device_zone.h"
#include "platform/locale/device_zone.h"
#include "platform/locale/locale.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

// Ties the numeric locale id used by the calls under test to ICU's name for the same locale, so
// one loop can drive both sides.
struct TestLocale {
  LCID lcid;
  const char* icu;
  const char16_t* abbrev;
};
const TestLocale kLocales[] = {
    {0x0409, "en_US", u"ENU"},
    {0x0809, "en_GB", u"ENG"},
    {0x0407, "de_DE", u"DEU"},
    {0x040C, "fr_FR", u"FRA"},
};

// ICU may put a no-break space (00A0) or a narrow one (202F) where the calls under test give an
// ordinary space, for instance before AM or PM. Only ICU's text passes through here, so the other
// side must already have ordinary spaces.
std::u16string Plain(const icu::UnicodeString& s) {
  std::u16string r(s.getBuffer(), (size_t)s.length());
  for (char16_t& c : r) {
    if (c == 0x00A0 || c == 0x202F) c = u' ';
  }
  return r;
}

// Does no range checking, since the error tests use it to build impossible dates such as month 13.
// Milliseconds stay 0 from the memset.
SYSTEMTIME Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t;
  memset(&t, 0, sizeof t);
  t.wYear = (WORD)y;
  t.wMonth = (WORD)mo;
  t.wDay = (WORD)d;
  t.wHour = (WORD)h;
  t.wMinute = (WORD)mi;
  t.wSecond = (WORD)s;
  t.wDayOfWeek = 6;  // deliberately wrong: the formatting works the weekday out itself
  return t;
}

// ICU's formatting of the same moment, taken as a UTC wall time.
class IcuFormatter {
 public:
  explicit IcuFormatter(const char* locale) : loc_(locale) {
    UErrorCode st = U_ZERO_ERROR;
    // The calendar takes over the cloned zone and deletes it. GMT makes the fields count as they
    // stand, with no zone or daylight shift from the host.
    cal_.reset(new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), loc_, st));
  }
  UDate At(const SYSTEMTIME& t) {
    // Clears what the previous moment left, including the milliseconds that the set call below
    // does not touch.
    cal_->clear();
    // ICU counts months from 0 and SYSTEMTIME from 1, so October goes in as 9.
    cal_->set(t.wYear, t.wMonth - 1, t.wDay, t.wHour, t.wMinute, t.wSecond);
    UErrorCode st = U_ZERO_ERROR;
    return cal_->getTime(st);
  }
  std::u16string Pattern(const char16_t* pattern, const SYSTEMTIME& t) {
    // One formatter is kept for each pattern, because the tests format the same few patterns for
    // hundreds of moments. Looking up a new pattern inserts an empty pointer, which is filled just
    // below.
    std::unique_ptr<icu::SimpleDateFormat>& f = formats_[pattern];
    if (!f) {
      UErrorCode st = U_ZERO_ERROR;
      f.reset(new icu::SimpleDateFormat(icu::UnicodeString(pattern), loc_, st));
      // Must agree with the zone of the calendar in At; with the host's zone the hours, and near
      // midnight the date, would shift.
      f->setTimeZone(*icu::TimeZone::getGMT());
    }
    icu::UnicodeString out;
    f->format(At(t), out);
    return Plain(out);
  }
  // Gives either a date or a time, never both: the caller passes kNone for the one it does not
  // want, and the time style is looked at only when date is kNone.
  std::u16string Style(icu::DateFormat::EStyle date, icu::DateFormat::EStyle time,
                       const SYSTEMTIME& t) {
    std::unique_ptr<icu::DateFormat> f(date != icu::DateFormat::kNone
                                           ? icu::DateFormat::createDateInstance(date, loc_)
                                           : icu::DateFormat::createTimeInstance(time, loc_));
    f->setTimeZone(*icu::TimeZone::getGMT());
    icu::UnicodeString out;
    f->format(At(t), out);
    return Plain(out);
  }

 private:
  icu::Locale loc_;
  std::unique_ptr<icu::Calendar> cal_;
  std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>> formats_;
};

// Returns picked edge cases, such as leap days, the ends of a century and the first year accepted,
// followed by an even spread over 1995 to 2029.
std::vector<SYSTEMTIME> ManyTimes() {
  std::vector<SYSTEMTIME> times = {
      Time(2009, 10, 14, 2, 12, 44),  Time(2000, 2, 29, 0, 0, 0),   Time(2024, 2, 29, 12, 0, 0),
      Time(1999, 12, 31, 23, 59, 59), Time(2001, 1, 1, 11, 59, 59), Time(2038, 1, 19, 3, 14, 7),
      Time(1601, 1, 1, 0, 0, 0),      Time(2100, 3, 1, 13, 5, 9),   Time(2007, 7, 4, 9, 3, 0),
  };
  // Every 37th day over three decades, with the time of day moving round the clock.
  int y = 1995, m = 1, d = 1, step = 0;
  while (y < 2030) {
    // The steps 5, 7 and 11 share no factor with 24 or 60, so every hour, minute and second comes
    // up in turn. The first entry is 1995-01-01 00:00:00, the second 1995-02-07 05:07:11.
    times.push_back(Time(y, m, d, (step * 5) % 24, (step * 7) % 60, (step * 11) % 60));
    ++step;
    d += 37;
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A loop, because 37 days can cross two month ends: 31 January gives day 68, less 31 is 37,
    // less February's 28 is 9 March.
    for (;;) {
      // February gets its extra day by the Gregorian rule: 2000 has one, being divisible by 400,
      // while 1900 and 2100 do not.
      int ml = len[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
      if (d <= ml) break;
      d -= ml;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return times;
}

// On success the call returns the length with the terminator, so an empty result still counts as 1
// and is told apart from a failure, which is 0 and becomes a text that no expected value equals.
std::u16string DateText(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
  WCHAR buf[256];
  int n = GetDateFormatW(lcid, flags, &t, picture, buf, 256);
  return n > 0 ? std::u16string(buf) : u"<failed>";
}

// Works as DateText does, for the time of day.
std::u16string TimeText(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
  WCHAR buf[256];
  int n = GetTimeFormatW(lcid, flags, &t, picture, buf, 256);
  return n > 0 ? std::u16string(buf) : u"<failed>";
}

std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR buf[128];
  int n = GetLocaleInfoW(lcid, type, buf, 128);
  return n > 0 ? std::u16string(buf) : u"<failed>";
}

// The setting is written first and the change announced after it, so whoever reads the zone upon
// the notice finds the new one.
void SetDeviceZone(const std::u16string& id) {
  nvtest::SetDeviceText(u"TimeZone", id);
  nvk::DeviceTimeSettingsChanged();
}

}  // namespace

// Explicit pictures against ICU's formatting of the equivalent ICU pattern.
TEST(Locale, PicturesMatchIcuFormatting) {
  struct Pair {
    const char16_t* picture;
    const char16_t* icu;
  };
  // A month name standing alone is compared with ICU's standalone form (LLLL), one within a date
  // with the form used inside dates (MMMM), as some languages tell the two apart. The era gg
  // answers to G.
  const Pair datePairs[] = {
      {u"dddd, MMMM d yyyy", u"EEEE, MMMM d yyyy"},
      {u"ddd dd MMM yy", u"EEE dd MMM yy"},
      {u"d/M/yyyy", u"d/M/yyyy"},
      {u"dd.MM.yyyy", u"dd.MM.yyyy"},
      {u"MMMM", u"LLLL"},
      {u"MMM", u"LLL"},
      {u"'Day' d 'of' MMMM, yyyy", u"'Day' d 'of' MMMM, yyyy"},
      {u"gg yyyy", u"G yyyy"},
  };
  // The marker tt answers to ICU's a; the hour, minute and second letters mean the same on both
  // sides.
  const Pair timePairs[] = {
      {u"hh:mm:ss tt", u"hh:mm:ss a"},
      {u"h:m:s", u"h:m:s"},
      {u"HH 'h' mm", u"HH 'h' mm"},
      {u"H:mm", u"H:mm"},
      {u"h tt", u"h a"},
  };
  std::vector<SYSTEMTIME> times = ManyTimes();
  for (const TestLocale& l : kLocales) {
    IcuFormatter icu(l.icu);
    for (const SYSTEMTIME& t : times) {
      for (const Pair& p : datePairs) {
        // ASSERT stops at the first mismatch; one wrong picture would otherwise report a failure
        // for each of the hundreds of moments.
        ASSERT_EQ(nvtext::ToUtf8(DateText(l.lcid, 0, t, p.picture)),
                  nvtext::ToUtf8(icu.Pattern(p.icu, t)))
            << l.icu << " " << nvtext::ToUtf8(p.picture) << " " << t.wYear << "-" << t.wMonth << "-"
            << t.wDay;
      }
      for (const Pair& p : timePairs) {
        ASSERT_EQ(nvtext::ToUtf8(TimeText(l.lcid, 0, t, p.picture)),
                  nvtext::ToUtf8(icu.Pattern(p.icu, t)))
            << l.icu << " " << nvtext::ToUtf8(p.picture) << " " << t.wHour << ":" << t.wMinute;
      }
      // One-letter forms ICU has no pattern for: y is the year in the century without a leading
      // zero, t the first letter of the day-half marker.
      std::u16string yy = icu.Pattern(u"yy", t);
      // For 2009 ICU's yy gives 09 and y must give 9; for 2000 it gives 00 and just one zero is
      // dropped, leaving 0.
      EXPECT_EQ(DateText(l.lcid, 0, t, u"y"), yy[0] == u'0' ? yy.substr(1) : yy);
      EXPECT_EQ(TimeText(l.lcid, 0, t, u"t"), icu.Pattern(u"a", t).substr(0, 1));
    }
  }
}

// The locale's own pictures format as ICU's default styles do.
TEST(Locale, DefaultPicturesMatchIcuStyles) {
  std::vector<SYSTEMTIME> times = ManyTimes();
  for (const TestLocale& l : kLocales) {
    IcuFormatter icu(l.icu);
    for (const SYSTEMTIME& t : times) {
      // A call without a picture and one with DATE_SHORTDATE must both give this text, so short is
      // the default.
      std::u16string shortDate = icu.Style(icu::DateFormat::kShort, icu::DateFormat::kNone, t);
      EXPECT_EQ(nvtext::ToUtf8(DateText(l.lcid, 0, t, nullptr)), nvtext::ToUtf8(shortDate))
          << l.icu;
      EXPECT_EQ(nvtext::ToUtf8(DateText(l.lcid, DATE_SHORTDATE, t, nullptr)),
                nvtext::ToUtf8(shortDate))
          << l.icu;
      // LOCALE_NOUSEROVERRIDE has to be accepted beside the format flag without changing the
      // result.
      EXPECT_EQ(nvtext::ToUtf8(DateText(l.lcid, DATE_LONGDATE | LOCALE_NOUSEROVERRIDE, t, nullptr)),
                nvtext::ToUtf8(icu.Style(icu::DateFormat::kFull, icu::DateFormat::kNone, t)))
          << l.icu;
      EXPECT_EQ(nvtext::ToUtf8(TimeText(l.lcid, 0, t, nullptr)),
                nvtext::ToUtf8(icu.Style(icu::DateFormat::kNone, icu::DateFormat::kMedium, t)))
          << l.icu;
      // Without seconds, the medium time is ICU's short time.
      EXPECT_EQ(nvtext::ToUtf8(TimeText(l.lcid, TIME_NOSECONDS, t, nullptr)),
                nvtext::ToUtf8(icu.Style(icu::DateFormat::kNone, icu::DateFormat::kShort, t)))
          << l.icu;
    }
  }
}

TEST(Locale, NamesAndCodes) {
  for (const TestLocale& l : kLocales) {
    EXPECT_EQ(Info(l.lcid, LOCALE_SABBREVLANGNAME), l.abbrev);
    UErrorCode st = U_ZERO_ERROR;
    icu::DateFormatSymbols sym{icu::Locale(l.icu), st};
    // ICU writes the length of each array here. The loops below use the fixed counts of 7 days and
    // 12 months instead.
    int32_t n;
    const icu::UnicodeString* full =
        sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    const icu::UnicodeString* abbr =
        sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
    // LOCALE_SDAYNAME1 is Monday; ICU counts from Sunday = 1.
    for (int i = 0; i < 7; ++i) {
      // i = 0 (Monday) gives 2, and i = 6 (Sunday) gives 7 % 7 + 1 = 1. ICU's entry 0 is not a day
      // and is never reached.
      int icuDay = (i + 1) % 7 + 1;
      EXPECT_EQ(Info(l.lcid, LOCALE_SDAYNAME1 + i), Plain(full[icuDay])) << l.icu << i;
      EXPECT_EQ(Info(l.lcid, LOCALE_SABBREVDAYNAME1 + i), Plain(abbr[icuDay])) << l.icu << i;
    }
    // The standalone forms, as for a month name without a day beside it. Unlike the weekdays,
    // ICU's months start at index 0, so i serves both sides.
    const icu::UnicodeString* months =
        sym.getMonths(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
    const icu::UnicodeString* shortMonths =
        sym.getMonths(n, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    for (int i = 0; i < 12; ++i) {
      // The twelve month types are consecutive numbers, so adding i moves from January to
      // December.
      EXPECT_EQ(Info(l.lcid, LOCALE_SMONTHNAME1 + i), Plain(months[i])) << l.icu << i;
      EXPECT_EQ(Info(l.lcid, LOCALE_SABBREVMONTHNAME1 + i), Plain(shortMonths[i])) << l.icu << i;
    }
  }
  // Spelled-out values guard against both sides of the ICU comparison being wrong alike, and cover
  // codes that ICU does not give as text, such as the date order and the 12 or 24 hour clock.
  struct {
    LCID lcid;
    LCTYPE type;
    const char16_t* expected;
  } cases[] = {
      {0x0409, LOCALE_SDAYNAME1, u"Monday"},
      {0x0409, LOCALE_SDAYNAME7, u"Sunday"},
      {0x0407, LOCALE_SDAYNAME1, u"Montag"},
      {0x040C, LOCALE_SDAYNAME3, u"mercredi"},
      {0x0409, LOCALE_SMONTHNAME1, u"January"},
      {0x0407, LOCALE_SMONTHNAME3, u"März"},
      {0x040C, LOCALE_SMONTHNAME8, u"août"},
      {0x0409, LOCALE_SENGLANGUAGE, u"English"},
      {0x0407, LOCALE_SENGLANGUAGE, u"German"},
      {0x0407, LOCALE_SNATIVELANGNAME, u"Deutsch"},
      {0x040C, LOCALE_SNATIVELANGNAME, u"français"},
      {0x0409, LOCALE_ILANGUAGE, u"0409"},
      {0x040C, LOCALE_ILANGUAGE, u"040c"},
      {0x0409, LOCALE_SDECIMAL, u"."},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0409, LOCALE_IDATE, u"0"},
      {0x0809, LOCALE_IDATE, u"1"},
      {0x0407, LOCALE_IDATE, u"1"},
      {0x0409, LOCALE_ITIME, u"0"},
      {0x0809, LOCALE_ITIME, u"1"},
      {0x040C, LOCALE_ITIME, u"1"},
      {0x0409, LOCALE_STIMEFORMAT, u"h:mm:ss tt"},
      {0x0407, LOCALE_STIMEFORMAT, u"HH:mm:ss"},
      {0x0407, LOCALE_SSHORTDATE, u"dd.MM.yy"},
      {0x0409, LOCALE_SDATE, u"/"},
      {0x0407, LOCALE_SDATE, u"."},
      {0x0409, LOCALE_STIME, u":"},
      // A language-only id stands for the language's main locale.
      {0x0007, LOCALE_SABBREVLANGNAME, u"DEU"},
      {0x0009, LOCALE_SABBREVLANGNAME, u"ENU"},
      {0x000C, LOCALE_SABBREVLANGNAME, u"FRA"},
      {0x0407 | LOCALE_NOUSEROVERRIDE, LOCALE_SABBREVLANGNAME, u"DEU"},
      {0x0409, LOCALE_SABBREVLANGNAME | LOCALE_NOUSEROVERRIDE, u"ENU"},
  };
  for (auto& c : cases) {
    // Both sides go through UTF-8 so that a failure prints readable text, accents included.
    EXPECT_EQ(nvtext::ToUtf8(Info(c.lcid & 0xFFFF, c.type)), nvtext::ToUtf8(c.expected))
        << std::hex << c.lcid << " " << c.type;
  }
}

TEST(Locale, SizingAndErrors) {
  // cch 0 asks for the size, terminator included.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SDAYNAME3, nullptr, 0), 10);  // "Wednesday"
  WCHAR buf[16];
  SetLastError(0);
  // Wednesday has 9 letters, so 9 places leave no room for the terminator: the call has to fail
  // instead of cutting the text short. With 10 it fits exactly.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SDAYNAME3, buf, 9), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SDAYNAME3, buf, 10), 10);
  EXPECT_EQ(std::u16string(buf), u"Wednesday");

  SYSTEMTIME t = Time(2009, 10, 14, 14, 5, 9);
  // Ten characters such as 14/10/2009 plus the terminator make 11; one place less, below, is
  // refused.
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, u"dd/MM/yyyy", nullptr, 0), 11);
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, u"dd/MM/yyyy", buf, 10), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetDateFormatW(0x0409, 0, &t, u"dd/MM/yyyy", buf, 11), 11);
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &t, u"HH:mm", nullptr, 0), 6);
  EXPECT_EQ(GetTimeFormatW(0x0409, 0, &t, u"HH:mm", buf, 5), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

  // The calls run while this table is being built, so by the time of the loop the last error is
  // that of the final row. The loop therefore checks just the zero results, and error codes are
  // checked after separate calls further down.
  struct {
    const char* what;
    int result;
    DWORD error;
  } cases[] = {
      {"unknown locale", GetLocaleInfoW(0x0436, LOCALE_SDAYNAME1, buf, 16),
       ERROR_INVALID_PARAMETER},
      {"unknown type", GetLocaleInfoW(0x0409, 0x7777, buf, 16), ERROR_INVALID_FLAGS},
      {"negative size", GetLocaleInfoW(0x0409, LOCALE_SDAYNAME1, buf, -1), ERROR_INVALID_PARAMETER},
      {"no buffer", GetLocaleInfoW(0x0409, LOCALE_SDAYNAME1, nullptr, 16), ERROR_INVALID_PARAMETER},
  };
  for (auto& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  // Each call is checked on its own for its error.
  SetLastError(0);
  GetLocaleInfoW(0x0436, LOCALE_SDAYNAME1, buf, 16);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  GetLocaleInfoW(0x0409, 0x7777, buf, 16);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);

  // In order: 29 February in a common year, month 13, 31 April, day 0, and the last day before
  // 1601, the first year accepted.
  SYSTEMTIME bad[] = {Time(2009, 2, 29), Time(2009, 13, 1), Time(2009, 4, 31), Time(2009, 1, 0),
                      Time(1600, 12, 31)};
  for (const SYSTEMTIME& b : bad) {
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(0x0409, 0, &b, nullptr, buf, 16), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  // Each is one past the highest value allowed: hour 24, minute 60, second 60.
  SYSTEMTIME badTimes[] = {Time(2009, 1, 1, 24), Time(2009, 1, 1, 1, 60),
                           Time(2009, 1, 1, 1, 1, 60)};
  for (const SYSTEMTIME& b : badTimes) {
    SetLastError(0);
    EXPECT_EQ(GetTimeFormatW(0x0409, 0, &b, nullptr, buf, 16), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  SetLastError(0);
  // The two flags ask for different default pictures, so giving both is refused instead of one
  // winning.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_SHORTDATE | DATE_LONGDATE, &t, nullptr, buf, 16), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
  SetLastError(0);
  // The flag picks a default picture and so contradicts a picture given by the caller; this counts
  // as a flag error, not a parameter error.
  EXPECT_EQ(GetDateFormatW(0x0409, DATE_LONGDATE, &t, u"d", buf, 16), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
}

TEST(Locale, TimeFlagsAndLiterals) {
  SYSTEMTIME t = Time(2009, 10, 14, 15, 4, 5);
  // Hour 0 tells the two clocks apart: h forms show it as 12, H forms as 00.
  SYSTEMTIME midnight = Time(2009, 10, 14, 0, 7, 0);
  // The flags also act on a picture given by the caller: leaving out seconds or the marker takes
  // the neighbouring separator along, so tt h:mm becomes 3:04 with no leading space. Within quotes
  // a doubled quote stands for one, a quote left open runs to the end, and letters beyond two
  // count as two.
  struct {
    DWORD flags;
    const char16_t* picture;
    const SYSTEMTIME* time;
    const char16_t* expected;
  } cases[] = {
      {0, nullptr, &t, u"3:04:05 PM"},
      {TIME_NOSECONDS, nullptr, &t, u"3:04 PM"},
      {TIME_NOMINUTESORSECONDS, nullptr, &t, u"3 PM"},
      {TIME_NOTIMEMARKER, nullptr, &t, u"3:04:05"},
      {TIME_FORCE24HOURFORMAT, nullptr, &t, u"15:04:05"},
      {TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, u"HH:mm", &t, u"15:04"},
      {TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, u"hh:mm:ss tt", &t, u"15:04"},
      {TIME_NOTIMEMARKER, u"tt h:mm", &t, u"3:04"},
      {0, u"tt h:mm", &t, u"PM 3:04"},
      {0, nullptr, &midnight, u"12:07:00 AM"},
      {0, u"hh", &midnight, u"12"},
      {0, u"HH", &midnight, u"00"},
      {0, u"h 'o''clock' t", &t, u"3 o'clock P"},
      {0, u"''h''", &t, u"'3'"},
      {0, u"'unterminated h", &t, u"unterminated h"},
      {0, u"hhh:mmm:sss", &t, u"03:04:05"},
  };
  for (auto& c : cases) {
    // A null picture means the locale's default, so the message needs a word of its own for it.
    EXPECT_EQ(nvtext::ToUtf8(TimeText(0x0409, c.flags, *c.time, c.picture)),
              nvtext::ToUtf8(c.expected))
        << (c.picture ? nvtext::ToUtf8(c.picture) : "default") << " flags " << c.flags;
  }
  // Date pictures copy time letters and anything else unknown; quotes hide picture letters.
  struct {
    // Runs longer than the longest known form act like that form: yyyyy gives 2009 and MMMMM gives
    // October. Wednesday is right for 14 October 2009 although Time fills in another weekday.
    const char16_t* picture;
    const char16_t* expected;
  } dates[] = {
      {u"d/M/y hh:mm", u"14/10/9 hh:mm"}, {u"'dddd' dddd", u"dddd Wednesday"}, {u"yyyyy", u"2009"},
      {u"dddddd", u"Wednesday"},          {u"MMMMM d", u"October 14"},         {u"", u""},
  };
  for (auto& c : dates) {
    EXPECT_EQ(nvtext::ToUtf8(DateText(0x0409, 0, t, c.picture)), nvtext::ToUtf8(c.expected))
        << nvtext::ToUtf8(c.picture);
  }
}

TEST(Locale, UserDefaultComesFromTheDeviceSetting) {
  // Has to come before the first write to LocaleId, as it checks the default with no setting
  // present.
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u) << "English (United States) when nothing is set";
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), u"ENU");
  nvtest::SetDeviceDword(u"LocaleId", 0x0407);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  // The user's and the system's default both follow the one device setting.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0407u);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), u"DEU");
  EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SDAYNAME2), u"Dienstag");
  SYSTEMTIME t = Time(2009, 10, 14);
  // Shows that the setting reaches the formatting too: German order and dots, with a two-digit
  // year.
  EXPECT_EQ(DateText(LOCALE_USER_DEFAULT, 0, t, nullptr), u"14.10.09");
  nvtest::SetDeviceDword(u"LocaleId", 0x0436);  // a locale the device does not offer
  // The fallback is English (United States), not the German that was in force just before.
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
}

TEST(Locale, CompareString) {
  // Letters weigh more than accents, and accents more than case. So apple comes before Banana
  // despite the capital, while ABC and abc differ by case alone and the lower case sorts first.
  // Ignoring case leaves résumé after RESUME; ignoring accents as well makes them equal.
  struct {
    LCID lcid;
    DWORD flags;
    const char16_t* a;
    const char16_t* b;
    int expected;
  } cases[] = {
      {0x0409, 0, u"apple", u"Banana", CSTR_LESS_THAN},
      {0x0409, 0, u"banana", u"Apple", CSTR_GREATER_THAN},
      {0x0409, 0, u"same", u"same", CSTR_EQUAL},
      {0x0409, 0, u"ABC", u"abc", CSTR_GREATER_THAN},
      {0x0409, NORM_IGNORECASE, u"ABC", u"abc", CSTR_EQUAL},
      {0x0409, NORM_IGNORECASE, u"résumé", u"RESUME", CSTR_GREATER_THAN},
      {0x0409, NORM_IGNORECASE | NORM_IGNORENONSPACE, u"résumé", u"RESUME", CSTR_EQUAL},
      {0x0407, NORM_IGNORENONSPACE, u"Äpfel", u"Apfel", CSTR_EQUAL},
      {0x0407, 0, u"Äpfel", u"Apfel", CSTR_GREATER_THAN},
      {0x0407, 0, u"Äpfel", u"Birne", CSTR_LESS_THAN},
      {0x0409, NORM_IGNORESYMBOLS, u"co-op", u"coop", CSTR_EQUAL},
      {0x040C, 0, u"cote", u"côte", CSTR_LESS_THAN},
  };
  for (auto& c : cases) {
    // A length of -1 means that the text runs to its terminator.
    EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a, -1, c.b, -1), c.expected)
        << nvtext::ToUtf8(c.a) << " / " << nvtext::ToUtf8(c.b) << " flags " << c.flags;
  }
  // Counted texts compare only their counted part.
  EXPECT_EQ(CompareStringW(0x0409, 0, u"abcdef", 3, u"abcxyz", 3), CSTR_EQUAL);
  // Counted and terminated texts may be mixed; abc is a prefix of abcd and so sorts before it.
  EXPECT_EQ(CompareStringW(0x0409, 0, u"abc", 3, u"abcd", -1), CSTR_LESS_THAN);
  SetLastError(0);
  // 0 reports failure and differs from all three comparison results, so a refused call cannot pass
  // for an answer.
  EXPECT_EQ(CompareStringW(0x0409, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringW(0x0409, 0x40000000, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FLAGS);
}

// ---- Time zones -----------------------------------------------------------------------------

namespace {

// Milliseconds since 1970 for a full hour in UTC. The default of noon keeps a date well away from
// the zone changes, which happen at night; the tests of the change itself pass the hour.
int64_t UtcMs(int y, int mo, int d, int h = 12) {
  UErrorCode st = U_ZERO_ERROR;
  icu::GregorianCalendar cal(icu::TimeZone::getGMT()->clone(), st);
  cal.clear();
  cal.set(y, mo - 1, d, h, 0, 0);
  return (int64_t)cal.getTime(st);
}

// Checks a yearly rule, not a date: year 0 marks it as recurring, and wDay counts the Sundays of
// the month, from 1 for the first to 5 for the last, whether there are four or five.
void ExpectRule(const SYSTEMTIME& r, int month, int week, int hour, int minute = 0) {
  EXPECT_EQ(r.wYear, 0);
  EXPECT_EQ(r.wMonth, month);
  EXPECT_EQ(r.wDayOfWeek, 0) << "Sunday";
  EXPECT_EQ(r.wDay, week);
  EXPECT_EQ(r.wHour, hour);
  EXPECT_EQ(r.wMinute, minute);
  EXPECT_EQ(r.wSecond, 0);
}

// Asks ICU for the present moment, so the expected state follows the season in which the test
// runs.
bool IcuInDaylightNow(const char* zone) {
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(zone));
  UErrorCode st = U_ZERO_ERROR;
  return tz->inDaylightTime(icu::Calendar::getNow(), st);
}

}  // namespace

TEST(TimeZone, DeviceZoneBerlin) {
  SetDeviceZone(u"Europe/Berlin");
  TIME_ZONE_INFORMATION tzi;
  DWORD r = GetTimeZoneInformation(&tzi);
  EXPECT_EQ(r, IcuInDaylightNow("Europe/Berlin") ? (DWORD)TIME_ZONE_ID_DAYLIGHT
                                                 : (DWORD)TIME_ZONE_ID_STANDARD);
  // Minutes to add to local time to get UTC. In winter 12:00 less 60 is 11:00 UTC; in summer
  // DaylightBias is added, making -120 in all.
  EXPECT_EQ(tzi.Bias, -60);
  EXPECT_EQ(tzi.StandardBias, 0);
  EXPECT_EQ(tzi.DaylightBias, -60);
  ExpectRule(tzi.DaylightDate, 3, 5, 2);   // last Sunday of March, 02:00
  ExpectRule(tzi.StandardDate, 10, 5, 3);  // last Sunday of October, 03:00
  EXPECT_EQ(std::u16string(tzi.StandardName), u"Central European Standard Time");
  EXPECT_EQ(std::u16string(tzi.DaylightName), u"Central European Summer Time");
}

TEST(TimeZone, DeviceZoneNewYork) {
  SetDeviceZone(u"America/New_York");
  TIME_ZONE_INFORMATION tzi;
  DWORD r = GetTimeZoneInformation(&tzi);
  EXPECT_EQ(r, IcuInDaylightNow("America/New_York") ? (DWORD)TIME_ZONE_ID_DAYLIGHT
                                                    : (DWORD)TIME_ZONE_ID_STANDARD);
  // Positive to the west: 12:00 plus 300 minutes is 17:00 UTC. In summer -60 brings it to 240.
  EXPECT_EQ(tzi.Bias, 300);
  EXPECT_EQ(tzi.DaylightBias, -60);
  ExpectRule(tzi.DaylightDate, 3, 2, 2);   // second Sunday of March
  ExpectRule(tzi.StandardDate, 11, 1, 2);  // first Sunday of November
  EXPECT_EQ(std::u16string(tzi.StandardName), u"Eastern Standard Time");
  EXPECT_EQ(std::u16string(tzi.DaylightName), u"Eastern Daylight Time");
}

TEST(TimeZone, DeviceZoneUtc) {
  SetDeviceZone(u"UTC");
  TIME_ZONE_INFORMATION tzi;
  // Filled with a non-zero pattern, so the zeros checked below must have been written by the call.
  memset(&tzi, 0x55, sizeof tzi);
  // Unknown is the answer for a zone that has no daylight time, not an error; a month of 0 in both
  // dates says that there is no rule.
  EXPECT_EQ(GetTimeZoneInformation(&tzi), (DWORD)TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tzi.Bias, 0);
  EXPECT_EQ(tzi.DaylightBias, 0);
  EXPECT_EQ(tzi.StandardDate.wMonth, 0);
  EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
  EXPECT_EQ(std::u16string(tzi.StandardName), u"Coordinated Universal Time");
  SetLastError(0);
  EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// The moment is passed in, so unlike the device zone tests these results do not depend on the day
// of the run. The bias is the standard one in either state: Sydney has -600 in January's daylight
// time as in July.
TEST(TimeZone, StateAndRulesAtGivenMoments) {
  struct {
    const char* zone;
    int64_t at;
    DWORD state;
    LONG bias;
  } cases[] = {
      {"Europe/Berlin", UtcMs(2024, 1, 15), TIME_ZONE_ID_STANDARD, -60},
      {"Europe/Berlin", UtcMs(2024, 7, 15), TIME_ZONE_ID_DAYLIGHT, -60},
      {"Europe/Berlin", UtcMs(2024, 3, 31, 0), TIME_ZONE_ID_STANDARD, -60},  // an hour before
      {"Europe/Berlin", UtcMs(2024, 3, 31, 1), TIME_ZONE_ID_DAYLIGHT, -60},  // the change itself
      {"America/New_York", UtcMs(2024, 12, 24), TIME_ZONE_ID_STANDARD, 300},
      {"America/New_York", UtcMs(2024, 6, 1), TIME_ZONE_ID_DAYLIGHT, 300},
      {"Australia/Sydney", UtcMs(2024, 1, 15), TIME_ZONE_ID_DAYLIGHT, -600},
      {"Australia/Sydney", UtcMs(2024, 7, 15), TIME_ZONE_ID_STANDARD, -600},
      {"Asia/Kolkata", UtcMs(2024, 7, 15), TIME_ZONE_ID_UNKNOWN, -330},
      {"Etc/UTC", UtcMs(2024, 7, 15), TIME_ZONE_ID_UNKNOWN, 0},
  };
  for (auto& c : cases) {
    TIME_ZONE_INFORMATION tzi;
    EXPECT_EQ(nvloc::ZoneInformationAt(c.zone, c.at, &tzi), c.state) << c.zone << " " << c.at;
    EXPECT_EQ(tzi.Bias, c.bias) << c.zone;
  }
  TIME_ZONE_INFORMATION tzi;
  // In the south daylight time runs over the turn of the year, so it begins in October and ends in
  // April; the rules must not be swapped to suit the calendar order.
  ASSERT_EQ(nvloc::ZoneInformationAt("Australia/Sydney", UtcMs(2024, 7, 15), &tzi),
            (DWORD)TIME_ZONE_ID_STANDARD);
  ExpectRule(tzi.DaylightDate, 10, 1, 2);  // first Sunday of October, 02:00 standard time
  ExpectRule(tzi.StandardDate, 4, 1, 3);   // first Sunday of April, 03:00 daylight time
  // An unknown zone is reported as invalid, not replaced by some other zone; the fallback belongs
  // to the device setting.
  EXPECT_EQ(nvloc::ZoneInformationAt("Nowhere/Atlantis", UtcMs(2024, 1, 1), &tzi),
            TIME_ZONE_ID_INVALID);

  int32_t offset = 0;
  bool inDaylightTime = false;
  // The sign is opposite to Bias and daylight time is included: Berlin in July is 60 + 60 = 120
  // minutes ahead of UTC, New York in January is at -300.
  ASSERT_TRUE(nvk::ZoneOffsetAt("Europe/Berlin", UtcMs(2024, 7, 15), &offset, &inDaylightTime));
  EXPECT_EQ(offset, 120);
  EXPECT_TRUE(inDaylightTime);
  ASSERT_TRUE(nvk::ZoneOffsetAt("America/New_York", UtcMs(2024, 1, 15), &offset, &inDaylightTime));
  EXPECT_EQ(offset, -300);
  EXPECT_FALSE(inDaylightTime);
  EXPECT_FALSE(nvk::ZoneOffsetAt("Nowhere/Atlantis", 0, &offset, &inDaylightTime));
}

TEST(TimeZone, UnknownSettingFallsBackToTheHostZone) {
  std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  host->getID(id);
  std::string hostId;
  id.toUTF8String(hostId);
  // ICU returns its unknown zone when it cannot tell the host's; UTC is then expected in its
  // place.
  if (*host == icu::TimeZone::getUnknown()) hostId = "UTC";
  // Checked before any zone is written, as this covers the case of no setting at all.
  EXPECT_EQ(nvk::DeviceTimeZoneId(), hostId) << "nothing set";
  SetDeviceZone(u"Nowhere/Atlantis");
  EXPECT_EQ(nvk::DeviceTimeZoneId(), hostId);
  // After a refused name a valid one must still take effect, so the fallback does not stick.
  SetDeviceZone(u"Asia/Tokyo");
  EXPECT_EQ(nvk::DeviceTimeZoneId(), "Asia/Tokyo");
}
