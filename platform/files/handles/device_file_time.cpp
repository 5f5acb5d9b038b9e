/*
 * Converts file times between the host's clock and the device's by joining a FILETIME's halves
 * into one 64-bit count, adding the cached clock offset towards the device and subtracting it
 * towards the host.
 */
#include "platform/files/handles/device_file_time.h"

#include <cstdint>

#include "platform/files/file_status.h"
#include "platform/kernel/device_clock.h"

namespace nvfs {

namespace {

constexpr int64_t kFileTimeUnitsPerMs = 10000;

int64_t Value(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromValue(int64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

// An offset of 1500 ms gives 15,000,000 units.
int64_t OffsetUnits() { return nvk::CachedClockOffsetMs() * kFileTimeUnitsPerMs; }

}  // namespace

void ToDeviceFileTime(const struct timespec& host, FILETIME* ft) {
  // GetFileTime passes its optional outputs on unchecked and relies on this.
  if (!ft) return;
  FILETIME hostTime;
  ToFileTime(host, &hostTime);
  *ft = FromValue(Value(hostTime) + OffsetUnits());
}

struct timespec FromDeviceFileTime(const FILETIME& ft) {
  return FromFileTime(FromValue(Value(ft) - OffsetUnits()));
}

}  // namespace nvfs
