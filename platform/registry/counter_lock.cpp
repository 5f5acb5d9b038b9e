// The lock is a flock on the counter file, which only the platform layer may call.
#include "platform/registry/counter_lock.h"

#include <errno.h>
#include <sys/file.h>

namespace nvreg {

CounterLock::CounterLock(const ChangeCounter& counter) : fd_(counter.fd()) {
  int r;
  do {
    r = flock(fd_, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  locked_ = r == 0;
}

CounterLock::~CounterLock() {
  if (locked_) flock(fd_, LOCK_UN);
}

}  // namespace nvreg
