// Where the kernel offers openat2, it is asked to keep the step beneath the folder and to follow
// no link at all, magic links of /proc included; on older kernels openat with O_NOFOLLOW gives
// the same for a single component.
#include "platform/files/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace nvfs {
namespace {

std::atomic<bool> g_noOpenat2{false};

int OpenWithOpenat2(int dirfd, const std::string& name, int flags, mode_t mode) {
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = static_cast<__u64>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how));
}

}  // namespace

int OpenBeneath(int dirfd, const std::string& name, int flags, mode_t mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  if (!g_noOpenat2.load(std::memory_order_relaxed)) {
    int fd = OpenWithOpenat2(dirfd, name, flags, mode);
    if (fd >= 0 || errno != ENOSYS) return fd;
    g_noOpenat2.store(true, std::memory_order_relaxed);
  }
  return openat(dirfd, name.c_str(), flags, mode);
}

}  // namespace nvfs
