// Small helpers of the kernel area: whole-file reads and writes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/kernel_internal.h"

namespace nvk {

// Appends in chunks of up to 4096 bytes until end of file. Reading also ends with the first chunk
// that takes the total past 1 MiB, so out holds at most 1048576 + 4096 bytes.
bool ReadSmallFile(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, (size_t)n);
    if (out->size() > (1u << 20)) break;
  }
  close(fd);
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& data) {
  // The temporary file lies beside the target, so the rename swaps the name within one directory.
  // Process and thread id keep concurrent writers out of each other's temporary file.
  std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string((unsigned long)gettid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += (size_t)n;
  }
  close(fd);
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace nvk
