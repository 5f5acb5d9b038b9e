// The distance quantity (visibility, precipitation, elevation, distances): a number with its
// unit and a validity flag, converted by metres per unit and formatted for display, with an
// optional display cap above which a long distance shows only as ">cap". The stored weather
// texts keep visibility in km and rainfall in whole millimetres.
#pragma once

#include "core/settings/DistanceUnits.h"
#include "platform/base/types.h"

// The reading of a distance that is not known, in every unit.
#define DISTANCE_NOT_VALID (-9999.9)
// The display cap a new distance has, in miles: visibilities beyond it show as ">7 miles".
#define DISTANCE_DEFAULT_CAP 7.0

#ifndef QUANTITY_TEXT_SIZE
#define QUANTITY_TEXT_SIZE 64
#endif

class CDistanceValue {
 public:
  // 0, not valid, nautical miles, cap 7 miles.
  CDistanceValue();

  // 0, not valid, nautical miles; the cap stays.
  void Clear();
  // Value, validity and unit; the cap stays.
  void CopyFrom(const CDistanceValue& other);
  // Stores value and unit and marks the value valid; returns true. An infinite or NaN value (a
  // number too large to read, for one) is refused: false, and nothing changes.
  bool Set(double value, int unit);
  // Reads one number ("%lf"); only then stores it with the unit. False changes nothing.
  bool SetFromText(LPCWSTR text, int unit);

  // Distances above the cap (in miles) format as ">cap"; a cap of 0 or below formats every
  // distance in full.
  void SetDisplayCap(double miles) { m_Cap = miles; }
  double GetDisplayCap() const { return m_Cap; }

  bool IsValid() const { return m_Valid; }
  int GetUnit() const { return m_Unit; }

  // The value in the unit; -9999.9 when not valid.
  double Convert(int unit) const;
  // Conversion + 0.2, truncated.
  int GetInt(int unit) const;

  // The unit's text from the language library (built-in text when it lacks it); a size of 6
  // or less fills the buffer with size zero characters.
  LPWSTR GetUnitText(LPWSTR buffer, int size, int unit) const;
  // The text of inches or millimetres, by the unit's family.
  LPWSTR GetRainfallUnitText(LPWSTR buffer, int size, int unit) const;

  // mode -1 automatic, 0 whole number, 1 one decimal, 2 two decimals; "??" when not valid. At
  // most size characters are written, the terminator included.
  LPWSTR Format(LPWSTR buffer, int unit, int mode, bool showUnit,
                int size = QUANTITY_TEXT_SIZE) const;
  // The same in the family of the unit: miles or km; feet or metres; inches or millimetres.
  LPWSTR FormatLong(LPWSTR buffer, int unit, int mode, bool showUnit,
                    int size = QUANTITY_TEXT_SIZE) const;
  LPWSTR FormatShort(LPWSTR buffer, int unit, int mode, bool showUnit,
                     int size = QUANTITY_TEXT_SIZE) const;
  LPWSTR FormatRainfall(LPWSTR buffer, int unit, int mode, bool showUnit,
                        int size = QUANTITY_TEXT_SIZE) const;
  // Miles above 40000 ft, inches below 1 ft, else feet; km above 11000 m, millimetres below
  // 1 m, else metres.
  LPWSTR FormatVisibility(LPWSTR buffer, int unit, int mode, bool showUnit,
                          int size = QUANTITY_TEXT_SIZE) const;

 private:
  double m_Value;
  bool m_Valid;
  int m_Unit;
  double m_Cap;
};

// Unit number of a unit text from downloaded data (longer and more specific words win). The
// text is lowered in place; a text that names no unit reads as kilometres.
int ParseDistanceUnit(LPWSTR text);
// The same reading without a fallback: false (nothing written) for a text that names no
// distance unit.
[[nodiscard]] bool ReadDistanceUnit(LPCWSTR text, int* unit);
