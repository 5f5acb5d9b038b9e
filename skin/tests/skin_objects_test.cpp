// The object kinds of this engine as the reader fills them: the text object's lines and its
// marking of layouts that show the time, the time object's words with a fixed clock and
// locale, the selection objects' command and step lines, and the month a historical object
// picks.
#include <gtest/gtest.h>

#include <string>

#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"
#include "skin/objects/SkinSelectForecastObject.h"
#include "skin/objects/SkinTextObject.h"
#include "skin/objects/SkinTimeObject.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

// Writes the skin text to one.nvc, loads it for a 240 by 320 view and returns the first object, or
// null when a step fails or the skin has no objects. The pointer comes from the layout, so the
// layout has to outlive its use. Callers downcast with static_cast, which checks nothing: the
// first command in the text must be one that makes the kind they name. A null stays null through
// the cast, so they test for it afterwards.
CSkinObject* LoadOne(CSkinLayout& layout, const std::string& skin, bool hiRes = false) {
  skintest::WriteSkin("one.nvc", skin);
  if (!skintest::SetFile(layout, "one.nvc") ||
      !layout.LoadSkin(RECT{0, 0, 240, 320}, hiRes, false, false, false) || layout.ObjectCount() < 1)
    return nullptr;
  return layout.Object(0);
}

}  // namespace

TEST(SkinObjects, TextObjectLines) {
  drawtest::SetScreenDpi(96);
  CSkinLayout layout;
  // The spaces around the text are there to be trimmed, while the one inside it must stay. The
  // geometry line gives only a position, so the width keeps its Unset mark instead of becoming 0.
  auto* text = static_cast<CSkinTextObject*>(LoadOne(layout, ";TEXT\n   Now #TEMP#  \n5,6\n"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Text(), u"Now #TEMP#");
  EXPECT_EQ(text->X(), 5);
  EXPECT_EQ(text->Y(), 6);
  EXPECT_EQ(text->Width(), CSkinObject::Unset);
  // Only two lines: the default style.
  EXPECT_FLOAT_EQ(text->Style().size, 7.5f);
  EXPECT_EQ(text->Style().weight, 400);
  EXPECT_EQ(text->Style().textColour, 0u);

  // The fourth line is the second text; a fifth line right after it is a new slot's.
  CSkinLayout four;
  // The pointer now refers to an object of the second layout. The third line sets the style here,
  // and BOLD turns into weight 700 where the default was 400.
  text = static_cast<CSkinTextObject*>(
      LoadOne(four, ";TEXT\na\n0,0,10,10\nTahoma, 10, BOLD, 1-2-3\nsecond\n;TEXT\nb\n"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->SecondText(), u"second");
  EXPECT_EQ(text->Style().weight, 700);
  // A fatal check, because the lines below reach for the second object.
  ASSERT_EQ(four.ObjectCount(), 2);
  ASSERT_NE(four.Object(1), nullptr);
  EXPECT_EQ(static_cast<CSkinTextObject*>(four.Object(1))->Text(), u"b");
}

// A text marks its layout only when it holds a word for the present time. Words for a record's
// time, such as #TIME-METAR#, do not count, but they do not hide a #TIME# next to them either.
TEST(SkinObjects, TextsWithThePresentTimeMarkTheLayout) {
  struct Case {
    const char* text;
    bool usesTime;
  } cases[] = {
      {"#TIME#", true},           {"at #TIMEZONE#", true},        {"#TIME-METAR#", false},
      {"#TIME-FORECAST#", false}, {"#TIME-FORECAST# #TIME#", true}, {"#TEMP#", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new layout for each case, so that a mark left by one text cannot pass for the next one's.
    CSkinLayout layout;
    ASSERT_NE(LoadOne(layout, std::string(";TEXT\n") + c.text + "\n"), nullptr);
    EXPECT_EQ(layout.UsesTime(), c.usesTime);
  }
}

// Many of these formats begin with another one: ;TIME-DAY also starts ;TIME-DAY-LONG and
// ;TIME-DAYOFWEEK. A match that stopped at the shorter name would give 5 where 05 or 1 is
// expected. Day and month have one digit so that the long forms show their leading zero.
TEST(SkinObjects, TimeWordsWithAFixedClockAndLocale) {
  // Monday, 5 January 2026, 9:05.
  const SYSTEMTIME time = timetest::Time(2026, 1, 5, 9, 5);
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {u";TIME", u"9:05 AM"},
      {u";TIME-TIMEANDDATE", u"1/5/26 9:05 AM"},
      {u";TIME-DAYOFWEEK-STRING-LONG", u"Monday"},
      {u";TIME-DAYOFWEEK-STRING", u"Mon"},
      {u";TIME-DAYOFWEEK", u"1"},
      {u";TIME-DAY-LONG", u"05"},
      {u";TIME-DAY", u"5"},
      {u";TIME-MONTH-STRING-LONG", u"January"},
      {u";TIME-MONTH-STRING", u"Jan"},
      {u";TIME-MONTH-LONG", u"01"},
      {u";TIME-MONTH", u"1"},
      {u";TIME-YEAR-LONG", u"2026"},
      {u";TIME-YEAR", u"26"},
      {u";TIME-DATE", u"1/5/26"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(envtest::PlainSpaces(FormatSkinTime(c.format, time)), c.expected)
        << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
  }
  // Only the month's name is checked, which leaves the order and punctuation of the long date
  // open.
  EXPECT_NE(FormatSkinTime(u";TIME-DATE-LONG", time).find(u"January"), std::u16string::npos);
}

// The step line reads as step x, step y, limit, every and offset. What is left out falls back to 0
// for step y, 99999 for the limit, 1 for every and -1 for the offset, and an every of 0 also
// becomes 1. An empty line leaves step x Unset. The mode is the number after the command, 0 for
// ;CURRENT-FORECAST and -1 without a number.
TEST(SkinObjects, SelectionCommandAndStepLines) {
  struct Case {
    const char* command;
    const char* steps;
    bool hiRes;
    int mode;
    bool hourly, endMarker;
    int stepX, stepY, limit, every, offset;
  } cases[] = {
      {";FORECAST", "60,5,3,2,1", false, -1, false, false, 60, 5, 3, 2, 1},
      {";FORECAST", "60,5,3,2,1", true, -1, false, false, 120, 10, 3, 2, 1},
      {";FORECAST", "60", false, -1, false, false, 60, 0, 99999, 1, -1},
      {";FORECAST", "60,0,4,0", false, -1, false, false, 60, 0, 4, 1, -1},
      {";FORECAST-2", "30,0", false, 2, false, false, 30, 0, 99999, 1, -1},
      {";CURRENT-FORECAST", "30,0", false, 0, false, false, 30, 0, 99999, 1, -1},
      {";FORECAST-HOURLY-3", "30,0", false, 3, true, false, 30, 0, 99999, 1, -1},
      {";FORECAST-HOURLY", "30,0", false, -1, true, false, 30, 0, 99999, 1, -1},
      {";FORECAST-HOURLY-END", "", false, -1, false, true, CSkinObject::Unset, 0, 99999, 1, -1},
      {";FORECAST-END", "", false, -1, false, true, CSkinObject::Unset, 0, 99999, 1, -1},
      {";HISTORICAL-1", "40,0,2", false, 1, false, false, 40, 0, 2, 1, -1},
      {";HISTORICAL-END", "", false, -1, false, true, CSkinObject::Unset, 0, 99999, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.steps + (c.hiRes ? " VGA" : ""));
    // The screen must be set before the skin is loaded, as the steps are scaled by it. At 192 DPI
    // the steps 60,5 become 120,10, while limit, every and offset are counts and stay as written.
    drawtest::SetScreenDpi(c.hiRes ? 192 : 96);
    CSkinLayout layout;
    auto* object = static_cast<CSkinSelectForecastObject*>(
        LoadOne(layout, std::string(c.command) + "\n" + c.steps + "\n", c.hiRes));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Mode(), c.mode);
    EXPECT_EQ(object->IsHourly(), c.hourly);
    EXPECT_EQ(object->IsEndMarker(), c.endMarker);
    EXPECT_EQ(object->StepX(), c.stepX);
    EXPECT_EQ(object->StepY(), c.stepY);
    EXPECT_EQ(object->RepetitionLimit(), c.limit);
    EXPECT_EQ(object->Every(), c.every);
    EXPECT_EQ(object->StartOffset(), c.offset);
  }
}

// The number in ;HISTORICAL-1 is added to the present month and wraps at the year's end: December
// gives 12 + 1 = 13, which is month 1.
TEST(SkinObjects, AHistoricalMonthOffsetCountsFromThePresentMonth) {
  drawtest::SetScreenDpi(96);
  CSkinLayout layout;
  auto* object = static_cast<CSkinSelectForecastObject*>(LoadOne(layout, ";HISTORICAL-1\n40,0\n"));
  ASSERT_NE(object, nullptr);
  CWeatherRecordList list;
  // One average for each month, so whichever month is picked has a record to be found.
  for (int month = 1; month <= 12; ++month) {
    CWeatherRecord average;
    average.Time.wMonth = static_cast<WORD>(month);
    average.TempHigh.Set(month, 0);
    average.Valid = true;
    ASSERT_TRUE(list.AddOrMerge(average, nullptr, true));
  }
  struct Case {
    int month, expected;
  } cases[] = {{12, 1}, {1, 2}, {6, 7}};
  for (const Case& c : cases) {
    SYSTEMTIME now = timetest::Time(2026, c.month, 10, 12);
    CWeatherRecord* record = object->SelectHistorical(list, now);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Time.wMonth, c.expected);
  }
}

TEST(SkinObjects, HeadingTextsAreEvaluatedForTheLocation) {
  drawtest::SetScreenDpi(96);
  const SYSTEMTIME now = timetest::Time(2026, 6, 15, 9, 30);
  skintest::FixClock(now);
  auto location = skintest::MakeLocation(u"PTLIS", u"Lisbon", now, 2, 24);
  SharedString first, second;

  // Without a ;HEAD object there are no heading texts, even with a valid location and both
  // outputs.
  CSkinLayout none;
  ASSERT_NE(LoadOne(none, ";TEXT\nx\n"), nullptr);
  EXPECT_FALSE(none.GetHeadingTexts(location.get(), &first, &second));

  CSkinLayout layout;
  ASSERT_NE(LoadOne(layout, ";HEAD\n#CITY#\nWeather at #CITYCODE#\n\n;TEXT\nx\n"), nullptr);
  // A missing location or a missing output also gives false.
  EXPECT_FALSE(layout.GetHeadingTexts(nullptr, &first, &second));
  EXPECT_FALSE(layout.GetHeadingTexts(location.get(), nullptr, &second));
  ASSERT_TRUE(layout.GetHeadingTexts(location.get(), &first, &second));
  EXPECT_EQ(std::u16string(first.GetText()), u"Lisbon");
  EXPECT_EQ(std::u16string(second.GetText()), u"Weather at PTLIS");
}

// In the last hour of a place's day the hour ahead is already tomorrow's: a heading without
// current conditions reads the next hourly record, yet its date words show the place's today
// (and the device's), not that record's date. The day is the run's own.
TEST(SkinObjects, TheHeadingsDateIsThePlacesTodayInItsLastHour) {
  drawtest::SetScreenDpi(96);
  // The zone has to be in place before the clock is read, or the local time below would not be
  // Berlin's.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"TimeZone", u"Europe/Berlin"));
  SYSTEMTIME berlin{};
  GetLocalTime(&berlin);
  berlin.wHour = 23;
  berlin.wMinute = 56;
  berlin.wSecond = berlin.wMilliseconds = 0;
  // Moving the device's clock makes the UTC time read next the same instant as 23:56 in Berlin.
  ASSERT_TRUE(SetLocalTime(&berlin));
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  // In summer 23:56 is 21:56 UTC, 120 minutes apart, so 2.0; in winter it is 1.0. The range below
  // admits both and stops the test if the zone did not take effect.
  const float offsetHours = DiffMinutes(&berlin, &utc) / 60.0f;
  ASSERT_TRUE(offsetHours > 0.5f && offsetHours < 2.5f) << offsetHours;

  SYSTEMTIME today = berlin;
  today.wHour = today.wMinute = 0;
  auto location = skintest::MakeLocation(u"DEBER", u"Berlin", today, 2, 5);
  location->m_TimeZoneID = -1;
  location->m_ManualTimezone = true;
  // The place gets the offset just measured, so its clock agrees with the device's on whatever day
  // the test runs.
  location->m_Timezone = offsetHours;
  SYSTEMTIME nextHour = utc;
  nextHour.wMinute = nextHour.wSecond = nextHour.wMilliseconds = 0;
  // Cut to the hour and moved on by one: 21:56 UTC becomes 22:00, which is midnight in Berlin.
  AddToSystemTime(&nextHour, 0, 0, 0, 1, 0, 0);
  for (int h = 0; h < 6; ++h) {
    CWeatherRecord hour;
    forecasttest::FillHour(hour, nextHour, h);
    hour.FromList = true;
    ASSERT_TRUE(location->m_ForecastList.AddOrMerge(hour, nullptr, false));
  }
  location->m_ForecastList.SortByDate(true);
  // The fixture reaches over midnight: the hour ahead is tomorrow's at the place.
  SYSTEMTIME ahead = nextHour;
  location->UTCToLocationTime(&ahead, false);
  // Compared for being different, not greater, since the 31st is followed by the 1st.
  ASSERT_NE(ahead.wDay, berlin.wDay);

  CSkinLayout layout;
  ASSERT_NE(LoadOne(layout, ";HEAD\n#CITY#\n#DATE-DAY-LOCAL#.#DATE-MONTH-LONG-LOCAL# "
                            "#DATE-DAY#.#DATE-MONTH-LONG# #TIME-FORECAST-NODATE-LOCAL#\n\n;TEXT\nx\n"),
            nullptr);
  SharedString first, second;
  ASSERT_TRUE(layout.GetHeadingTexts(location.get(), &first, &second));
  WCHAR date[16];
  // The day has no leading zero and the month has two digits, as the heading's words give them: 5
  // January is 5.01. The date is expected twice, once from the LOCAL words and once from the plain
  // ones.
  swprintf(date, 16, u"%d.%02d", berlin.wDay, berlin.wMonth);
  const std::u16string expected = std::u16string(date) + u" " + date + u" ";
  // The record is still the hour ahead: its time shows, only its date does not.
  EXPECT_EQ(std::u16string(second.GetText()).substr(0, expected.size()), expected);
  EXPECT_GT(std::u16string(second.GetText()).size(), expected.size());
}
