// Held while a new name is looked up without regard to case and then made: two programs making
// "file.txt" and "FILE.TXT" at the same moment must end with one entry, and the host, whose names
// differ by case, cannot tell them apart by itself.
#pragma once

#include "platform/device/device_lock.h"

namespace nvfs {

// One lock for the whole device, across programs and threads alike: run/files.lock.
class NewNameLock : public nvdev::DeviceFileLock {
 public:
  NewNameLock();
};

}  // namespace nvfs
