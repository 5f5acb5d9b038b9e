/*
 * Stores a temperature with its scale and derives weather figures from such readings. Get converts
 * through the local Convert, and GetRounded and Format build on Get. The functions after the class
 * ask Get for the scale their formula needs, whatever scale the caller used; those that compute a
 * temperature return a new reading and leave their inputs unchanged. The last ones choose a
 * colour, read unit texts and join a high and a low by the user's options.
 */
#include "core/units/TemperatureValue.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/text/TextHelpers.h"
#include "core/units/SpeedValue.h"
#include "core/units/UnitValueHelpers.h"
#include "platform/text/wtext.h"

using nvunits::TruncateToInt;

namespace {

// The value as shown with the decimals given: one that shows as zero is zero, so that a reading
// just below it never shows as "-0.0".
double ShownValue(double x, int decimals) {
  // Half of the last shown decimal is the limit: with one decimal it is 0.05, so -0.04 becomes 0,
  // while -0.06 stays and shows as "-0.1".
  const double half = 0.5 / std::pow(10.0, decimals);
  return std::fabs(x) < half ? 0.0 : x;
}

int NormalizeUnit(int unit) {
  return (unit >= TEMPERATURE_CELSIUS && unit <= TEMPERATURE_RANKINE) ? unit : TEMPERATURE_CELSIUS;
}

// The scales have different zero points, so one factor per pair is not enough and each pair has
// its own formula. Get passes normalised, differing units; equal or unknown ones would fall
// through to the end and return the value unchanged.
double Convert(double v, int from, int to) {
  const double fiveNinths = 5.0 / 9.0;
  const double fourNinths = 4.0 / 9.0;
  switch (to) {
    case TEMPERATURE_CELSIUS:
      switch (from) {
        case TEMPERATURE_FAHRENHEIT:
          return (v - 32.0) * fiveNinths;
        case TEMPERATURE_KELVIN:
          return v - 273.15;
        case TEMPERATURE_REAUMUR:
          return v * 1.25;
        case TEMPERATURE_RANKINE:
          // Taking off 459.67 gives Fahrenheit, and the rest is the Fahrenheit formula: 527.67
          // Rankine is 68 F, which is 20 C.
          return (v - 459.67 - 32.0) * fiveNinths;
      }
      break;
    case TEMPERATURE_FAHRENHEIT:
      switch (from) {
        case TEMPERATURE_CELSIUS:
          return v * 1.8 + 32.0;
        case TEMPERATURE_KELVIN:
          return (v - 273.15) * 1.8 + 32.0;
        case TEMPERATURE_REAUMUR:
          return v * 1.25 * 1.8 + 32.0;
        case TEMPERATURE_RANKINE:
          return v - 459.67;
      }
      break;
    case TEMPERATURE_KELVIN:
      switch (from) {
        case TEMPERATURE_CELSIUS:
          return v + 273.15;
        case TEMPERATURE_FAHRENHEIT:
          return (v - 32.0) * fiveNinths + 273.15;
        case TEMPERATURE_REAUMUR:
          return v * 1.25 + 273.15;
        case TEMPERATURE_RANKINE:
          return (v - 459.67 - 32.0) * fiveNinths + 273.15;
      }
      break;
    case TEMPERATURE_REAUMUR:
      switch (from) {
        case TEMPERATURE_CELSIUS:
          return v * 0.8;
        case TEMPERATURE_FAHRENHEIT:
          return (v - 32.0) * fourNinths;
        case TEMPERATURE_KELVIN:
          return (v - 273.15) * 0.8;
        case TEMPERATURE_RANKINE:
          return (v - 459.67 - 32.0) * fourNinths;
      }
      break;
    case TEMPERATURE_RANKINE:
      switch (from) {
        case TEMPERATURE_CELSIUS:
          // 491.67 is the freezing point in Rankine, 32 + 459.67.
          return v * 1.8 + 491.67;
        case TEMPERATURE_FAHRENHEIT:
          return v + 459.67;
        case TEMPERATURE_KELVIN:
          return (v - 273.15) * 1.8 + 491.67;
        case TEMPERATURE_REAUMUR:
          return v * 1.25 * 1.8 + 491.67;
      }
      break;
  }
  return v;
}

const WCHAR kDegreeSign[] = u"\u00BA";

}  // namespace

CTemperatureValue::CTemperatureValue() { Reset(); }

void CTemperatureValue::Reset() {
  m_Value = TEMPERATURE_NOT_VALID;
  m_Valid = false;
  m_Unit = TEMPERATURE_CELSIUS;
}

void CTemperatureValue::CopyFrom(const CTemperatureValue& other) {
  if (&other == this) return;
  m_Value = other.m_Value;
  m_Valid = other.m_Valid;
  m_Unit = other.m_Unit;
}

bool CTemperatureValue::Set(double value, int unit) {
  if (!std::isfinite(value)) return false;
  m_Value = value;
  m_Unit = unit;
  m_Valid = true;
  return true;
}

bool CTemperatureValue::SetFromText(LPCWSTR text, int unit) {
  double value = 0.0;
  if (!ParseDouble(text, &value)) return false;
  return Set(value, unit);
}

double CTemperatureValue::Get(int unit) const {
  if (!m_Valid) return TEMPERATURE_NOT_VALID;
  const int from = NormalizeUnit(m_Unit);
  const int to = NormalizeUnit(unit);
  if (from == to) return m_Value;
  return Convert(m_Value, from, to);
}

int CTemperatureValue::GetRounded(int unit) const {
  // Half away from zero on both sides: cut toward zero, a frost of -2.7 would show as -2, up to
  // a degree warmer than the reading.
  const double x = Get(unit);
  return TruncateToInt(x < 0 ? x - 0.5 : x + 0.5);
}

LPWSTR CTemperatureValue::GetUnitSuffix(LPWSTR buffer, int size, int unit, bool degreeSign,
                                        bool letter) const {
  if (!buffer) return buffer;
  if (size <= 6) {
    for (int i = 0; i < size; ++i) buffer[i] = 0;
    return buffer;
  }
  // wcscat appends to an existing string, so the buffer must be terminated before the first part
  // is added.
  buffer[0] = 0;
  const int u = NormalizeUnit(unit);
  // Kelvin and Rankine are absolute scales and are written without a degree sign. As Rankine and
  // Reaumur share the letter "R", the sign is also what tells them apart.
  if (degreeSign && u != TEMPERATURE_KELVIN && u != TEMPERATURE_RANKINE)
    wcscat(buffer, kDegreeSign);
  if (letter) {
    static const WCHAR* const kLetters[] = {u"C", u"F", u"K", u"R", u"R"};
    wcscat(buffer, kLetters[u]);
  }
  return buffer;
}

LPWSTR CTemperatureValue::Format(LPWSTR buffer, int unit, int mode, bool showUnit,
                                 bool showDegreeSign, int size) const {
  if (!buffer || size <= 0) return buffer;
  if (!m_Valid) {
    swprintf(buffer, (size_t)size, u"??");
    return buffer;
  }
  WCHAR suffix[16] = {};
  if (showUnit) GetUnitSuffix(suffix, 16, unit, showDegreeSign, true);
  const int r = GetRounded(unit);
  const double x = Get(unit);
  switch (mode) {
    // The automatic mode goes by the rounded value: below 100, which includes every negative
    // reading, two decimals; below 1000 one; from there on none.
    case -1:
      if (r < 100)
        swprintf(buffer, (size_t)size, u"%2.2lf%s", ShownValue(x, 2), suffix);
      else if (r < 1000)
        swprintf(buffer, (size_t)size, u"%3.1lf%s", ShownValue(x, 1), suffix);
      else
        swprintf(buffer, (size_t)size, u"%d%s", r, suffix);
      break;
    case 1:
      swprintf(buffer, (size_t)size, u"%2.1lf%s", ShownValue(x, 1), suffix);
      break;
    case 2:
      swprintf(buffer, (size_t)size, u"%2.2lf%s", ShownValue(x, 2), suffix);
      break;
    default:
      swprintf(buffer, (size_t)size, u"%d%s", r, suffix);
      break;
  }
  return buffer;
}

// Uses the Magnus formula, in Celsius with humidity in percent. The result stays not valid when no
// dew point can be computed; the negated comparison also catches a NaN humidity.
CTemperatureValue ComputeDewPoint(const CTemperatureValue& temperature, double relativeHumidity) {
  CTemperatureValue result;
  // The logarithm has no value for a humidity of zero or below: no dew point then.
  if (!temperature.IsValid() || !(relativeHumidity > 0.0)) return result;
  const double a = 17.27;
  const double b = 237.7;
  const double t = temperature.Get(TEMPERATURE_CELSIUS);
  // At 20 C and 50 percent gamma is 1.340 - 0.693 = 0.647, which gives a dew point of about 9.25
  // C.
  const double gamma = a * t / (b + t) + std::log(relativeHumidity * 0.01);
  const double td = b * gamma / (a - gamma);
  // A humidity above 100 makes the logarithm positive and would put the dew point above the air
  // temperature, so it is held at that temperature.
  result.Set(td > t ? t : td, TEMPERATURE_CELSIUS);
  return result;
}

double ComputeRelativeHumidity(const CTemperatureValue& temperature,
                               const CTemperatureValue& dewPoint) {
  if (!temperature.IsValid() || !dewPoint.IsValid()) return HUMIDITY_NOT_VALID;
  const double l = 5417.118093174431;  // 2.5e6 / 461.5
  // The exponent uses reciprocals of absolute temperature, so both readings must be in Kelvin.
  const double t = temperature.Get(TEMPERATURE_KELVIN);
  const double td = dewPoint.Get(TEMPERATURE_KELVIN);
  // es is the vapour pressure of saturated air at the air temperature, e the pressure actually
  // present, which equals saturation at the dew point. Their ratio is the relative humidity.
  const double es = 6.11 * std::exp(l * (1.0 / 273.15 - 1.0 / t));
  const double e = 6.11 * std::exp(l * (1.0 / 273.15 - 1.0 / td));
  // Air at 20 C with a dew point of 9.25 C gives about 49.5, not the 50 that leads to this dew
  // point in ComputeDewPoint: the two use different approximations, so a round trip is not exact.
  const double rh = 100.0 * e / es;
  return rh > 100.0 ? 100.0 : rh;
}

CTemperatureValue ComputeFeelsLikeTemperature(const CTemperatureValue& temperature,
                                              const CSpeedValue& wind, double relativeHumidity) {
  CTemperatureValue result;
  if (!temperature.IsValid()) return result;
  const double t = temperature.Get(TEMPERATURE_FAHRENHEIT);
  // An unknown wind reads as -9999.9 and fails the test for more than 3 mph, so it never causes a
  // wind chill.
  const double v = wind.Get(SPEED_MPH);
  if (t < 50.0 && v > 3.0) {
    const double v16 = std::pow(v, 0.16);
    // Wind chill, with constants for Fahrenheit and mph: 30 F in a 10 mph wind feels like about
    // 21.2 F.
    result.Set(35.74 + 0.6215 * t - 35.75 * v16 + 0.4275 * t * v16, TEMPERATURE_FAHRENHEIT);
  } else if (t >= 80.0 && relativeHumidity >= 40.0) {
    const double r = relativeHumidity;
    // Heat index, a fitted polynomial in Fahrenheit and percent: 90 F at 70 percent gives about
    // 105.9 F.
    const double hi = -42.379 + 2.04901523 * t + 10.14333127 * r - 0.22475541 * t * r -
                      0.00683783 * t * t - 0.05481717 * r * r + 0.00122874 * t * t * r +
                      0.00085282 * t * r * r - 0.00000199 * t * t * r * r;
    result.Set(hi, TEMPERATURE_FAHRENHEIT);
  } else {
    // In all other conditions the air temperature itself is returned, in Celsius, while both
    // formulas return Fahrenheit. Callers should therefore name the unit they want through Get.
    result.Set(temperature.Get(TEMPERATURE_CELSIUS), TEMPERATURE_CELSIUS);
  }
  return result;
}

CTemperatureValue AdjustTemperatureForElevation(const CTemperatureValue& temperature,
                                                int targetElevation, int sourceElevation,
                                                double relativeHumidity) {
  CTemperatureValue result;
  if (temperature.IsValid() && targetElevation > -990 && sourceElevation > -990 &&
      targetElevation != sourceElevation) {
    // Saturated air cools more slowly with height than dry air.
    const double rate = relativeHumidity >= 99.0 ? 0.005 : 0.00978;
    // A target above the source makes the difference negative and cools the air: from 200 to 1200
    // in dry air, 15 C becomes 15 - 1000 x 0.00978 = 5.22 C.
    result.Set(
        temperature.Get(TEMPERATURE_CELSIUS) + (double)(sourceElevation - targetElevation) * rate,
        TEMPERATURE_CELSIUS);
  } else {
    // An elevation of -990 or lower counts as unknown. The copy then keeps the original unit and
    // validity, whereas an adjusted reading is in Celsius.
    result.CopyFrom(temperature);
  }
  return result;
}

DWORD GetTemperatureColour(const CTemperatureValue& temperature, int degreesCelsius) {
  int t = degreesCelsius;
  // An argument of -9999 or lower asks for the colour of the temperature object; any other value
  // replaces it.
  if (t <= -9999) t = temperature.GetRounded(TEMPERATURE_CELSIUS);
  int red, green, blue;
  if (t > 40) {
    red = 255;
    green = 0;
    blue = 0;
  } else if (t >= 16) {
    // (t - 15) x 10.2 in whole numbers: the double product falls just short of 255 at 40
    // degrees and would leave a trace of green and blue in the hottest colour.
    const int n = (t - 15) * 102 / 10;
    red = 255;
    green = 255 - n;
    blue = 255 - n;
  } else if (t >= -20) {
    // Red and green climb from 0 at -20, matching the plain blue of colder values, to 245 at 15.
    // At 16 the branch above starts with green and blue at 245, so the scale passes through
    // near-white without a visible jump.
    red = 7 * (t + 20);
    green = 7 * (t + 20);
    blue = 255;
  } else {
    red = 0;
    green = 0;
    blue = 255;
  }
  // Red goes into the lowest byte and blue into the third, the COLORREF order of Windows.
  return (DWORD)red | ((DWORD)green << 8) | ((DWORD)blue << 16);
}

bool ReadTemperatureUnit(LPCWSTR text, int* unit) {
  // Rankine first: its name holds a "k" and would otherwise read as Kelvin.
  static const nvunits::UnitWord kWords[] = {
      {u"rankine", TEMPERATURE_RANKINE},
      {u"c", TEMPERATURE_CELSIUS},
      {u"f", TEMPERATURE_FAHRENHEIT},
      {u"k", TEMPERATURE_KELVIN},
  };
  return nvunits::FindUnitWord(nvunits::NormalUnitText(text), kWords, std::size(kWords), false,
                               unit);
}

int ParseTemperatureUnit(LPWSTR text) {
  if (!text) return TEMPERATURE_CELSIUS;
  _wcslwr(text);
  int unit = TEMPERATURE_CELSIUS;
  if (ReadTemperatureUnit(text, &unit)) return unit;
  LogMessage(u"Convert temperature unit string - do not understand \"%s\"", text);
  return TEMPERATURE_CELSIUS;
}

LPWSTR FormatHighLowTemperatures(const CTemperatureValue& high, const CTemperatureValue& low,
                                 LPWSTR output, int size) {
  if (!output || size <= 0) return output;
  const int unit = UnitSettings().m_TemperatureUnits;
  WCHAR highText[1024] = {};
  WCHAR lowText[1024] = {};
  if (high.IsValid()) high.Format(highText, unit, 0, false, false, 1024);
  if (low.IsValid()) low.Format(lowText, unit, 0, false, false, 1024);

  int layout = BaseOptions().m_TempMaxMinLayout;
  if (layout < 0 || layout > 11) layout = 0;
  static const WCHAR* const kLayouts[] = {u"%s-%s", u"%s/%s", u"%s\\%s",
                                          u"%s|%s", u"%s:%s", u"%s %s"};
  // Layouts 0 to 5 put the low first, and 6 to 11 repeat the same separators with the high first:
  // for 12 and 25, layout 1 gives "12/25" and layout 7 "25/12".
  if (layout < 6)
    swprintf(output, (size_t)size, kLayouts[layout], lowText, highText);
  else
    swprintf(output, (size_t)size, kLayouts[layout - 6], highText, lowText);
  return output;
}
