// Reading the groups of aviation reports into a weather record. Groups are recognised by their
// form alone, so every reader is strict about the characters it accepts: a group that only
// resembles another kind (a runway group with "/", a missing value "////") is left alone rather
// than read as something it is not.
#include "fetch/metar/MetarGroups.h"

#include "core/log/DebugLog.h"
#include "core/text/TextHelpers.h"
#include "core/units/WindDirection.h"
#include "core/weather/WeatherRecord.h"
#include "platform/text/wtext.h"

namespace {

LPCWSTR TokenAt(LPCWSTR* tokens, int position, int count) {
  if (!tokens || position < 0 || position >= count) return nullptr;
  return tokens[position];
}

bool OnlyCharacters(LPCWSTR text, LPCWSTR allowed) {
  return text && *text && wcsspn(text, allowed) == wcslen(text);
}

// "N/DSM" with an optional "M" (less than) in front; the fraction in miles.
bool ReadMileFraction(LPCWSTR text, double* miles) {
  if (*text == u'M') ++text;
  // Read by the checked reader: "%d" would wrap a numerator of 4294967297 into 1.
  LONG numerator = 0, denominator = 0;
  const size_t top = ScanLong(text, &numerator);
  if (top == 0 || text[top] != u'/') return false;
  const size_t bottom = ScanLong(text + top + 1, &denominator);
  if (bottom == 0) return false;
  const LPCWSTR unit = text + top + 1 + bottom;
  if (unit[0] != u'S' || unit[1] != u'M' || denominator <= 0 || numerator < 0 ||
      numerator >= denominator)
    return false;
  *miles = static_cast<double>(numerator) / denominator;
  return true;
}

// Tenths of a degree after a sign digit (0 positive, 1 negative).
bool ReadSignedTenths(LPCWSTR text, double* value) {
  if (text[0] != u'0' && text[0] != u'1') return false;
  int tenths = (text[1] - u'0') * 100 + (text[2] - u'0') * 10 + (text[3] - u'0');
  *value = (text[0] == u'1' ? -tenths : tenths) / 10.0;
  return true;
}

// The physical ranges a report's values must lie in: beyond them the group is damaged, and its
// value is dropped rather than stored as weather.
constexpr double kLowestCelsius = -100.0;
constexpr double kHighestCelsius = 70.0;
constexpr double kLowestHectopascals = 850.0;
constexpr double kHighestHectopascals = 1090.0;
constexpr double kHectopascalsPerInch = 33.8639;
// The strongest wind (and gust) a wind group may report, in the group's own unit, and the
// largest direction in degrees (360 is north; 000 comes with a calm).
constexpr int kMostWindSpeed = 150;
constexpr int kMostWindDegrees = 360;
// Digit runs longer than this are far out of every range already; reading stops there so that
// no number wraps.
constexpr int kMostDigits = 9;

// A run of decimal digits at *text (moved past it); false when there is none. Longer runs are
// read to their end but their value stops growing at kMostDigits digits.
bool ReadDigits(LPCWSTR* text, long long* value) {
  long long v = 0;
  int digits = 0;
  for (; **text >= u'0' && **text <= u'9'; ++*text, ++digits) {
    if (digits < kMostDigits) v = v * 10 + (**text - u'0');
  }
  *value = v;
  return digits > 0;
}

// Sets a temperature of a group when it lies in its range; otherwise the log says why not.
void SetCelsius(CTemperatureValue* value, double celsius, LPCWSTR token) {
  if (celsius < kLowestCelsius || celsius > kHighestCelsius) {
    LogMessage(u"METAR group '%s' - temperature %.0lf C out of range, dropped", token, celsius);
    return;
  }
  value->Set(celsius, TEMPERATURE_CELSIUS);
}

// Sets the pressure of a group when it lies in its range; otherwise the log says why not.
void SetPressure(CWeatherRecord* record, double value, int unit, LPCWSTR token) {
  const double hectopascals = unit == PRESSURE_INHG ? value * kHectopascalsPerInch : value;
  if (hectopascals < kLowestHectopascals || hectopascals > kHighestHectopascals) {
    LogMessage(u"METAR group '%s' - pressure %.0lf hPa out of range, dropped", token, hectopascals);
    return;
  }
  record->Pressure.Set(value, unit);
}

// Sea-level pressure: the last three digits of the tenths of a hectopascal.
double SeaLevelPressure(int tenths) { return (tenths < 500 ? 1000.0 : 900.0) + tenths / 10.0; }

// A wind group as written: its unit, the direction in degrees or variable (VRB), the speed and
// the gust (0 when there is none).
struct WindGroup {
  int unit = SPEED_KNOTS;
  bool variable = false;
  int direction = -1;
  int speed = 0;
  int gust = 0;
  bool hasGust = false;
};

// The form of a wind group (a unit word, then a direction or VRB, a speed and perhaps a gust),
// whatever its numbers.
bool ReadWindGroup(LPCWSTR token, WindGroup* wind) {
  if (!token) return false;
  if (wcsstr(token, u"KT")) {
    wind->unit = SPEED_KNOTS;
  } else if (wcsstr(token, u"KMH")) {
    wind->unit = SPEED_KMH;
  } else if (wcsstr(token, u"MPS")) {
    wind->unit = SPEED_MS;
  } else {
    return false;
  }
  int read;
  if (wcsstr(token, u"VRB")) {
    read = wcslen(token) < 4 ? 0 : ScanWholeNumbers(token + 3, u"%3G%3", 0, 999, {&wind->speed, &wind->gust});
    if (read < 1) return false;
    wind->variable = true;
    wind->hasGust = read == 2;
  } else {
    read = ScanWholeNumbers(token, u"%3%3G%3", 0, 999, {&wind->direction, &wind->speed, &wind->gust});
    if (read < 2) return false;
    wind->hasGust = read == 3;
  }
  return true;
}

// Whether the numbers of a wind group can be weather; the log says why not. A gust below the mean
// wind or beyond any wind a group reports is damage: taken as weather it would make the station
// windy and raise a storm alert.
bool IsPlausibleWind(LPCWSTR token, const WindGroup& wind) {
  if (wind.speed < 0) return false;
  if (!wind.variable && (wind.direction < 0 || wind.direction > kMostWindDegrees)) {
    LogMessage(u"METAR::Wind Processing '%s' decoded a direction of %d degrees, dropped", token,
               wind.direction);
    return false;
  }
  if (wind.speed > kMostWindSpeed) {
    LogMessage(u"METAR::Wind Processing '%s' decoded excessive wind speed of %d knots", token,
               wind.speed);
    return false;
  }
  if (wind.hasGust && (wind.gust < wind.speed || wind.gust > kMostWindSpeed)) {
    LogMessage(u"METAR::Wind Processing '%s' decoded a gust of %d with a wind of %d, dropped", token,
               wind.gust, wind.speed);
    return false;
  }
  return true;
}

}  // namespace

bool IsDigitRun(LPCWSTR text, int n) {
  if (!text) return false;
  for (int i = 0; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}

bool METAR::IsWindGroup(LPCWSTR token) {
  WindGroup wind;
  return ReadWindGroup(token, &wind);
}

bool METAR::Wind(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  WindGroup wind;
  if (!record || !ReadWindGroup(token, &wind) || !IsPlausibleWind(token, wind)) return false;
  record->WindDirection =
      wind.variable ? WIND_DIRECTION_VARIABLE : DegreesToCompassSector(wind.direction);
  record->WindSpeed.Set(wind.speed, wind.unit);
  // A wind group says all there is of the gust: one without a gust clears any gust the record
  // held before (a forecast period starts as a copy of the period before it).
  if (wind.gust > 0) {
    record->WindGust.Set(wind.gust, wind.unit);
  } else {
    record->WindGust.Reset();
  }
  return true;
}

bool DecodeVariableWindGroup(CWeatherRecord* /*record*/, LPCWSTR* tokens, int* position,
                             int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  if (!token || !OnlyCharacters(token, u"0123456789V")) return false;
  int from = 0, to = 0;
  return ScanWholeNumbers(token, u"%V%", 0, 360, {&from, &to}) == 2;
}

bool DecodeVisibilityGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  if (!token || !record) return false;
  double fraction = 0;
  // Whole miles and a fraction as two groups ("1 1/2SM").
  LPCWSTR next = TokenAt(tokens, *position + 1, count);
  LONG whole = 0;
  if (*position + 2 < count && next && OnlyCharacters(token, u"0123456789") &&
      ParseLong(token, &whole) && ReadMileFraction(next, &fraction)) {
    record->Visibility.Set(whole + fraction, DISTANCE_MILES);
    ++*position;
    return true;
  }
  if (ReadMileFraction(token, &fraction)) {
    record->Visibility.Set(fraction, DISTANCE_MILES);
    return true;
  }
  if (wcsstr(token, u"CAVOK") || wcsstr(token, u"CAV0K")) {
    record->Visibility.Set(99, DISTANCE_MILES);
    record->ConditionTextId = 11;
    record->Icon = 32;
    return true;
  }
  if (wcschr(token, u'/')) return false;
  if (wcsstr(token, u"SM")) {
    LPCWSTR digits = (*token == u'P' || *token == u'M') ? token + 1 : token;
    LONG miles = 0;
    if (!iswdigit(*digits) || !ParseLong(digits, &miles)) return false;
    record->Visibility.Set(miles, DISTANCE_MILES);
    return true;
  }
  // Metres: exactly four digits, perhaps with a direction or "NDV" after them.
  if (!IsDigitRun(token, 4) || iswdigit(token[4])) return false;
  int metres = 0;
  (void)ScanDigits(token, 4, 0, 9999, &metres);
  record->Visibility.Set(metres, DISTANCE_METRES);
  return true;
}

bool DecodeTemperatureGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  if (!token || !record || !wcschr(token, u'/')) return false;
  if (!OnlyCharacters(token, u"0123456789M/")) return false;
  // "[M]t/[M]d", read without a scanner so that no number wraps and no negation overflows.
  LPCWSTR at = token;
  const bool temperatureBelowZero = *at == u'M';
  if (temperatureBelowZero) ++at;
  long long t = 0, d = 0;
  if (!ReadDigits(&at, &t) || *at++ != u'/') return false;
  const bool dewBelowZero = *at == u'M';
  if (dewBelowZero) ++at;
  const bool dew = ReadDigits(&at, &d);
  // A plain temperature above 200 is no temperature group (unless its dew point is below zero).
  if (!temperatureBelowZero && t > 200 && !(dew && dewBelowZero)) return false;
  SetCelsius(&record->Temperature, static_cast<double>(temperatureBelowZero ? -t : t), token);
  if (dew) SetCelsius(&record->DewPoint, static_cast<double>(dewBelowZero ? -d : d), token);
  record->Humidity = kHumidityNotSet;
  return true;
}

bool DecodePressureGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  if (!token || !record) return false;
  long long value = 0;
  const size_t length = wcslen(token);
  LPCWSTR digits = token + 1;
  if (length > 2 && (token[0] == u'Q' || token[0] == u'A') && ReadDigits(&digits, &value)) {
    if (token[0] == u'Q')
      SetPressure(record, static_cast<double>(value), PRESSURE_MBAR, token);
    else
      SetPressure(record, static_cast<double>(value) * 0.01, PRESSURE_INHG, token);
    return true;
  }
  LPCWSTR next = TokenAt(tokens, *position + 1, count);
  LPCWSTR nextDigits = next;
  const bool nextNumber = next && ReadDigits(&nextDigits, &value);
  if ((wcscmp(token, u"Q") == 0 || wcscmp(token, u"A") == 0) && nextNumber) {
    if (*token == u'Q')
      SetPressure(record, static_cast<double>(value), PRESSURE_MBAR, token);
    else
      SetPressure(record, static_cast<double>(value) * 0.01, PRESSURE_INHG, token);
    ++*position;
    return true;
  }
  int tenths = 0;
  if (length > 3 && wcsncmp(token, u"SLP", 3) == 0 && IsDigitRun(token + 3, 3) && token[6] == 0) {
    (void)ScanDigits(token + 3, 3, 0, 999, &tenths);
    record->Pressure.Set(SeaLevelPressure(tenths), PRESSURE_MBAR);
    return true;
  }
  if (wcscmp(token, u"SLP") == 0 && next && IsDigitRun(next, 3) && next[3] == 0) {
    (void)ScanDigits(next, 3, 0, 999, &tenths);
    record->Pressure.Set(SeaLevelPressure(tenths), PRESSURE_MBAR);
    ++*position;
    return true;
  }
  return false;
}

bool DecodeRemarkGroup(CWeatherRecord* record, LPCWSTR* tokens, int* position, int count) {
  LPCWSTR token = TokenAt(tokens, *position, count);
  if (!token || !record || !OnlyCharacters(token, u"0123456789")) return false;
  const size_t length = wcslen(token);
  double value = 0, low = 0;
  if (length == 5 && (token[0] == u'1' || token[0] == u'2')) {
    if (!ReadSignedTenths(token + 1, &value)) return false;
    SetCelsius(token[0] == u'1' ? &record->TempHigh : &record->TempLow, value, token);
    return true;
  }
  if (length == 9 && token[0] == u'4') {
    if (!ReadSignedTenths(token + 1, &value) || !ReadSignedTenths(token + 5, &low)) return false;
    SetCelsius(&record->TempHigh, value, token);
    SetCelsius(&record->TempLow, low, token);
    return true;
  }
  if (length == 5 && (token[0] == u'6' || token[0] == u'7')) {
    int hundredths = 0;
    (void)ScanDigits(token + 1, 4, 0, 9999, &hundredths);
    record->Rainfall.Set(hundredths / 100.0, DISTANCE_INCHES);
    return true;
  }
  return false;
}
