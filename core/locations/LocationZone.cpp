// A place's local time by its zone's rules or its stored offset (see LocationZone.h).
#include "core/locations/LocationZone.h"

#include <cmath>

#include "core/locations/TimeZoneRefresh.h"
#include "core/time/Calendar.h"
#include "platform/locale/locale.h"

namespace {

bool ZoneRules(const CLocationZone& zone, TIME_ZONE_INFORMATION* rules) {
  return !zone.setByHand && ReadTimeZoneRules(zone.timeZoneId, rules);
}

// Whole hours and the minutes of the fraction, both truncated toward zero, as the stored offset
// has always been applied.
void ShiftByStoredOffset(float offsetHours, SYSTEMTIME* time, bool backwards) {
  int hours = (int)offsetHours;
  int minutes = (int)((offsetHours - (float)hours) * 60.0f);
  if (backwards) {
    hours = -hours;
    minutes = -minutes;
  }
  if (hours || minutes) AddToSystemTime(time, 0, 0, 0, hours, minutes, 0);
}

}  // namespace

void LocationZoneUtcToLocal(const CLocationZone& zone, SYSTEMTIME* time) {
  if (!time) return;
  TIME_ZONE_INFORMATION rules;
  if (ZoneRules(zone, &rules) && ZoneUtcToLocal(rules, true, time)) return;
  ShiftByStoredOffset(zone.offsetHours, time, false);
}

void LocationZoneLocalToUtc(const CLocationZone& zone, SYSTEMTIME* time, bool later) {
  if (!time) return;
  TIME_ZONE_INFORMATION rules;
  if (ZoneRules(zone, &rules) && ZoneLocalToUtc(rules, true, time, later)) return;
  ShiftByStoredOffset(zone.offsetHours, time, true);
}

int LocationZoneOffsetOnDate(const CLocationZone& zone, const SYSTEMTIME& date) {
  SYSTEMTIME noon = date;
  noon.wHour = 12;
  noon.wMinute = noon.wSecond = noon.wMilliseconds = 0;
  SYSTEMTIME utc = noon;
  LocationZoneLocalToUtc(zone, &utc);
  return (int)std::lround(DiffMinutes(&noon, &utc));
}
