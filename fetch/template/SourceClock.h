// The clock as the weather sources read it: the feed runner and the template built-ins must
// agree on "now" and on the weekday of a date.
#pragma once

#include "platform/base/types.h"

namespace nvsources {

// The weekday of a Gregorian date (0 is Sunday): date arithmetic leaves wDayOfWeek as it was,
// so the sources never rely on a stored one.
int WeekdayOf(const SYSTEMTIME& t);

// The device's UTC time, with its weekday worked out.
SYSTEMTIME UtcNow();

}  // namespace nvsources
