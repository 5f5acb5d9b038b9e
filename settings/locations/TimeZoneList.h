// The device's time zones as the location editor lists them, and the refresh of a location's
// offset, zone name and daylight saving from its time-zone index. Both ask the device's city
// database; whether daylight saving is in force is decided by the updater's own rule, so that
// the settings program and the updater never disagree about a location's offset.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/locale/locale.h"

class CWeatherForecast;

struct CTimeZoneItem {
  int id = -1;
  std::u16string text;
};

// "(GMT-08:00) Pacific Time": the sign and the hours and minutes of the bias (UTC = local +
// bias, so a positive bias lies west), then the standard name without its first "Standard" and
// the one character after it.
[[nodiscard]] std::u16string FormatTimeZoneItem(const TIME_ZONE_INFORMATION& record);

// Every zone of the database (indexes 0 to 399) that has a daylight name, by index; empty when
// the database cannot be reached.
[[nodiscard]] std::vector<CTimeZoneItem> ListDeviceTimeZones();

// For a location with a time-zone index: the offset in force (with the daylight bias while
// daylight saving is), and the zone's name, stored when they changed, and the time stamp of the
// refresh. A location whose time zone is set by hand keeps its own daylight-saving flag for the
// offset; *daylightNow reports the zone's own rule either way. False, nothing changed, without
// an index or a database record. *changed (when given) becomes true on a change, never false.
[[nodiscard]] bool RefreshLocationTimeZone(CWeatherForecast* location, bool* changed,
                                           bool* daylightNow);
