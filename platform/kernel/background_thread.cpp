/*
 * Runs loops on threads of their own and ends them together through one eventfd per thread.
 * Starting a loop records its thread and descriptor in a locked registry; stopping empties that
 * registry, signals the descriptors and joins the threads. A loop must keep watching its
 * descriptor, for which the poll helper here serves, or the join waits forever.
 */
#include "platform/kernel/background_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace nvk {
namespace {

struct Running {
  std::thread thread;
  int stopFd = -1;
};

struct Registry {
  std::mutex lock;
  std::vector<Running> threads;
};

// Never destroyed: a library's unload and a program's static destructors may both reach it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

bool StartBackgroundThread(BackgroundLoop loop) {
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lk(r.lock);
  try {
    r.threads.push_back(Running{std::thread([loop = std::move(loop), stopFd] { loop(stopFd); }), stopFd});
  } catch (...) {
    close(stopFd);
    return false;
  }
  return true;
}

void StopBackgroundThreads() {
  std::vector<Running> threads;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lk(r.lock);
    // Taking the list out lets the joins run without the lock, and a second call finds nothing
    // left to stop.
    threads.swap(r.threads);
  }
  const uint64_t one = 1;
  // Every thread is signalled before the first join, so the loops wind down side by side.
  for (Running& t : threads) {
    ssize_t written;
    do written = write(t.stopFd, &one, sizeof one);
    while (written < 0 && errno == EINTR);
  }
  for (Running& t : threads) {
    // A loop that ends the process itself (a card found full) cannot wait for its own end.
    if (t.thread.get_id() == std::this_thread::get_id()) {
      // stopFd stays open here, because this thread's loop is still running and may poll it again.
      t.thread.detach();
      continue;
    }
    if (t.thread.joinable()) t.thread.join();
    close(t.stopFd);
  }
}

bool WaitReadableOrStopped(int fd, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
  const nfds_t count = fd < 0 ? 1 : 2;
  for (;;) {
    const int n = poll(fds, count, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Only stopFd decides, so a stop wins when both are readable. After a time-out revents is 0
    // and the result is true.
    return (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) == 0;
  }
}

}  // namespace nvk
