// When a GPS fix may set the device clock.
#include "fetch/gps/GpsClock.h"

#include "core/log/DebugLog.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Two fixes agree when they put the clock within this of each other.
constexpr int64_t kAgreement = 120 * kTicksPerSecond;

int64_t Ticks(const SYSTEMTIME& time) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&time, &ft)) return 0;
  return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// No fix before this suite was made is a real one.
int64_t SuiteBuilt() {
  SYSTEMTIME built{};
  built.wYear = 2026;
  built.wMonth = 1;
  built.wDay = 1;
  return Ticks(built);
}

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

}  // namespace

bool CGpsClock::Offer(const SYSTEMTIME& fixUtc, bool real) {
  const int64_t fix = real ? Ticks(fixUtc) : 0;
  if (fix < SuiteBuilt()) {
    LogMessage(u"GPS fix time %04d/%02d/%02d %02d:%02d:%02d is not a real one - clock not set", fixUtc.wYear,
               fixUtc.wMonth, fixUtc.wDay, fixUtc.wHour, fixUtc.wMinute, fixUtc.wSecond);
    return false;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  const int64_t offset = fix - Ticks(now);
  const bool agreed = m_HavePending && Magnitude(offset - m_PendingOffset) <= kAgreement;
  if (Magnitude(offset) > kTicksPerDay && !agreed) {
    LogMessage(u"GPS fix time %04d/%02d/%02d %02d:%02d:%02d moves the clock by more than a day - waiting for a "
               u"second fix",
               fixUtc.wYear, fixUtc.wMonth, fixUtc.wDay, fixUtc.wHour, fixUtc.wMinute, fixUtc.wSecond);
    m_HavePending = true;
    m_PendingOffset = offset;
    return false;
  }
  m_HavePending = false;
  return SetSystemTime(&fixUtc) != FALSE;
}
