// The temperature quantity: a number with its scale and a validity flag, converted, rounded and
// formatted for display, and the values derived from temperatures (dew point, relative
// humidity, feels-like temperature, display colour). Every temperature of the suite is held in
// one of these; the stored weather texts keep them in Celsius.
#pragma once

#include "platform/base/types.h"

class CSpeedValue;

// Temperature unit numbers. They are stored in the TemperatureUnits option, so they are fixed.
// Any other number counts as Celsius.
enum {
  TEMPERATURE_CELSIUS = 0,
  TEMPERATURE_FAHRENHEIT = 1,
  TEMPERATURE_KELVIN = 2,
  TEMPERATURE_REAUMUR = 3,
  TEMPERATURE_RANKINE = 4,
};

// The reading of a temperature that is not known, in every unit.
#define TEMPERATURE_NOT_VALID (-9999.99)
// A relative humidity that cannot be derived.
#define HUMIDITY_NOT_VALID (-9999.0)

// Characters a formatted quantity needs at most (the texts are cut to this length when the
// caller gives no buffer size of its own).
#define QUANTITY_TEXT_SIZE 64

class CTemperatureValue {
 public:
  CTemperatureValue();

  // -9999.99, not valid, Celsius.
  void Reset();
  void CopyFrom(const CTemperatureValue& other);

  // Stores value and unit and marks the value valid; returns true. An infinite or NaN value (a
  // number too large to read, for one) is refused: false, and nothing changes.
  bool Set(double value, int unit);
  // Reads one number ("%lf"); only then stores it with the unit. False changes nothing.
  bool SetFromText(LPCWSTR text, int unit);

  bool IsValid() const { return m_Valid; }
  int GetUnit() const { return m_Unit; }

  // The value in the unit; -9999.99 when not valid.
  double Get(int unit) const;
  // Whole degrees, half away from zero (-2.5 gives -3, -2.4 gives -2, -0.4 gives 0).
  int GetRounded(int unit) const;

  // The degree sign (U+00BA) and/or the unit letter. A size of 6 characters or less fills the
  // buffer with size zero characters and nothing else.
  LPWSTR GetUnitSuffix(LPWSTR buffer, int size, int unit, bool degreeSign, bool letter) const;

  // mode -1 automatic, 0 whole number, 1 one decimal, 2 two decimals; "??" when not valid. A
  // value that shows as zero shows without a minus sign.
  // At most size characters are written, the terminator included.
  LPWSTR Format(LPWSTR buffer, int unit, int mode, bool showUnit, bool showDegreeSign,
                int size = QUANTITY_TEXT_SIZE) const;

 private:
  double m_Value;
  bool m_Valid;
  int m_Unit;
};

// Magnus formula; the result is in Celsius, never above the temperature, and not valid when the
// temperature is not valid or the relative humidity (percent) is not above 0.
CTemperatureValue ComputeDewPoint(const CTemperatureValue& temperature, double relativeHumidity);
// Percent, at most 100; -9999.0 when either value is not valid.
double ComputeRelativeHumidity(const CTemperatureValue& temperature,
                               const CTemperatureValue& dewPoint);
// Wind chill below 50 F with more than 3 mph of wind, heat index from 80 F and 40 % (both in
// Fahrenheit), else the temperature in Celsius.
CTemperatureValue ComputeFeelsLikeTemperature(const CTemperatureValue& temperature,
                                              const CSpeedValue& wind, double relativeHumidity);
// Lapse-rate correction between two elevations in whole metres.
CTemperatureValue AdjustTemperatureForElevation(const CTemperatureValue& temperature,
                                                int targetElevation, int sourceElevation,
                                                double relativeHumidity);
// Display colour (red in the lowest byte) for whole degrees Celsius; -9999 or less takes the
// temperature's own rounded Celsius value.
DWORD GetTemperatureColour(const CTemperatureValue& temperature, int degreesCelsius);
// Unit number of a unit text from downloaded data. The text is lowered in place.
int ParseTemperatureUnit(LPWSTR text);
// The same reading without a fallback: false (nothing written, nothing logged) for a text that
// names no temperature unit.
[[nodiscard]] bool ReadTemperatureUnit(LPCWSTR text, int* unit);
// A day's high and low as one text in the TempMaxMinLayout layout and the TemperatureUnits
// unit; a temperature that is not valid gives an empty part.
LPWSTR FormatHighLowTemperatures(const CTemperatureValue& high, const CTemperatureValue& low,
                                 LPWSTR output, int size = QUANTITY_TEXT_SIZE);
