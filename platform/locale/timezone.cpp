#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/device_clock.h"
#include "platform/kernel/device_zone.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/device_zone.h"
#include "platform/registry/registry.h"

namespace nvloc {
namespace {

constexpr int64_t kMsPerMinute = 60 * 1000;
constexpr int64_t kMsPerDay = 24 * 60 * kMsPerMinute;

using nvk::CivilFromDays;
using nvk::DaysFromCivil;
using nvk::DaysInMonth;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The wall-clock time ms (milliseconds since 1970 in local reckoning) in the handheld's rule
// form: the weekday of the month, counted in weeks, 5 standing for the last.
SYSTEMTIME RuleForm(int64_t wallMs) {
  int64_t days = FloorDiv(wallMs, kMsPerDay);
  int64_t msOfDay = wallMs - days * kMsPerDay;
  int y, m, d;
  CivilFromDays(days, &y, &m, &d);
  SYSTEMTIME st;
  memset(&st, 0, sizeof st);
  st.wYear = 0;
  st.wMonth = (WORD)m;
  st.wDayOfWeek = (WORD)(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wDay = (WORD)(d + 7 > DaysInMonth(y, m) ? 5 : (d - 1) / 7 + 1);
  st.wHour = (WORD)(msOfDay / (60 * kMsPerMinute));
  st.wMinute = (WORD)(msOfDay / kMsPerMinute % 60);
  st.wSecond = (WORD)(msOfDay / 1000 % 60);
  return st;
}

void CopyName(WCHAR* dst, const icu::UnicodeString& name) {
  int32_t n = name.length();
  if (n > 31) n = 31;
  for (int32_t i = 0; i < n; ++i) dst[i] = name.charAt(i);
  dst[n] = 0;
}

}  // namespace

DWORD ZoneInformationAt(const std::string& zoneId, int64_t utcMs, TIME_ZONE_INFORMATION* tzi) {
  std::lock_guard<std::mutex> g(nvk::ZoneLock());
  const icu::BasicTimeZone* tz = nvk::ZoneLocked(zoneId);
  if (!tz || !tzi) return TIME_ZONE_ID_INVALID;
  memset(tzi, 0, sizeof *tzi);
  int32_t raw = 0, dst = 0;
  UErrorCode st = U_ZERO_ERROR;
  tz->getOffset((UDate)utcMs, false, raw, dst, st);
  if (U_FAILURE(st)) return TIME_ZONE_ID_INVALID;

  // The year of the moment in the zone's local time, and its changes between standard and
  // daylight time, each taken in the local time in force just before it.
  int year, month, day;
  CivilFromDays(FloorDiv(utcMs + raw + dst, kMsPerDay), &year, &month, &day);
  int64_t from = DaysFromCivil(year, 1, 1) * kMsPerDay - 2 * kMsPerDay;
  int64_t to = DaysFromCivil(year + 1, 1, 1) * kMsPerDay + 2 * kMsPerDay;
  bool haveStart = false, haveEnd = false, ambiguous = false;
  int64_t startWall = 0, endWall = 0;
  int32_t savings = 0;
  icu::TimeZoneTransition tr;
  UDate base = (UDate)from;
  while (tz->getNextTransition(base, false, tr) && tr.getTime() < (UDate)to) {
    base = tr.getTime();
    const icu::TimeZoneRule* a = tr.getFrom();
    const icu::TimeZoneRule* b = tr.getTo();
    if (!a || !b) continue;
    int64_t wall = (int64_t)tr.getTime() + a->getRawOffset() + a->getDSTSavings();
    int y, m, d;
    CivilFromDays(FloorDiv(wall, kMsPerDay), &y, &m, &d);
    if (y != year) continue;
    if (a->getDSTSavings() == 0 && b->getDSTSavings() != 0) {
      if (haveStart) ambiguous = true;
      haveStart = true;
      startWall = wall;
      savings = b->getDSTSavings();
    } else if (a->getDSTSavings() != 0 && b->getDSTSavings() == 0) {
      if (haveEnd) ambiguous = true;
      haveEnd = true;
      endWall = wall;
    }
  }
  bool rules = haveStart && haveEnd && !ambiguous;

  icu::UnicodeString name;
  tz->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getEnglish(), name);
  CopyName(tzi->StandardName, name);
  if (rules) {
    name.remove();
    tz->getDisplayName(true, icu::TimeZone::LONG, icu::Locale::getEnglish(), name);
  }
  CopyName(tzi->DaylightName, name);

  if (!rules) {
    // No yearly changes to describe: the offset in force is the whole bias.
    tzi->Bias = -((raw + dst) / 60000);
    return TIME_ZONE_ID_UNKNOWN;
  }
  tzi->Bias = -(raw / 60000);
  tzi->StandardBias = 0;
  tzi->DaylightBias = -(savings / 60000);
  tzi->DaylightDate = RuleForm(startWall);
  tzi->StandardDate = RuleForm(endWall);
  return dst != 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // namespace nvloc

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // The zone and the moment the device clock uses, so this agrees with GetLocalTime.
  int64_t nowMs = nvk::DeviceNowFileTime() / 10000 - 11644473600000LL;
  DWORD r = nvloc::ZoneInformationAt(nvk::CachedDeviceTimeZoneId(), nowMs, lpTimeZoneInformation);
  if (r == TIME_ZONE_ID_INVALID) SetLastError(ERROR_INVALID_PARAMETER);
  return r;
}
