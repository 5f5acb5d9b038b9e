// Reading and writing a file handle's descriptor, the default of every file object.
#include "platform/files/handles/file_object.h"

#include <cerrno>

#include "platform/files/file_errors.h"
#include "platform/files/full_io.h"

namespace nvfs {

BOOL FileObject::Read(void* buffer, DWORD count, DWORD* done) {
  size_t got = 0;
  bool ok = ReadAll(fd, buffer, count, &got);
  *done = static_cast<DWORD>(got);
  // Bytes read before the failure are already in *done. EISDIR means that the descriptor is a
  // folder's, which has no bytes to read.
  if (!ok) return FailWith(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT, FALSE);
  return TRUE;
}

BOOL FileObject::Write(const void* buffer, DWORD count, DWORD* done) {
  size_t put = 0;
  bool ok = WriteAll(fd, buffer, count, &put);
  *done = static_cast<DWORD>(put);
  if (!ok) {
    int e = errno;
    // A used-up quota (EDQUOT) counts as a full disk like ENOSPC: either way the file can take no
    // more.
    return FailWith(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
  }
  return TRUE;
}

}  // namespace nvfs
