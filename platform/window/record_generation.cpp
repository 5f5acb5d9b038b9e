// The change count lives in run/windows/generation, one page mapped shared by every program of
// the device, counted up atomically. A program notices a device folder that was removed and made
// again under the same name (the mapped file then has no name any more) and maps the new one: a
// reader learns it from an inotify watch on the file, which the record cache polls together with
// its watches on programs, so that reading the count itself costs no system call; a writer asks
// the file each time (changes are rare).
#include "platform/window/record_generation.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/device/device.h"
#include "platform/device/reserved_blocks.h"

namespace nvwin {
namespace {

constexpr size_t kCountFileSize = 4096;

}  // namespace

std::string WindowsPath() { return nvdev::DeviceRoot() + "/run/windows"; }

RecordGeneration& RecordGeneration::Instance() {
  static RecordGeneration* g = new RecordGeneration;  // used by exit handlers: never destroyed
  return *g;
}

void RecordGeneration::CloseLocked() {
  if (count_) munmap(count_, kCountFileSize);
  if (fd_ >= 0) close(fd_);
  if (watchFd_ >= 0) close(watchFd_);
  count_ = nullptr;
  fd_ = -1;
  watchFd_ = -1;
  dir_.clear();
}

uint64_t* RecordGeneration::MappedLocked(const std::string& dir) {
  if (count_ && dir == dir_) {
    struct stat st;
    if (fstat(fd_, &st) == 0 && st.st_nlink > 0) return count_;
  }
  CloseLocked();
  int fd = open((dir + "/generation").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  // Growing the file is harmless when another program does it at the same moment: it stays zero.
  // Its storage is reserved before it is mapped (a count bumped in a sparse page on a full card
  // would end the program by a bus error).
  if (fstat(fd, &st) != 0 || nvdev::ReserveFileBlocks(fd, kCountFileSize) != 0) {
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, kCountFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  fd_ = fd;
  count_ = static_cast<uint64_t*>(map);
  dir_ = dir;
  ++mappings_;
  // Watched from here on: a name taken away (or the file moved) shows as an event.
  const std::string path = dir + "/generation";
  watchFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  struct stat byName;
  if (watchFd_ >= 0 &&
      (inotify_add_watch(watchFd_, path.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0 ||
       stat(path.c_str(), &byName) != 0 || byName.st_ino != st.st_ino || byName.st_dev != st.st_dev)) {
    // Not watched (or the name went meanwhile): Read asks the file itself each time.
    close(watchFd_);
    watchFd_ = -1;
  }
  return count_;
}

bool RecordGeneration::Read(uint64_t* count, uint64_t* mapping) {
  std::lock_guard<std::mutex> lk(m_);
  const std::string dir = WindowsPath();
  // A watched file is known to be the device's until its watch says otherwise.
  uint64_t* shared = count_ && watchFd_ >= 0 && dir == dir_ ? count_ : MappedLocked(dir);
  if (!shared) return false;
  *mapping = mappings_;
  *count = std::atomic_ref<uint64_t>(*shared).load(std::memory_order_acquire);
  return true;
}

int RecordGeneration::ChangeFd() {
  std::lock_guard<std::mutex> lk(m_);
  return watchFd_;
}

void RecordGeneration::Recheck() {
  std::lock_guard<std::mutex> lk(m_);
  if (watchFd_ < 0) return;
  alignas(inotify_event) char events[4096];
  while (read(watchFd_, events, sizeof events) > 0) {
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || st.st_nlink == 0) CloseLocked();
}

void RecordGeneration::Bump() {
  std::lock_guard<std::mutex> lk(m_);
  uint64_t* shared = MappedLocked(WindowsPath());
  if (shared) std::atomic_ref<uint64_t>(*shared).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace nvwin
