// File times on the device's clock. The host stamps files on its own clock; a device whose clock
// was set apart (its offset) must see a file it just wrote as written now on its clock, or a
// program that shows or compares file times with the device's time is out by that offset.
#pragma once

#include <time.h>

#include "platform/base/types.h"

namespace nvfs {

// A host file time as a FILETIME on the device clock, and back.
void ToDeviceFileTime(const struct timespec& host, FILETIME* ft);
struct timespec FromDeviceFileTime(const FILETIME& ft);

}  // namespace nvfs
