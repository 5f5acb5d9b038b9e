// The number keywords of skins: plain numbers, words found anywhere in the text, values in the
// skin's units, not-set markers, numeric messages and the text they leave behind, parts of the
// present time, lengths scaled to the screen, and the historical hand-over.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/ScreenDpi.h"
#include "core/tests/support/location_testutil.h"
#include "core/text/ShortString.h"
#include "skin/keywords/SkinValue.h"
#include "skin/tests/keywords/keyword_fixture.h"

using kwtest::Time;

namespace {

struct Result {
  float value;
  bool found;
};

struct Case {
  const char16_t* text;
  float value;
  bool found;
};

class ValueKeywords : public kwtest::KeywordTest {
 protected:
  Result Eval(LPCWSTR text, CWeatherRecord* record, CSkinObject* object = nullptr,
              CWeatherForecast* location = nullptr, CShortString* textOut = nullptr) {
    BYTE found = 7;
    const float value = EvaluateSkinValue(object != nullptr ? object : m_Object, text,
                                          location != nullptr ? location : &m_Location, record, 0,
                                          &found, textOut);
    return {value, found != 0};
  }

  void ExpectTable(std::initializer_list<Case> cases, CWeatherRecord* record) {
    for (const Case& c : cases) {
      const Result r = Eval(c.text, record);
      EXPECT_NEAR(r.value, c.value, 0.01) << nvtext::ToUtf8(c.text);
      EXPECT_EQ(r.found, c.found) << nvtext::ToUtf8(c.text);
    }
  }
};

}  // namespace

TEST_F(ValueKeywords, PlainNumbersNeedNoLocation) {
  BYTE found = 0;
  EXPECT_EQ(EvaluateSkinValue(nullptr, u"45", nullptr, nullptr, 0, &found, nullptr), 45.0f);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(EvaluateSkinValue(nullptr, u"12abc", nullptr, nullptr, 0, &found, nullptr), 12.0f);
  EXPECT_EQ(EvaluateSkinValue(nullptr, u"-2.5", nullptr, nullptr, 0, nullptr, nullptr), -2.5f);
  EXPECT_EQ(EvaluateSkinValue(nullptr, u"TEMP", nullptr, Current(), 0, &found, nullptr), 0.0f);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(EvaluateSkinValue(m_Object, nullptr, &m_Location, Current(), 0, &found, nullptr), 0.0f);
  EXPECT_EQ(found, 0);
}

TEST_F(ValueKeywords, WordsAnywhereInTheSkinsUnits) {
  ExpectTable({{u"TEMP", 23.4f, true},
               {u"xxWINDSPEED", 20.0f, true},
               {u"WINDGUSTSPEED", 35.0f, true},
               {u"WINDDIR-NUMBER", 90.0f, true},
               {u"HUMIDITY", 49.0f, true},
               {u"DEWPOINT", 12.0f, true},
               {u"RAIN", 30.0f, true},
               {u"BAROMETER", 1013.0f, true},
               {u"VISIBILITY", 10.0f, true},
               {u"UV", 6.0f, true},
               {u"HIGH", 28.0f, true},
               {u"LOW", 17.0f, true},
               {u"OBJECTINDEX", 263.0f, true},
               {u"LINENUMBER", 7.0f, true},
               {u"CITYID", 2.0f, true},
               {u"DPI", 96.0f, true},
               {u"DISPLAYWIDTH", 240.0f, true},
               {u"DISPLAYHEIGHT", 320.0f, true},
               {u"BATTERYL", 100.0f, true},
               {u"BATTERYT", 0.0f, false},
               {u"NOTHING HERE", 0.0f, false}},
              Current());
  // A word that matches without a value lets a later word answer.
  ExpectTable({{u"RAINFALLDAYS or TEMP", 23.4f, true}}, Current());
  LoadSkin(";TEMP-UNITS F\n;SPEED-UNITS mph\n;PRESSURE-UNITS in\n\n;TEXT\nx\n");
  ExpectTable({{u"TEMP", 74.12f, true}, {u"WINDSPEED", 12.43f, true}, {u"BAROMETER", 29.91f, true}},
              Current());
}

TEST_F(ValueKeywords, MissingValuesAndNotSetMarkers) {
  CWeatherRecord& c = *Current();
  c.Temperature.Reset();
  c.Humidity = -9999;
  c.DewPoint.Reset();
  c.UVIndex = -1;
  ExpectTable({{u"TEMP", 0.0f, false}, {u"HUMIDITY", 0.0f, false}, {u"UV", 0.0f, false},
               {u"FEELSLIKE", 0.0f, false}, {u"DEWPOINT", 0.0f, false}},
              Current());
  ExpectTable({{u"TEMP", 0.0f, false}, {u"HIGH", 0.0f, false}, {u"MOON-PERCENT", 0.0f, false}},
              nullptr);
}

TEST_F(ValueKeywords, PartsOfThePresentTime) {
  envtest::SetClockUtc(Time(2026, 6, 15, 14, 30));
  ExpectTable({{u"TIME-HOUR", 14.5f, true},
               {u"TIME-MINUTE", 30.0f, true},
               {u"TIME-MONTH", 6.0f, true},
               {u"TIME-YEAR", 2026.0f, true},
               {u"TIME-DAYOFWEEK", 1.0f, true},
               {u"TIME", 0.0f, false},
               {u"TIME-LOCAL-HOUR", 9.5f, true}},
              nullptr);
  EXPECT_TRUE(m_Layout->UsesTime());
  // 18:00 on the 10th at the location, 5 hours behind UTC.
  envtest::SetClockUtc(Time(2026, 6, 10, 23, 0));
  ExpectTable({{u"LOCALTIMEDAY", 10.75f, true}}, nullptr);
}

TEST_F(ValueKeywords, MessagesGiveNumbersAndLeaveTheirText) {
  loctest::PutString(m_Location.GetRegistryKey(), u"Created", u"1");
  ASSERT_TRUE(m_Location.SetUserMsg(3, u"12.5"));
  ASSERT_TRUE(m_Location.SetUserMsg(4, u"Gate closed"));
  CShortString out;
  Result r = Eval(u"USER-3", nullptr, nullptr, nullptr, &out);
  EXPECT_EQ(r.value, 12.5f);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(std::u16string(out.GetText()), u"12.5");
  r = Eval(u"USER-4", nullptr, nullptr, nullptr, &out);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(std::u16string(out.GetText()), u"Gate closed");
  // A text without message words leaves itself in the text out.
  r = Eval(u"TEMP", Current(), nullptr, nullptr, &out);
  EXPECT_EQ(std::u16string(out.GetText()), u"TEMP");
}

TEST_F(ValueKeywords, DisplayLengthsScaleToTheScreen) {
  ScreenDpi().x = 192;
  ScreenDpi().y = 192;
  CSkinObject* none = nullptr;
  BYTE found = 0;
  auto withoutLayout = [&](LPCWSTR text) {
    return EvaluateSkinValue(none, text, &m_Location, nullptr, 0, &found, nullptr);
  };
  EXPECT_FLOAT_EQ(withoutLayout(u"DISPLAYWIDTH(100"), 200.5f);
  EXPECT_FLOAT_EQ(withoutLayout(u"DISPLAYWIDTH(-100)"), -200.5f);
  EXPECT_FLOAT_EQ(withoutLayout(u"DISPLAYHEIGHT(10.9)"), 20.5f);
  EXPECT_FLOAT_EQ(withoutLayout(u"DISPLAYWIDTH"), 0.0f);
  EXPECT_EQ(found, 1);
  // The word must open the text to be read.
  EXPECT_FLOAT_EQ(withoutLayout(u"x DISPLAYWIDTH(100"), 0.0f);
  EXPECT_EQ(found, 0);
  // Before the screen is known lengths stay as given.
  ScreenDpi().base = 0;
  EXPECT_FLOAT_EQ(withoutLayout(u"DISPLAYWIDTH(100"), 100.0f);
  // A skin of 96-DPI values on a layout read for such a screen keeps them too.
  ScreenDpi().base = 96;
  EXPECT_FLOAT_EQ(Eval(u"DISPLAYWIDTH(100", nullptr).value, 100.0f);
}

TEST_F(ValueKeywords, HistoricalWordHandsTheRestToTheMonth) {
  ExpectTable({{u"HISTORICALTEMP", 21.0f, true}, {u"HISTORICALHIGH", 26.0f, true}}, Current());
  // The month decides even when it lacks the value: no falling back to the record's own.
  m_Location.m_HistoricalList.GetRecord(0)->Temperature.Reset();
  ExpectTable({{u"HISTORICALTEMP", 0.0f, false}}, Current());
  // Without a month for the date the scan goes on and finds the record's own value.
  CWeatherRecord january;
  kwtest::KeywordTest::SetRecord(january, Time(2027, 1, 5), false);
  january.Temperature.Set(-3.0, TEMPERATURE_CELSIUS);
  ExpectTable({{u"HISTORICALTEMP", -3.0f, true}}, &january);
}
