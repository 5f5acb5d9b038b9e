#include "platform/testing/small_card.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace nvtest {

SmallCard::~SmallCard() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallCard::Mount(const std::string& folder, int sizeMb, std::string* why) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = strerror(errno);
    return false;
  }
  const std::string options = "size=" + std::to_string(sizeMb) + "m,mode=0700";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = strerror(errno);
    return false;
  }
  folder_ = folder;
  mounted_ = true;
  return true;
}

bool SmallCard::Unfill() { return unlink((folder_ + "/.filler").c_str()) == 0 || errno == ENOENT; }

bool SmallCard::Fill(uint64_t leave) {
  if (!Unfill()) return false;
  const int fd = open((folder_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> block(4096, 'x');
  bool ok = true;
  for (;;) {
    struct statvfs st;
    if (fstatvfs(fd, &st) != 0) {
      ok = false;
      break;
    }
    if ((uint64_t)st.f_bavail * st.f_frsize <= leave) break;
    if (write(fd, block.data(), block.size()) < 0) {
      ok = errno == ENOSPC;
      break;
    }
  }
  close(fd);
  return ok;
}

bool SmallCard::MakeReadOnly() {
  return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace nvtest
