#include "platform/testing/small_card.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nvtest {

namespace {

uint64_t WholePages(uint64_t bytes) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

// What one name takes: a file its pages; a folder or link a page of its own, more than the card
// charges. A link is followed only where asked (the running program's /proc/PID/exe, which
// names the program even when a new build has replaced it meanwhile).
uint64_t SpaceOf(const std::filesystem::path& path, bool follow) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return 0;
  if (!fs::is_regular_file(status)) return WholePages(1);
  const uint64_t size = fs::file_size(path, ec);
  return ec ? 0 : WholePages(size);
}

}  // namespace

SmallCard::~SmallCard() {
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

uint64_t SmallCard::SpaceFor(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  uint64_t bytes = 0;
  for (const std::string& path : paths) {
    bytes += SpaceOf(path, true);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      bytes += SpaceOf(it->path(), false);
    }
  }
  return bytes;
}

bool SmallCard::Mount(const std::string& folder, uint64_t bytes, std::string* why) {
  // The folders above it too: a test's device may not have made its file system yet.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    *why = made.message();
    return false;
  }
  const std::string options = "size=" + std::to_string(WholePages(bytes)) + ",mode=0700";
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
