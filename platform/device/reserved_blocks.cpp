#include "platform/device/reserved_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nvdev {
namespace {

std::string ProgramName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "a program";
  path[n] = '\0';
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int ReserveFileBlocks(int fd, uint64_t size) {
  if (size == 0) return 0;
  int rc;
  do {
    rc = posix_fallocate(fd, 0, (off_t)size);
  } while (rc == EINTR);
  return rc;
}

bool IsStorageRefusal(int error) { return error == ENOSPC || error == EDQUOT || error == EROFS; }

void ExitForStorage(int error, const char* what) {
  const bool readOnly = error == EROFS;
  fprintf(stderr, "nimbova: %s cannot run: %s (%s: %s)\n", ProgramName().c_str(),
          readOnly ? "the device's storage is read-only" : "the device's storage is full", what,
          strerror(error));
  fflush(stderr);
  // Straight out: the program has shown nothing and kept nothing yet, and the static objects'
  // ends would run while the thread that made the file may still hold their locks.
  _exit(readOnly ? kExitStorageReadOnly : kExitStorageFull);
}

}  // namespace nvdev
