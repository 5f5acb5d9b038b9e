// The lock is flock on run/files.lock, beside the named events' lock: it vanishes with its
// holder, so a program that dies while making a name never blocks the device.
#include "platform/files/new_name_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/device/device.h"

namespace nvfs {

NewNameLock::NewNameLock() {
  std::string path = nvdev::RunDir() + "/files.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;  // without run/ the device has but this program to race with
  while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

NewNameLock::~NewNameLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace nvfs
