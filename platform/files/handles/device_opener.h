// Names that stand for a device rather than a file ("COM3:"). The area that keeps such devices
// (platform/serial, a floor above the files) hands CreateFile its opener when the program starts
// (platform/startup), so the files area needs nothing of it. Internal to platform/.
#pragma once

#include "platform/base/types.h"

namespace nvfs {

struct DeviceOpener {
  // Whether the name stands for a device; such a name is never a file's.
  bool (*isDevice)(const char16_t* name) = nullptr;
  // Opens the device the name stands for (existing only); INVALID_HANDLE_VALUE with the thread's
  // last error set.
  HANDLE (*open)(const char16_t* name, bool read, bool write) = nullptr;
};

// Set once at start-up, before any thread opens a file; without it every name is a file's.
void SetDeviceOpener(const DeviceOpener& opener);
// The opener set, or one whose members are null.
[[nodiscard]] DeviceOpener CurrentDeviceOpener();

}  // namespace nvfs
