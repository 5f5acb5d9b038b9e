// The two stored text forms of a weather record: reading and writing byte for byte, the fields
// that are not set, the legacy spellings of values, and free texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"

namespace {

// The station/current text of the stored example: 2009/10/14 11:51, only the temperature 12 C,
// condition 5, icon 3, humidity 71, wind 18.52 km/h from the east, visibility 10 km, pressure
// 101300 Pa and dew point 7 C.
const char16_t kCurrentExample[] =
    u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 | 18.520000 | 4 | "
    u"10.000000 | 101300.000000 | 0.000000 | 7.000000 | |";

void FillExample(CWeatherRecord& r) {
  r.Clear();
  r.Time.wYear = 2009;
  r.Time.wMonth = 10;
  r.Time.wDay = 14;
  r.Time.wHour = 11;
  r.Time.wMinute = 51;
  r.Temperature.Set(12.0, TEMPERATURE_CELSIUS);
  r.ConditionTextId = 5;
  r.Icon = 3;
  r.Humidity = 71;
  r.WindSpeed.Set(18.52, SPEED_KMH);
  r.WindDirection = 4;
  r.Visibility.Set(10.0, DISTANCE_KM);
  r.Pressure.Set(101300.0, PRESSURE_PA);
  r.DewPoint.Set(7.0, TEMPERATURE_CELSIUS);
  r.Valid = true;
}

std::u16string ReadWriteCurrent(const std::u16string& text) {
  CWeatherRecord r;
  r.ParseCurrentText(text.c_str());
  return r.FormatCurrentText();
}

std::u16string ReadWriteList(const std::u16string& text) {
  CWeatherRecord r;
  r.ParseListText(text.c_str());
  return r.FormatListText();
}

}  // namespace

TEST(RecordText, CurrentExampleWritesAndReadsBack) {
  CWeatherRecord r;
  FillExample(r);
  EXPECT_EQ(r.FormatCurrentText(), kCurrentExample);

  CWeatherRecord back;
  back.ParseCurrentText(kCurrentExample);
  EXPECT_EQ(back.Time.wYear, 2009);
  EXPECT_EQ(back.Time.wMonth, 10);
  EXPECT_EQ(back.Time.wDay, 14);
  EXPECT_EQ(back.Time.wHour, 11);
  EXPECT_EQ(back.Time.wMinute, 51);
  EXPECT_TRUE(back.HasTimeOfDay) << "an observation made at 11:51";
  EXPECT_FALSE(back.TempHigh.IsValid());
  EXPECT_FALSE(back.TempLow.IsValid());
  EXPECT_DOUBLE_EQ(back.Temperature.Get(0), 12.0);
  EXPECT_EQ(back.WeatherSeverity, 0);
  EXPECT_EQ(back.ConditionTextId, 5);
  EXPECT_EQ(back.PrecipitationChance, -1);
  EXPECT_FALSE(back.Rainfall.IsValid());
  EXPECT_EQ(back.Icon, 3);
  EXPECT_EQ(back.UVIndex, -9999);
  EXPECT_EQ(back.Humidity, 71);
  EXPECT_DOUBLE_EQ(back.WindSpeed.Get(SPEED_KMH), 18.52);
  EXPECT_FALSE(back.WindGust.IsValid());
  EXPECT_EQ(back.WindDirection, 4);
  EXPECT_DOUBLE_EQ(back.Visibility.Convert(DISTANCE_KM), 10.0);
  EXPECT_DOUBLE_EQ(back.Pressure.Convert(PRESSURE_PA), 101300.0);
  EXPECT_DOUBLE_EQ(back.PressureAverage, 0.0);
  EXPECT_DOUBLE_EQ(back.DewPoint.Get(0), 7.0);
  EXPECT_EQ(back.MetarText, nullptr);
  EXPECT_EQ(back.FormatCurrentText(), kCurrentExample);
}

// The time of day of a current record is what its stored time tells: an observation's hour and
// minute, or none for a text that gives only its day (or no time at all).
TEST(RecordText, ACurrentRecordHasATimeOfDayOnlyWhenItsTextGivesOne) {
  const struct {
    const char16_t* time;
    bool timed;
  } cases[] = {{u"2009/10/14 11:51", true}, {u"2009/10/14 00:00", true}, {u"2009/10/14", false},
               {u"", false}, {u"not a time at all", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.time));
    CWeatherRecord r;
    r.HasTimeOfDay = !c.timed;
    r.ParseCurrentText((std::u16string(c.time) + u"| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 |").c_str());
    EXPECT_EQ(r.HasTimeOfDay, c.timed);
  }
}

TEST(RecordText, ValuesAreStoredInFixedUnits) {
  CWeatherRecord r;
  FillExample(r);
  r.Temperature.Set(53.6, TEMPERATURE_FAHRENHEIT);   // 12 C
  r.WindSpeed.Set(10.0, SPEED_KNOTS);                // 18.52 km/h
  r.Visibility.Set(10000.0, DISTANCE_METRES);        // 10 km
  r.Pressure.Set(1013.0, PRESSURE_HPA);              // 101300 Pa
  r.DewPoint.Set(280.15, TEMPERATURE_KELVIN);        // 7 C
  EXPECT_EQ(r.FormatCurrentText(), kCurrentExample);
}

TEST(RecordText, CurrentFormRoundTripsByteForByte) {
  const char16_t* texts[] = {
      kCurrentExample,
      // Every field set, gust and rainfall included, with a METAR text.
      u"2010/01/02 03:04|5.500000 |-2.250000 |1.000000 |3 |17 | -1 | 80:12 | 22 | -1 | 4 | 93 | "
      u"40.000000:75.500000 | 15 | 0.800000 | 98765.000000 | 98800.500000 | -0.500000 |"
      u"EGLL 020250Z 33022G41KT 0800 +SN  |",
      // Nothing set but the date.
      u"2011/12/31 23:59| | | |0 |0 | -1 | -1 | -1 | -1 | -9999 | -9999 |  | | | |"
      u"0.000000 |  | |",
      // A calm wind, no visibility, pressure or dew point, and a METAR text that ends with a
      // blank of its own.
      u"2012/06/07 08:09| | |20.000000 |0 |1 | -1 | 10 | 2 | -1 | 7 | 40 | 5.000000 | 16 |"
      u"  | |0.000000 |  |AB  |",
  };
  for (const char16_t* text : texts) EXPECT_EQ(ReadWriteCurrent(text), text);
}

TEST(RecordText, FieldsThatAreNotSet) {
  // No wind: speed, gust and direction stay unset.
  CWeatherRecord r;
  r.ParseCurrentText(kCurrentExample);
  std::u16string text = r.FormatCurrentText();
  r.WindSpeed.Reset();
  r.WindGust.Set(30.0, SPEED_KMH);  // a gust alone is not written
  text = r.FormatCurrentText();
  EXPECT_NE(text.find(u"| 71 |  | |10.000000 | "), std::u16string::npos) << nvtext::ToUtf8(text);
  CWeatherRecord back;
  back.ParseCurrentText(text.c_str());
  EXPECT_FALSE(back.WindSpeed.IsValid());
  EXPECT_FALSE(back.WindGust.IsValid());
  EXPECT_EQ(back.WindDirection, -1);
  EXPECT_DOUBLE_EQ(back.Visibility.Convert(DISTANCE_KM), 10.0);  // later fields keep their place

  // A field that does not parse keeps its cleared value; the others are read.
  back.ParseCurrentText(
      u"2009/10/14 11:51| | |warm |0 |5 | -1 | x | 3 | -1 | -9999 | 71 | fast | 4 | 10 |");
  EXPECT_FALSE(back.Temperature.IsValid());
  EXPECT_EQ(back.PrecipitationChance, -1);
  EXPECT_FALSE(back.WindSpeed.IsValid());
  EXPECT_EQ(back.WindDirection, 4);
  EXPECT_EQ(back.Icon, 3);
  EXPECT_DOUBLE_EQ(back.Visibility.Convert(DISTANCE_KM), 10.0);
  EXPECT_FALSE(back.Pressure.IsValid());
}

TEST(RecordText, DirectionTokensAndSeparators) {
  const struct {
    const char16_t* token;
    int direction;
  } cases[] = {{u" NNE ", 1}, {u"CALM", 16}, {u" 17 ", 17}, {u"VRB", -1}, {u" 300 ", 300}};
  for (const auto& c : cases) {
    std::u16string text = u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | "
                          u"71 | 18.520000 |";
    text += c.token;
    text += u"|";
    CWeatherRecord r;
    r.ParseCurrentText(text.c_str());
    EXPECT_EQ(r.WindDirection, c.direction) << nvtext::ToUtf8(c.token);
  }
  // Separators at the start and runs of separators count as one.
  CWeatherRecord r;
  r.ParseCurrentText(u"||2009/10/14 11:51|||1.5 |2.5 |3.5 |");
  EXPECT_EQ(r.Time.wYear, 2009);
  EXPECT_DOUBLE_EQ(r.TempHigh.Get(0), 1.5);
  EXPECT_DOUBLE_EQ(r.TempLow.Get(0), 2.5);
  EXPECT_DOUBLE_EQ(r.Temperature.Get(0), 3.5);
  // Empty and missing texts leave a cleared record.
  r.ParseCurrentText(u"");
  EXPECT_EQ(r.Time.wYear, 0);
  r.ParseCurrentText(nullptr);
  EXPECT_FALSE(r.Temperature.IsValid());
}

TEST(RecordText, OnlyTheFirst2048CharactersAreRead) {
  std::u16string text = u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 "
                        u"| 18.520000 | 4 | 10.000000 | 101300.000000 | 0.000000 | 7.000000 |";
  const size_t metarStart = text.size();
  text += std::u16string(3000, u'M');
  text += u" |";
  CWeatherRecord r;
  r.ParseCurrentText(text.c_str());
  ASSERT_NE(r.MetarText, nullptr);
  EXPECT_EQ(wcslen(r.MetarText), 2048 - metarStart);
  EXPECT_DOUBLE_EQ(r.DewPoint.Get(0), 7.0);
}

TEST(RecordText, FreeTextsWithSeparators) {
  CWeatherRecord r;
  FillExample(r);
  r.SetObservationText(u"EGLL 141150Z 09010KT|RMK A|B");
  const std::u16string text = r.FormatCurrentText();
  // The text keeps its place as the last field; its separators are stored as "/".
  EXPECT_EQ(text.substr(text.size() - 30), u"EGLL 141150Z 09010KT/RMK A/B |");
  CWeatherRecord back;
  back.ParseCurrentText(text.c_str());
  EXPECT_EQ(std::u16string(back.MetarText), u"EGLL 141150Z 09010KT/RMK A/B");
  EXPECT_DOUBLE_EQ(back.DewPoint.Get(0), 7.0);
  EXPECT_EQ(back.FormatCurrentText(), text);

  // Writing and reading again keeps the text as it was, trailing blanks included.
  r.SetObservationText(u"KJFK 141151Z  ");
  back.ParseCurrentText(r.FormatCurrentText().c_str());
  EXPECT_EQ(std::u16string(back.MetarText), u"KJFK 141151Z  ");
  back.ParseCurrentText(back.FormatCurrentText().c_str());
  EXPECT_EQ(std::u16string(back.MetarText), u"KJFK 141151Z  ");

  // A text of one character is not kept.
  r.SetObservationText(u"X");
  EXPECT_EQ(r.MetarText, nullptr);
}

TEST(RecordText, ListFormDates) {
  CWeatherRecord r;
  r.ParseListText(u"2009/10/14|18.000000 |9.000000 | | |5 | -1 | 40 | 3 | -1 | -9999 | 71 | "
                  u"18.520000 | 4 | 10.000000 | 101300.000000 | |");
  EXPECT_FALSE(r.HasTimeOfDay);
  EXPECT_EQ(r.Time.wDay, 14);
  EXPECT_EQ(r.Time.wHour, 0);
  r.ParseListText(u"2009/10/14 06:00|18.000000 | | | |5 |");
  EXPECT_TRUE(r.HasTimeOfDay);
  EXPECT_EQ(r.Time.wHour, 6);
  EXPECT_EQ(r.FormatListText().substr(0, 17), u"2009/10/14 06:00|");
}

TEST(RecordText, ListFormRoundTripsByteForByte) {
  const char16_t* texts[] = {
      u"2009/10/14|18.000000 |9.000000 | | |5 | -1 | 40 | 3 | -1 | -9999 | 71 | 18.520000 | 4 | "
      u"10.000000 | 101300.000000 |  |",
      u"2009/10/14 06:00| | |11.500000 | |2 | -1 | 40:3:5.500000:120.000000 | 7 | -1 | 3 | 88 | "
      u"18.520000:30.000000 | 4 |  | |Showers, some heavy |",
      u"2009/10/15| | | | |0 | -1 | 40:3: | -1 | -1 | -9999 | -9999 |  | | | | |",
      u"0000/07/00|21.400000 |12.100000 | | |0 | -1 | 30:60:12.000000:210.500000 | -1 | -1 | "
      u"-9999 | -9999 |  | | | | |",
      u"2009/10/16| | | | |0 | -1 | 10:0:4.000000 | -1 | -1 | -9999 | -9999 |  | | | | |",
  };
  for (const char16_t* text : texts) EXPECT_EQ(ReadWriteList(text), text);
}

TEST(RecordText, ListRainfallParts) {
  CWeatherRecord r;
  r.ParseListText(u"2009/10/14| | | | |0 | -1 | 40:3:5.500000:120.000000 |");
  EXPECT_EQ(r.PrecipitationChance, 40);
  EXPECT_DOUBLE_EQ(r.Rainfall.Convert(DISTANCE_MM), 3.0);
  EXPECT_FLOAT_EQ(r.RainfallDays, 5.5f);
  EXPECT_FLOAT_EQ(r.SunshineHours, 120.0f);

  r.ParseListText(u"2009/10/14| | | | |0 | -1 | 40:3: |");
  EXPECT_EQ(r.PrecipitationChance, 40);
  EXPECT_DOUBLE_EQ(r.Rainfall.Convert(DISTANCE_MM), 3.0);
  EXPECT_FLOAT_EQ(r.RainfallDays, -1.0f);
  EXPECT_FLOAT_EQ(r.SunshineHours, -1.0f);

  // A later part is written only after the parts before it, so no value lands in another
  // field when it is read back.
  const struct {
    bool rainfall;
    float days;
    float sunshine;
    const char16_t* token;
  } cases[] = {
      {true, 5.5f, 120.0f, u" | -1 | 40:3:5.500000:120.000000 | "},
      {true, -1.0f, 120.0f, u" | -1 | 40:3: | "},
      {true, 5.5f, -1.0f, u" | -1 | 40:3:5.500000 | "},
      {false, 5.5f, 120.0f, u" | -1 | 40 | "},
  };
  for (const auto& c : cases) {
    CWeatherRecord w;
    w.Time.wYear = 2009;
    w.Time.wMonth = 10;
    w.Time.wDay = 14;
    w.PrecipitationChance = 40;
    if (c.rainfall) w.Rainfall.Set(3.0, DISTANCE_MM);
    w.RainfallDays = c.days;
    w.SunshineHours = c.sunshine;
    const std::u16string text = w.FormatListText();
    EXPECT_NE(text.find(c.token), std::u16string::npos) << nvtext::ToUtf8(text);
    CWeatherRecord back;
    back.ParseListText(text.c_str());
    EXPECT_EQ(back.Rainfall.IsValid(), c.rainfall);
    EXPECT_FLOAT_EQ(back.RainfallDays, c.rainfall ? c.days : -1.0f);
    EXPECT_FLOAT_EQ(back.SunshineHours, c.rainfall && c.days > -1.0f ? c.sunshine : -1.0f);
  }
}

TEST(RecordText, RainfallIsStoredInWholeMillimetres) {
  CWeatherRecord r;
  r.Time.wYear = 2009;
  r.Time.wMonth = 10;
  r.Time.wDay = 14;
  r.PrecipitationChance = 70;
  r.Rainfall.Set(0.5, DISTANCE_INCHES);  // 12.7 mm, whole millimetres lean up by 0.2
  const std::u16string current = r.FormatCurrentText();
  EXPECT_NE(current.find(u"| 70:12 | "), std::u16string::npos) << nvtext::ToUtf8(current);
  const std::u16string list = r.FormatListText();
  EXPECT_NE(list.find(u"| 70:12: | "), std::u16string::npos) << nvtext::ToUtf8(list);
}

TEST(RecordText, Plausibility) {
  CWeatherRecord r;
  r.ParseListText(u"0000/07/00|25.000000 | | | |");
  EXPECT_TRUE(r.IsValid());
  r.ParseListText(u"0000/07/00| | | | |0 | -1 | -1 | -1 | -1 | -9999 | -9999 |  | | | "
                  u"101300.000000 | |");
  EXPECT_TRUE(r.Pressure.IsValid());
  EXPECT_FALSE(r.IsValid());
  r.ParseListText(u"2000/07/01| | |25.000000 | |");
  EXPECT_FALSE(r.IsValid());
  r.ParseListText(u"2001/07/01| | |25.000000 | |");
  EXPECT_TRUE(r.IsValid());
  r.ParseListText(u"3000/07/01| | |25.000000 | |");
  EXPECT_FALSE(r.IsValid());
  r.ParseListText(u"2009/13/01| | |25.000000 | |");
  EXPECT_FALSE(r.IsValid());
  r.ParseListText(u"2009/12/32| | |25.000000 | |");
  EXPECT_FALSE(r.IsValid());
  // A date with nothing measured is not plausible.
  r.ParseListText(u"2009/10/14| | | | |5 | -1 | 40 | 3 |");
  EXPECT_FALSE(r.IsValid());
  r.ParseListText(u"2009/10/14| | | | |5 | -1 | 40 | 3 | -1 | -9999 | 71 | 18.520000 | 4 |");
  EXPECT_TRUE(r.IsValid());
  EXPECT_FALSE(r.Valid);  // the test does not change Valid
}

// The list form writes a blank after a pressure, before the free text; reading it back must not
// make that blank part of the text, or every load and save of a record would add one more.
TEST(RecordText, ListFreeTextAfterAPressureKeepsItsBlanks) {
  for (const char16_t* own : {u"Showers, some heavy", u" Fog later"}) {
    CWeatherRecord r;
    r.ParseListText(u"2009/10/14|18.000000 |9.000000 | | |5 | -1 | 40 | 3 | -1 | -9999 | 71 | "
                    u"18.520000 | 4 | 10.000000 | 101300.000000 |  |");
    ASSERT_TRUE(r.Pressure.IsValid());
    r.SetForecastUserText(own);
    const std::u16string first = r.FormatListText();
    CWeatherRecord back;
    back.ParseListText(first.c_str());
    ASSERT_NE(back.ForecastUserText, nullptr);
    EXPECT_EQ(std::u16string(back.ForecastUserText), own);
    EXPECT_EQ(back.FormatListText(), first);
  }
}

// How many of the field's first two integers ("%ld:%ld") fit a LONG: a number the scanner would
// wrap ends the reading there, as a bad number does.
static int IntegersWithinLong(const char16_t* field, int read) {
  long long wide[2] = {0, 0};
  const int wideRead = swscanf(field, u"%lld:%lld", &wide[0], &wide[1]);
  for (int i = 0; i < read && i < wideRead && i < 2; ++i) {
    if (wide[i] > INT32_MAX || wide[i] < INT32_MIN) return i;
  }
  return read;
}

// The rain and wind fields are read without the scanner now; every field must still read as
// the scanner's formats ("%ld:%ld:%f:%f" and "%ld:%ld" for rain, "%lf:%lf" for wind) read it,
// malformed ones included, down to the last bit of each value; but a number too large for its
// type (wrapped or infinite in the scanner's reading) ends the reading like a bad one.
TEST(RecordText, RainAndWindFieldsReadAsTheScannerReadsThem) {
  const char16_t* const fields[] = {
      u" 40:3:5.500000:120.000000 ", u"40:3: ",       u"40",           u" 40 ",
      u"40:",                        u"40:x",         u"40 :3",        u"40: 3",
      u"-40:-3:-5.5:-0",             u"+4:+3:+2:+1",  u"40:3:5.5",     u"40:3:5.5:",
      u"40:3:5.5:x",                 u"40:3:.5:5.",   u"40:3:.:1",     u"40:3:1e5:2E-3",
      u"40:3:1e:2",                  u"40:3:5.5e300:1", u"40:3:1:1e39", u"40:3:16777217:33554435",
      u"40:3:0.1:31.500000",         u"40:3:1.0000000596046448:1.0000000596046447",
      u"4294967297:2147483648:1:1",  u"0x10:3:1:1",   u"a:3",          u":3",
      u"40:3:4.000000:2.000000:9",   u"40::1:1",      u"40:3::1",      u"\u00A040:3",
      u"\t40:\n3:\r1.5: 2.5",       u"18.520000:25.930000", u"18.5:",  u"18.5:x",
      u"-.5:-.e1",                   u"1e400:1",      u"5.:6."};
  for (const char16_t* field : fields) {
    SCOPED_TRACE(std::string(field, field + std::char_traits<char16_t>::length(field)));
    // The field as its record's reader gets it, between the blanks around the separators.
    const std::u16string token = u" " + std::u16string(field) + u" ";
    const char16_t* padded = token.c_str();
    CWeatherRecord list;
    list.ParseListText((u"2009/10/14| | | | |0 | -1 |" + token + u"| -1 | -1 | -9999 | -9999 |" +
                        token + u"|")
                           .c_str());
    LONG chance = 0, millimetres = 0;
    float days = 0.0f, sunshine = 0.0f;
    int read = swscanf(padded, u"%ld:%ld:%f:%f", &chance, &millimetres, &days, &sunshine);
    read = IntegersWithinLong(padded, read);
    if (read >= 3 && !std::isfinite(days)) read = 2;
    if (read >= 4 && !std::isfinite(sunshine)) read = 3;
    CWeatherRecord expected;
    expected.Clear();
    if (read >= 1) expected.PrecipitationChance = (int)chance;
    if (read >= 2) expected.Rainfall.Set((double)millimetres, DISTANCE_MM);
    if (read >= 3) expected.RainfallDays = days;
    if (read >= 4) expected.SunshineHours = sunshine;
    EXPECT_EQ(list.PrecipitationChance, expected.PrecipitationChance);
    EXPECT_EQ(list.Rainfall.IsValid(), expected.Rainfall.IsValid());
    EXPECT_EQ(list.Rainfall.Convert(DISTANCE_MM), expected.Rainfall.Convert(DISTANCE_MM));
    EXPECT_EQ(std::memcmp(&list.RainfallDays, &expected.RainfallDays, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&list.SunshineHours, &expected.SunshineHours, sizeof(float)), 0);

    double speed = 0.0, gust = 0.0;
    int windRead = swscanf(padded, u"%lf:%lf", &speed, &gust);
    if (windRead >= 1 && std::isinf(speed)) windRead = 0;
    if (windRead >= 2 && std::isinf(gust)) windRead = 1;
    CSpeedValue expectedSpeed, expectedGust;
    if (windRead >= 1) expectedSpeed.Set(speed, SPEED_KMH);
    if (windRead >= 2) expectedGust.Set(gust, SPEED_KMH);
    EXPECT_EQ(list.WindSpeed.IsValid(), expectedSpeed.IsValid());
    EXPECT_EQ(list.WindSpeed.Get(SPEED_KMH), expectedSpeed.Get(SPEED_KMH));
    EXPECT_EQ(list.WindGust.IsValid(), expectedGust.IsValid());
    EXPECT_EQ(list.WindGust.Get(SPEED_KMH), expectedGust.Get(SPEED_KMH));

    CWeatherRecord current;
    current.ParseCurrentText((u"2009/10/14 11:51| | | | |5 | -1 |" + token + u"|").c_str());
    chance = millimetres = 0;
    const int currentRead =
        IntegersWithinLong(padded, swscanf(padded, u"%ld:%ld", &chance, &millimetres));
    CWeatherRecord cleared;
    cleared.Clear();
    EXPECT_EQ(current.PrecipitationChance,
              currentRead >= 1 ? (int)chance : cleared.PrecipitationChance);
    EXPECT_EQ(current.Rainfall.IsValid(), currentRead >= 2);
    EXPECT_EQ(current.Rainfall.Convert(DISTANCE_MM),
              currentRead >= 2 ? (double)millimetres : cleared.Rainfall.Convert(DISTANCE_MM));
  }
}

// Rain days and sunshine hours too large for a float end the reading like a bad number, rather
// than becoming infinite and being written back as "inf".
TEST(RecordText, ListRainDaysThatOverflowAreNotRead) {
  CWeatherRecord r;
  r.ParseListText(u"2009/10/14| | | | |0 | -1 | 40:3:5.5e300:12.000000 |");
  EXPECT_EQ(r.PrecipitationChance, 40);
  EXPECT_TRUE(r.Rainfall.IsValid());
  EXPECT_FLOAT_EQ(r.RainfallDays, -1.0f);
  EXPECT_FLOAT_EQ(r.SunshineHours, -1.0f);
  r.ParseListText(u"2009/10/14| | | | |0 | -1 | 40:3:5.500000:1e39 |");
  EXPECT_FLOAT_EQ(r.RainfallDays, 5.5f);
  EXPECT_FLOAT_EQ(r.SunshineHours, -1.0f);
}

// A pressure average too large for a double is not read (it would be written back as "inf").
TEST(RecordText, CurrentPressureAverageThatOverflowsIsNotRead) {
  CWeatherRecord r;
  r.ParseCurrentText(u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 | "
                     u"18.520000 | 4 | 10.000000 | 101300.000000 | 1e999 | 7.000000 | |");
  EXPECT_DOUBLE_EQ(r.PressureAverage, 0.0);
  r.ParseCurrentText(u"2009/10/14 11:51| | |12.000000 |0 |5 | -1 | -1 | 3 | -1 | -9999 | 71 | "
                     u"18.520000 | 4 | 10.000000 | 101300.000000 | 99000.5 | 7.000000 | |");
  EXPECT_DOUBLE_EQ(r.PressureAverage, 99000.5);
}
