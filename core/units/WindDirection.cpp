#include "core/units/WindDirection.h"

#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

int DegreesToCompassSector(int degrees) {
  // Any angle, however many turns, names a direction.
  int d = degrees % 360;
  if (d < 0) d += 360;
  int sector = (int)(d * (1.0 / 22.5) + 0.5);
  if (sector >= 16) sector -= 16;
  return sector;
}

int CompassSectorToDegrees(int sector) {
  static const int kDegrees[16] = {0,   23,  45,  68,  90,  113, 135, 158,
                                   180, 203, 225, 248, 270, 293, 315, 338};
  if (sector < 0 || sector > 15) return -1;
  return kDegrees[sector];
}

namespace {

bool IsAsciiLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Whether the group stands in the text as a word of its own (no letter right before or after
// it), so that the "N" of "KNOTS" or the "W" of "WIND" names no direction.
bool ContainsWord(LPCWSTR text, LPCWSTR group) {
  const size_t length = wcslen(group);
  for (LPCWSTR p = wcsstr(text, group); p; p = wcsstr(p + 1, group)) {
    const bool before = p > text && IsAsciiLetter(p[-1]);
    const bool after = IsAsciiLetter(p[length]);
    if (!before && !after) return true;
  }
  return false;
}

}  // namespace

int ParseWindDirection(LPCWSTR text) {
  if (!text) return -1;
  // "CALM" and "VAR" also begin longer words ("VARIABLE").
  if (wcsstr(text, u"CALM")) return WIND_DIRECTION_CALM;
  if (wcsstr(text, u"VAR")) return WIND_DIRECTION_VARIABLE;
  // Longer groups first: "NNE" holds "NE" and "N".
  static const struct {
    const WCHAR* group;
    int direction;
  } kGroups[] = {
      {u"NNE", 1},  {u"NEN", 1},  {u"ENN", 1},  {u"NNW", 15}, {u"NWN", 15}, {u"WNN", 15},
      {u"NEE", 3},  {u"ENE", 3},  {u"EEN", 3},  {u"SEE", 5},  {u"ESE", 5},  {u"EES", 5},
      {u"SSE", 7},  {u"SES", 7},  {u"ESS", 7},  {u"SSW", 9},  {u"SWS", 9},  {u"WSS", 9},
      {u"WWS", 11}, {u"WSW", 11}, {u"SWW", 11}, {u"WWN", 13}, {u"WNW", 13}, {u"NWW", 13},
      {u"NE", 2},   {u"EN", 2},   {u"SE", 6},   {u"ES", 6},   {u"SW", 10},  {u"WS", 10},
      {u"NW", 14},  {u"WN", 14},  {u"N", 0},    {u"E", 4},    {u"S", 8},    {u"W", 12},
  };
  for (const auto& entry : kGroups)
    if (ContainsWord(text, entry.group)) return entry.direction;
  // Read checked: "%d" would wrap 4294967386 degrees into 90, a wind from the east.
  LONG degrees = 0;
  if (!ParseLong(text, &degrees)) return -1;
  if (degrees < 0 || degrees > 360) return -1;
  return DegreesToCompassSector(degrees);
}
