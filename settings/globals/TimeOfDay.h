// The schedule page compares the daily window's edges by their time of day alone.
#pragma once

#include "platform/base/types.h"

// Same hour, minute and second; the date and the milliseconds do not count.
[[nodiscard]] bool IsSameTimeOfDay(const SYSTEMTIME& a, const SYSTEMTIME& b);
