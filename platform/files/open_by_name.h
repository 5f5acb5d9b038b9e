// Opening and creating a file by device path, shared by CreateFile and _wfopen so both take the
// same safe way down fs/ and report the same failures.
#pragma once

#include "platform/base/types.h"
#include "platform/files/unique_fd.h"

namespace nvfs {

struct OpenRequest {
  bool read = false;
  bool write = false;
  bool append = false;
  DWORD disposition = 0;  // CREATE_NEW ... TRUNCATE_EXISTING; truncating is left to the caller
};

struct OpenedFile {
  UniqueFd fd;
  bool existed = false;
};

// False with the thread's last error set.
[[nodiscard]] bool OpenByName(const char16_t* path, const OpenRequest& request, OpenedFile* out);

}  // namespace nvfs
