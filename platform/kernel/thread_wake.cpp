// The per-thread wake-up descriptor shared by the layer's poll-based blocking calls.
#include "platform/kernel/thread_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace nvk {
namespace {

// Set once the thread's descriptor is closed at its end: a wait in a later exit handler of the
// thread sleeps without one (on a condition variable) rather than poll a closed number.
thread_local bool t_wakeGone = false;

struct ThreadWake {
  int fd = -1;
  ~ThreadWake() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    t_wakeGone = true;
  }
};
thread_local ThreadWake t_wake;

}  // namespace

int ThreadWakeFd() {
  if (t_wakeGone) return -1;
  if (t_wake.fd < 0) t_wake.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return t_wake.fd;
}

int DrainedThreadWakeFd() {
  if (ThreadWakeFd() < 0) return -1;
  uint64_t drain;
  while (::read(t_wake.fd, &drain, sizeof drain) > 0) {
  }
  return t_wake.fd;
}

void SignalWakeFd(int fd) {
  uint64_t one = 1;
  ssize_t n = ::write(fd, &one, sizeof one);
  (void)n;
}

void ClearWakeFd(int fd) {
  uint64_t count;
  ssize_t n = ::read(fd, &count, sizeof count);  // an eventfd hands its whole count at once
  (void)n;
}

void WakeFdCallback(void* fdAsPointer) { SignalWakeFd(static_cast<int>(reinterpret_cast<intptr_t>(fdAsPointer))); }

}  // namespace nvk
