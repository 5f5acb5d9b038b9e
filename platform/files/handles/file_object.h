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

  // ReadFile and WriteFile once the handle's access was checked: a file reads and writes its
  // descriptor whole; a device opened by name (a serial port) overrides both with its own way.
  // *done is what was moved, also on failure; FALSE with the thread's last error set.
  virtual BOOL Read(void* buffer, DWORD count, DWORD* done);
  virtual BOOL Write(const void* buffer, DWORD count, DWORD* done);

  // The descriptors close with the last reference, not with the last handle: a call still
  // running on another thread must never find its descriptor number reused by another file.
  ~FileObject() override {
    if (lockFd >= 0) close(lockFd);
    if (fd >= 0) close(fd);
  }
};

}  // namespace nvfs
