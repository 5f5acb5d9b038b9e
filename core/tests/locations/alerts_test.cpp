// The alert and message texts of a location: plain numbered messages, the classed forecast
// alert with its expiry, station alerts while their reports are recent, and dates replaced by
// the words for yesterday, today and tomorrow.
#include <gtest/gtest.h>

#include <string>

#include "core/time/Calendar.h"
#include "core/options/NVUpdateOptions.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

// Checks how a location's alert and message texts are stored as registry values and read back, and
// what filtering, expiry and clearing do in between. The tests write through the setters or put
// values straight under the location's key, then read through the getters or look at the key
// itself. A location is added and loaded before its stored texts are used, and tests that depend
// on age or expiry set the clock to kNow first. Reading can change the store: asking for an
// expired forecast alert deletes it. The date tests need no loaded location, only today's date.
const char16_t kCode[] = u"XXAL";
const SYSTEMTIME kNow = Time(2009, 10, 14, 12, 0);

std::u16string LocationKey() { return Key(kCode); }

std::string Text(const SharedString& s) { return nvtext::ToUtf8(s.GetText()); }

void LoadLocation(CWeatherForecast& location) {
  AddLocation(1, kCode);
  location.m_Index = 0;
  location.Load(nullptr, false);
}

// Saves a valid report under the location's key. The number ties it to a station: record 1 belongs
// to the station described by ICAOStation1. It must be saved before LoadStoredWeather is called,
// or the location has no report by which to judge that station's alert.
void StoreObservation(int number, const SYSTEMTIME& time) {
  CWeatherRecord r;
  r.Time = time;
  r.HasTimeOfDay = true;
  r.Temperature.Set(10.0, TEMPERATURE_CELSIUS);
  r.Valid = true;
  r.Save(LocationKey().c_str(), number);
}

// Builds the date from the current clock, because the words that replace it are relative to today
// and a fixed date would match on one day only.
std::u16string ShortDate(int daysFromToday) {
  SYSTEMTIME day;
  GetLocalTime(&day);
  AddToSystemTime(&day, 0, 0, daysFromToday, 0, 0, 0);
  WCHAR buffer[64] = {};
  FormatRelativeDate(&day, buffer, 64, 6);
  return buffer;
}

}  // namespace

TEST(Alerts, NumberedMessagesReportWhetherTheyChanged) {
  CWeatherForecast location;
  LoadLocation(location);
  // The result tells whether a new text was stored: true for a first or different text, false for
  // the same one again. The number is padded to two digits in the value's name, so 3 is kept as
  // AlertMsg03.
  EXPECT_TRUE(location.SetAlertMsg(3, u"Frost tonight"));
  EXPECT_FALSE(location.SetAlertMsg(3, u"Frost tonight"));
  EXPECT_TRUE(location.SetAlertMsg(3, u"Hard frost tonight"));
  EXPECT_EQ(GetString(LocationKey(), u"AlertMsg03"), u"Hard frost tonight");
  SharedString text;
  location.GetAlertMsg(text, 3);
  EXPECT_EQ(Text(text), "Hard frost tonight");

  // An empty text deletes the value and returns false, although the stored state did change;
  // callers cannot use the result to detect a removal.
  EXPECT_FALSE(location.SetAlertMsg(3, u""));
  EXPECT_FALSE(Exists(LocationKey(), u"AlertMsg03"));
  EXPECT_FALSE(location.SetAlertMsg(3, nullptr));
  // The string still holds the earlier message here, so the getter has to empty it when nothing is
  // stored.
  location.GetAlertMsg(text, 3);
  EXPECT_TRUE(text.IsEmpty());

  // Only the numbers the readers know are written.
  EXPECT_FALSE(location.SetAlertMsg(8, u"Out of range"));
  EXPECT_FALSE(Exists(LocationKey(), u"AlertMsg08"));
  // User messages run from 0 to 15, twice as many as the alert messages, which end at 7.
  EXPECT_TRUE(location.SetUserMsg(15, u"Last"));
  EXPECT_FALSE(location.SetUserMsg(16, u"Too far"));
}

TEST(Alerts, AnyOtherNumberJoinsEveryMessage) {
  CWeatherForecast location;
  LoadLocation(location);
  location.SetAlertMsg(1, u"First");
  location.SetAlertMsg(4, u"Fourth");
  SharedString text;
  // A number outside the range asks for all messages, joined by line breaks in number order with
  // the gaps skipped. Both -1 and 8 do this for alerts.
  location.GetAlertMsg(text, -1);
  EXPECT_EQ(Text(text), "First\nFourth");
  location.GetAlertMsg(text, 8);
  EXPECT_EQ(Text(text), "First\nFourth");
  location.SetUserMsg(0, u"Hello");
  location.SetUserMsg(12, u"World");
  location.GetUserMsg(text, 99);
  EXPECT_EQ(Text(text), "Hello\nWorld");
  // A number inside the range with nothing stored gives an empty text; it does not fall back to
  // the joined one.
  location.GetUserMsg(text, 1);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Alerts, ForecastAlertFilteredByClass) {
  SetClock(kNow);
  CWeatherForecast location;
  LoadLocation(location);
  // The leading number is the alert's class as a decimal bit: 4194304 is 0x400000. The text is
  // given only if the mask shares a bit with it, so 0xc00000 matches, while 0x800000 and 0 do not.
  PutString(LocationKey(), u"AlertForecastMsg", u"4194304|Gale");
  // Without an expiry still to come the alert would be hidden whatever the mask, and the class
  // filter would not be tested.
  PutString(LocationKey(), u"AlertForecastMsgExpiryUTC", Stamp(Plus(kNow, 60)));
  SharedString text;
  struct Case {
    int mask;
    const char* text;
  } cases[] = {{0x800000, ""}, {0x400000, "Gale"}, {-1, "Gale"}, {0, ""}, {0xc00000, "Gale"}};
  for (const Case& c : cases) {
    location.GetAlertForecastMsg(text, false, c.mask);
    EXPECT_EQ(Text(text), c.text) << c.mask;
  }
  // Without a leading number the text belongs to both classes.
  PutString(LocationKey(), u"AlertForecastMsg", u"Gale warning");
  location.GetAlertForecastMsg(text, false, 0x800000);
  EXPECT_EQ(Text(text), "Gale warning");
  // A number without "|" leaves no text.
  PutString(LocationKey(), u"AlertForecastMsg", u"4194304 Gale");
  // The mask of -1 accepts every class, so the empty result comes from the missing separator and
  // not from the filter.
  location.GetAlertForecastMsg(text, false, -1);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Alerts, ForecastAlertExpires) {
  SetClock(kNow);
  CWeatherForecast location;
  LoadLocation(location);
  SharedString text;

  // A missing expiry hides the alert but deletes nothing.
  PutString(LocationKey(), u"AlertForecastMsg", u"4194304|Gale");
  // The validity check and the getter agree on a missing expiry. Keeping the text matters because
  // an expiry stored later can still make it valid.
  EXPECT_FALSE(location.IsAlertForecastMsgValid());
  location.GetAlertForecastMsg(text, false, -1);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(Exists(LocationKey(), u"AlertForecastMsg"));

  // Expired a minute ago: gone, both values deleted.
  PutString(LocationKey(), u"AlertForecastMsgExpiryUTC", Stamp(Plus(kNow, -1)));
  location.GetAlertForecastMsg(text, false, -1);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(Exists(LocationKey(), u"AlertForecastMsg"));
  EXPECT_FALSE(Exists(LocationKey(), u"AlertForecastMsgExpiryUTC"));

  // An unreadable expiry counts as expired.
  PutString(LocationKey(), u"AlertForecastMsg", u"4194304|Gale");
  PutString(LocationKey(), u"AlertForecastMsgExpiryUTC", u"soon");
  // Here the validity check alone, without a call to the getter, removes the stored alert.
  EXPECT_FALSE(location.IsAlertForecastMsgValid());
  EXPECT_FALSE(Exists(LocationKey(), u"AlertForecastMsg"));
}

TEST(Alerts, SettingTheForecastAlert) {
  SetClock(kNow);
  CWeatherForecast location;
  LoadLocation(location);
  const SYSTEMTIME expiry = Time(2009, 10, 15, 6, 0, 30);
  // Only the class bits are stored: the extra 0x1 is dropped, so the prefix is 4194304 and not
  // 4194305.
  EXPECT_TRUE(location.SetAlertForecastMsg(u"Gale", expiry, 0x400000 | 0x1));
  EXPECT_EQ(GetString(LocationKey(), u"AlertForecastMsg"), u"4194304|Gale");
  EXPECT_EQ(GetString(LocationKey(), u"AlertForecastMsgExpiryUTC"), u"2009/10/15 06:00:30");
  // Compared with what was stored, the same text and class is no change, even though the first
  // call carried the extra bit. The next call differs only in class, and that counts as a change.
  EXPECT_FALSE(location.SetAlertForecastMsg(u"Gale", expiry, 0x400000));
  EXPECT_TRUE(location.SetAlertForecastMsg(u"Gale", expiry, 0x800000));

  // Removing the text takes the expiry with it, so no expiry is left behind to apply to a later
  // alert.
  EXPECT_FALSE(location.SetAlertForecastMsg(u"", expiry, 0x400000));
  EXPECT_FALSE(Exists(LocationKey(), u"AlertForecastMsg"));
  EXPECT_FALSE(Exists(LocationKey(), u"AlertForecastMsgExpiryUTC"));
}

TEST(Alerts, StationAlertsWhileTheirReportsAreRecent) {
  // The limit is in minutes and is stored before the options are loaded, since Load is what brings
  // it into use. Reports 20 and 10 minutes old pass it; the one 200 minutes old does not.
  PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireCurrentConditions", 180);
  NVUpdateOptions().Load(nullptr);
  SetClock(kNow);
  PutDword(LocationKey(), u"ICAOStations", 3);
  // The first station's value has no number in its name, while the later ones are numbered from 1.
  // The last field is the station's name; the second station leaves it empty, so its code XXB2
  // labels its line below.
  PutString(LocationKey(), u"ICAOStation", u"XXA1:     |1.000000|1.000000|1.000000|Alpha Field");
  PutString(LocationKey(), u"ICAOStation1", u"XXB2:     |2.000000|2.000000|2.000000|");
  PutString(LocationKey(), u"ICAOStation2", u"XXC3:     |3.000000|3.000000|3.000000|Old");
  PutString(LocationKey(), u"CurrentConditionsDownloadTimeStamp", Stamp(kNow));
  StoreObservation(0, Plus(kNow, -20));
  StoreObservation(1, Plus(kNow, -10));
  StoreObservation(2, Plus(kNow, -200));  // older than ExpireCurrentConditions
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);

  EXPECT_TRUE(location.SetAlertCurrentMsg(0, u"Thunderstorm", 0x400000));
  EXPECT_TRUE(location.SetAlertCurrentMsg(1, u"Squalls", 0x800000));
  // Storing succeeds even for the station whose report is too old; age is judged only when the
  // text is read.
  EXPECT_TRUE(location.SetAlertCurrentMsg(2, u"Fog", 0x400000));
  EXPECT_FALSE(location.SetAlertCurrentMsg(0, u"Thunderstorm", 0x400000));
  EXPECT_EQ(GetString(LocationKey(), u"AlertCurrentMsg01"), u"8388608|Squalls");

  SharedString text;
  SYSTEMTIME time = {};
  // The time handed back is that of the station's report, not the time the alert was set. The
  // pointer may be null, as in the next call.
  location.GetAlertCurrentMsg(text, 0, &time, -1);
  EXPECT_EQ(Text(text), "Thunderstorm");
  EXPECT_EQ(nvtext::ToUtf8(Stamp(time)), nvtext::ToUtf8(Stamp(Plus(kNow, -20))));
  location.GetAlertCurrentMsg(text, 0, nullptr, 0x800000);
  EXPECT_TRUE(text.IsEmpty());
  location.GetAlertCurrentMsg(text, 2, nullptr, -1);
  EXPECT_TRUE(text.IsEmpty());  // its report is too old

  // All stations: a dated line per station with a message, the latest time.
  SYSTEMTIME latest = {};
  // With -1 the stations are joined, and the time is the newest among those shown: 10 minutes ago,
  // from the second station.
  location.GetAlertCurrentMsg(text, -1, &latest, -1);
  WCHAR first[1024], second[1024];
  SYSTEMTIME t0 = Plus(kNow, -20), t1 = Plus(kNow, -10);
  // The expected dates come from the program's own formatter, so the check does not depend on how
  // a date is written.
  FormatRelativeDateUtc(&t0, first, 1024, 5);
  FormatRelativeDateUtc(&t1, second, 1024, 5);
  EXPECT_EQ(Text(text), nvtext::ToUtf8(first) + ":Alpha Field: Thunderstorm\n" + nvtext::ToUtf8(second) +
                            ":XXB2: Squalls");
  EXPECT_EQ(nvtext::ToUtf8(Stamp(latest)), nvtext::ToUtf8(Stamp(t1)));
  location.GetAlertCurrentMsg(text, -1, nullptr, 0);
  EXPECT_TRUE(text.IsEmpty());

  // Without recent current conditions at all, nothing.
  SetClock(Plus(kNow, 400));
  location.ClearWeatherData(false);
  location.GetAlertCurrentMsg(text, -1, nullptr, -1);
  EXPECT_TRUE(text.IsEmpty());
}

TEST(Alerts, ClearingWithAlertsDeletesEveryText) {
  SetClock(kNow);
  CWeatherForecast location;
  LoadLocation(location);
  // 7 and 15 are the last numbers their setters accept, so a clearing loop that stopped one short
  // would leave a value behind.
  location.SetAlertMsg(7, u"a");
  location.SetUserMsg(15, u"b");
  location.SetAlertCurrentMsg(23, u"c", 0x400000);
  location.SetAlertForecastMsg(u"d", Plus(kNow, 60), 0x400000);
  // Clearing with false must come first: it shows that the weather data can be dropped while the
  // message stays stored.
  location.ClearWeatherData(false);
  EXPECT_TRUE(Exists(LocationKey(), u"AlertMsg07"));
  location.ClearWeatherData(true);
  for (LPCWSTR name : {u"AlertMsg07", u"UserMsg15", u"AlertCurrentMsg23", u"AlertForecastMsg",
                       u"AlertForecastMsgExpiryUTC"})
    EXPECT_FALSE(Exists(LocationKey(), name)) << nvtext::ToUtf8(name);
}

TEST(Alerts, DatesBecomeWords) {
  CWeatherForecast location;
  const std::u16string today = ShortDate(0);
  const std::u16string yesterday = ShortDate(-1);
  const std::u16string tomorrow = ShortDate(1);
  ASSERT_FALSE(today.empty());
  SharedString out;

  // The second mention of the same day is dropped, but the spaces on both sides of it stay, which
  // is why two spaces are expected before "only".
  location.LocaliseAlertText(out, (u"Warning for " + today + u" " + today + u" only").c_str());
  EXPECT_EQ(Text(out), "Warning for Today  only");

  // Each date here names a different day from the one before it, so all three are replaced.
  location.LocaliseAlertText(
      out, (u"From " + yesterday + u" to " + tomorrow + u", " + today + u".").c_str());
  EXPECT_EQ(Text(out), "From Yesterday to Tomorrow, Today.");

  location.LocaliseAlertText(out, u"No dates here");
  EXPECT_EQ(Text(out), "No dates here");
  location.LocaliseAlertText(out, u"");
  EXPECT_TRUE(out.IsEmpty());
}

// A long text of dates and other characters in every order: each date becomes its word unless
// the replacement before it (across any characters) was for the same day; every other character,
// surrogate pairs and near-dates included, stays as it was.
TEST(Alerts, LongTextsKeepEveryCharacterAndReplaceEveryDate) {
  CWeatherForecast location;
  const std::u16string dates[3] = {ShortDate(-1), ShortDate(0), ShortDate(1)};
  const std::u16string words[3] = {u"Yesterday", u"Today", u"Tomorrow"};
  ASSERT_FALSE(dates[1].empty());
  // A date cut short and followed by a letter no date holds never matches.
  const std::u16string others[] = {
      u" ", u"x", u"\u00E9", u"\U0001F600", u"|", dates[1].substr(0, dates[1].size() - 1) + u"x"};
  std::u16string text, expected;
  // No date has been seen yet; -1 equals no index, so the first date is always expected as a word.
  int previous = -1;
  unsigned seed = 2026;
  for (int piece = 0; piece < 20000; ++piece) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same text on every
    // run, so a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    // Values 0 to 2 pick a date and 3 to 8 one of the six other pieces. The high bits are used
    // because the low bits of such a generator repeat after short cycles.
    const unsigned pick = (seed >> 16) % 9;
    if (pick < 3) {
      text += dates[pick];
      // The date goes into the input either way, but a repeat of the last day adds nothing to the
      // expected text. Other pieces leave previous alone, so today, "x", today is expected as
      // "Todayx".
      if (previous != (int)pick) expected += words[pick];
      previous = (int)pick;
    } else {
      text += others[pick - 3];
      expected += others[pick - 3];
    }
  }
  SharedString out;
  location.LocaliseAlertText(out, text.c_str());
  // Both lengths count UTF-16 units, so the surrogate pair adds two to each.
  ASSERT_EQ(out.GetLength(), (int)expected.size());
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both very long strings.
  EXPECT_TRUE(std::u16string(out.GetText()) == expected);
}
