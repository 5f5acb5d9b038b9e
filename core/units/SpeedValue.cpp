/*
 * Keeps one wind speed as it was given and converts it on demand: between the four measured units
 * by a factor table, to and from Beaufort by way of knots. Get does the conversion, GetRounded
 * rounds its result and Format uses both. For a Beaufort result Get calls GetRounded for knots,
 * which calls Get once more; this ends there because knots are a measured unit. ReadSpeedUnit
 * recognises unit texts, and ParseSpeedUnit adds a default and a log entry.
 */
#include "core/units/SpeedValue.h"

#include <climits>
#include <cmath>
#include <iterator>

#include "core/base/LanguageLibrary.h"
#include "core/log/DebugLog.h"
#include "core/units/UnitValueHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/text/wtext.h"

using nvunits::TruncateToInt;

namespace {

int NormalizeUnit(int unit) {
  // Beaufort passes through as 4, which is no index into the 4 x 4 factors, so Get has to handle
  // it before it reads the table.
  return (unit >= SPEED_MPH && unit <= SPEED_BEAUFORT) ? unit : SPEED_MPH;
}

// Factors between the four measured units, [to][from].
const double kFactors[4][4] = {
    // from mph, km/h, knots, m/s
    {1.0, 0.621371192237334, 1.1507794479291786, 2.2369362920544025},  // to mph
    {1.609344, 1.0, 1.852, 3.6},                                       // to km/h
    {0.868976241971904, 0.5399568035, 1.0, 1.9438444926},              // to knots
    {0.44704, 0.2777777777777778, 0.5144444444, 1.0},                  // to m/s
};

// Upper bound in whole knots of each force 0 to 11; above the last is force 12.
const int kBeaufortUpperKnots[12] = {0, 3, 6, 10, 16, 21, 27, 33, 40, 47, 55, 63};

const WCHAR* const kUnitTexts[5] = {u"mph", u"km/h", u"knots", u"m/s", u"F"};
const UINT kUnitTextIds[5] = {kTextUnitMph, kTextUnitKmh, kTextUnitKnots, kTextUnitMs, kTextUnitBeaufort};

// Language text of a calm wind.
const UINT kCalmTextId = kTextCalm;
const WCHAR kCalmText[] = u"Calm";

}  // namespace

int BeaufortForceToKnots(int force) {
  // Forces 1 to 11 repeat the upper bounds in kBeaufortUpperKnots, so a force turned into knots
  // and back stays the same: 5 gives 21 knots, and 21 gives 5. Change both tables together.
  static const int kKnots[13] = {0, 3, 6, 10, 16, 21, 27, 33, 40, 47, 55, 63, 80};
  if (force < 1 || force > 12) return 0;
  return kKnots[force];
}

CSpeedValue::CSpeedValue() { Reset(); }

void CSpeedValue::Reset() {
  m_Value = 0.0;
  m_Valid = false;
  m_Unit = SPEED_MPH;
}

void CSpeedValue::CopyFrom(const CSpeedValue& other) {
  if (&other == this) return;
  m_Value = other.m_Value;
  m_Valid = other.m_Valid;
  m_Unit = other.m_Unit;
}

bool CSpeedValue::Set(double value, int unit) {
  if (!std::isfinite(value)) return false;
  m_Value = value;
  m_Unit = unit;
  m_Valid = true;
  return true;
}

double CSpeedValue::Get(int unit) const {
  if (!m_Valid) return SPEED_NOT_VALID;
  const int from = NormalizeUnit(m_Unit);
  const int to = NormalizeUnit(unit);
  if (from == to) return m_Value;
  if (to == SPEED_BEAUFORT) {
    // The bounds are whole knots, so the speed is rounded first: 20 km/h is 10.8 knots, rounds to
    // 11, exceeds the 10 of force 3 and gives force 4. From 64 knots on, the loop finds no bound
    // and the result is 12.
    const int knots = GetRounded(SPEED_KNOTS);
    if (knots < 1) return 0.0;
    for (int force = 1; force < 12; ++force)
      if (knots <= kBeaufortUpperKnots[force]) return (double)force;
    return 12.0;
  }
  if (from == SPEED_BEAUFORT) {
    // A fraction of a force is dropped, so 5.9 counts as force 5, or 21 knots.
    const double knots = (double)BeaufortForceToKnots(TruncateToInt(m_Value));
    return knots * kFactors[to][SPEED_KNOTS];
  }
  return m_Value * kFactors[to][from];
}

int CSpeedValue::GetRounded(int unit) const { return TruncateToInt(Get(unit) + 0.5); }

LPWSTR CSpeedValue::Format(LPWSTR buffer, int unit, int mode, bool showUnit, int size) const {
  if (!buffer || size <= 0) return buffer;
  if (!m_Valid) {
    swprintf(buffer, (size_t)size, u"??");
    return buffer;
  }
  // The rounded speed is tested, so the limit lies at half a mile per hour: 0.4 mph reads as calm,
  // 0.6 mph shows as a number.
  if (GetRounded(SPEED_MPH) < 1) {
    SharedString calm = LoadLanguageString(kCalmTextId, kCalmText);
    // The calm text is read into 32 characters.
    WCHAR text[32] = {};
    // wcsncpy writes no terminator when the source fills the count; the zeroed 32nd character
    // supplies it.
    wcsncpy(text, calm.GetText(), 31);
    swprintf(buffer, (size_t)size, u"%s", text);
    return buffer;
  }
  WCHAR suffix[16] = {};
  if (showUnit) GetSpeedAbbreviation(*this, suffix, 16, unit);
  if (NormalizeUnit(unit) == SPEED_BEAUFORT && showUnit) {
    // Beaufort puts the unit before the number, as in "F 4", and ignores the mode. Without the
    // unit the mode applies, so mode 1 gives "4.0".
    swprintf(buffer, (size_t)size, u"%s %d", suffix, GetRounded(SPEED_BEAUFORT));
    return buffer;
  }
  switch (mode) {
    case 1:
      swprintf(buffer, (size_t)size, u"%2.1lf%s", Get(unit), suffix);
      break;
    case 2:
      swprintf(buffer, (size_t)size, u"%2.2lf%s", Get(unit), suffix);
      break;
    default:
      swprintf(buffer, (size_t)size, u"%d%s", GetRounded(unit), suffix);
      break;
  }
  return buffer;
}

LPWSTR GetSpeedAbbreviation(const CSpeedValue& speed, LPWSTR buffer, int size, int unit) {
  (void)speed;
  if (!buffer) return buffer;
  if (size < 7) {
    LogMessage(u"GetSpeedAbbreviation - incomplete string");
    // Zeros leave the caller an empty string instead of old buffer contents.
    for (int i = 0; i < size; ++i) buffer[i] = 0;
    return buffer;
  }
  const int u = NormalizeUnit(unit);
  nvunits::WriteUnitText(buffer, size, kUnitTextIds[u], kUnitTexts[u]);
  return buffer;
}

bool ReadSpeedUnit(LPCWSTR text, int* unit) {
  // Whole names first: the short ones services send ("kn", "mp/h") hold none of the words below.
  static const nvunits::UnitWord kNames[] = {
      {u"km/h", SPEED_KMH},  {u"kmh", SPEED_KMH},  {u"mph", SPEED_MPH},
      {u"mp/h", SPEED_MPH},  {u"kn", SPEED_KNOTS}, {u"kt", SPEED_KNOTS},
      {u"kts", SPEED_KNOTS}, {u"m/s", SPEED_MS},   {u"bft", SPEED_BEAUFORT},
  };
  // The first hit decides, so a longer or more specific word comes before the words it holds:
  // "kilometres per hour" holds "me", "kts" names no other unit.
  static const nvunits::UnitWord kWords[] = {
      {u"kilomet", SPEED_KMH}, {u"kph", SPEED_KMH},    {u"k/h", SPEED_KMH}, {u"km", SPEED_KMH},
      {u"mph", SPEED_MPH},     {u"mil", SPEED_MPH},    {u"m/h", SPEED_MPH}, {u"knot", SPEED_KNOTS},
      {u"kt", SPEED_KNOTS},    {u"b", SPEED_BEAUFORT}, {u"me", SPEED_MS},   {u"ms", SPEED_MS},
      {u"m/s", SPEED_MS},      {u"mps", SPEED_MS},
  };
  const std::u16string normal = nvunits::NormalUnitText(text);
  // Parts of words are searched only when no whole name fits: "kn" is settled by the first list,
  // "kilometres per hour" by the second.
  return nvunits::FindUnitWord(normal, kNames, std::size(kNames), true, unit) ||
         nvunits::FindUnitWord(normal, kWords, std::size(kWords), false, unit);
}

int ParseSpeedUnit(LPWSTR text) {
  if (!text) return SPEED_MPH;
  _wcslwr(text);
  int unit = SPEED_MPH;
  if (ReadSpeedUnit(text, &unit)) return unit;
  LogMessage(u"Convert speed unit string - do not understand \"%s\"", text);
  return SPEED_MPH;
}
