// The kernel object behind a file handle: the host descriptor and the access it was opened with.
#pragma once

#include <unistd.h>

#include "platform/kernel/kobject.h"

namespace nvfs {

class FileObject : public nvk::KObject {
 public:
  int fd = -1;
  int lockFd = -1;  // carries the share locks when fd cannot (a handle that only writes)
  bool canRead = false;
  bool canWrite = false;

  // The descriptors close with the last reference, not with the last handle: a call still
  // running on another thread must never find its descriptor number reused by another file.
  ~FileObject() override {
    if (lockFd >= 0) close(lockFd);
    if (fd >= 0) close(fd);
  }
};

}  // namespace nvfs
