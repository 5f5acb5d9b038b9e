// The device clock and conversions between system times, file times and local time.
//
// The device clock is the host clock plus the device's clock offset, which lives in the
// registry (HKEY_LOCAL_MACHINE "Platform" "ClockOffsetMs", REG_SZ milliseconds). Reading the
// registry on every GetSystemTime would make the debug log's time stamps expensive, so the offset
// and the time-zone id are cached and read again only when the registry's change stamp moves
// (any program's change, or another device root), and at most a second after the last read, for
// a host time zone that changed meanwhile.
#include <time.h>

#include <charconv>
#include <chrono>
#include <mutex>

#include "platform/device/device.h"
#include "platform/kernel/device_clock.h"
#include "platform/kernel/device_zone.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/kernel_internal.h"
#include "platform/registry/change_stamp.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvk {
namespace {

const int64_t kTicksPerMs = 10000;
const int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601
const int64_t kDaysFrom1601To1970 = 134774;
const char16_t kPlatformKey[] = u"Platform";
const char16_t kOffsetValue[] = u"ClockOffsetMs";
// The farthest the device clock may be set from the host's, either way: some three centuries.
// A setting beyond is a mistake, not a clock, and reads as none; within it, every sum of the
// offset and a host time fits the 64-bit count of 100 ns and the calendar.
const int64_t kMaxOffsetMs = 300LL * 366 * 86400000;

bool TicksFromSystemTime(const SYSTEMTIME* st, int64_t* ticks) {
  if (!st || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return false;
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysFrom1601To1970;
  int64_t ms = ((days * 24 + st->wHour) * 60 + st->wMinute) * 60000LL + st->wSecond * 1000LL +
               st->wMilliseconds;
  *ticks = ms * kTicksPerMs;
  return true;
}

bool SystemTimeFromTicks(int64_t ticks, SYSTEMTIME* st) {
  if (ticks < 0) return false;
  int64_t ms = ticks / kTicksPerMs;
  int64_t days = ms / 86400000LL;
  int64_t rest = ms % 86400000LL;
  int y, m, d;
  CivilFromDays(days - kDaysFrom1601To1970, &y, &m, &d);
  if (y > 30827) return false;
  st->wYear = (WORD)y;
  st->wMonth = (WORD)m;
  st->wDay = (WORD)d;
  st->wDayOfWeek = (WORD)((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = (WORD)(rest / 3600000);
  st->wMinute = (WORD)(rest / 60000 % 60);
  st->wSecond = (WORD)(rest / 1000 % 60);
  st->wMilliseconds = (WORD)(rest % 1000);
  return true;
}

int64_t TicksOf(const FILETIME* ft) {
  return (int64_t)(((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime);
}

void SetTicks(FILETIME* ft, int64_t ticks) {
  ft->dwLowDateTime = (DWORD)((uint64_t)ticks & 0xFFFFFFFFu);
  ft->dwHighDateTime = (DWORD)((uint64_t)ticks >> 32);
}

int64_t HostNowTicks() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * 10000000LL + ts.tv_nsec / 100 + kUnixEpochTicks;
}

struct Cache {
  std::mutex lock;
  bool valid = false;
  std::chrono::steady_clock::time_point readAt;
  nvreg::ChangeStamp stamp;
  int64_t offsetMs = 0;
  // The zone is looked up only when asked for: UTC alone (GetSystemTime, the file times) needs
  // the offset, and finding a zone loads the host's zone data. Read with the offset it belongs to.
  bool zoneRead = false;
  std::string zoneId;
};

Cache& TheCache() {
  static auto* c = new Cache;
  return *c;
}

// The clock setting's text as milliseconds: the whole text one decimal number within the
// offset's range; anything else (a number too large for any clock, a word, a number followed by
// more) is no setting, 0.
int64_t OffsetFromText(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto read = std::from_chars(text.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end) return 0;
  return value < -kMaxOffsetMs || value > kMaxOffsetMs ? 0 : value;
}

int64_t ReadOffsetSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  WCHAR buf[64] = {};
  DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, kOffsetValue, nullptr, &type, (LPBYTE)buf, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return 0;
  std::string text;
  for (size_t i = 0; i < size / sizeof(WCHAR) && buf[i]; ++i) {
    // Only digits and a sign can make the number; anything else spoils it whole.
    if (buf[i] > 0x7F) return 0;
    text.push_back((char)buf[i]);
  }
  return OffsetFromText(text);
}

// Brings the cache up to date, the zone as well when withZone; called with the cache's lock held.
void RefreshLocked(Cache& c, bool withZone) {
  nvreg::ChangeStamp stamp;
  const bool stamped = nvreg::ReadChangeStamp(&stamp) && stamp.Settled();
  auto now = std::chrono::steady_clock::now();
  DWORD saved = GetLastError();
  if (c.valid && stamped && stamp == c.stamp && now - c.readAt < std::chrono::seconds(1)) {
    if (withZone && !c.zoneRead) {
      c.zoneId = DeviceTimeZoneId();
      c.zoneRead = true;
      SetLastError(saved);
    }
    return;
  }
  c.offsetMs = ReadOffsetSetting();
  c.zoneRead = withZone;
  c.zoneId = withZone ? DeviceTimeZoneId() : std::string();
  SetLastError(saved);
  c.stamp = stamp;
  c.readAt = now;
  // Read while a change was under way, or without a store: read again next time.
  c.valid = stamped;
}

// The zone's offset (local = UTC + offset) at a UTC moment, in ticks.
int64_t ZoneOffsetTicksAt(const std::string& zone, int64_t utcTicks) {
  int32_t minutes = 0;
  bool daylight = false;
  if (!ZoneOffsetAt(zone, (utcTicks - kUnixEpochTicks) / kTicksPerMs, &minutes, &daylight))
    return 0;
  return (int64_t)minutes * 60 * 10000000LL;
}

bool StoreOffset(int64_t offsetMs) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlatformKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::u16string text = nvtext::FromUtf8(std::to_string(offsetMs));
  LONG rc = RegSetValueExW(key, kOffsetValue, 0, REG_SZ, (const BYTE*)text.c_str(),
                           (DWORD)((text.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return false;
  DeviceTimeSettingsChanged();
  return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (int64_t)doe - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = (int64_t)yoe + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = (int)(doy - (153 * mp + 2) / 5 + 1);
  *m = (int)(mp < 10 ? mp + 3 : mp - 9);
  *y = (int)(yy + (*m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

int64_t CachedClockOffsetMs() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lk(c.lock);
  RefreshLocked(c, false);
  return c.offsetMs;
}

namespace {

// The zone and the clock's offset from one look at the cache: the local time needs both, and the
// download counters ask for it at every page.
std::string CachedZoneAndOffset(int64_t* offsetMs) {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lk(c.lock);
  RefreshLocked(c, true);
  *offsetMs = c.offsetMs;
  return c.zoneId;
}

}  // namespace

std::string CachedDeviceTimeZoneId() {
  int64_t offsetMs = 0;
  return CachedZoneAndOffset(&offsetMs);
}

int64_t DeviceNowFileTime() { return HostNowTicks() + CachedClockOffsetMs() * kTicksPerMs; }

void DeviceTimeSettingsChanged() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> lk(c.lock);
  c.valid = false;
}

}  // namespace nvk

using namespace nvk;

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) SystemTimeFromTicks(DeviceNowFileTime(), lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  int64_t offsetMs = 0;
  const std::string zone = CachedZoneAndOffset(&offsetMs);
  const int64_t utc = HostNowTicks() + offsetMs * kTicksPerMs;
  SystemTimeFromTicks(utc + ZoneOffsetTicksAt(zone, utc), lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) SetTicks(lpSystemTimeAsFileTime, DeviceNowFileTime());
}

BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
  int64_t ticks;
  if (!TicksFromSystemTime(lpSystemTime, &ticks)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t offsetMs = (ticks - HostNowTicks()) / kTicksPerMs;
  // A time farther from the host's than the setting may hold would read back as no setting.
  if (offsetMs < -kMaxOffsetMs || offsetMs > kMaxOffsetMs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!StoreOffset(offsetMs)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
  int64_t local;
  if (!TicksFromSystemTime(lpSystemTime, &local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset in force at the local time given: first guessed from the local time taken as
  // UTC, then taken at the UTC moment that guess gives.
  std::string zone = CachedDeviceTimeZoneId();
  int64_t utc = local - ZoneOffsetTicksAt(zone, local);
  utc = local - ZoneOffsetTicksAt(zone, utc);
  SYSTEMTIME st;
  if (!SystemTimeFromTicks(utc, &st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return SetSystemTime(&st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  int64_t ticks;
  if (!lpFileTime || !TicksFromSystemTime(lpSystemTime, &ticks)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetTicks(lpFileTime, ticks);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || !SystemTimeFromTicks(TicksOf(lpFileTime), lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t bias = ZoneOffsetTicksAt(CachedDeviceTimeZoneId(), DeviceNowFileTime());
  SetTicks(lpLocalFileTime, TicksOf(lpFileTime) + bias);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t bias = ZoneOffsetTicksAt(CachedDeviceTimeZoneId(), DeviceNowFileTime());
  SetTicks(lpFileTime, TicksOf(lpLocalFileTime) - bias);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  uint64_t a = (uint64_t)TicksOf(lpFileTime1), b = (uint64_t)TicksOf(lpFileTime2);
  return a < b ? -1 : a > b ? 1 : 0;
}
