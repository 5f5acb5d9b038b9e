// Share modes between every handle of the device, whichever program holds it.
#pragma once

#include "platform/base/types.h"

namespace nvfs {

// Takes the share locks of a new handle on lockFd (a descriptor of the file open for reading)
// and tells whether another handle's access or share mode refuses it. Two opens racing may both
// be refused, but never both admitted.
[[nodiscard]] bool ShareConflict(int lockFd, bool wantRead, bool wantWrite, DWORD shareMode);

}  // namespace nvfs
