/*
 * Holds an exclusive flock on a file from construction to destruction; a wait interrupted by a
 * signal is simply started again.
 */
#include "platform/device/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace nvdev {

DeviceFileLock::DeviceFileLock(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

DeviceFileLock::~DeviceFileLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

}  // namespace nvdev
