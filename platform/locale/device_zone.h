// A time zone's rules in the handheld's form, for GetTimeZoneInformation and the city database
// (the device's zone itself is read by platform/kernel/device_zone.h). Internal to platform/:
// the suite never includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "platform/locale/locale.h"

namespace nvloc {

// The zone's information with the rules of the year (in the zone's local time) that holds the
// moment utcMs, and the state at that moment. Returns TIME_ZONE_ID_UNKNOWN, _STANDARD or
// _DAYLIGHT; TIME_ZONE_ID_INVALID for a zone ICU does not know.
DWORD ZoneInformationAt(const std::string& zoneId, int64_t utcMs, TIME_ZONE_INFORMATION* tzi);

}  // namespace nvloc
