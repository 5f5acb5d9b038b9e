// The device's time zone, for the layer's own use (the device clock's local time, file-time
// conversions, GetTimeZoneInformation). Internal to platform/: the suite never includes this
// header. One reader of the "TimeZone" setting, so every call agrees on the zone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/locale/locale.h"

namespace nvloc {

// HKEY_LOCAL_MACHINE "Platform" "TimeZone" (an IANA id) when it is set and known to ICU;
// otherwise the host's zone; "UTC" when even that is unknown. Read on every call, so a change
// of the setting applies at once.
std::string DeviceTimeZoneId();

// The offset of local time from UTC in minutes (local = UTC + offset) of the zone at the moment
// utcMs (milliseconds since 1970-01-01 UTC), and whether daylight-saving time is in effect then.
// False for a zone ICU does not know.
bool ZoneOffsetAt(const std::string& zoneId, int64_t utcMs, int32_t* offsetMinutes,
                  bool* daylight);

// The zone's information with the rules of the year (in the zone's local time) that holds the
// moment utcMs, and the state at that moment. Returns TIME_ZONE_ID_UNKNOWN, _STANDARD or
// _DAYLIGHT; TIME_ZONE_ID_INVALID for a zone ICU does not know.
DWORD ZoneInformationAt(const std::string& zoneId, int64_t utcMs, TIME_ZONE_INFORMATION* tzi);

}  // namespace nvloc
