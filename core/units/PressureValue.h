// The air-pressure quantity: a number with its unit and a validity flag, converted between
// units, rounded and formatted for display with the tendency symbol. The stored weather texts
// keep pressures in pascals.
#pragma once

#include "platform/base/types.h"

// Pressure unit numbers. They are stored in the PressureUnits option, so they are fixed. Any
// other number counts as millibar; millibar and hectopascal are numerically equal.
enum {
  PRESSURE_MBAR = 0,
  PRESSURE_INHG = 1,
  PRESSURE_MMHG = 2,
  PRESSURE_PA = 3,
  PRESSURE_HPA = 4,
};

// Pressure tendencies of the weather records.
enum {
  PRESSURE_TENDENCY_NONE = 0,
  PRESSURE_TENDENCY_RISING = 1,
  PRESSURE_TENDENCY_STEADY = 2,
  PRESSURE_TENDENCY_FALLING = 3,
};

#ifndef QUANTITY_TEXT_SIZE
#define QUANTITY_TEXT_SIZE 64
#endif

class CPressureValue {
 public:
  // 0, not valid, inches of mercury.
  CPressureValue();

  void Clear();
  void CopyFrom(const CPressureValue& other);
  // Stores value and unit and marks the value valid; returns true. An infinite or NaN value (a
  // number too large to read, for one) is refused: false, and nothing changes.
  bool Set(double value, int unit);
  // Reads one number ("%lf"); only then stores it with the unit. False changes nothing.
  bool SetFromText(LPCWSTR text, int unit);

  bool IsValid() const { return m_Valid; }
  int GetUnit() const { return m_Unit; }

  // The value in the unit; 0 when not valid.
  double Convert(int unit) const;
  // Conversion + 0.5, truncated.
  int GetRounded(int unit) const;

  // The unit's text from the language library (built-in text when it lacks it); nothing for a
  // null buffer or a size of 5 or less.
  LPWSTR GetUnitText(LPWSTR buffer, int size, int unit) const;

  // mode 0 whole number, 1 one decimal, 2 two decimals, other values by the size of the
  // number; the unit text and the tendency symbol follow without blanks of their own. "??"
  // when not valid. At most size characters are written, the terminator included.
  LPWSTR Format(LPWSTR buffer, int unit, int mode, int tendency, bool showUnit,
                int size = QUANTITY_TEXT_SIZE) const;

 private:
  double m_Value;
  bool m_Valid;
  int m_Unit;
};

// The tendency as a symbol: rising a capital lambda, falling "V", steady "-", none empty; a
// leading blank goes before the lambda or the V when asked for. Nothing for a size of 2 or less.
LPWSTR FormatPressureTendencySymbol(int tendency, LPWSTR buffer, int size, bool leadingBlank);

// Unit number of a unit text from downloaded data. The text is lowered in place; a text that
// names no unit is logged and reads as millibar.
int ParsePressureUnit(LPWSTR text);
// The same reading without a fallback: false (nothing written, nothing logged) for a text that
// names no pressure unit.
[[nodiscard]] bool ReadPressureUnit(LPCWSTR text, int* unit);
