// One step below a folder that is known to lie inside fs/: the only way the files area opens a
// name, so a link put in place of an entry is never followed by the host.
#pragma once

#include <sys/types.h>

#include <string>

namespace nvfs {

// Opens `name` (one component, no '/') in folder `dirfd` without following a link there: a link
// is opened as itself with O_PATH, else refused with ELOOP. -1 with errno on failure.
[[nodiscard]] int OpenBeneath(int dirfd, const std::string& name, int flags, mode_t mode = 0);

}  // namespace nvfs
