// A location's offset, zone name and daylight saving refreshed from its time-zone index in the
// device's city database, with the daylight-saving rule it uses. Every program refreshes a
// location's time zone through this one rule, so that no two of them disagree about its offset.
#pragma once

#include "platform/base/types.h"
#include "platform/locale/locale.h"

class CWeatherForecast;

// The refresh: the zone's offset in force (with the daylight bias while daylight saving is) and
// its name, stored when they changed, and the time stamp of the refresh. A location whose time
// zone is set by hand keeps its own daylight-saving flag for the offset; any other location's
// flag becomes the zone's rule. *daylightNow (when given) receives the zone's own rule either
// way. False, nothing changed, without an index or a database record. *changed (when given)
// becomes true on a change, never false.
bool UpdateTimezoneUsingLocalDatabase(CWeatherForecast* location, bool* changed, bool* daylightNow);
// The yearly rules of a time zone of the city database (offsets and changes) for the year of the
// device clock, read once per zone and year; false when the database has no such zone.
bool ReadTimeZoneRules(int timeZoneId, TIME_ZONE_INFORMATION* record);
// Whether daylight saving is in force at the UTC time: the daylight rule is compared with
// local standard time, the standard rule with local daylight time.
bool IsDaylightSavingNow(const TIME_ZONE_INFORMATION& record, const SYSTEMTIME& utcNow);
// The local date and time of a yearly rule (month, weekday, week 1-5 with 5 the last, hour and
// minute) in the year, as an OLE automation date (days since 1899-12-30).
double TransitionDate(const SYSTEMTIME& rule, int year);
