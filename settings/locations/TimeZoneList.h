// The device's time zones as the location editor lists them, from the device's city database.
// A location's offset is refreshed from its zone by core's one rule (TimeZoneRefresh.h).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/locale/locale.h"

struct CTimeZoneItem {
  int id = -1;
  std::u16string text;
};

// "(GMT-08:00) Pacific Time": the sign and the hours and minutes of the bias (UTC = local +
// bias, so a positive bias lies west), then the standard name without its first "Standard" and
// the one character after it.
[[nodiscard]] std::u16string FormatTimeZoneItem(const TIME_ZONE_INFORMATION& record);

// Every zone of the database (indexes 0 to 399) that has a daylight name, by index; empty when
// the database cannot be reached.
[[nodiscard]] std::vector<CTimeZoneItem> ListDeviceTimeZones();
