// Values derived from a weather record (humidity, dew point, pressure tendency, strong wind),
// its age levels, its display texts and its copy rules.
#include <gtest/gtest.h>

#include <string>

#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/time_testutil.h"
#include "core/time/Calendar.h"
#include "core/weather/WeatherRecord.h"
#include "platform/kernel/kernel.h"

namespace {

using timetest::Time;

// Copies the text into a string before the local buffer goes out of scope.
std::u16string WindText(const CWeatherRecord& r, bool multiLine) {
  WCHAR buffer[RECORD_TEXT_SIZE];
  return r.GetWindText(buffer, multiLine);
}

}  // namespace

TEST(RecordValues, DataAgeLevels) {
  const SYSTEMTIME now = Time(2009, 10, 14, 12, 0);
  const struct {
    int minutesOld;
    unsigned rate;
    unsigned maximumAge;
    // In seconds, while the ages and the rate are in minutes. For a rate of 30 the data is nearly
    // due 300 s early, after 25 minutes: 20 gives level 1 and 26 gives level 2.
    unsigned warning;
    // 0 means there is no rate to judge by, 1 fresh, 2 nearly due, 3 past the rate and 4 past the
    // maximum age. Data dated after now counts as fresh.
    int level;
  } cases[] = {
      {20, 30, 120, 300, 1},
      {26, 30, 120, 300, 2},
      {31, 30, 120, 300, 3},
      {121, 30, 120, 300, 4},
      {-10, 30, 120, 300, 1},
      {0, 30, 120, 300, 1},
      {500, 0, 120, 300, 0},
      {2, 3, 120, 300, 1},
      {3, 3, 120, 300, 2},
      // A maximum age below 15 minutes means 535680 minutes.
      {600, 30, 10, 300, 3},
      {535681, 30, 10, 300, 4},
  };
  for (const auto& c : cases) {
    SYSTEMTIME data = now;
    AddToSystemTime(&data, 0, 0, 0, 0, -c.minutesOld, 0);
    EXPECT_EQ(GetDataAgeLevel(now, data, c.rate, c.maximumAge, c.warning), c.level)
        << c.minutesOld << " minutes, rate " << c.rate;
  }
  // With rate 3 and a warning of 300 s the nearly-due threshold is two thirds of 180 s.
  SYSTEMTIME data = now;
  AddToSystemTime(&data, 0, 0, 0, 0, 0, -120);
  // A threshold belongs to the lower level: exactly 120 s is still 1. The next call moves the same
  // time on by one more second, to 121 s, which gives 2.
  EXPECT_EQ(GetDataAgeLevel(now, data, 3, 120, 300), 1);
  AddToSystemTime(&data, 0, 0, 0, 0, 0, -1);
  EXPECT_EQ(GetDataAgeLevel(now, data, 3, 120, 300), 2);
}

TEST(RecordValues, RecordAgeAndExpiry) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  CWeatherRecord r;
  r.Time = now;
  EXPECT_EQ(r.GetAgeLevel(now), 1);
  EXPECT_FALSE(r.IsExpired(now));
  // Current conditions older than they may be are expired; list records only fall due.
  AddToSystemTime(&r.Time, 0, 0, -1, 0, 0, 0);
  EXPECT_EQ(r.GetAgeLevel(now), 4);
  EXPECT_TRUE(r.IsExpired(now));
  // Only the origin changes here, the time stays one day old, so the drop from level 4 to 3 comes
  // from FromList alone.
  r.FromList = true;
  EXPECT_EQ(r.GetAgeLevel(now), 3);
  EXPECT_FALSE(r.IsExpired(now));
}

TEST(RecordValues, PressureTendency) {
  CWeatherRecord r;
  EXPECT_EQ(r.GetPressureTendency(), 0);
  r.Pressure.Set(101400.0, PRESSURE_PA);
  EXPECT_EQ(r.GetPressureTendency(), 0);  // no average yet
  const struct {
    double average;
    int tendency;
  } cases[] = {{101350.0, 2}, {101340.0, 1}, {101460.0, 3}, {101450.0, 2}};
  for (const auto& c : cases) {
    r.PressureAverage = c.average;
    EXPECT_EQ(r.GetPressureTendency(), c.tendency) << c.average;
  }
  // The average is a plain number in Pa, so the pressure has to be converted before the two are
  // compared: 1014.6 hPa is 101460 Pa, 60 above the average. Compared unconverted, it would look
  // like a fall.
  r.Pressure.Set(1014.6, PRESSURE_HPA);
  r.PressureAverage = 101400.0;
  EXPECT_EQ(r.GetPressureTendency(), 1);
}

TEST(RecordValues, PressureAverage) {
  CWeatherRecord r;
  r.UpdatePressureAverage();
  EXPECT_DOUBLE_EQ(r.PressureAverage, 0.0);
  r.Pressure.Set(1000.0, PRESSURE_HPA);
  // An average of 0 means there is none yet, so the first pressure is taken whole instead of being
  // blended with 0.
  r.UpdatePressureAverage();
  EXPECT_DOUBLE_EQ(r.PressureAverage, 100000.0);
  r.Pressure.Set(101000.0, PRESSURE_PA);
  r.UpdatePressureAverage();
  // A later pressure counts for one tenth: 0.9 * 100000 + 0.1 * 101000 = 100100.
  EXPECT_DOUBLE_EQ(r.PressureAverage, 100100.0);
}

TEST(RecordValues, HumidityAndDewPoint) {
  CWeatherRecord r;
  EXPECT_EQ(r.GetHumidity(), -9998);
  r.Temperature.Set(20.0, TEMPERATURE_CELSIUS);
  r.DewPoint.Set(20.0, TEMPERATURE_CELSIUS);
  EXPECT_EQ(r.GetHumidity(), 100);
  r.DewPoint.Set(68.0, TEMPERATURE_FAHRENHEIT);
  EXPECT_EQ(r.GetHumidity(), 100);
  // A stored humidity wins over the 100 that the two equal temperatures would give.
  r.Humidity = 55;
  EXPECT_EQ(r.GetHumidity(), 55);
  // -9998 stands for unknown and is returned as stored. Unlike a humidity that was never set, it
  // is not replaced by a derived one, although both temperatures are there.
  r.Humidity = -9998;
  EXPECT_EQ(r.GetHumidity(), -9998);

  // Temperatures no weather has (here both vapour pressures infinite, their ratio no number)
  // give no humidity, not an int cast of NaN.
  CWeatherRecord extreme;
  extreme.Temperature.Set(-1e-300, TEMPERATURE_KELVIN);
  extreme.DewPoint.Set(-1e-300, TEMPERATURE_KELVIN);
  EXPECT_EQ(extreme.GetHumidity(), -9999);
  r.Temperature.Set(20.0, TEMPERATURE_CELSIUS);
  r.DewPoint.Set(20.0, TEMPERATURE_CELSIUS);

  // The dew point: the stored one, else derived from temperature and humidity.
  EXPECT_DOUBLE_EQ(r.GetDewPoint().Get(TEMPERATURE_FAHRENHEIT), 68.0);
  r.DewPoint.Reset();
  EXPECT_FALSE(r.GetDewPoint().IsValid());  // humidity unknown
  // In saturated air the dew point equals the temperature. The value is now calculated rather than
  // stored, so the check allows a small tolerance.
  r.Humidity = 100;
  EXPECT_NEAR(r.GetDewPoint().Get(0), 20.0, 1e-9);
  r.Humidity = 0;
  EXPECT_FALSE(r.GetDewPoint().IsValid());
  r.Humidity = 60;
  r.Temperature.Reset();
  EXPECT_FALSE(r.GetDewPoint().IsValid());
}

TEST(RecordValues, ExtremeWind) {
  CWeatherRecord r;
  EXPECT_FALSE(r.IsExtremeWind());
  r.WindSpeed.Set(32.6, SPEED_MPH);
  EXPECT_FALSE(r.IsExtremeWind());
  r.WindSpeed.Set(32.7, SPEED_MPH);
  EXPECT_TRUE(r.IsExtremeWind());
  // The mean speed is only about 12.4 mph, so the gust alone makes the wind extreme.
  r.WindSpeed.Set(20.0, SPEED_KMH);
  r.WindGust.Set(60.0, SPEED_KMH);  // 37.3 mph
  EXPECT_TRUE(r.IsExtremeWind());
}

TEST(RecordValues, WindTexts) {
  // The texts follow the unit in the shared settings, so the test sets it before asking for one.
  UnitSettings().m_SpeedUnits = SPEED_KMH;
  CWeatherRecord r;
  EXPECT_EQ(WindText(r, false), u"Calm");
  // Below a minimum speed the wind reads as calm even when a direction is set.
  r.WindSpeed.Set(0.5, SPEED_MPH);
  r.WindDirection = 4;
  EXPECT_EQ(WindText(r, false), u"Calm");
  r.WindSpeed.Set(20.0, SPEED_KMH);
  EXPECT_EQ(WindText(r, false), u"E 20km/h");
  EXPECT_EQ(WindText(r, true), u"E\n20km/h");
  // The gust appears only in the form with several lines; the single line leaves it out.
  r.WindGust.Set(41.0, SPEED_KMH);
  EXPECT_EQ(WindText(r, true), u"E\n20km/h\n41km/h");
  EXPECT_EQ(WindText(r, false), u"E 20km/h");
  // Direction 16 means calm and overrides the speed and gust that are still set.
  r.WindDirection = 16;
  EXPECT_EQ(WindText(r, true), u"Calm");
  UnitSettings().m_SpeedUnits = SPEED_MPH;
  r.WindDirection = 1;
  r.WindGust.Reset();
  EXPECT_EQ(WindText(r, false), u"NNE 12mph");

  WCHAR buffer[16];
  const struct {
    // 0 to 15 are the compass points clockwise from north in steps of 22.5 degrees, so 4 is east.
    // 16 and 17 are the special cases, and the tested values outside that range give an empty
    // text.
    int direction;
    const char16_t* text;
  } directions[] = {{0, u"N"},         {15, u"NNW"}, {16, u"Calm"},
                    {17, u"Variable"}, {18, u""},    {-1, u""}};
  for (const auto& d : directions) {
    r.WindDirection = d.direction;
    EXPECT_EQ(std::u16string(r.GetWindDirectionText(buffer, 16)), d.text);
  }
}

TEST(RecordValues, TemperatureTexts) {
  UnitSettings().m_TemperatureUnits = TEMPERATURE_CELSIUS;
  BaseOptions().m_TempMaxMinLayout = 7;
  WCHAR buffer[RECORD_TEXT_SIZE];
  CWeatherRecord r;
  EXPECT_EQ(std::u16string(r.GetTemperatureText(buffer, TEMPERATURE_CELSIUS)), u"");
  r.TempHigh.Set(25.3, TEMPERATURE_CELSIUS);
  // The slash stays when the low is missing, which marks the number as a high.
  EXPECT_EQ(std::u16string(r.GetTemperatureText(buffer, TEMPERATURE_CELSIUS)), u"25/");
  r.TempLow.Set(12.0, TEMPERATURE_CELSIUS);
  EXPECT_EQ(std::u16string(r.GetTemperatureText(buffer, TEMPERATURE_CELSIUS)), u"25/12");
  r.Temperature.Set(20.0, TEMPERATURE_CELSIUS);
  // The unit argument applies to the current temperature only: 20 C becomes 68, while the range in
  // brackets stays in Celsius.
  EXPECT_EQ(std::u16string(r.GetTemperatureText(buffer, TEMPERATURE_FAHRENHEIT)),
            u"68\u00BAF (25/12)");
  r.TempLow.Reset();
  // Next to a current temperature the range needs both ends, so the high that is still set is
  // dropped.
  EXPECT_EQ(std::u16string(r.GetTemperatureText(buffer, TEMPERATURE_CELSIUS)), u"20\u00BAC");
  EXPECT_EQ(r.GetTemperatureText(nullptr, 0), nullptr);
}

TEST(RecordValues, CopyRules) {
  CWeatherRecord target;
  target.Time = Time(2009, 10, 14, 0, 0);
  target.TempHigh.Set(25.0, TEMPERATURE_CELSIUS);
  target.TempLow.Set(10.0, TEMPERATURE_CELSIUS);
  target.Rainfall.Set(4.0, DISTANCE_MM);
  target.RainfallDays = 3.0f;
  target.PressureAverage = 101000.0;
  target.SetObservationText(u"OLD TEXT");
  target.Valid = true;

  CWeatherRecord source;
  source.Time = Time(2009, 10, 14, 0, 0);
  source.WindSpeed.Set(30.0, SPEED_KMH);
  source.WindDirection = 8;
  source.Pressure.Set(100500.0, PRESSURE_PA);
  source.Humidity = 80;

  // A source that is not valid is not copied.
  target.CopyFrom(source, false);
  EXPECT_FALSE(target.WindSpeed.IsValid());

  source.Valid = true;
  // With true, fields that are not set in the source keep the target's values; with false, as
  // further down, they are cleared.
  target.CopyFrom(source, true);
  EXPECT_DOUBLE_EQ(target.TempHigh.Get(0), 25.0);  // kept: not set in the source
  EXPECT_DOUBLE_EQ(target.TempLow.Get(0), 10.0);
  EXPECT_DOUBLE_EQ(target.Rainfall.Convert(DISTANCE_MM), 4.0);
  EXPECT_FLOAT_EQ(target.RainfallDays, 3.0f);
  EXPECT_DOUBLE_EQ(target.WindSpeed.Get(SPEED_KMH), 30.0);  // always taken
  EXPECT_EQ(target.WindDirection, 8);
  EXPECT_DOUBLE_EQ(target.Pressure.Convert(PRESSURE_PA), 100500.0);
  EXPECT_EQ(target.Humidity, 80);
  EXPECT_DOUBLE_EQ(target.PressureAverage, 101000.0);  // the source has none
  EXPECT_EQ(target.MetarText, nullptr);                // the texts always follow the source

  target.CopyFrom(source, false);
  EXPECT_FALSE(target.TempHigh.IsValid());
  EXPECT_FALSE(target.Rainfall.IsValid());
  EXPECT_FLOAT_EQ(target.RainfallDays, -1.0f);
  // The average survives even this full copy, because 0 in the source means that it has none to
  // give.
  EXPECT_DOUBLE_EQ(target.PressureAverage, 101000.0);

  source.PressureAverage = 100700.0;
  source.SetForecastUserText(u"Fair");
  target.CopyFrom(source, true);
  EXPECT_DOUBLE_EQ(target.PressureAverage, 100700.0);
  ASSERT_NE(target.ForecastUserText, nullptr);
  EXPECT_EQ(std::u16string(target.ForecastUserText), u"Fair");
  EXPECT_NE(target.ForecastUserText, source.ForecastUserText);  // a copy of its own

  // A copy that released the target's texts first would lose the source's as well, since here they
  // are the same.
  target.CopyFrom(target, false);  // itself: nothing happens
  EXPECT_EQ(std::u16string(target.ForecastUserText), u"Fair");
}

TEST(RecordValues, ClearedRecord) {
  CWeatherRecord r;
  r.SetObservationText(u"METAR");
  r.SetRawReport(u"TAF");
  r.Valid = true;
  r.Icon = 7;
  r.Clear();
  EXPECT_EQ(r.MetarText, nullptr);
  EXPECT_EQ(r.TafText, nullptr);
  EXPECT_FALSE(r.Valid);
  EXPECT_EQ(r.Icon, -1);
  EXPECT_EQ(r.PrecipitationChance, -1);
  EXPECT_EQ(r.WindDirection, -1);
  // The unset mark differs by field: -1 for the icon, chance and direction, -9999 for the UV index
  // and humidity.
  EXPECT_EQ(r.UVIndex, -9999);
  EXPECT_EQ(r.Humidity, -9999);
  EXPECT_FLOAT_EQ(r.RainfallDays, -1.0f);
  EXPECT_FLOAT_EQ(r.SunshineHours, -1.0f);
  EXPECT_DOUBLE_EQ(r.Visibility.GetDisplayCap(), 7.0);
}
