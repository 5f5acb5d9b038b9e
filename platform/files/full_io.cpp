// Loops over read and write until the whole count is moved, retrying interrupted calls.
#include "platform/files/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace nvfs {

// Each pass asks only for what is left: with n = 100 and a first read of 40, the next goes to buf
// + 40 for 60 bytes.
bool ReadAll(int fd, void* buf, size_t n, size_t* got) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(fd, static_cast<char*>(buf) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return false;
    }
    // Zero bytes means the end of the file, which counts as success: 100 asked of a 60-byte file
    // gives true with *got = 60.
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return true;
}

bool WriteAll(int fd, const void* buf, size_t n, size_t* put) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, static_cast<const char*>(buf) + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      *put = done;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  *put = done;
  return true;
}

}  // namespace nvfs
