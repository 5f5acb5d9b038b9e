// The device clock and its calendar arithmetic, for the layer's own use. Internal to
// platform/: the suite never includes this header.
#pragma once

#include <cstdint>
#include <string>

namespace nvk {

// The device clock now: 100-nanosecond intervals since 1601-01-01 UTC (a FILETIME's value).
int64_t DeviceNowFileTime();

// The device's time zone id (as DeviceTimeZoneId, device_zone.h) and clock offset, cached:
// re-read at most once a second, and at once after a change made through the layer in any
// program.
std::string CachedDeviceTimeZoneId();
int64_t CachedClockOffsetMs();

// Tells every program of the device that the clock offset or the time-zone setting changed, so
// their caches re-read it at their next use (the time-zone setter calls this after writing
// "TimeZone").
void DeviceTimeSettingsChanged();

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int* y, int* m, int* d);
// The days of month m (1-12) in year y.
int DaysInMonth(int y, int m);

}  // namespace nvk
