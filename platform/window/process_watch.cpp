// The descriptor is opened before the start time is compared: when the comparison holds, the
// descriptor names that very process, since the id could only have been taken again after the
// process had ended and been collected.
#include "platform/window/process_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/window/records.h"

namespace nvwin {

std::unique_ptr<ProcessWatch> ProcessWatch::Open(uint32_t pid, uint64_t start) {
  if (pid == 0 || start == 0) return nullptr;
  int fd = (int)syscall(SYS_pidfd_open, (pid_t)pid, 0);
  if (fd < 0) return nullptr;
  std::unique_ptr<ProcessWatch> watch(new ProcessWatch(fd));
  if (ProcessStartTime(pid) != start || watch->Ended()) return nullptr;
  return watch;
}

ProcessWatch::~ProcessWatch() { close(fd_); }

bool ProcessWatch::Ended() const {
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace nvwin
