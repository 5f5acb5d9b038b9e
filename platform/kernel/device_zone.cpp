// The device's time zone and ICU's zones, kept once for the device clock and the locale area.
#include "platform/kernel/device_zone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace nvk {
namespace {

// Takes ZoneLock itself, and that mutex is not recursive, so a caller must not already hold it.
bool KnownZone(const std::string& id) {
  std::lock_guard<std::mutex> g(ZoneLock());
  return ZoneLocked(id) != nullptr;
}

std::string HostZoneId() {
  // Detected once per process: a later change of the host's zone is not seen until the program
  // restarts. An unknown zone is kept as an empty id.
  static const std::string host = [] {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::detectHostTimeZone());
    std::string id;
    if (tz && *tz != icu::TimeZone::getUnknown()) {
      icu::UnicodeString s;
      tz->getID(s);
      s.toUTF8String(id);
    }
    return id;
  }();
  return host;
}

std::string ReadZoneSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Platform", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return "";
  }
  WCHAR buf[128] = {};
  // One character of the zeroed buffer is held back, so the text ends in a zero even if the stored
  // value has none. At most 127 characters fit; a longer value makes the query fail and counts as
  // not set.
  DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, u"TimeZone", nullptr, &type, (LPBYTE)buf, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  std::string id;
  for (size_t i = 0; i < size / sizeof(WCHAR) && buf[i]; ++i) {
    if (buf[i] >= 0x80) return "";  // zone ids are plain ASCII
    id += (char)buf[i];
  }
  return id;
}

}  // namespace

std::mutex& ZoneLock() {
  static std::mutex lock;
  return lock;
}

const icu::BasicTimeZone* ZoneLocked(const std::string& id) {
  static std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;
  auto it = zones.find(id);
  if (it != zones.end()) {
    return static_cast<const icu::BasicTimeZone*>(it->second.get());
  }
  std::unique_ptr<icu::TimeZone> tz(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  // For an id it does not know, ICU hands back its "unknown" zone rather than null, hence the
  // comparison. The dynamic_cast check is what allows the static_casts here and on cached entries.
  // Failed ids are not cached.
  if (!tz || *tz == icu::TimeZone::getUnknown() || !dynamic_cast<icu::BasicTimeZone*>(tz.get())) {
    return nullptr;
  }
  auto* basic = static_cast<const icu::BasicTimeZone*>(tz.get());
  // The move hands over ownership but leaves the object where it is, and entries are never erased,
  // so basic stays valid.
  zones[id] = std::move(tz);
  return basic;
}

std::string DeviceTimeZoneId() {
  // The registry calls may change the thread's last error; it is put back so that asking for the
  // zone leaves no trace.
  DWORD saved = GetLastError();
  std::string id = ReadZoneSetting();
  SetLastError(saved);
  if (!id.empty() && KnownZone(id)) return id;
  id = HostZoneId();
  if (!id.empty() && KnownZone(id)) return id;
  return "UTC";
}

bool ZoneOffsetAt(const std::string& zoneId, int64_t utcMs, int32_t* offsetMinutes,
                  bool* daylight) {
  std::lock_guard<std::mutex> g(ZoneLock());
  const icu::BasicTimeZone* tz = ZoneLocked(zoneId);
  if (!tz) return false;
  int32_t raw = 0, dst = 0;
  UErrorCode st = U_ZERO_ERROR;
  // The false says that utcMs is UTC, not local time. Berlin in summer gives raw 3600000 and dst
  // 3600000 milliseconds, thus 120 minutes and daylight true.
  tz->getOffset((UDate)utcMs, false, raw, dst, st);
  if (U_FAILURE(st)) return false;
  if (offsetMinutes) *offsetMinutes = (raw + dst) / 60000;
  if (daylight) *daylight = dst != 0;
  return true;
}

}  // namespace nvk
