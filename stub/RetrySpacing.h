// The stub's retry spacing: after a network access (failed or not) the updater is not started
// again by a timed start for FailedUpdateWaitTime minutes, so a connection that keeps failing
// does not drain the battery. LastNetworkAccess is written by the updater from the device's
// local clock, so the spacing is measured against the local clock too.
#pragma once

#include "platform/base/types.h"

// Reads "%d/%d/%d %d:%d:%d" (year, month, day, hour, minute, second). At least the three date
// numbers must be there; time fields that are missing count as 0. Day of week and milliseconds
// are 0. False, leaving *time as it was, for a null or unreadable text.
[[nodiscard]] bool ParseNetworkAccessTime(LPCWSTR text, SYSTEMTIME* time);

// Whether the last access (local time) is so recent that a timed start must wait: less than
// waitMinutes ago, and not more than ten minutes ahead of now (a stamp further ahead is taken for
// a clock that was set back, and lets the run go on).
[[nodiscard]] bool IsWithinRetrySpacing(const SYSTEMTIME& localNow, const SYSTEMTIME& lastAccess,
                                        int waitMinutes);

// Reads LastNetworkAccess of the product key and tests it against the local time now; a missing,
// empty or unreadable value never holds a run back.
[[nodiscard]] bool IsLastNetworkAccessTooRecent(int waitMinutes);
