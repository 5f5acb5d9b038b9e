// The speed quantity (wind speeds and gusts): a number with its unit and a validity flag,
// converted between units and the Beaufort scale, rounded and formatted for display. The stored
// weather texts keep speeds in km/h.
#pragma once

#include "platform/base/types.h"

// Speed unit numbers. They are stored in the SpeedUnits option, so they are fixed. Any other
// number counts as miles per hour.
enum {
  SPEED_MPH = 0,
  SPEED_KMH = 1,
  SPEED_KNOTS = 2,
  SPEED_MS = 3,
  SPEED_BEAUFORT = 4,
};

// The reading of a speed or distance that is not known, in every unit.
#define SPEED_NOT_VALID (-9999.9)

#ifndef QUANTITY_TEXT_SIZE
#define QUANTITY_TEXT_SIZE 64
#endif

// Knots at the given Beaufort force (1 to 12); 0 for any other force.
int BeaufortForceToKnots(int force);

class CSpeedValue {
 public:
  CSpeedValue();

  // 0, not valid, miles per hour.
  void Reset();
  void CopyFrom(const CSpeedValue& other);
  // Stores value and unit and marks the value valid; returns true. An infinite or NaN value (a
  // number too large to read, for one) is refused: false, and nothing changes.
  bool Set(double value, int unit);

  bool IsValid() const { return m_Valid; }
  int GetUnit() const { return m_Unit; }

  // The value in the unit; -9999.9 when not valid. In Beaufort the result is a whole force.
  double Get(int unit) const;
  // Conversion + 0.5, truncated.
  int GetRounded(int unit) const;

  // mode 1 one decimal, 2 two decimals, any other a whole number; "??" when not valid; the
  // calm-wind text below 1 mph whatever the unit. At most size characters are written, the
  // terminator included.
  LPWSTR Format(LPWSTR buffer, int unit, int mode, bool showUnit,
                int size = QUANTITY_TEXT_SIZE) const;

 private:
  double m_Value;
  bool m_Valid;
  int m_Unit;
};

// The unit's text from the language library (built-in text when it lacks it). A size below 7
// characters is logged and fills the buffer with size zero characters.
LPWSTR GetSpeedAbbreviation(const CSpeedValue& speed, LPWSTR buffer, int size, int unit);

// Unit number of a unit text from downloaded data (longer and more specific words win). The
// text is lowered in place; a text that names no unit is logged and reads as miles per hour.
int ParseSpeedUnit(LPWSTR text);
// The same reading without a fallback: false (nothing written, nothing logged) for a text that
// names no speed unit, so that a value in an unknown unit can be dropped rather than guessed.
[[nodiscard]] bool ReadSpeedUnit(LPCWSTR text, int* unit);
