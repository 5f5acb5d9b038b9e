// The temperature quantity: conversions against GNU units, rounding and formatting, the derived
// values against published formulas and worked values, colours and unit texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/quantity_reference.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "platform/text/wtext.h"

namespace {

CTemperatureValue Celsius(double value) {
  CTemperatureValue t;
  t.Set(value, TEMPERATURE_CELSIUS);
  return t;
}

CTemperatureValue Fahrenheit(double value) {
  CTemperatureValue t;
  t.Set(value, TEMPERATURE_FAHRENHEIT);
  return t;
}

CSpeedValue Mph(double value) {
  CSpeedValue s;
  s.Set(value, SPEED_MPH);
  return s;
}

std::u16string Format(const CTemperatureValue& t, int unit, int mode, bool showUnit,
                      bool degreeSign) {
  WCHAR buffer[QUANTITY_TEXT_SIZE];
  return t.Format(buffer, unit, mode, showUnit, degreeSign);
}

std::u16string Rgb(int r, int g, int b) {
  WCHAR text[32];
  swprintf(text, 32, u"(%d, %d, %d)", r, g, b);
  return text;
}

std::u16string Colour(int celsius) {
  const DWORD c = GetTemperatureColour(CTemperatureValue(), celsius);
  return Rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Dew point by the Magnus formula with the same constants, written out independently.
double MagnusDewPoint(double t, double rh) {
  const double a = 17.27, b = 237.7;
  const double g = a * t / (b + t) + std::log(rh / 100.0);
  return b * g / (a - g);
}

}  // namespace

TEST(TemperatureValue, NewValueIsNotValid) {
  CTemperatureValue t;
  EXPECT_FALSE(t.IsValid());
  for (int unit = 0; unit <= 5; ++unit) EXPECT_DOUBLE_EQ(t.Get(unit), -9999.99);
  EXPECT_EQ(Format(t, 1, 0, true, true), u"??");

  t.Set(12.5, TEMPERATURE_KELVIN);
  t.Reset();
  EXPECT_FALSE(t.IsValid());
  EXPECT_EQ(t.GetUnit(), TEMPERATURE_CELSIUS);
}

TEST(TemperatureValue, ConversionsAgreeWithGnuUnits) {
  for (const TemperaturePoint& p : kTemperaturePoints) {
    CTemperatureValue t;
    t.Set(p.value, p.from);
    EXPECT_NEAR(t.Get(p.to), p.expected, 1e-9) << p.from << " " << p.value << " -> " << p.to;
  }
  // The same unit gives the stored value; a unit outside the table counts as Celsius.
  CTemperatureValue t = Celsius(21.3);
  EXPECT_DOUBLE_EQ(t.Get(TEMPERATURE_CELSIUS), 21.3);
  EXPECT_DOUBLE_EQ(t.Get(9), 21.3);
  CTemperatureValue odd;
  odd.Set(10.0, 7);
  EXPECT_NEAR(odd.Get(TEMPERATURE_FAHRENHEIT), 50.0, 1e-9);
}

TEST(TemperatureValue, SetFromTextNeedsOneNumber) {
  CTemperatureValue t;
  EXPECT_TRUE(t.SetFromText(u" -3.5 C", TEMPERATURE_FAHRENHEIT));
  EXPECT_DOUBLE_EQ(t.Get(TEMPERATURE_FAHRENHEIT), -3.5);
  EXPECT_FALSE(t.SetFromText(u"warm", TEMPERATURE_CELSIUS));
  EXPECT_FALSE(t.SetFromText(u"", TEMPERATURE_CELSIUS));
  EXPECT_EQ(t.GetUnit(), TEMPERATURE_FAHRENHEIT);  // unchanged by the failures
}

// Half away from zero on both sides of it: a frost shows no warmer than it is.
TEST(TemperatureValue, Rounding) {
  const struct {
    double celsius;
    int rounded;
    const char16_t* shown;  // mode 0, without the unit
  } cases[] = {
      {-0.6, -1, u"-1"}, {-2.5, -3, u"-3"}, {-2.4, -2, u"-2"}, {-2.7, -3, u"-3"},
      {-9.9, -10, u"-10"}, {2.7, 3, u"3"},  {2.5, 3, u"3"},   {2.4, 2, u"2"},
      {-1.5, -2, u"-2"}, {0.5, 1, u"1"},   {-0.4, 0, u"0"},   {0.4, 0, u"0"},
      {-0.0, 0, u"0"},   {-0.5, -1, u"-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Celsius(c.celsius).GetRounded(0), c.rounded) << c.celsius;
    EXPECT_EQ(Format(Celsius(c.celsius), 0, 0, false, false), c.shown) << c.celsius;
  }
  // In another unit the converted value is rounded: -18.6 C is -1.48 F, -19.2 C is -2.56 F.
  EXPECT_EQ(Celsius(-18.6).GetRounded(TEMPERATURE_FAHRENHEIT), -1);
  EXPECT_EQ(Celsius(-19.2).GetRounded(TEMPERATURE_FAHRENHEIT), -3);
  EXPECT_EQ(Format(Celsius(-17.9), 1, 0, true, true), u"0\u00BAF");
  // Values beyond the range of int do not wrap.
  EXPECT_EQ(Celsius(1e300).GetRounded(0), 2147483647);
  EXPECT_EQ(Celsius(-1e300).GetRounded(0), -2147483647 - 1);
}

// "-0" is never shown, in whole degrees or with decimals; a value below zero that shows as
// anything else keeps its sign.
TEST(TemperatureValue, NoMinusZero) {
  const struct {
    double celsius;
    int mode;
    const char16_t* shown;
  } cases[] = {
      {-0.04, 1, u"0.0"},  {-0.06, 1, u"-0.1"}, {-0.004, 2, u"0.00"},
      {-0.006, 2, u"-0.01"}, {-0.001, -1, u"0.00"}, {-0.4, 0, u"0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(Celsius(c.celsius), 0, c.mode, false, false), c.shown) << c.celsius << " " << c.mode;
}

// The day's pair and the colour take the same whole degrees.
TEST(TemperatureValue, HighLowAndColourRoundAwayFromZero) {
  WCHAR out[QUANTITY_TEXT_SIZE];
  UnitSettings().m_TemperatureUnits = 0;
  BaseOptions().m_TempMaxMinLayout = 7;
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(-0.4), Celsius(-2.5), out)), u"0/-3");
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(-2.7), Celsius(-9.9), out)), u"-3/-10");
  const DWORD colour = GetTemperatureColour(Celsius(-0.6), -9999);
  EXPECT_EQ(colour, GetTemperatureColour(CTemperatureValue(), -1));
}

TEST(TemperatureValue, UnitSuffix) {
  CTemperatureValue t;
  WCHAR buffer[16];
  for (WCHAR& c : buffer) c = u'x';
  t.GetUnitSuffix(buffer, 6, 0, true, true);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], 0);
  EXPECT_EQ(buffer[6], u'x');  // nothing beyond the size
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 7, 0, true, true)), u"\u00BAC");
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 16, 2, true, true)), u"K");
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 16, 4, true, true)), u"R");
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 16, 3, true, true)), u"\u00BAR");
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 16, 1, true, false)), u"\u00BA");
  EXPECT_EQ(std::u16string(t.GetUnitSuffix(buffer, 16, 11, false, true)), u"C");
}

TEST(TemperatureValue, Formatting) {
  const CTemperatureValue twenty = Celsius(20.0);
  EXPECT_EQ(Format(twenty, 1, 0, true, true), u"68\u00BAF");
  EXPECT_EQ(Format(twenty, 2, 0, true, true), u"293K");
  EXPECT_EQ(Format(twenty, 1, 0, false, true), u"68");
  EXPECT_EQ(Format(twenty, 1, 0, true, false), u"68F");
  EXPECT_EQ(Format(Celsius(99.4), 0, -1, true, true), u"99.40\u00BAC");
  EXPECT_EQ(Format(Celsius(150.0), 0, -1, false, false), u"150.0");
  EXPECT_EQ(Format(Celsius(1200.0), 0, -1, false, false), u"1200");
  EXPECT_EQ(Format(Celsius(-3.14159), 0, 1, false, false), u"-3.1");
  EXPECT_EQ(Format(Celsius(-3.14159), 0, 2, false, false), u"-3.14");

  // A caller's buffer size bounds the text.
  WCHAR small[4];
  EXPECT_EQ(std::u16string(twenty.Format(small, 1, 0, true, true, 4)), u"68\u00BA");
}

TEST(TemperatureValue, DewPointByMagnus) {
  // Published pair: 25 C at 60 % has a dew point of about 16.7 C.
  EXPECT_NEAR(ComputeDewPoint(Celsius(25.0), 60.0).Get(0), 16.7, 0.05);
  const double cases[][2] = {{20, 50}, {-5, 80}, {30, 35}, {10, 95}};
  for (const auto& c : cases) {
    const CTemperatureValue dew = ComputeDewPoint(Celsius(c[0]), c[1]);
    ASSERT_TRUE(dew.IsValid());
    EXPECT_EQ(dew.GetUnit(), TEMPERATURE_CELSIUS);
    EXPECT_NEAR(dew.Get(0), MagnusDewPoint(c[0], c[1]), 1e-9);
  }
  // The input unit does not matter.
  EXPECT_NEAR(ComputeDewPoint(Fahrenheit(77.0), 60.0).Get(0), MagnusDewPoint(25.0, 60.0), 1e-9);
  EXPECT_NEAR(ComputeDewPoint(Celsius(20.0), 100.0).Get(0), 20.0, 1e-9);
  // Above saturation the dew point would exceed the temperature: it is the temperature.
  EXPECT_DOUBLE_EQ(ComputeDewPoint(Celsius(20.0), 120.0).Get(0), 20.0);
  // No dew point without a temperature, or for a humidity of 0 or below.
  EXPECT_FALSE(ComputeDewPoint(CTemperatureValue(), 50.0).IsValid());
  EXPECT_FALSE(ComputeDewPoint(Celsius(20.0), 0.0).IsValid());
  EXPECT_FALSE(ComputeDewPoint(Celsius(20.0), -5.0).IsValid());
}

TEST(TemperatureValue, RelativeHumidity) {
  EXPECT_DOUBLE_EQ(ComputeRelativeHumidity(Celsius(20.0), Celsius(20.0)), 100.0);
  EXPECT_DOUBLE_EQ(ComputeRelativeHumidity(Celsius(20.0), Celsius(23.0)), 100.0);
  EXPECT_DOUBLE_EQ(ComputeRelativeHumidity(CTemperatureValue(), Celsius(3.0)), -9999.0);
  EXPECT_DOUBLE_EQ(ComputeRelativeHumidity(Celsius(3.0), CTemperatureValue()), -9999.0);
  // Against Magnus: the humidity whose dew point is the given one, within a percentage point
  // (the two saturation curves differ slightly).
  const double cases[][2] = {{25, 60}, {20, 50}, {5, 85}, {30, 30}};
  for (const auto& c : cases) {
    const double rh = ComputeRelativeHumidity(Celsius(c[0]), Celsius(MagnusDewPoint(c[0], c[1])));
    EXPECT_NEAR(rh, c[1], 1.0) << c[0] << " " << c[1];
  }
}

TEST(TemperatureValue, FeelsLikeAgainstWeatherServiceValues) {
  // Wind chill chart of the U.S. National Weather Service (degrees F, wind in mph).
  const double windChill[][3] = {{0, 15, -19}, {-10, 25, -37}, {40, 10, 34}, {20, 30, 1}};
  for (const auto& c : windChill) {
    const CTemperatureValue f = ComputeFeelsLikeTemperature(Fahrenheit(c[0]), Mph(c[1]), 50.0);
    EXPECT_EQ(f.GetUnit(), TEMPERATURE_FAHRENHEIT);
    EXPECT_NEAR(f.Get(TEMPERATURE_FAHRENHEIT), c[2], 0.5) << c[0] << " " << c[1];
  }
  // Heat index table of the U.S. National Weather Service (degrees F, percent).
  const double heatIndex[][3] = {{90, 50, 95}, {90, 60, 100}, {100, 40, 109}, {80, 40, 80}};
  for (const auto& c : heatIndex) {
    const CTemperatureValue f = ComputeFeelsLikeTemperature(Fahrenheit(c[0]), Mph(0), c[1]);
    EXPECT_EQ(f.GetUnit(), TEMPERATURE_FAHRENHEIT);
    EXPECT_NEAR(f.Get(TEMPERATURE_FAHRENHEIT), c[2], 1.0) << c[0] << " " << c[1];
  }
  // The bounds are strict for wind chill: exactly 50 F or exactly 3 mph is the temperature.
  CTemperatureValue f = ComputeFeelsLikeTemperature(Fahrenheit(50.0), Mph(20.0), 50.0);
  EXPECT_EQ(f.GetUnit(), TEMPERATURE_CELSIUS);
  EXPECT_NEAR(f.Get(0), 10.0, 1e-9);
  f = ComputeFeelsLikeTemperature(Celsius(0.0), Mph(3.0), 50.0);
  EXPECT_EQ(f.GetUnit(), TEMPERATURE_CELSIUS);
  // Hot but dry: the temperature.
  f = ComputeFeelsLikeTemperature(Fahrenheit(95.0), Mph(0), 39.9);
  EXPECT_EQ(f.GetUnit(), TEMPERATURE_CELSIUS);
  // No wind known: no wind chill.
  f = ComputeFeelsLikeTemperature(Fahrenheit(20.0), CSpeedValue(), 50.0);
  EXPECT_EQ(f.GetUnit(), TEMPERATURE_CELSIUS);
  EXPECT_FALSE(ComputeFeelsLikeTemperature(CTemperatureValue(), Mph(20.0), 50.0).IsValid());
}

TEST(TemperatureValue, ElevationAdjustment) {
  const CTemperatureValue t = Fahrenheit(50.0);  // 10 C
  CTemperatureValue a = AdjustTemperatureForElevation(t, 1000, 0, 50.0);
  EXPECT_EQ(a.GetUnit(), TEMPERATURE_CELSIUS);
  EXPECT_NEAR(a.Get(0), 10.0 - 9.78, 1e-9);
  a = AdjustTemperatureForElevation(t, 0, 1000, 99.0);
  EXPECT_NEAR(a.Get(0), 15.0, 1e-9);
  // Same elevation, an unknown one, or no temperature: a copy, unit kept.
  for (const auto& e : {std::pair<int, int>{300, 300}, {-1000, 10}, {10, -995}}) {
    a = AdjustTemperatureForElevation(t, e.first, e.second, 50.0);
    EXPECT_EQ(a.GetUnit(), TEMPERATURE_FAHRENHEIT);
    EXPECT_DOUBLE_EQ(a.Get(TEMPERATURE_FAHRENHEIT), 50.0);
  }
  EXPECT_FALSE(AdjustTemperatureForElevation(CTemperatureValue(), 0, 100, 50.0).IsValid());
}

TEST(TemperatureValue, Colour) {
  EXPECT_EQ(Colour(41), Rgb(255, 0, 0));
  EXPECT_EQ(Colour(40), Rgb(255, 0, 0));
  EXPECT_EQ(Colour(16), Rgb(255, 245, 245));
  EXPECT_EQ(Colour(25), Rgb(255, 153, 153));
  EXPECT_EQ(Colour(15), Rgb(245, 245, 255));
  EXPECT_EQ(Colour(0), Rgb(140, 140, 255));
  EXPECT_EQ(Colour(-20), Rgb(0, 0, 255));
  EXPECT_EQ(Colour(-35), Rgb(0, 0, 255));
  // Without whole degrees the temperature's own rounded Celsius value decides.
  const DWORD c = GetTemperatureColour(Fahrenheit(104.0), -9999);
  EXPECT_EQ(c, 0x0000FFu);
}

TEST(TemperatureValue, UnitTexts) {
  const struct {
    const char16_t* text;
    int unit;
  } cases[] = {{u"Fahrenheit", 1}, {u"\u00B0F", 1}, {u"deg f", 1},   {u"Kelvin", 2},
               {u"Celsius", 0},    {u"xyz", 0},     {u"Rankine", 4}, {u"\u00B0C", 0}};
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ParseTemperatureUnit(text.data()), c.unit) << nvtext::ToUtf8(c.text);
  }
  std::u16string text = u"DEG F";
  ParseTemperatureUnit(text.data());
  EXPECT_EQ(text, u"deg f");
  EXPECT_EQ(ParseTemperatureUnit(nullptr), 0);
}

TEST(TemperatureValue, HighLowPair) {
  WCHAR out[QUANTITY_TEXT_SIZE];
  UnitSettings().m_TemperatureUnits = 0;
  BaseOptions().m_TempMaxMinLayout = 7;
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(25.3), Celsius(12.0), out)), u"25/12");
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(25.3), CTemperatureValue(), out)),
            u"25/");
  BaseOptions().m_TempMaxMinLayout = 0;
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(25.3), Celsius(12.0), out)), u"12-25");
  const struct {
    int layout;
    const char16_t* text;
  } layouts[] = {{1, u"12/25"}, {2, u"12\\25"}, {3, u"12|25"},  {4, u"12:25"},  {5, u"12 25"},
                 {6, u"25-12"}, {9, u"25|12"},  {11, u"25 12"}, {12, u"12-25"}, {-1, u"12-25"}};
  for (const auto& l : layouts) {
    BaseOptions().m_TempMaxMinLayout = l.layout;
    EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(25.3), Celsius(12.0), out)), l.text)
        << l.layout;
  }
  // The unit of the TemperatureUnits option, not of the values.
  BaseOptions().m_TempMaxMinLayout = 7;
  UnitSettings().m_TemperatureUnits = 1;
  EXPECT_EQ(std::u16string(FormatHighLowTemperatures(Celsius(25.0), Celsius(10.0), out)), u"77/50");
}

// An overflowed reading ("1e999" in a stored text) is no temperature.
TEST(QuantityTemperature, InfiniteOrNaNIsRefusedAndChangesNothing) {
  CTemperatureValue t;
  EXPECT_FALSE(t.SetFromText(u"12.0e99999", TEMPERATURE_CELSIUS));
  EXPECT_FALSE(t.IsValid());
  ASSERT_TRUE(t.Set(12.0, TEMPERATURE_CELSIUS));
  EXPECT_FALSE(t.Set(std::numeric_limits<double>::quiet_NaN(), TEMPERATURE_CELSIUS));
  EXPECT_FALSE(t.Set(-std::numeric_limits<double>::infinity(), TEMPERATURE_FAHRENHEIT));
  EXPECT_DOUBLE_EQ(t.Get(TEMPERATURE_CELSIUS), 12.0);
}
