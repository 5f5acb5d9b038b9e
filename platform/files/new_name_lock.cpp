// Without run/ the lock file cannot be made; the device then has but this program to race with.
#include "platform/files/new_name_lock.h"

#include "platform/device/device.h"

namespace nvfs {

NewNameLock::NewNameLock() : DeviceFileLock(nvdev::RunDir() + "/files.lock") {}

}  // namespace nvfs
