/*
 * Holds one pressure reading exactly as it was given and converts it only on request, so showing
 * it in several units adds no rounding error to the stored number. Readings enter through Set,
 * directly or by way of SetFromText; Convert multiplies by one table factor, and GetRounded and
 * Format take their numbers from it. The functions after the class turn a tendency into a symbol
 * and a unit text into a unit number.
 */
#include "core/units/PressureValue.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/text/TextHelpers.h"
#include "core/units/UnitValueHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

using nvunits::TruncateToInt;

namespace {

// Millibar and hectopascal share one row and one column of the factors.
int NormalizeUnit(int unit) {
  // Hectopascal is number 4, past the end of the 4 x 4 factor table, so it has to become millibar
  // before it can serve as an index.
  if (unit == PRESSURE_HPA) return PRESSURE_MBAR;
  return (unit >= PRESSURE_MBAR && unit <= PRESSURE_PA) ? unit : PRESSURE_MBAR;
}

// [to][from]
const double kFactors[4][4] = {
    // from mBar/hPa, inHg, mmHg, Pa
    {1.0, 33.8638896, 1.333224, 0.01},                                       // to mBar/hPa
    {0.02952998051352022, 1.0, 0.03937007874015748, 0.0002952998051352022},  // to inHg
    {0.7500615050434136, 25.4, 1.0, 0.0075006150504341364},                  // to mmHg
    {100.0, 3386.38896, 133.3224, 1.0},                                      // to Pa
};

const WCHAR* const kUnitTexts[5] = {u"mBar", u"inHg", u"mmHg", u"Pa", u"hPa"};
const UINT kUnitTextIds[5] = {kTextUnitMbar, kTextUnitInHg, kTextUnitMmHg, kTextUnitPa, kTextUnitHpa};

}  // namespace

CPressureValue::CPressureValue() { Clear(); }

void CPressureValue::Clear() {
  m_Value = 0.0;
  m_Valid = false;
  m_Unit = PRESSURE_INHG;
}

void CPressureValue::CopyFrom(const CPressureValue& other) {
  if (&other == this) return;
  m_Value = other.m_Value;
  m_Valid = other.m_Valid;
  m_Unit = other.m_Unit;
}

bool CPressureValue::Set(double value, int unit) {
  if (!std::isfinite(value)) return false;
  m_Value = value;
  // The unit is stored unchecked: an unknown number stays visible through GetUnit and counts as
  // millibar only when the value is converted or labelled.
  m_Unit = unit;
  m_Valid = true;
  return true;
}

bool CPressureValue::SetFromText(LPCWSTR text, int unit) {
  double value = 0.0;
  if (!ParseDouble(text, &value)) return false;
  return Set(value, unit);
}

double CPressureValue::Convert(int unit) const {
  if (!m_Valid) return 0.0;
  if (m_Unit == unit) return m_Value;
  const int from = NormalizeUnit(m_Unit);
  const int to = NormalizeUnit(unit);
  if (from == to) return m_Value;
  // The row is the target and the column the source: 29.92 inHg to millibar takes kFactors[0][1],
  // and 29.92 x 33.8638896 gives about 1013.21.
  return m_Value * kFactors[to][from];
}

int CPressureValue::GetRounded(int unit) const { return TruncateToInt(Convert(unit) + 0.5); }

LPWSTR CPressureValue::GetUnitText(LPWSTR buffer, int size, int unit) const {
  if (!buffer || size <= 5) return buffer;
  // Hectopascal keeps its own entry here, unlike in NormalizeUnit, because its label differs
  // although its number does not.
  const int u = (unit >= PRESSURE_MBAR && unit <= PRESSURE_HPA) ? unit : PRESSURE_MBAR;
  nvunits::WriteUnitText(buffer, size, kUnitTextIds[u], kUnitTexts[u]);
  return buffer;
}

LPWSTR CPressureValue::Format(LPWSTR buffer, int unit, int mode, int tendency, bool showUnit,
                              int size) const {
  if (!buffer || size <= 0) return buffer;
  if (!m_Valid) {
    swprintf(buffer, (size_t)size, u"??");
    return buffer;
  }
  const int n = GetRounded(unit);
  const double x = Convert(unit);
  WCHAR tendencyText[4] = {};
  FormatPressureTendencySymbol(tendency, tendencyText, 4, true);
  WCHAR unitText[16] = {};
  if (showUnit) GetUnitText(unitText, 16, unit);
  // Any mode but 0, 1 and 2 picks the decimals by the rounded number n: 29.92 shows as "29.92",
  // 760 as "760.0" and 1013.21 as "1013".
  if (mode == 0)
    swprintf(buffer, (size_t)size, u"%d%s%s", n, unitText, tendencyText);
  else if (mode == 1)
    swprintf(buffer, (size_t)size, u"%2.1lf%s%s", x, unitText, tendencyText);
  else if (mode == 2 || n < 100)
    swprintf(buffer, (size_t)size, u"%2.2lf%s%s", x, unitText, tendencyText);
  else if (n > 999)
    swprintf(buffer, (size_t)size, u"%d%s%s", n, unitText, tendencyText);
  else
    swprintf(buffer, (size_t)size, u"%3.1lf%s%s", x, unitText, tendencyText);
  return buffer;
}

LPWSTR FormatPressureTendencySymbol(int tendency, LPWSTR buffer, int size, bool leadingBlank) {
  if (!buffer || size <= 2) return buffer;
  switch (tendency) {
    case PRESSURE_TENDENCY_NONE:
      buffer[0] = 0;
      break;
    case PRESSURE_TENDENCY_RISING:
      swprintf(buffer, (size_t)size, leadingBlank ? u" \u039B" : u"\u039B");
      break;
    case PRESSURE_TENDENCY_FALLING:
      swprintf(buffer, (size_t)size, leadingBlank ? u" V" : u"V");
      break;
    default:
      swprintf(buffer, (size_t)size, u"-");
      break;
  }
  return buffer;
}

bool ReadPressureUnit(LPCWSTR text, int* unit) {
  // The order matters where words overlap: "mmhg" and "inhg" also hold "h", and "hpa" also holds
  // "p", so "h" stands after the first two and before "p".
  static const nvunits::UnitWord kWords[] = {
      {u"mb", PRESSURE_MBAR}, {u"mm", PRESSURE_MMHG}, {u"in", PRESSURE_INHG},
      {u"h", PRESSURE_HPA},   {u"p", PRESSURE_PA},
  };
  return nvunits::FindUnitWord(nvunits::NormalUnitText(text), kWords, std::size(kWords), false,
                               unit);
}

int ParsePressureUnit(LPWSTR text) {
  if (!text) return PRESSURE_MBAR;
  _wcslwr(text);
  int unit = PRESSURE_MBAR;
  if (ReadPressureUnit(text, &unit)) return unit;
  // An empty text takes the default without a log entry; only a unit that is present but not
  // understood is reported.
  if (text[0]) LogMessage(u"Convert pressure unit string - do not understand \"%s\"", text);
  return PRESSURE_MBAR;
}
