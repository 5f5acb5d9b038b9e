// The device clock, for the layer's own use. Internal to platform/: the suite never includes
// this header.
#pragma once

#include <cstdint>
#include <string>

namespace nvk {

// The device clock now: 100-nanosecond intervals since 1601-01-01 UTC (a FILETIME's value).
int64_t DeviceNowFileTime();

// The device's time zone id (as nvloc::DeviceTimeZoneId) and clock offset, cached: re-read at
// most once a second, and at once after a change made through the layer in any program.
std::string CachedDeviceTimeZoneId();
int64_t CachedClockOffsetMs();

// Tells every program of the device that the clock offset or the time-zone setting changed, so
// their caches re-read it at their next use (the time-zone setter calls this after writing
// "TimeZone").
void DeviceTimeSettingsChanged();

}  // namespace nvk
