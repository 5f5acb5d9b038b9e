/*
 * Holds one distance in the unit it was set in and turns it into other units, whole numbers and
 * display texts. Conversion goes through metres and leaves the stored value untouched, so repeated
 * reads add no rounding. The specialised formatters just pick a unit, by imperial or metric family
 * or by size, and hand the writing to Format, which deals with invalid values and the cap. The
 * functions at the end read a unit from text.
 */
#include "core/units/DistanceValue.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "core/base/LanguageLibrary.h"
#include "core/text/TextHelpers.h"
#include "core/units/UnitValueHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

using nvunits::TruncateToInt;

namespace {

// The result indexes the tables below, so an unknown unit is taken as miles instead of reaching
// past their ends.
int NormalizeUnit(int unit) {
  return (unit >= DISTANCE_MILES && unit <= DISTANCE_MM) ? unit : DISTANCE_MILES;
}

// These three tables are indexed by unit value and must keep the same order.
const double kMetresPerUnit[7] = {1609.344, 1000.0, 1852.0, 1.0, 0.3048, 0.0254, 0.001};
const WCHAR* const kUnitTexts[7] = {u"miles", u"km", u"NM", u"m", u"ft", u"in", u"mm"};
const UINT kUnitTextIds[7] = {kTextUnitMiles, kTextUnitKm, kTextUnitNm, kTextUnitM, kTextUnitFt, kTextUnitIn, kTextUnitMm};

bool IsImperial(int unit) {
  return unit == DISTANCE_MILES || unit == DISTANCE_NM || unit == DISTANCE_FEET ||
         unit == DISTANCE_INCHES;
}

bool IsMetric(int unit) {
  return unit == DISTANCE_KM || unit == DISTANCE_METRES || unit == DISTANCE_MM;
}

// The unit of the family of the given unit, or the unit itself outside both families.
int FamilyUnit(int unit, int imperial, int metric) {
  if (IsImperial(unit)) return imperial;
  if (IsMetric(unit)) return metric;
  return unit;
}

}  // namespace

CDistanceValue::CDistanceValue() : m_Cap(DISTANCE_DEFAULT_CAP) { Clear(); }

// The cap stays as it is, since it limits the display and is not part of the value.
void CDistanceValue::Clear() {
  m_Value = 0.0;
  m_Valid = false;
  m_Unit = DISTANCE_NM;
}

// The cap is not copied: the target keeps its own.
void CDistanceValue::CopyFrom(const CDistanceValue& other) {
  if (&other == this) return;
  m_Value = other.m_Value;
  m_Valid = other.m_Valid;
  m_Unit = other.m_Unit;
}

// NaN and infinity are refused, and the earlier value then stays in force. The unit is stored
// unchecked; Convert normalises it on each read.
bool CDistanceValue::Set(double value, int unit) {
  if (!std::isfinite(value)) return false;
  m_Value = value;
  m_Unit = unit;
  m_Valid = true;
  return true;
}

bool CDistanceValue::SetFromText(LPCWSTR text, int unit) {
  double value = 0.0;
  if (!ParseDouble(text, &value)) return false;
  return Set(value, unit);
}

double CDistanceValue::Convert(int unit) const {
  if (!m_Valid) return DISTANCE_NOT_VALID;
  const int from = NormalizeUnit(m_Unit);
  const int to = NormalizeUnit(unit);
  if (from == to) return m_Value;
  // For example, 5 NM in km is 5 * 1852 / 1000 = 9.26.
  return m_Value * kMetresPerUnit[from] / kMetresPerUnit[to];
}

// Adding 0.2 before truncating rounds up from a fraction of about .8: 9.26 gives 9, 9.85 gives 10.
int CDistanceValue::GetInt(int unit) const { return TruncateToInt(Convert(unit) + 0.2); }

LPWSTR CDistanceValue::GetUnitText(LPWSTR buffer, int size, int unit) const {
  if (!buffer) return buffer;
  // A buffer this small is zeroed instead of receiving a cut-off unit.
  if (size <= 6) {
    for (int i = 0; i < size; ++i) buffer[i] = 0;
    return buffer;
  }
  const int u = NormalizeUnit(unit);
  nvunits::WriteUnitText(buffer, size, kUnitTextIds[u], kUnitTexts[u]);
  return buffer;
}

LPWSTR CDistanceValue::GetRainfallUnitText(LPWSTR buffer, int size, int unit) const {
  return GetUnitText(buffer, size, FamilyUnit(NormalizeUnit(unit), DISTANCE_INCHES, DISTANCE_MM));
}

LPWSTR CDistanceValue::Format(LPWSTR buffer, int unit, int mode, bool showUnit, int size) const {
  if (!buffer || size <= 0) return buffer;
  if (!m_Valid) {
    swprintf(buffer, (size_t)size, u"??");
    return buffer;
  }
  WCHAR unitText[16] = {};
  GetUnitText(unitText, 16, unit);

  // The cap is in miles and is compared with the whole-mile reading: with a cap of 10, 10.5 miles
  // still prints as itself, while 10.9 counts as 11 and prints ">10", or ">16" in km. A cap of 0
  // or less switches this off.
  if (m_Cap > 0.0 && (double)GetInt(DISTANCE_MILES) > m_Cap) {
    CDistanceValue cap;
    cap.Set(m_Cap, DISTANCE_MILES);
    if (showUnit)
      swprintf(buffer, (size_t)size, u">%d%s", cap.GetInt(unit), unitText);
    else
      swprintf(buffer, (size_t)size, u">%d", cap.GetInt(unit));
    return buffer;
  }

  const int n = GetInt(unit);
  const double x = Convert(unit);
  const WCHAR* format;
  bool whole = false;
  switch (mode) {
    case -1:
      // Decimals shrink as the number grows. The choice uses the rounded n, so 99.9 counts as 100
      // and gets one decimal.
      if (n < 100) {
        format = showUnit ? u"%2.2lf %s" : u"%2.2lf";
      } else if (n < 1000) {
        format = showUnit ? u"%3.1lf %s" : u"%3.1lf";
      } else {
        format = showUnit ? u"%d %s" : u"%d";
        whole = true;
      }
      break;
    case 1:
      format = showUnit ? u"%2.1lf %s" : u"%2.1lf";
      break;
    case 2:
      format = showUnit ? u"%2.2lf %s" : u"%2.2lf";
      break;
    default:
      format = showUnit ? u"%d %s" : u"%d";
      whole = true;
      break;
  }
  // The argument type must match the format: n for %d, x for %lf. Without a %s the extra unitText
  // is ignored.
  if (whole)
    swprintf(buffer, (size_t)size, format, n, unitText);
  else
    swprintf(buffer, (size_t)size, format, x, unitText);
  return buffer;
}

LPWSTR CDistanceValue::FormatLong(LPWSTR buffer, int unit, int mode, bool showUnit,
                                  int size) const {
  return Format(buffer, FamilyUnit(NormalizeUnit(unit), DISTANCE_MILES, DISTANCE_KM), mode,
                showUnit, size);
}

LPWSTR CDistanceValue::FormatShort(LPWSTR buffer, int unit, int mode, bool showUnit,
                                   int size) const {
  return Format(buffer, FamilyUnit(NormalizeUnit(unit), DISTANCE_FEET, DISTANCE_METRES), mode,
                showUnit, size);
}

LPWSTR CDistanceValue::FormatRainfall(LPWSTR buffer, int unit, int mode, bool showUnit,
                                      int size) const {
  return Format(buffer, FamilyUnit(NormalizeUnit(unit), DISTANCE_INCHES, DISTANCE_MM), mode,
                showUnit, size);
}

LPWSTR CDistanceValue::FormatVisibility(LPWSTR buffer, int unit, int mode, bool showUnit,
                                        int size) const {
  const int u = NormalizeUnit(unit);
  int target = u;
  if (IsImperial(u)) {
    const double ft = Convert(DISTANCE_FEET);
    if (ft > 40000.0)
      target = DISTANCE_MILES;
    else if (ft > 0.0 && ft < 1.0)
      target = DISTANCE_INCHES;
    else
      target = DISTANCE_FEET;
  } else if (IsMetric(u)) {
    // The same in metric: 12000 m prints as 12 km, 0.5 m as 500 mm.
    const double m = Convert(DISTANCE_METRES);
    if (m > 11000.0)
      target = DISTANCE_KM;
    else if (m > 0.0 && m < 1.0)
      target = DISTANCE_MM;
    else
      target = DISTANCE_METRES;
  }
  return Format(buffer, target, mode, showUnit, size);
}

bool ReadDistanceUnit(LPCWSTR text, int* unit) {
  // The first hit decides, so a longer or more specific word comes before the words it holds:
  // "millimetres" holds "me" and "mi", "nautical miles" and "nmi" hold "mi".
  static const nvunits::UnitWord kWords[] = {
      {u"nautical", DISTANCE_NM}, {u"nm", DISTANCE_NM},    {u"millim", DISTANCE_MM},
      {u"mm", DISTANCE_MM},       {u"k", DISTANCE_KM},     {u"f", DISTANCE_FEET},
      {u"me", DISTANCE_METRES},   {u"mi", DISTANCE_MILES}, {u"i", DISTANCE_INCHES},
      {u"n", DISTANCE_NM},        {u"m", DISTANCE_METRES},
  };
  // "kilometres" meets "k" before "me", and "miles" meets "mi" before the bare "i" meant for
  // inches.
  return nvunits::FindUnitWord(nvunits::NormalUnitText(text), kWords, std::size(kWords), false,
                               unit);
}

// Lower-cases the caller's text in place, so it must be writable. Null or unrecognised text gives
// km.
int ParseDistanceUnit(LPWSTR text) {
  if (!text) return DISTANCE_KM;
  _wcslwr(text);
  int unit = DISTANCE_KM;
  return ReadDistanceUnit(text, &unit) ? unit : DISTANCE_KM;
}
