// Aviation reports decoded into an observation: each kind of group, the choice of the newest
// report of the station in a page, and the condition chosen from the report's groups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/tests/support/time_testutil.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/MetarGroups.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// Stands for "no value" both in the tables and in what Value() returns for an invalid reading. A
// missing value therefore compares equal only to a row that expects none, and a calm wind of 0 or
// the visibility 9999 stays distinct from it.
constexpr double kNone = -9999;

// Holds everything one decode writes. The tests make a new one for each report, so a value left
// over from an earlier report cannot pass as decoded.
struct Decoded {
  CWeatherRecord record;
  CMetarFindResult texts;
  BYTE thunder = 0;
  int severity = 0;
};

// The order matters: the first call fills the record and the texts, and the second chooses the
// condition from that record and the METAR text just found. The length passed leaves out the
// terminating null.
void Decode(const char16_t* code, const char16_t* report, Decoded* out) {
  FindAndDecodeMetar(nullptr, code, report, static_cast<int>(wcslen(report)), 0.0f, &out->record,
                     &out->texts);
  ChooseMetarCondition(&out->record, out->texts.metarText, &out->thunder, &out->severity);
}

// Speeds, distances and pressures are read in the unit they were stored with, so a table can
// repeat the number printed in the report: A3012 is expected as 30.12, not as hPa. A wrong unit
// would go unnoticed here, so tests that care check GetUnit() as well.
double Value(const CSpeedValue& v) { return v.IsValid() ? v.Get(v.GetUnit()) : kNone; }
double Value(const CDistanceValue& v) { return v.IsValid() ? v.Convert(v.GetUnit()) : kNone; }
double Value(const CPressureValue& v) { return v.IsValid() ? v.Convert(v.GetUnit()) : kNone; }
double Value(const CTemperatureValue& v) {
  return v.IsValid() ? v.Get(TEMPERATURE_CELSIUS) : kNone;
}

class MetarGroups : public ::testing::Test {
 protected:
  // Reports give a day, hour and minute but no month or year, so the clock is set to a fixed
  // moment a few hours after the latest report used below. If setting it fails, the fatal
  // assertion keeps the test body from running.
  void SetUp() override {
    SYSTEMTIME now = timetest::Time(2026, 3, 14, 20, 0);
    ASSERT_TRUE(SetSystemTime(&now));
  }
};

}  // namespace

TEST_F(MetarGroups, DecodesTheGroupsOfReports) {
  struct Case {
    const char16_t* report;
    int degrees;  // -1: no direction group; 17: variable
    double speed;
    int speedUnit;
    double gust;
    // The number as reported, in visibilityUnit. "1 1/2SM" is spread over two tokens and makes
    // 1.5, and CAVOK, which has no number, is expected as 99 miles.
    double visibility;
    int visibilityUnit;
    // Degrees Celsius, with M as the minus sign: M02/M04 gives -2 and -4. The two halves stand
    // apart, so "12/" gives a temperature and no dew point.
    double temperature, dewPoint;
    // Q values are whole hPa and A values are hundredths of an inch, so A2986 gives 29.86. The
    // number may also stand in a token of its own: "Q 0988" gives 988.
    double pressure;
    int pressureUnit;
    // The cloud group with more cover decides: FEW030 SCT080 gives the same 4 and 30 as SCT020
    // alone. With neither weather nor cloud, as in the LOWW row, 0 and -1 remain.
    int condition, icon;
  } cases[] = {
      // A gust of 29 knots (above 32.7 mph) takes the strong-wind columns: blowing snow.
      {u"LSZH 141650Z 24012G25KT 9999 FEW030 SCT080 18/09 Q1012 NOSIG=", 240, 12, SPEED_KNOTS, 25,
       9999, DISTANCE_METRES, 18, 9, 1012, PRESSURE_MBAR, 4, 30},
      {u"KJFK 141651Z 00000KT 10SM CLR 05/M03 A3012 RMK AO2 SLP201 T00501028", 0, 0, SPEED_KNOTS,
       kNone, 10, DISTANCE_MILES, 5, -3, 30.12, PRESSURE_INHG, 11, 32},
      {u"EGLL 141650Z AUTO VRB03KT CAVOK 12/05 Q1020 NOSIG", 17, 3, SPEED_KNOTS, kNone, 99,
       DISTANCE_MILES, 12, 5, 1020, PRESSURE_MBAR, 11, 32},
      {u"KORD 141651Z 32018G29KT 1 1/2SM -SN BR OVC008 M02/M04 A2986", 320, 18, SPEED_KNOTS, 29,
       1.5, DISTANCE_MILES, -2, -4, 29.86, PRESSURE_INHG, 90, 43},
      {u"KBOS 141654Z 09004KT 1/4SM FG VV002 08/08 A3001", 90, 4, SPEED_KNOTS, kNone, 0.25,
       DISTANCE_MILES, 8, 8, 30.01, PRESSURE_INHG, 1003, 20},
      {u"LFPG 141630Z 21008KT 0800 R27L/1100U FG OVC002 07/07 Q1018", 210, 8, SPEED_KNOTS, kNone,
       800, DISTANCE_METRES, 7, 7, 1018, PRESSURE_MBAR, 1003, 20},
      // Above 150 knots the wind group is refused.
      {u"EDDF 141650Z 350160KT 9999 FEW040 10/02 Q1005", -1, kNone, SPEED_KNOTS, kNone, 9999,
       DISTANCE_METRES, 10, 2, 1005, PRESSURE_MBAR, 23, 34},
      {u"KMIA 141653Z 15015G28KT 3SM +TSRA BKN020CB 24/22 A2990", 150, 15, SPEED_KNOTS, 28, 3,
       DISTANCE_MILES, 24, 22, 29.9, PRESSURE_INHG, 1101, 3},
      {u"UUEE 141630Z 18005MPS 6000 -SHRA BKN015 M05/M08 Q0995", 180, 5, SPEED_MS, kNone, 6000,
       DISTANCE_METRES, -5, -8, 995, PRESSURE_MBAR, 21, 11},
      {u"EHAM 141625Z 27040G55KT 4000 RA BKN010 12/ Q 0988", 270, 40, SPEED_KNOTS, 55, 4000,
       DISTANCE_METRES, 12, kNone, 988, PRESSURE_MBAR, 47, 1},
      {u"ESSA 141620Z 36010KMH 9999 NSC 03/M01 Q1030", 0, 10, SPEED_KMH, kNone, 9999,
       DISTANCE_METRES, 3, -1, 1030, PRESSURE_MBAR, 11, 32},
      {u"YSSY 141630Z 16012KT 9999 FEW025 BKN040 OVC100 22/14 Q1016", 160, 12, SPEED_KNOTS, kNone,
       9999, DISTANCE_METRES, 22, 14, 1016, PRESSURE_MBAR, 1, 26},
      // Recent rain is no present weather: the cloud gives the condition.
      {u"EGCC 141650Z 25008KT 9999 SCT020 11/07 Q1011 RERA", 250, 8, SPEED_KNOTS, kNone, 9999,
       DISTANCE_METRES, 11, 7, 1011, PRESSURE_MBAR, 4, 30},
      // Missing values ("////", "/////KT") are no groups.
      {u"LOWW 141650Z /////KT //// // ////// 08/M02 Q1022", -1, kNone, SPEED_KNOTS, kNone, kNone,
       DISTANCE_METRES, 8, -2, 1022, PRESSURE_MBAR, 0, -1},
      {u"KSEA 141653Z 18012KT 3/4SM BR OVC004 09/08 A2995", 180, 12, SPEED_KNOTS, kNone, 0.75,
       DISTANCE_MILES, 9, 8, 29.95, PRESSURE_INHG, 992, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.report));
    // Each report opens with its four-letter station code, which is cut out here so that the
    // decoder looks for that very station.
    std::u16string code(c.report, 4);
    Decoded d;
    Decode(code.c_str(), c.report, &d);
    // The expected direction goes through the same sector conversion as the decoder's result. The
    // ESSA row relies on this: its group says 360 and its table entry 0, which must fall in one
    // sector. Because 17 is taken to mean variable, a row cannot ask for a true 17 degrees.
    int sector = c.degrees < 0     ? -1
                 : c.degrees == 17 ? WIND_DIRECTION_VARIABLE
                                   : DegreesToCompassSector(c.degrees);
    if (sector >= 0) {
      EXPECT_EQ(d.record.WindDirection, sector);
    }
    EXPECT_NEAR(Value(d.record.WindSpeed), c.speed, 1e-6);
    // A row without wind still has to name some unit, which means nothing, so the unit is compared
    // only when a speed is expected.
    if (c.speed != kNone) {
      EXPECT_EQ(d.record.WindSpeed.GetUnit(), c.speedUnit);
    }
    EXPECT_NEAR(Value(d.record.WindGust), c.gust, 1e-6);
    EXPECT_NEAR(Value(d.record.Visibility), c.visibility, 1e-6);
    if (c.visibility != kNone) {
      EXPECT_EQ(d.record.Visibility.GetUnit(), c.visibilityUnit);
    }
    EXPECT_NEAR(Value(d.record.Temperature), c.temperature, 1e-6);
    EXPECT_NEAR(Value(d.record.DewPoint), c.dewPoint, 1e-6);
    EXPECT_NEAR(Value(d.record.Pressure), c.pressure, 1e-6);
    // Checked without a condition because every row has a pressure group; a new row without one
    // would need a guard like those above.
    EXPECT_EQ(d.record.Pressure.GetUnit(), c.pressureUnit);
    EXPECT_EQ(d.record.ConditionTextId, c.condition);
    EXPECT_EQ(d.record.Icon, c.icon);
    // Stays unset even where temperature and dew point are both known: decoding does not work the
    // humidity out from them.
    EXPECT_EQ(d.record.Humidity, kHumidityNotSet);
    EXPECT_EQ(d.record.Time.wDay, 14);
  }
}

TEST_F(MetarGroups, ReadsRemarkGroupsAndRefusesLookAlikes) {
  Decoded d;
  Decode(u"KDEN",
         u"KDEN 141653Z 20006KT 10SM FEW100 15/M05 A3005 RMK AO2 SLP150 60012 10150 "
         u"21012 T01501050",
         &d);
  // In 10150 the 1 marks the high, the 0 a plus sign, and 150 is tenths of a degree: 15.0. In
  // 21012 the 2 marks the low, the 1 a minus sign, and 012 gives -1.2.
  EXPECT_NEAR(Value(d.record.TempHigh), 15.0, 1e-6);
  EXPECT_NEAR(Value(d.record.TempLow), -1.2, 1e-6);
  // The four digits after the 6 are hundredths of an inch: 0012 gives 0.12.
  EXPECT_NEAR(Value(d.record.Rainfall), 0.12, 1e-6);
  EXPECT_EQ(d.record.Rainfall.GetUnit(), DISTANCE_INCHES);
  // The altimeter group came first: the sea-level pressure does not replace it.
  EXPECT_NEAR(Value(d.record.Pressure), 30.05, 1e-6);

  struct Case {
    const char16_t* token;
    // Whether each of the three decoders accepts the token. At most one may, since a token taken
    // by the wrong decoder would store a false value.
    bool remark, temperature, visibility;
  } cases[] = {
      {u"61234", true, false, false},  {u"401120084", true, false, false},
      {u"52012", false, false, false}, {u"201/05", false, false, false},
      {u"1/2SM", false, false, true},  {u"R24/1200", false, false, false},
      {u"18/09", false, true, false},  {u"M12/", false, true, false},
      {u"////", false, false, false},  {u"98765", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.token));
    // The two fillers belong to no group, so a decoder that looks at the following tokens finds
    // nothing there to complete the first one.
    LPCWSTR tokens[] = {c.token, u"X", u"Y"};
    CWeatherRecord r;
    int p = 0;
    EXPECT_EQ(DecodeRemarkGroup(&r, tokens, &p, 3), c.remark);
    // The decoders take the position by pointer and may move it, so each one starts again from the
    // first token.
    p = 0;
    EXPECT_EQ(DecodeTemperatureGroup(&r, tokens, &p, 3), c.temperature);
    p = 0;
    EXPECT_EQ(DecodeVisibilityGroup(&r, tokens, &p, 3), c.visibility);
  }
  CWeatherRecord r;
  LPCWSTR rain[] = {u"61234"};
  // Not reset between the calls below, which rely on a one-token group leaving the position on its
  // own token.
  int p = 0;
  ASSERT_TRUE(DecodeRemarkGroup(&r, rain, &p, 1));
  EXPECT_NEAR(Value(r.Rainfall), 12.34, 1e-6);
  LPCWSTR extremes[] = {u"411120084"};
  ASSERT_TRUE(DecodeRemarkGroup(&r, extremes, &p, 1));
  // After the leading 4 come two groups of four digits, each a sign digit and tenths: 1112 gives
  // the high of -11.2 and 0084 the low of 8.4.
  EXPECT_NEAR(Value(r.TempHigh), -11.2, 1e-6);
  EXPECT_NEAR(Value(r.TempLow), 8.4, 1e-6);
  LPCWSTR slp[] = {u"SLP982"};
  CWeatherRecord s;
  ASSERT_TRUE(DecodePressureGroup(&s, slp, &p, 1));
  // SLP leaves out the leading digits: 982 stands for 98.2 and is completed to 998.2, not to
  // 1098.2.
  EXPECT_NEAR(Value(s.Pressure), 998.2, 1e-6);
}

TEST_F(MetarGroups, KeepsTheNewestReportOfTheStationInAPage) {
  struct Case {
    const char16_t* page;
    int hour, minute;
    double temperature;
    // The kept text starts after the station code and ends before the "=", so the space in front
    // of that sign stays.
    const char* metar;
    const char* taf;
  } cases[] = {
      // Two reports: the later one wins, whatever their order.
      {u"EGLL 141620Z 27010KT 9999 FEW030 10/05 Q1015 = \n \n EGLL 141650Z 27012KT 9999 "
       u"SCT030 11/05 Q1014 = \n \n ",
       16, 50, 11, "141650Z 27012KT 9999 SCT030 11/05 Q1014 ", ""},
      {u"EGLL 141650Z 27012KT 9999 SCT030 11/05 Q1014 = \n \n EGLL 141620Z 27010KT 9999 FEW030 "
       u"10/05 Q1015 = \n \n ",
       16, 50, 11, "141650Z 27012KT 9999 SCT030 11/05 Q1014 ", ""},
      // Equal times: the first stays.
      {u"EGLL 141650Z 27012KT 9999 11/05 Q1014 = \n \n EGLL 141650Z 27012KT 9999 13/05 Q1014 "
       u"= \n \n ",
       16, 50, 11, "141650Z 27012KT 9999 11/05 Q1014 ", ""},
      // Other stations' reports are passed over; the TAF that follows is kept.
      {u"EGKK 141650Z 20005KT 9999 14/06 Q1013 = \n \n EGLL 141650Z 27012KT 9999 11/05 Q1014 "
       u"= \n \n TAF EGLL 141100Z 1412/1518 24010KT 9999 FEW030 = \n \n ",
       16, 50, 11, "141650Z 27012KT 9999 11/05 Q1014 ", "141100Z 1412/1518 24010KT 9999 FEW030 "},
      // NIL: the report holds nothing.
      {u"EGLL 141650Z NIL = \n \n ", 16, 50, kNone, "141650Z NIL ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.page));
    Decoded d;
    Decode(u"EGLL", c.page, &d);
    // The time comes from the report's heading, so even a NIL report has one.
    EXPECT_EQ(d.record.Time.wHour, c.hour);
    EXPECT_EQ(d.record.Time.wMinute, c.minute);
    EXPECT_NEAR(Value(d.record.Temperature), c.temperature, 1e-6);
    EXPECT_EQ(nvtext::ToUtf8(d.texts.metarText), c.metar);
    EXPECT_EQ(nvtext::ToUtf8(d.texts.tafText), c.taf);
  }
}

TEST_F(MetarGroups, AcceptsOnlyPlausibleObservations) {
  struct Case {
    const char16_t* report;
    // Wind, visibility and pressure are not enough. A temperature is needed, or a high from the
    // remarks: adding 10150 alone turns the refused report without a temperature into an accepted
    // one.
    bool acceptable;
  } cases[] = {
      {u"EGLL 141650Z 27012KT 9999 11/05 Q1014", true},
      {u"EGLL 141650Z 27012KT 9999 105/05 Q1014", false},
      {u"EGLL 141650Z 27012KT 9999 Q1014 RMK 10150", true},
      {u"EGLL 141650Z 27012KT 9999 Q1014", false},
      {u"EGLL 141650Z NIL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.report));
    Decoded d;
    Decode(u"EGLL", c.report, &d);
    EXPECT_EQ(IsAcceptableObservation(d.record), c.acceptable);
  }
}

TEST_F(MetarGroups, ValuesPastTheirRangesAreDroppedAndTheRestKept) {
  struct Case {
    const char16_t* groups;  // after "EGLL 141650Z 27012KT 9999 "
    // Each is judged by itself, from -100 to 70 inclusive: 71/05 loses the temperature and keeps
    // the dew point of 5.
    double temperature, dewPoint;
    // The limits are 850 and 1090 inclusive and hold for inches too: A3220 is 32.20 * 33.8639,
    // about 1090.4, and is dropped.
    double pressure;  // hPa
    double high;
  } cases[] = {
      {u"M2147483648/M2147483648 Q1014", kNone, kNone, 1014,
       kNone},  // the negation must not overflow
      {u"2147483648/2147483648 Q1014", kNone, kNone, 1014, kNone},
      {u"11/05 Q99999999999", 11, 5, kNone, kNone},
      {u"11/05 Q 99999999999999999999", 11, 5, kNone, kNone},
      {u"71/05 Q0849", kNone, 5, kNone, kNone},
      {u"M101/M05 Q1091", kNone, -5, kNone, kNone},
      {u"70/M100 Q1090", 70, -100, 1090, kNone},
      {u"M100/M100 Q0850", -100, -100, 850, kNone},
      {u"11/05 A3220", 11, 5, kNone, kNone},  // 1090.4 hPa
      {u"11/05 A2992 RMK 10750", 11, 5, 29.92 * 33.8639, kNone},
      {u"11/05 Q1014 RMK 10700", 11, 5, 1014, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.groups));
    const std::u16string report = std::u16string(u"EGLL 141650Z 27012KT 9999 ") + c.groups;
    Decoded d;
    Decode(u"EGLL", report.c_str(), &d);
    EXPECT_EQ(Value(d.record.Temperature), c.temperature);
    EXPECT_EQ(Value(d.record.DewPoint), c.dewPoint);
    const double hpa =
        d.record.Pressure.IsValid() ? d.record.Pressure.Convert(PRESSURE_MBAR) : kNone;
    // The tolerance is wider than elsewhere because a pressure in inches reaches this line through
    // a conversion factor.
    EXPECT_NEAR(hpa, c.pressure, 0.01);
    EXPECT_EQ(Value(d.record.TempHigh), c.high);
    // The rest of the report stays.
    EXPECT_EQ(Value(d.record.WindSpeed), 12);
    EXPECT_EQ(Value(d.record.Visibility), 9999);
  }
}

// A visibility in miles whose number is beyond an int is no visibility: "%d" and _wtoi wrapped
// 4294967297 into 1 mile.
TEST_F(MetarGroups, VisibilitiesBeyondAnIntAreNotRead) {
  struct Case {
    const char16_t* groups;  // after "EGLL 141650Z 27012KT "
    // 4294967297 is 2^32 + 1 and 4294967298 is 2^32 + 2, so wrapped numbers would look believable:
    // the fraction of the two would read as 1/2 mile.
    double miles;
  } cases[] = {
      {u"1 1/2SM 11/05", 1.5},
      {u"3SM 11/05", 3},
      {u"4294967297SM 11/05", kNone},
      {u"4294967297 1/2SM 11/05", 0.5},  // the fraction alone
      {u"4294967297/4294967298SM 11/05", kNone},
      {u"M4294967297/4294967298SM 11/05", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.groups));
    const std::u16string report = std::u16string(u"EGLL 141650Z 27012KT ") + c.groups;
    Decoded d;
    Decode(u"EGLL", report.c_str(), &d);
    const CDistanceValue& seen = d.record.Visibility;
    EXPECT_EQ(seen.IsValid() ? seen.Convert(DISTANCE_MILES) : kNone, c.miles);
    EXPECT_EQ(Value(d.record.Temperature), 11) << "the rest of the report stays";
  }
}

// A gust below the mean wind or beyond the strongest wind a group may give, or a direction
// beyond 360 degrees, drops the wind group; the rest of the report stays, and a later wind
// group may still be read.
TEST_F(MetarGroups, WindGroupsOutsideTheirRangesAreDroppedAndTheRestKept) {
  struct Case {
    // May hold more than one group. In the last row the first group is dropped whole and the
    // second supplies direction, speed and gust.
    const char16_t* wind;  // between "EGLL 141650Z " and " 9999 11/05 Q1014"
    int degrees;           // -1: no wind stored; 17: variable
    // The limits themselves are accepted: a gust of 150 but not 151, and a gust equal to the mean
    // wind of 12 but not 11.
    double speed, gust;
  } cases[] = {
      {u"27012G999KT", -1, kNone, kNone},
      {u"27012G150KT", 270, 12, 150},
      {u"27012G151KT", -1, kNone, kNone},
      {u"27012G11KT", -1, kNone, kNone},
      {u"27012G12KT", 270, 12, 12},
      {u"27012G00KT", -1, kNone, kNone},
      {u"99912KT", -1, kNone, kNone},
      {u"36112KT", -1, kNone, kNone},
      {u"36012KT", 360, 12, kNone},
      {u"00000KT", 0, 0, kNone},
      {u"VRB03G999KT", -1, kNone, kNone},
      {u"VRB03G15KT", 17, 3, 15},
      {u"27012G999KT 25010G20KT", 250, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.wind));
    const std::u16string report = std::u16string(u"EGLL 141650Z ") + c.wind + u" 9999 11/05 Q1014";
    Decoded d;
    Decode(u"EGLL", report.c_str(), &d);
    const int sector = c.degrees < 0     ? -1
                       : c.degrees == 17 ? WIND_DIRECTION_VARIABLE
                                         : DegreesToCompassSector(c.degrees);
    // A dropped group leaves no direction to compare; the missing speed and gust checked below
    // show that it was refused.
    if (sector >= 0) {
      EXPECT_EQ(d.record.WindDirection, sector);
    }
    EXPECT_NEAR(Value(d.record.WindSpeed), c.speed, 1e-6);
    EXPECT_NEAR(Value(d.record.WindGust), c.gust, 1e-6);
    EXPECT_EQ(Value(d.record.Temperature), 11);
    EXPECT_EQ(Value(d.record.Visibility), 9999);
    EXPECT_NEAR(Value(d.record.Pressure), 1014, 1e-6);
  }
}
