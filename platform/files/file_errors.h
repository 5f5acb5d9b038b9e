// Failures of the files area as the layer reports them: the host's errno turned into the
// thread's last error, and back again for the C runtime's calls that report through errno.
#pragma once

#include "platform/base/types.h"

namespace nvfs {

// pathContext: a missing entry is a missing folder (ERROR_PATH_NOT_FOUND), not a missing file.
DWORD ErrnoToError(int e, bool pathContext = false);
int ErrorToErrno(DWORD e);

template <class T>
T FailWith(DWORD error, T value) {
  SetLastError(error);
  return value;
}

}  // namespace nvfs
