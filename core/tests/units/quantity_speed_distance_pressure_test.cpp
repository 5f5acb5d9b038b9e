// Speed, distance and pressure quantities: conversions against GNU units, the Beaufort scale,
// rounding, formatting with caps and families, and the unit texts of downloaded data.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/units/DistanceValue.h"
#include "core/units/PressureValue.h"
#include "core/units/SpeedValue.h"
#include "core/units/TemperatureValue.h"
#include "core/tests/support/quantity_reference.h"
#include "platform/text/wtext.h"

namespace {

// Builds speed, distance and pressure quantities, converts and formats them, and compares the
// results with reference factors or literal texts. A test makes a value with Speed, Distance or
// Pressure, which default-construct the object and then call Set. They drop the result of Set, so
// a refused number shows up only in the later expectations. The Text overloads format into a local
// buffer and return a std::u16string, so the result can be compared after that buffer is gone. The
// last two tests cover refusal: numbers that are not finite, and unit texts that must not be
// guessed.
CSpeedValue Speed(double value, int unit) {
  CSpeedValue s;
  s.Set(value, unit);
  return s;
}

CDistanceValue Distance(double value, int unit) {
  CDistanceValue d;
  d.Set(value, unit);
  return d;
}

CPressureValue Pressure(double value, int unit) {
  CPressureValue p;
  p.Set(value, unit);
  return p;
}

// A null buffer is not an option here: the caller supplies QUANTITY_TEXT_SIZE characters, and the
// return value is turned into an owning string before the buffer goes out of scope.
std::u16string Text(const CSpeedValue& s, int unit, int mode, bool showUnit) {
  WCHAR buffer[QUANTITY_TEXT_SIZE];
  return s.Format(buffer, unit, mode, showUnit);
}

std::u16string Text(const CDistanceValue& d, int unit, int mode, bool showUnit) {
  WCHAR buffer[QUANTITY_TEXT_SIZE];
  return d.Format(buffer, unit, mode, showUnit);
}

std::u16string Text(const CPressureValue& p, int unit, int mode, int tendency, bool showUnit) {
  WCHAR buffer[QUANTITY_TEXT_SIZE];
  return p.Format(buffer, unit, mode, tendency, showUnit);
}

// The tolerance scales with the expected value: for 18.52 it is about 0.0000185. An expected value
// of 0 would leave no tolerance at all. The describe callable runs only when the check fails,
// because gtest evaluates the streamed message only then, so passing rows build no strings.
template <typename F>
void ExpectRelative(double actual, double expected, F describe) {
  EXPECT_NEAR(actual, expected, std::abs(expected) * 1e-6) << describe();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Speed

TEST(SpeedValue, ConversionsAgreeWithGnuUnits) {
  for (const UnitFactor& f : kSpeedFactors) {
    // Multiplying the input by a single factor is enough only for units that share a zero and
    // scale linearly. Beaufort forces do not, so they have their own test.
    ExpectRelative(Speed(10.0, f.from).Get(f.to), 10.0 * f.factor,
                   [&] { return std::to_string(f.from) + "->" + std::to_string(f.to); });
  }
  EXPECT_NEAR(Speed(10.0, SPEED_KNOTS).Get(SPEED_KMH), 18.52, 1e-9);
  // Reading back in the stored unit must return the number itself, hence the exact comparison
  // instead of a tolerance.
  EXPECT_DOUBLE_EQ(Speed(7.25, SPEED_KMH).Get(SPEED_KMH), 7.25);
  // A unit outside the table counts as mph.
  EXPECT_NEAR(Speed(10.0, 9).Get(SPEED_KMH), 16.09344, 1e-9);
  // The fallback to mph covers the requested unit as well as the stored one, and negative numbers
  // too.
  EXPECT_NEAR(Speed(10.0, SPEED_MPH).Get(-3), 10.0, 1e-12);
}

TEST(SpeedValue, NotValid) {
  CSpeedValue s;
  EXPECT_FALSE(s.IsValid());
  // An invalid speed converts to the marker -9999.9, which a caller could mistake for a number
  // unless it checks IsValid first.
  EXPECT_DOUBLE_EQ(s.Get(SPEED_KMH), -9999.9);
  EXPECT_EQ(Text(s, 1, 0, true), u"??");
  // A valid value in another unit comes first, so the checks after Reset prove that both the
  // validity and the unit go back to their initial state.
  s.Set(3.0, SPEED_MS);
  s.Reset();
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.GetUnit(), SPEED_MPH);
}

TEST(SpeedValue, BeaufortBounds) {
  // Each force's upper bound in whole knots and the first knot of the next force.
  const int upper[] = {0, 3, 6, 10, 16, 21, 27, 33, 40, 47, 55, 63};
  // Starts at 1 because force 0 has its edge between 0 and 1 knot, checked below with fractions.
  // For force 5 the pair is 21 knots, still 5, and 22 knots, already 6. At 11 the pair is 63 and
  // 64, which reaches the top force 12.
  for (int force = 1; force <= 11; ++force) {
    EXPECT_EQ(Speed(upper[force], SPEED_KNOTS).Get(SPEED_BEAUFORT), force) << force;
    EXPECT_EQ(Speed(upper[force] + 1, SPEED_KNOTS).Get(SPEED_BEAUFORT), force + 1) << force;
  }
  EXPECT_EQ(Speed(0.4, SPEED_KNOTS).Get(SPEED_BEAUFORT), 0);
  EXPECT_EQ(Speed(0.5, SPEED_KNOTS).Get(SPEED_BEAUFORT), 1);  // rounds to 1 knot
  EXPECT_EQ(Speed(120.0, SPEED_KNOTS).Get(SPEED_BEAUFORT), 12);
  EXPECT_EQ(Speed(5.0, SPEED_MS).Get(SPEED_BEAUFORT), 3);  // 9.72 knots, rounded 10

  // From a force: the knots of the table, then the knots' factors.
  const int knots[] = {0, 3, 6, 10, 16, 21, 27, 33, 40, 47, 55, 63, 80};
  // Converting back gives the upper bound of each force, so 25 knots becomes force 6 and force 6
  // becomes 27 knots: the round trip loses the original speed. Force 12 has no upper bound and is
  // represented by 80.
  for (int force = 0; force <= 12; ++force) {
    EXPECT_EQ(BeaufortForceToKnots(force), knots[force]);
    EXPECT_DOUBLE_EQ(Speed(force, SPEED_BEAUFORT).Get(SPEED_KNOTS), knots[force]);
  }
  // Forces outside 0 to 12 give 0 knots, the same result as force 0, so the caller cannot tell
  // them apart by the result.
  EXPECT_EQ(BeaufortForceToKnots(13), 0);
  EXPECT_EQ(BeaufortForceToKnots(-1), 0);
  EXPECT_NEAR(Speed(5.0, SPEED_BEAUFORT).Get(SPEED_MPH), 24.17, 0.005);
  // The fraction of a force is cut off, not rounded: 5.9 is read as force 5, which is 21 knots or
  // 38.892 km/h. Rounding would have given force 6 and 27 knots.
  EXPECT_NEAR(Speed(5.9, SPEED_BEAUFORT).Get(SPEED_KMH), 21 * 1.852, 1e-9);
  EXPECT_DOUBLE_EQ(Speed(13.0, SPEED_BEAUFORT).Get(SPEED_KNOTS), 0.0);
  EXPECT_DOUBLE_EQ(Speed(6.0, SPEED_BEAUFORT).Get(SPEED_BEAUFORT), 6.0);
}

TEST(SpeedValue, Formatting) {
  // Calm does not depend on the rounded number in the requested unit: 0.4 mph is 0.64 km/h, which
  // would round to 1, yet the text is still "Calm". The word also replaces the unit.
  EXPECT_EQ(Text(Speed(0.4, SPEED_MPH), SPEED_KMH, 0, true), u"Calm");
  EXPECT_EQ(Text(Speed(0.4, SPEED_MPH), SPEED_BEAUFORT, 1, false), u"Calm");
  EXPECT_EQ(Text(Speed(0.6, SPEED_MPH), SPEED_MPH, 0, true), u"1mph");
  EXPECT_EQ(Text(Speed(10.0, SPEED_KNOTS), SPEED_KMH, 0, true), u"19km/h");
  // For speeds mode -1 gives whole numbers like mode 0, while modes 1 and 2 give that many
  // decimals.
  EXPECT_EQ(Text(Speed(10.0, SPEED_KNOTS), SPEED_KMH, -1, false), u"19");
  EXPECT_EQ(Text(Speed(10.0, SPEED_KNOTS), SPEED_KMH, 1, true), u"18.5km/h");
  EXPECT_EQ(Text(Speed(10.0, SPEED_KNOTS), SPEED_KMH, 2, false), u"18.52");
  // 25 knots lies in the range 22 to 27, force 6. The Beaufort unit goes in front of the number
  // with a space; the other units follow it without one.
  EXPECT_EQ(Text(Speed(25.0, SPEED_KNOTS), SPEED_BEAUFORT, 0, true), u"F 6");
  EXPECT_EQ(Text(Speed(25.0, SPEED_KNOTS), SPEED_BEAUFORT, 0, false), u"6");
  EXPECT_EQ(Text(Speed(5.0, SPEED_MS), SPEED_MS, 0, true), u"5m/s");
  EXPECT_EQ(Text(Speed(5.0, SPEED_MS), SPEED_KNOTS, 0, true), u"10knots");
}

TEST(SpeedValue, Abbreviation) {
  WCHAR buffer[16];
  // The filler shows which characters the call writes. With a size of 6 the text is refused and
  // exactly those 6 characters are zeroed, although "km/h" and its terminator need only 5.
  for (WCHAR& c : buffer) c = u'x';
  GetSpeedAbbreviation(CSpeedValue(), buffer, 6, SPEED_KMH);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], 0);
  EXPECT_EQ(buffer[6], u'x');
  // The last entry belongs to unit 5, which is outside the table and falls back to mph.
  const char16_t* texts[] = {u"mph", u"km/h", u"knots", u"m/s", u"F", u"mph"};
  for (int unit = 0; unit <= 5; ++unit)
    EXPECT_EQ(std::u16string(GetSpeedAbbreviation(CSpeedValue(), buffer, 16, unit)), texts[unit]);
}

TEST(SpeedValue, UnitTexts) {
  const struct {
    const char16_t* text;
    int unit;
  } cases[] = {
      {u"km/h", 1},  {u"kph", 1},    {u"KMH", 1},     {u"kilometres per hour", 1},
      {u"kilometers/hour", 1},       {u"mph", 0},     {u"miles per hour", 0},
      {u"Knots", 2}, {u"kt", 2},     {u"KTS", 2},     {u"Bft", 4},  {u"Beaufort", 4},
      {u"m/s", 3},   {u"mps", 3},    {u"metres per second", 3},     {u"MS", 3},
      {u"furlongs", 0},
  };
  for (const auto& c : cases) {
    // The parser takes a writable text and lowers its case in place, so each literal is copied
    // into a string first.
    std::u16string text = c.text;
    EXPECT_EQ(ParseSpeedUnit(text.data()), c.unit) << nvtext::ToUtf8(c.text);
  }
  std::u16string text = u"KNOTS";
  ParseSpeedUnit(text.data());
  EXPECT_EQ(text, u"knots");
  // Null gives 0, mph, just like the unknown "furlongs". The result alone therefore does not tell
  // a recognised mph from a failure.
  EXPECT_EQ(ParseSpeedUnit(nullptr), 0);
}

// ---------------------------------------------------------------------------------------------
// Distance

TEST(DistanceValue, ConversionsAgreeWithGnuUnits) {
  for (const UnitFactor& f : kDistanceFactors) {
    ExpectRelative(Distance(3.0, f.from).Convert(f.to), 3.0 * f.factor,
                   [&] { return std::to_string(f.from) + "->" + std::to_string(f.to); });
  }
  EXPECT_DOUBLE_EQ(Distance(1.0, DISTANCE_MILES).Convert(DISTANCE_KM), 1.609344);
  EXPECT_NEAR(Distance(1.0, 12).Convert(DISTANCE_KM), 1.609344, 1e-12);  // unknown: miles
}

TEST(DistanceValue, NewClearedAndCopied) {
  CDistanceValue d;
  EXPECT_FALSE(d.IsValid());
  EXPECT_EQ(d.GetUnit(), DISTANCE_NM);
  EXPECT_DOUBLE_EQ(d.GetDisplayCap(), 7.0);
  EXPECT_DOUBLE_EQ(d.Convert(DISTANCE_KM), -9999.9);
  EXPECT_EQ(Text(d, DISTANCE_KM, 0, true), u"??");

  // The cap is set to a value other than the default 7, so the check after Clear can tell a kept
  // cap from a restored one.
  d.SetDisplayCap(0.0);
  d.Set(5.0, DISTANCE_KM);
  d.Clear();
  EXPECT_FALSE(d.IsValid());
  EXPECT_DOUBLE_EQ(d.GetDisplayCap(), 0.0);  // the cap stays

  // This source still has the default cap of 7 miles. If CopyFrom took the cap along, the 20 miles
  // would show as ">7" instead of "20".
  CDistanceValue capped = Distance(20.0, DISTANCE_MILES);
  d.CopyFrom(capped);
  EXPECT_TRUE(d.IsValid());
  EXPECT_DOUBLE_EQ(d.GetDisplayCap(), 0.0);  // not copied
  EXPECT_EQ(Text(d, DISTANCE_MILES, 0, false), u"20");
}

TEST(DistanceValue, WholeNumbersLeanUp) {
  EXPECT_EQ(Distance(1.0, DISTANCE_MILES).GetInt(DISTANCE_KM), 1);  // 1.609 + 0.2
  // GetInt adds 0.2 and cuts off the fraction: 0.85 becomes 1.05 and gives 1, 0.79 becomes 0.99
  // and gives 0.
  EXPECT_EQ(Distance(0.85, DISTANCE_KM).GetInt(DISTANCE_KM), 1);
  EXPECT_EQ(Distance(0.79, DISTANCE_KM).GetInt(DISTANCE_KM), 0);
  CDistanceValue d;
  // The unit comes from the argument; the leading blank and the "mm" after the number are passed
  // over. A text without a number fails and leaves the stored unit as it was.
  d.SetFromText(u" 3.5mm", DISTANCE_MM);
  EXPECT_EQ(d.GetInt(DISTANCE_MM), 3);
  EXPECT_FALSE(d.SetFromText(u"mm", DISTANCE_KM));
  EXPECT_EQ(d.GetUnit(), DISTANCE_MM);
}

TEST(DistanceValue, DisplayCap) {
  const CDistanceValue visibility = Distance(10.0, DISTANCE_MILES);
  EXPECT_EQ(Text(visibility, DISTANCE_MILES, 0, true), u">7miles");
  // The cap is held in miles and converted for display: 7 miles is 11.27 km, shown as 11. Capped
  // texts have no space before the unit, while full ones do.
  EXPECT_EQ(Text(visibility, DISTANCE_KM, 0, true), u">11km");
  EXPECT_EQ(Text(visibility, DISTANCE_KM, -1, false), u">11");
  // At the cap (GetInt in miles not above it) the distance shows in full.
  EXPECT_EQ(Text(Distance(7.7, DISTANCE_MILES), DISTANCE_MILES, 1, true), u"7.7 miles");
  // A distance whose cap is switched off shows in full whatever its size.
  CDistanceValue far = Distance(1200.0, DISTANCE_KM);
  EXPECT_EQ(Text(far, DISTANCE_KM, 0, true), u">11km");
  far.SetDisplayCap(0.0);
  EXPECT_EQ(Text(far, DISTANCE_KM, 0, true), u"1200 km");
  // The cap of 1000 is compared in miles, not in the stored kilometres: 1200 km is 745.6 miles and
  // stays below it. The text reads 745 and not 746 because whole numbers use the 0.2 lean, and
  // 745.8 is cut to 745.
  far.SetDisplayCap(1000.0);
  EXPECT_EQ(Text(far, DISTANCE_MILES, 0, true), u"745 miles");
}

TEST(DistanceValue, Formatting) {
  CDistanceValue d = Distance(3.456, DISTANCE_KM);
  // Mode -1 picks the decimals by size: two for 3.456, one for 456.78 and none for 4567.5. The
  // last shows as 4567, as the 0.2 lean does not carry it to 4568.
  EXPECT_EQ(Text(d, DISTANCE_KM, -1, true), u"3.46 km");
  EXPECT_EQ(Text(d, DISTANCE_KM, 1, false), u"3.5");
  EXPECT_EQ(Text(d, DISTANCE_KM, 2, true), u"3.46 km");
  EXPECT_EQ(Text(d, DISTANCE_KM, 0, true), u"3 km");
  d.SetDisplayCap(0.0);
  d.Set(456.78, DISTANCE_METRES);
  EXPECT_EQ(Text(d, DISTANCE_METRES, -1, true), u"456.8 m");
  d.Set(4567.5, DISTANCE_METRES);
  EXPECT_EQ(Text(d, DISTANCE_METRES, -1, true), u"4567 m");

  WCHAR buffer[QUANTITY_TEXT_SIZE];
  const CDistanceValue rain = Distance(25.4, DISTANCE_MM);
  // For rainfall the unit argument only selects a family: miles and feet lead to inches,
  // kilometres and metres to millimetres. 25.4 mm is exactly one inch.
  EXPECT_EQ(std::u16string(rain.FormatRainfall(buffer, DISTANCE_MILES, -1, true)), u"1.00 in");
  EXPECT_EQ(std::u16string(rain.FormatRainfall(buffer, DISTANCE_KM, 0, true)), u"25 mm");
  EXPECT_EQ(std::u16string(rain.GetRainfallUnitText(buffer, 16, DISTANCE_FEET)), u"in");
  EXPECT_EQ(std::u16string(rain.GetRainfallUnitText(buffer, 16, DISTANCE_METRES)), u"mm");

  CDistanceValue height = Distance(1000.0, DISTANCE_FEET);
  // FormatShort and FormatLong also read the unit as a family, then use its small or large unit.
  // 1000 feet is 304.8 m, shown as 305 m, or 0.3048 km. Asking for inches in the long form gives
  // miles: 1000 / 5280 is 0.19.
  EXPECT_EQ(std::u16string(height.FormatShort(buffer, DISTANCE_KM, 0, true)), u"305 m");
  EXPECT_EQ(std::u16string(height.FormatShort(buffer, DISTANCE_NM, 0, true)), u"1000 ft");
  EXPECT_EQ(std::u16string(height.FormatLong(buffer, DISTANCE_METRES, 2, true)), u"0.30 km");
  EXPECT_EQ(std::u16string(height.FormatLong(buffer, DISTANCE_INCHES, 2, false)), u"0.19");
}

TEST(DistanceValue, Visibility) {
  WCHAR buffer[QUANTITY_TEXT_SIZE];
  auto visibility = [&](double value, int unit, int family) {
    CDistanceValue d = Distance(value, unit);
    // With the cap off, only the choice of unit decides the text; otherwise 11000 m, which is 6.8
    // miles, and 10 miles would be judged by the cap too.
    d.SetDisplayCap(0.0);
    return std::u16string(d.FormatVisibility(buffer, family, 0, true));
  };
  EXPECT_EQ(visibility(0.2, DISTANCE_METRES, DISTANCE_KM), u"200 mm");
  EXPECT_EQ(visibility(12.0, DISTANCE_KM, DISTANCE_METRES), u"12 km");
  EXPECT_EQ(visibility(50.0, DISTANCE_METRES, DISTANCE_KM), u"50 m");
  // The stored unit is kept when it belongs to the requested family: 11000 m does not turn into 11
  // km, nor 5000 ft into miles. The 0.2 m above is the exception, as it would show as zero in
  // whole metres.
  EXPECT_EQ(visibility(11000.0, DISTANCE_METRES, DISTANCE_KM), u"11000 m");
  EXPECT_EQ(visibility(10.0, DISTANCE_MILES, DISTANCE_FEET), u"10 miles");
  EXPECT_EQ(visibility(5000.0, DISTANCE_FEET, DISTANCE_MILES), u"5000 ft");
  EXPECT_EQ(visibility(6.0, DISTANCE_INCHES, DISTANCE_NM), u"6 in");
  // With the cap a visibility far beyond it still shows as ">7".
  CDistanceValue d = Distance(20.0, DISTANCE_KM);
  // 20 km is 12.4 miles, above the default cap of 7 miles, and the cap itself is written in
  // kilometres.
  EXPECT_EQ(std::u16string(d.FormatVisibility(buffer, DISTANCE_KM, 0, true)), u">11km");
}

TEST(DistanceValue, UnitTexts) {
  WCHAR buffer[16];
  const char16_t* texts[] = {u"miles", u"km", u"NM", u"m", u"ft", u"in", u"mm"};
  for (int unit = 0; unit < 7; ++unit)
    EXPECT_EQ(std::u16string(CDistanceValue().GetUnitText(buffer, 16, unit)), texts[unit]);
  for (WCHAR& c : buffer) c = u'x';
  // Too small a size is handled as for speeds: the given characters are zeroed and nothing beyond
  // them is touched.
  CDistanceValue().GetUnitText(buffer, 6, DISTANCE_KM);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer[i], 0);
  EXPECT_EQ(buffer[6], u'x');

  // Several of these texts contain one another, such as "nautical miles" and "miles", or
  // "millimetres" and "metres". A change to the matching or its order must keep the longer ones
  // from being taken for the shorter.
  const struct {
    const char16_t* text;
    int unit;
  } cases[] = {
      {u"NM", 2},      {u"nautical miles", 2}, {u"nautical mile", 2}, {u"nmi", 2},
      {u"feet", 4},    {u"ft", 4},             {u"inches", 5},        {u"in", 5},
      {u"km", 1},      {u"kilometres", 1},     {u"miles", 0},         {u"mile", 0},
      {u"mi", 0},      {u"statute miles", 0},  {u"m", 3},             {u"metres", 3},
      {u"meters", 3},  {u"mm", 6},             {u"millimetres", 6},   {u"millimeter", 6},
      {u"parsecs", 1}, {u"", 1},
  };
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ParseDistanceUnit(text.data()), c.unit) << nvtext::ToUtf8(c.text);
  }
  // Unreadable distance texts fall back to kilometres, while an unknown unit number in Convert
  // counts as miles. The two defaults are separate and must not be merged.
  EXPECT_EQ(ParseDistanceUnit(nullptr), 1);
}

// ---------------------------------------------------------------------------------------------
// Pressure

TEST(PressureValue, ConversionsAgreeWithGnuUnits) {
  for (const UnitFactor& f : kPressureFactors) {
    ExpectRelative(Pressure(2.0, f.from).Convert(f.to), 2.0 * f.factor,
                   [&] { return std::to_string(f.from) + "->" + std::to_string(f.to); });
  }
  EXPECT_DOUBLE_EQ(Pressure(1013.25, PRESSURE_HPA).Convert(PRESSURE_MBAR), 1013.25);
  EXPECT_DOUBLE_EQ(Pressure(1013.25, 8).Convert(PRESSURE_PA), 101325.0);  // unknown: mBar
}

TEST(PressureValue, NotValidAndCleared) {
  CPressureValue p;
  EXPECT_FALSE(p.IsValid());
  EXPECT_EQ(p.GetUnit(), PRESSURE_INHG);
  // Unlike speed and distance, an invalid pressure converts to 0.0 and not to a negative marker.
  EXPECT_DOUBLE_EQ(p.Convert(PRESSURE_PA), 0.0);
  EXPECT_EQ(Text(p, PRESSURE_HPA, 0, 1, true), u"??");
  // The blank after the number does no harm. 101300 Pa is 1013 hPa, which shows that the unit
  // passed in was stored.
  EXPECT_TRUE(p.SetFromText(u"101300.000000 ", PRESSURE_PA));
  EXPECT_EQ(p.GetRounded(PRESSURE_HPA), 1013);
  // A text without a number is refused before anything is stored, so the unit stays at pascals.
  EXPECT_FALSE(p.SetFromText(u" ", PRESSURE_HPA));
  EXPECT_EQ(p.GetUnit(), PRESSURE_PA);
  p.Clear();
  EXPECT_FALSE(p.IsValid());
}

TEST(PressureValue, Formatting) {
  const CPressureValue standard = Pressure(1013.25, PRESSURE_HPA);
  // With the unit shown, a space separates it from the rising or falling sign. The steady sign
  // follows directly, and it appears even when the unit is hidden, as 1009.9- below shows.
  EXPECT_EQ(Text(standard, PRESSURE_INHG, 2, PRESSURE_TENDENCY_RISING, true),
            u"29.92inHg \u039B");
  EXPECT_EQ(Text(standard, PRESSURE_HPA, 0, PRESSURE_TENDENCY_FALLING, true), u"1013hPa V");
  EXPECT_EQ(Text(Pressure(1009.87, PRESSURE_HPA), PRESSURE_HPA, 1, PRESSURE_TENDENCY_STEADY, false),
            u"1009.9-");
  // Mode -1 again fits the decimals to the size of the converted number: 29.92 has two, 760.0 one,
  // 1013 and 101325 none.
  EXPECT_EQ(Text(standard, PRESSURE_HPA, -1, PRESSURE_TENDENCY_NONE, false), u"1013");
  EXPECT_EQ(Text(standard, PRESSURE_INHG, -1, PRESSURE_TENDENCY_NONE, false), u"29.92");
  EXPECT_EQ(Text(standard, PRESSURE_MMHG, -1, PRESSURE_TENDENCY_NONE, true), u"760.0mmHg");
  EXPECT_EQ(Text(standard, PRESSURE_PA, -1, PRESSURE_TENDENCY_NONE, true), u"101325Pa");
  EXPECT_EQ(Text(standard, PRESSURE_MBAR, 0, PRESSURE_TENDENCY_NONE, true), u"1013mBar");
}

TEST(PressureValue, TendencySymbolAndUnitTexts) {
  WCHAR buffer[8];
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(1, buffer, 8, true)), u" \u039B");
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(1, buffer, 8, false)), u"\u039B");
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(3, buffer, 8, true)), u" V");
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(2, buffer, 8, true)), u"-");
  // A tendency number outside the known ones is shown as steady, while 0 gives no sign at all. The
  // last argument asks for a leading space, which the steady sign ignores.
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(7, buffer, 8, true)), u"-");
  EXPECT_EQ(std::u16string(FormatPressureTendencySymbol(0, buffer, 8, true)), u"");
  // A space, the sign and the terminator need three characters. With a size of 2 the buffer is
  // left untouched, not emptied as the speed and distance unit texts do, so a caller must not
  // expect an empty string.
  buffer[0] = u'x';
  FormatPressureTendencySymbol(1, buffer, 2, true);
  EXPECT_EQ(buffer[0], u'x');

  const char16_t* texts[] = {u"mBar", u"inHg", u"mmHg", u"Pa", u"hPa"};
  for (int unit = 0; unit < 5; ++unit)
    EXPECT_EQ(std::u16string(CPressureValue().GetUnitText(buffer, 8, unit)), texts[unit]);
  buffer[0] = u'x';
  // A size of 5 is refused although "Pa" would fit, and here too the old content stays.
  CPressureValue().GetUnitText(buffer, 5, PRESSURE_PA);
  EXPECT_EQ(buffer[0], u'x');

  const struct {
    const char16_t* text;
    int unit;
  } cases[] = {{u"hPa", 4}, {u"inHg", 1}, {u"mmHg", 2}, {u"mb", 0},  {u"mbar", 0},
               {u"Pa", 3},  {u"in", 1},   {u"hectopascal", 4}, {u"bar", 0}, {u"", 0}};
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ParsePressureUnit(text.data()), c.unit) << nvtext::ToUtf8(c.text);
  }
  EXPECT_EQ(ParsePressureUnit(nullptr), 0);
}

// A number too large to read (an overflowed exponent in a stored text) or not a number must not
// become a valid quantity: it would be written as "inf" and never read back.
TEST(QuantityValues, InfiniteOrNaNIsRefusedAndChangesNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CSpeedValue speed;
  CDistanceValue distance;
  CPressureValue pressure;
  // These objects have not held a value yet, so a refusal must leave them invalid. The case of an
  // object that already holds one follows after the loop.
  for (double bad : {inf, -inf, nan}) {
    EXPECT_FALSE(speed.Set(bad, SPEED_KMH));
    EXPECT_FALSE(speed.IsValid());
    EXPECT_FALSE(distance.Set(bad, DISTANCE_KM));
    EXPECT_FALSE(distance.IsValid());
    EXPECT_FALSE(pressure.Set(bad, PRESSURE_PA));
    EXPECT_FALSE(pressure.IsValid());
  }
  // An assertion, because the next checks only mean something if a good value is stored: the
  // refused infinity must leave 101300 Pa in place.
  ASSERT_TRUE(pressure.Set(101300.0, PRESSURE_PA));
  EXPECT_FALSE(pressure.Set(inf, PRESSURE_PA));
  EXPECT_DOUBLE_EQ(pressure.Convert(PRESSURE_PA), 101300.0);
  // 1e999 is beyond the range of double, about 1.8e308, so the text path must refuse it just as
  // Set refuses infinity.
  EXPECT_FALSE(distance.SetFromText(u"1e999", DISTANCE_KM));
  EXPECT_FALSE(distance.IsValid());
}

// ---------------------------------------------------------------------------------------------
// Strict reading of the unit texts services send

TEST(UnitTexts, EveryDocumentedForecastUnitReadsAsWhatItIsAndNoneIsGuessed) {
  // The degree sign as a character, and as the two characters its UTF-8 bytes become when a
  // page is read one byte per character.
  const std::u16string degree = u"\u00B0";
  const std::u16string widened = u"\u00C2\u00B0";
  struct Case {
    // The four readers share one signature, so a plain function pointer lets a single table cover
    // all the quantities.
    bool (*read)(LPCWSTR, int*);
    std::u16string text;
    int unit;  // -1: not a unit of that quantity
  } cases[] = {
      {ReadTemperatureUnit, degree + u"C", TEMPERATURE_CELSIUS},
      {ReadTemperatureUnit, widened + u"C", TEMPERATURE_CELSIUS},
      {ReadTemperatureUnit, degree + u"F", TEMPERATURE_FAHRENHEIT},
      {ReadTemperatureUnit, widened + u"F", TEMPERATURE_FAHRENHEIT},
      {ReadTemperatureUnit, u"%", -1},
      {ReadTemperatureUnit, u"", -1},
      {ReadSpeedUnit, u"km/h", SPEED_KMH},
      {ReadSpeedUnit, u"m/s", SPEED_MS},
      {ReadSpeedUnit, u"mp/h", SPEED_MPH},
      {ReadSpeedUnit, u"kn", SPEED_KNOTS},
      {ReadSpeedUnit, u" KN ", SPEED_KNOTS},
      {ReadSpeedUnit, u"Knots", SPEED_KNOTS},
      {ReadSpeedUnit, u"wmo code", -1},
      {ReadSpeedUnit, degree, -1},
      {ReadDistanceUnit, u"mm", DISTANCE_MM},
      {ReadDistanceUnit, u"inch", DISTANCE_INCHES},
      {ReadDistanceUnit, u"%", -1},
      {ReadPressureUnit, u"hPa", PRESSURE_HPA},
      {ReadPressureUnit, u"%", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.text));
    // 99 is none of the expected units, so a reader that writes to the output and then fails is
    // noticed.
    int unit = 99;
    // The test is >= 0 because 0 is a real unit, mph for speeds and Celsius for temperatures.
    EXPECT_EQ(c.read(c.text.c_str(), &unit), c.unit >= 0);
    EXPECT_EQ(unit, c.unit >= 0 ? c.unit : 99);  // a failure writes nothing
  }
  // The lenient readers give the same units for the texts they used to misread.
  std::u16string knots = u"kn";
  EXPECT_EQ(ParseSpeedUnit(knots.data()), SPEED_KNOTS);
  std::u16string mph = u"mp/h";
  EXPECT_EQ(ParseSpeedUnit(mph.data()), SPEED_MPH);
}
