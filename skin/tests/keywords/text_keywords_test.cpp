// The text keywords of skins: tables of keyword, record and expected text against one fixture
// location with a fixed clock, locale and language texts; the scan's treatment of literals,
// line breaks and stray "#"; the work buffer's cut; records that may not be shown; not-set
// markers; the historical hand-over; sun, moon and earthquakes.
#include <gtest/gtest.h>

#include <string>

#include "core/astronomy/SunTimes.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/tests/support/location_testutil.h"
#include "skin/keywords/SkinText.h"
#include "skin/keywords/SkinTimeText.h"
#include "skin/tests/keywords/keyword_fixture.h"

using kwtest::Time;

namespace {

struct Case {
  const char16_t* text;
  const char16_t* expected;
};

class TextKeywords : public kwtest::KeywordTest {
 protected:
  std::u16string Eval(const std::u16string& text, CWeatherRecord* record, bool isDaylight = true,
                      bool forecastMode = false) {
    SharedString result;
    EvaluateSkinText(m_Object, result, text.c_str(), &m_Location, record, isDaylight, forecastMode);
    return envtest::PlainSpaces(result.GetText());
  }

  void ExpectTable(std::initializer_list<Case> cases, CWeatherRecord* record,
                   bool forecastMode = false) {
    for (const Case& c : cases)
      EXPECT_EQ(Eval(c.text, record, true, forecastMode), c.expected) << nvtext::ToUtf8(c.text);
  }
};

}  // namespace

TEST_F(TextKeywords, LiteralsLineBreaksAndStrayMarks) {
  ExpectTable({{u"plain text", u"plain text"},
               {u"a##b", u"ab"},
               {u"end#", u"end"},
               {u"one\\ntwo", u"one\ntwo"},
               {u"real\nfeed", u"realfeed"},
               {u"#T-100%#", u"100%"},
               {u"#T-abc", u""},
               {u"#HELLO#", u""},
               {u"x #HELLO# y", u"x  y"},
               {u"#30048#", u"Today"},
               {u"#30048", u"Today"},
               {u"#99999#", u""},
               {u"Now #TEMP# at #CITY#", u"Now 23 at Testville"}},
              Current());
}

TEST_F(TextKeywords, ObjectLocationStationAndZoneWords) {
  ExpectTable({{u"#LINENUMBER#", u"7"},
               {u"#OBJECTINDEX#", u"263"},
               {u"#OBJECTDEPTH#", u"1"},
               {u"#VIEWNAME#", u"\\Skins\\kw\\view.nvc"},
               {u"#CITYCODE#", u"KWTEST"},
               {u"#CITY#", u"Testville"},
               {u"#CITYX#", u"Testville"},
               {u"#CITYCOUNTRY#", u"Testland"},
               {u"#CITYID#", u"2"},
               {u"#METARSTATIONNAME#", u"KLGA"},
               {u"#METARSTATIONICAO#", u"KLGA"},
               {u"#METAR#", u"KLGA 151151Z 10008KT"},
               {u"#METAR-0#", u"KJFK 151150Z 09011KT"},
               {u"#METAR-2#", u"KEWR 151151Z 11005KT"},
               {u"#METAR-9#", u""},
               {u"#TAF#", u"TAF KLGA 151130Z 1512/1618 10010KT"},
               {u"#TAF-0#", u""},
               {u"#TIMEZONE#", u"-5.0"},
               {u"#TIMEZONEABB#", u"EST"},
               {u"#TIMEZONENAME#", u"Eastern Standard Time"},
               {u"#TIMEZONEID#", u"35"}},
              nullptr);
  // A zone of no offset reads "0.0", also when it was stored as a negative zero or a hair
  // below zero (London's); the tenth is rounded, not cut.
  for (float zone : {0.0f, -0.0f, -0.04f, 0.04f}) {
    m_Location.m_Timezone = zone;
    EXPECT_EQ(Eval(u"#TIMEZONE#", nullptr), u"0.0") << zone;
  }
  m_Location.m_Timezone = 5.75f;
  EXPECT_EQ(Eval(u"#TIMEZONE#", nullptr), u"5.8");
  m_Location.m_Timezone = -3.5f;
  EXPECT_EQ(Eval(u"#TIMEZONE#", nullptr), u"-3.5");
  // The station name is shown when the active station has one.
  m_Location.m_ActiveStation = 0;
  EXPECT_EQ(Eval(u"#METARSTATIONNAME#/#METARSTATIONICAO#", nullptr), u"Kennedy/KJFK");
  // No location, or no text: the empty text.
  SharedString result(u"stale");
  EXPECT_EQ(
      std::u16string(
          EvaluateSkinText(m_Object, result, u"#CITY#", nullptr, nullptr, true, false).GetText()),
      u"");
  EXPECT_EQ(
      std::u16string(
          EvaluateSkinText(m_Object, result, nullptr, &m_Location, nullptr, true, false).GetText()),
      u"");
}

TEST_F(TextKeywords, WeatherValuesOfTheCurrentConditions) {
  ExpectTable({{u"Temperature #TEMP##S-DEG#", u"Temperature 23\u00BAC"},
               {u"#TEMPX#", u"23"},
               {u"#FEELSLIKE#", u"23"},
               {u"#HUMIDITY#", u"49"},
               {u"#NIGHT-HUMIDITY#", u""},
               {u"#DEWPOINT#", u"12"},
               {u"#RAINFALLAMOUNT#", u"2.5"},
               {u"#RAIN#", u"30"},
               {u"#NIGHT-RAIN#", u""},
               {u"#BAROMETER-TEXT#", u"Climbing"},
               {u"#BAROMETER#", u"1013"},
               {u"#VISIBILITY#", u"10.0"},
               {u"#WINDDIR-TEXT#", u"East"},
               {u"#WINDDIR-NUMBER#", u"90"},
               {u"#WINDSPEED#", u"20"},
               {u"#WINDGUSTSPEED#", u"35"},
               {u"#UV#", u"6"},
               {u"#S-SPEED#", u"km/h"},
               {u"#S-DIST#", u"km"},
               {u"#S-RAINFALLAMOUNT#", u"mm"},
               // The current conditions take their day values from today's forecast.
               {u"#HIGH#/#LOW#", u"28/17"},
               {u"#MOON-TEXT#", u"New moon"}},
              Current());
  // The day and night wording of the condition.
  EXPECT_EQ(Eval(u"#TEXT#", Current(), true), u"Sunny day");
  EXPECT_EQ(Eval(u"#TEXT#", Current(), false), u"Clear night");
  // Units of the skin: Fahrenheit, mph, inches of mercury, miles.
  LoadSkin(
      ";TEMP-UNITS F\n;SPEED-UNITS mph\n;PRESSURE-UNITS in\n;DISTANCE-UNITS miles\n"
      ";ELEVATION-UNITS ft\n\n;TEXT\nx\n");
  ExpectTable({{u"#TEMP##S-DEG#", u"74\u00BAF"},
               {u"#WINDSPEED# #S-SPEED#", u"12 mph"},
               {u"#S-RAINFALLAMOUNT#", u"in"}},
              Current());
}

TEST_F(TextKeywords, ForecastRecordsAndRecordsThatMayNotBeShown) {
  // A forecast day shows its own day values; it has no temperature of the moment.
  ExpectTable({{u"#HIGH#/#LOW#", u"29/18"},
               {u"#TEMP#", u""},
               {u"#TEXT#", u"Showers"},
               {u"#BAROMETER-TEXT#", u""}},
              ForecastDay(1));
  // Without a forecast source the record may not be shown: a dash stands for its values, the
  // rest stays.
  m_Location.m_ForecastSource = WEATHER_SOURCE_OFF;
  EXPECT_EQ(Eval(u"#HIGH# in #CITY#", ForecastDay(1)), u"\u2013 in Testville");
  // Current conditions too old to show: likewise.
  loctest::SetUpdateOptions(0x1F8303EF, 60, 180, 480);
  Current()->Time = Time(2026, 6, 14, 12, 0);
  EXPECT_EQ(Eval(u"#TEMP# in #CITY#", Current()), u"\u2013 in Testville");
  // No record at all: a dash for each record word; the others yield nothing.
  EXPECT_EQ(Eval(u"[#TEMP#|#HIGH#|#UV#|#MOON-TEXT#|#FORECASTUSERTEXT#]", nullptr), u"[\u2013|\u2013|\u2013||]");
}

// No data looks like no data: a record that may not be shown (current conditions too old) or
// a value the record lacks never leaves its unit standing alone.
TEST_F(TextKeywords, MissingValuesShowADashAndNeverABareUnit) {
  // A record that may be shown but lacks a value: a dash only where a unit would stand alone.
  Current()->Humidity = -9999;
  Current()->DewPoint.Reset();
  ExpectTable({{u"#HUMIDITY#%", u"\u2013"},
               {u"Humidity #HUMIDITY#", u"Humidity "},
               {u"#DEWPOINT##S-DEG#", u"\u2013"},
               {u"#TEMP#\u00B0", u"23\u00B0"}},
              Current());
  // Current conditions too old to be shown: every value is a dash, the condition says so.
  loctest::SetUpdateOptions(0x1F8303EF, 60, 180, 480);
  Current()->Time = Time(2026, 6, 14, 12, 0);
  ExpectTable({{u"Feels like #FEELSLIKE#\u00B0", u"Feels like \u2013"},
               {u"#HUMIDITY#%", u"\u2013"},
               {u"#TEMP##S-DEG# now", u"\u2013 now"},
               {u"#DEWPOINT#\u00B0C at #CITY#", u"\u2013 at Testville"},
               {u"#WINDDIR-TEXT# #WINDSPEEDUNITS#", u"\u2013 "},
               {u"#TEXT#", u"No current conditions"},
               {u"#HIGH#/#LOW#", u"\u2013/\u2013"}},
              Current());
}

TEST_F(TextKeywords, NotSetMarkersYieldNothing) {
  CWeatherRecord& c = *Current();
  c.Humidity = -9999;
  c.DewPoint.Reset();
  c.UVIndex = -1;
  c.PrecipitationChance = -1;
  c.Rainfall.Clear();
  c.Visibility.Clear();
  c.WindGust.Reset();
  c.Pressure.Clear();
  c.RainfallDays = -1.0f;
  c.SunshineHours = -1.0f;
  ExpectTable({{u"#HUMIDITY#", u""},
               {u"#DEWPOINT#", u""},
               {u"#UV#", u""},
               {u"#RAIN#", u""},
               {u"#RAINFALLAMOUNT#", u""},
               {u"#VISIBILITY#", u""},
               {u"#WINDGUSTSPEED#", u""},
               {u"#BAROMETER#", u""},
               {u"#BAROMETER-TEXT#", u""},
               {u"#RAINFALLDAYS#", u""},
               {u"#SUNSHINEHOURS#", u""}},
              Current());
  // A wind below one mph has no direction to show.
  c.WindSpeed.Set(0.5, SPEED_KMH);
  EXPECT_EQ(Eval(u"#WINDDIR-TEXT#", Current()), u"");
}

TEST_F(TextKeywords, TimesDatesAndUpdateStamps) {
  // Monday 15 June 2026, 12:00 UTC on a UTC device; the location is 5 hours behind.
  ExpectTable({{u"#TIME-NODATE-LOCAL#", u"7:00 AM"},
               {u"#LOCALTIME-NODATE#", u"7:00 AM"},
               {u"#TIME-NODATE#", u"12:00 PM"},
               {u"#TIME-HOURONLY#", u"12 PM"},
               {u"#DATE-DAYOFWEEK#", u"1"},
               {u"#DATE-DAYOFWEEK-STRING#", u"Mon"},
               {u"#DATE-DAYOFWEEK-STRING-LONG#", u"Monday"},
               {u"#DATE-DAY-LONG#", u"15"},
               {u"#DATE-MONTH-STRING-LONG#", u"June"},
               {u"#DATE-MONTH-LONG#", u"06"},
               {u"#DATE-YEAR-LONG#", u"2026"},
               {u"#DATE-YEAR#", u"26"},
               {u"#DATE#", u"6/15/26"},
               {u"#DATE-LONG#", u"Monday, June 15, 2026"},
               {u"#DAY#", u"Mon"},
               {u"#FORECASTTIME#", u""},
               {u"#UPDATE-TIME-CURRENT#", u"Not yet"},
               {u"#UPDATE-TIME-IMAGES#", u"Not in use"},
               {u"#UPDATE-TIME-EARTHQUAKE#", u"Not in use"},
               {u"#NEXT-UPDATE-SCHEDULE#", u"Not in use"}},
              Current());
  // A monthly record in forecast mode shows its month; a forecast hour its time.
  CWeatherRecord march;
  kwtest::KeywordTest::SetRecord(march, Time(0, 3, 0), false);
  ExpectTable({{u"#DATE-MONTH-STRING#", u"Mar"}, {u"#DATE-MONTH#", u"3"}}, &march, true);
  CWeatherRecord hour;
  kwtest::KeywordTest::SetRecord(hour, Time(2026, 6, 16, 18, 0), true);
  ExpectTable({{u"#FORECASTTIME-NODATE#", u"6:00 PM"},
               {u"#FORECASTLOCALTIME-NODATE#", u"1:00 PM"},
               {u"#TIME-FORECAST-LOCAL-NODATE#", u"1:00 PM"},
               {u"#DAY#", u"Tue"},
               {u"#DATE-DAY#", u"16"}},
              &hour, true);
  // Update stamps: none from a source that is off, the time of one fetched today.
  m_Location.m_ForecastSource = WEATHER_SOURCE_OFF;
  m_Location.m_CurrentConditionsSource = CC_SOURCE_OFF;
  m_Location.m_HistoricalTimeStamp = Time(2026, 6, 15, 9, 30);
  ExpectTable({{u"#UPDATE-TIME-FORECAST#", u"No source"},
               {u"#UPDATE-TIME-CURRENT#", u"Not in use"},
               {u"#TIME-METAR#", u"Not in use"},
               {u"#UPDATE-TIME-HISTORICAL#", u"9:30 AM"},
               {u"#UPDATE-TIME#", u"9:30 AM"}},
              nullptr);
}

TEST_F(TextKeywords, MessagesOfTheLocation) {
  loctest::PutString(m_Location.GetRegistryKey(), u"Created", u"1");
  ASSERT_TRUE(m_Location.SetAlertMsg(1, u"Heat warning"));
  ASSERT_TRUE(m_Location.SetUserMsg(3, u"12.5"));
  ASSERT_TRUE(m_Location.SetUserMsg(4, u"Gate closed"));
  Current()->SetForecastUserText(u"Bring water");
  ExpectTable({{u"#ALERT-1#", u"Heat warning"},
               {u"#ALERT1#", u"Heat warning"},
               {u"#ALERT-2#", u""},
               {u"#ALERT#", u"Heat warning"},
               {u"#ANYALERT#", u"Heat warning"},
               {u"#ALERT-ANY#", u"Heat warning"},
               {u"#USER-3#", u"12.5"},
               {u"#USER4#", u"Gate closed"},
               {u"#USER#", u"12.5\nGate closed"},
               {u"#FORECASTUSERTEXT#", u"Bring water"}},
              Current());
}

TEST_F(TextKeywords, NoPieceOutgrowsTheWorkBuffer) {
  const std::u16string longRun(1500, u'x');
  const std::u16string cut(1024, u'x');
  loctest::PutString(m_Location.GetRegistryKey(), u"Created", u"1");
  ASSERT_TRUE(m_Location.SetUserMsg(0, std::u16string(3000, u'u').c_str()));
  // A literal run, a literal word and a long message are each cut to 1024 characters; what
  // follows each of them is still produced.
  EXPECT_EQ(Eval(longRun, nullptr), cut);
  EXPECT_EQ(Eval(longRun + u"#CITY#", nullptr), cut + u"Testville");
  EXPECT_EQ(Eval(u"#T-" + longRun + u"#!", nullptr), cut + u"!");
  EXPECT_EQ(Eval(u"#USER-0#|#USER-0#", nullptr),
            std::u16string(1024, u'u') + u"|" + std::u16string(1024, u'u'));
  // With line breaks spelled out the run is cut after converting.
  EXPECT_EQ(Eval(longRun + u"\\n", nullptr), cut);
}

TEST_F(TextKeywords, HistoricalWordHandsTheRestToTheMonth) {
  // Everything after the word refers to the historical month: here both temperatures.
  EXPECT_EQ(Eval(u"#HISTORICALTEMP# now #TEMP# in #CITY#", Current()), u"21 now 21 in Testville");
  EXPECT_EQ(Eval(u"Avg #HISTORICALHIGH#/#LOW#", Current()), u"Avg 26/15");
  // Without a historical month for the record's date the word yields nothing.
  CWeatherRecord january;
  kwtest::KeywordTest::SetRecord(january, Time(2027, 1, 5), false);
  january.Temperature.Set(-3.0, TEMPERATURE_CELSIUS);
  EXPECT_EQ(Eval(u"#HISTORICALTEMP# now #TEMP#", &january), u" now -3");
  EXPECT_EQ(Eval(u"#HISTORICALTEMP# now", nullptr), u" now");
  // A text of nothing but the word, many times over, ends without exhausting anything.
  std::u16string repeated = u"#";
  for (int i = 0; i < 2000; ++i) repeated += u"HISTORICAL";
  repeated += u"TEMP#";
  EXPECT_EQ(Eval(repeated, Current()), u"");
}

TEST_F(TextKeywords, SunAndMoon) {
  // New York on the record's date, shown in the location's time (5 hours behind UTC).
  CWeatherRecord day;
  kwtest::KeywordTest::SetRecord(day, Time(2026, 6, 21), false);
  SYSTEMTIME rise = CalculateSunEvent(40.7, 74.0, Time(2026, 6, 21), true, kSunOfficial);
  AddToSystemTime(&rise, 0, 0, 0, -5, 0, 0);
  WCHAR expected[64];
  FormatSkinRelativeDate(&rise, expected, 64, 0);
  EXPECT_EQ(Eval(u"#SUNRISE#", &day), envtest::PlainSpaces(expected));
  EXPECT_NE(Eval(u"#SUNSET#", &day), u"");
  EXPECT_NE(Eval(u"#NAUTICALTWILIGHTSTART#", &day), Eval(u"#TWILIGHTSTART#", &day));
  EXPECT_NE(Eval(u"#SUNNOON#", &day), u"");
  EXPECT_EQ(Eval(u"#SUNHOURS#", &day), u"15:04");
  EXPECT_EQ(Eval(u"#MOON-PERCENT#", &day), u"45");

  // A location whose offset holds half hours moves its times by them.
  m_Location.m_Timezone = 5.5f;
  m_Location.m_Longitude = -77.2;
  m_Location.m_Latitude = 28.6;
  rise = CalculateSunEvent(28.6, -77.2, Time(2026, 6, 21), true, kSunOfficial);
  AddToSystemTime(&rise, 0, 0, 0, 5, 30, 0);
  FormatSkinRelativeDate(&rise, expected, 64, 0);
  EXPECT_EQ(Eval(u"#SUNRISE#", &day), envtest::PlainSpaces(expected));

  // Far north the sun neither rises nor sets in June and stays down in December.
  m_Location.m_Latitude = 78.2;
  m_Location.m_Longitude = -15.6;
  EXPECT_EQ(Eval(u"#SUNRISE#|#SUNSET#", &day), u"|");
  EXPECT_EQ(Eval(u"#SUNHOURS#", &day), u"23:59");
  kwtest::KeywordTest::SetRecord(day, Time(2026, 12, 21), false);
  EXPECT_EQ(Eval(u"#SUNHOURS#", &day), u"00:00");
}

TEST_F(TextKeywords, EarthquakesOfTheList) {
  const float magnitudes[] = {4.1f, 5.2f, 6.5f};
  for (int i = 0; i < 3; ++i) {
    CEarthquake quake;
    quake.m_Time = Time(2026, 6, 15, 8 + i, 15);
    quake.m_Magnitude = magnitudes[i];
    quake.m_Latitude = 35.0f + static_cast<float>(i);
    quake.m_Longitude = -139.0f;
    quake.m_Place.Set(i == 2 ? u"Near the east coast of Honshu" : u"Somewhere");
    if (i == 2) {
      quake.m_NearestName.Set(u"Sendai");
      quake.m_NearestCountry.Set(u"Japan");
      quake.m_NearestCode.Set(u"JPSEN");
      quake.m_NearestDistance = 120;
    }
    ASSERT_TRUE(EarthquakeList().Add(quake));
  }
  ExpectTable({{u"#EARTHQUAKE-2 MAG#", u"** Magnitude 6.5 **"},
               {u"#EARTHQUAKE-1 MAG#", u"Magnitude 5.2"},
               {u"#EARTHQUAKE MAG#", u"Magnitude 4.1"},
               {u"#EARTHQUAKE--4 MAG#", u"Magnitude 4.1"},
               {u"#EARTHQUAKE-3 MAG#", u""},
               {u"#EARTHQUAKE-2 LOC#", u"Near the east coast of Honshu"},
               {u"#EARTHQUAKE-2 NEAR#", u"120 km from Sendai, Japan"},
               {u"#EARTHQUAKE-1 NEAR#", u""},
               {u"#EARTHQUAKE-2 DATE#", u"Today 10:15 AM"},
               // Each keyword reads its own sub-word, not one of a later keyword.
               {u"#EARTHQUAKE-1 MAG# at #EARTHQUAKE-1 DATE#", u"Magnitude 5.2 at Today 9:15 AM"}},
              nullptr);
}

TEST(TextKeywordModifiers, ScannedToTheEndOfTheKeyword) {
  struct ModifierCase {
    const char16_t* keyword;
    bool local;
    int style;
  };
  const ModifierCase cases[] = {{u"TIME-LOCAL#", true, 8},
                                {u"TIME-NODATE-LOCAL#", true, 0},
                                {u"TIME-HOURONLY#", false, 1},
                                {u"TIME-HOURSONLY-LOCAL", true, 1},
                                {u"TIME-HOURONLY-NODATE#", false, 1},
                                {u"TIME-NODATE-HOURONLY#", false, 0},
                                {u"TIME# -LOCAL -NODATE", false, 8},
                                {u"TIME -LOCAL", false, 8},
                                {u"TIME\t-NODATE", false, 8},
                                {u"TIME\r-LOCAL", false, 8},
                                {u"", false, 8},
                                {u"-LOCA", false, 8}};
  for (const ModifierCase& c : cases) {
    EXPECT_EQ(HasLocalModifier(c.keyword), c.local) << nvtext::ToUtf8(c.keyword);
    EXPECT_EQ(GetTimeStyleModifier(c.keyword), c.style) << nvtext::ToUtf8(c.keyword);
  }
  EXPECT_FALSE(HasLocalModifier(nullptr));
  EXPECT_EQ(GetTimeStyleModifier(nullptr), 8);
}

TEST(TextKeywordBuffer, CopyStringFromBufferAppendsTheWholeText) {
  SharedString target(u"ab");
  SharedString source;
  source.Append(u"c\0d", 3);
  EXPECT_EQ(CopyStringFromBuffer(target, source).GetLength(), 5);
  EXPECT_EQ(target.GetText()[3], u'\0');
  EXPECT_EQ(target.GetText()[4], u'd');
}
