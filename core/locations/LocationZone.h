// A place's local time from a UTC time and back. A stored offset is only the offset in force when
// the place's zone was last refreshed, so a place whose zone the device knows follows its zone's
// rules for the moment converted (an hour before and after a clock change read differently); the
// stored offset serves only a place without such a zone, or one whose zone is set by hand (the
// user's daylight-saving choice then stands). The locations, the weather library's home location
// and the updater's template runs all convert through here, so that no two of them disagree.
#pragma once

#include "platform/base/types.h"

struct CLocationZone {
  // The device's time-zone index ("TimeZoneID"), -1 for none.
  int timeZoneId;
  // "ManualTimezone": the zone and its daylight saving were set by hand.
  bool setByHand;
  // "Timezone", already checked: hours from UTC.
  float offsetHours;
};

// The place's local time of the UTC time, in place.
void LocationZoneUtcToLocal(const CLocationZone& zone, SYSTEMTIME* time);
// The UTC time of the place's local time, in place: a local time that happens twice (the hour
// repeated when the clocks go back) is its earlier moment, or its later one with later set.
void LocationZoneLocalToUtc(const CLocationZone& zone, SYSTEMTIME* time, bool later = false);
// Minutes from UTC to the place's local time in force at noon of the place's date: the offset its
// sun times of that date are reckoned with.
[[nodiscard]] int LocationZoneOffsetOnDate(const CLocationZone& zone, const SYSTEMTIME& date);
