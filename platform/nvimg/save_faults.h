// A test-only seam in the image library's file writer, after SQLite's replaceable system calls:
// a test makes every save fail at the write with a chosen error (ERROR_DISK_FULL for a full
// storage card), so that the callers' low-storage paths can be reached without filling a disk.
// Without a fault the writer runs untouched.
#pragma once

#include "platform/base/types.h"

namespace nvimg {

// Every later save fails at its write with error (0: none, the default). Called while no save
// runs.
void SetSaveWriteFault(DWORD error);

}  // namespace nvimg
