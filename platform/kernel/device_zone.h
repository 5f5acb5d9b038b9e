// The device's time zone, for the layer's own use: the device clock's local time (kernel),
// file-time conversions, GetTimeZoneInformation and the city database (locale). One reader of
// the "TimeZone" setting and one cache of ICU's zones, so every call agrees on the zone.
// Internal to platform/: the suite never includes this header.
#pragma once

#include <unicode/basictz.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace nvk {

// HKEY_LOCAL_MACHINE "Platform" "TimeZone" (an IANA id) when it is set and known to ICU;
// otherwise the host's zone; "UTC" when even that is unknown. Read on every call, so a change
// of the setting applies at once.
std::string DeviceTimeZoneId();

// The offset of local time from UTC in minutes (local = UTC + offset) of the zone at the moment
// utcMs (milliseconds since 1970-01-01 UTC), and whether daylight-saving time is in effect then.
// False for a zone ICU does not know.
bool ZoneOffsetAt(const std::string& zoneId, int64_t utcMs, int32_t* offsetMinutes, bool* daylight);

// The lock that guards ICU's zones, and the zone of an id under it (null when ICU does not know
// the id); the zone stays valid for the life of the program.
std::mutex& ZoneLock();
const icu::BasicTimeZone* ZoneLocked(const std::string& id);

}  // namespace nvk
