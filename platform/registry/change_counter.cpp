// The counter file's mapping and its repair need the system's file and memory calls.
#include "platform/registry/change_counter.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/device/reserved_blocks.h"
#include "platform/registry/store_faults.h"

namespace nvreg {
namespace {

constexpr off_t kCounterFileSize = 4096;

std::string CounterPath(const std::string& storePath) {
  size_t slash = storePath.find_last_of('/');
  return (slash == std::string::npos ? std::string() : storePath.substr(0, slash + 1)) +
         "registry.gen";
}

void* MapCounter(int fd) {
  if (PlannedFault(StoreStep::kCounterMap) != StoreFault::kNone) return MAP_FAILED;
  return mmap(nullptr, kCounterFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

}  // namespace

ChangeCounter::ChangeCounter(int fd, void* map)
    : fd_(fd), pid_(static_cast<uint64_t>(getpid())), map_(map), counter_(static_cast<uint64_t*>(map)), writer_(static_cast<uint64_t*>(map) + 1) {}

std::unique_ptr<ChangeCounter> ChangeCounter::Open(const std::string& storePath) {
  int fd = open(CounterPath(storePath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  fchmod(fd, 0600);
  struct stat st;
  // Several programs may make the file at once; growing it to the same size twice is harmless
  // and never touches a counter already in it. Its storage is reserved before it is mapped, as
  // a counter bumped in a sparse page on a full card would end the program by a bus error.
  if (fstat(fd, &st) != 0 || nvdev::ReserveFileBlocks(fd, kCounterFileSize) != 0) {
    close(fd);
    return nullptr;
  }
  void* map = MapCounter(fd);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ChangeCounter>(new ChangeCounter(fd, map));
}

ChangeCounter::~ChangeCounter() {
  munmap(map_, kCounterFileSize);
  close(fd_);
}

uint64_t ChangeCounter::Load() const {
  return std::atomic_ref<uint64_t>(*counter_).load(std::memory_order_seq_cst);
}

void ChangeCounter::Store(uint64_t v) {
  std::atomic_ref<uint64_t>(*counter_).store(v, std::memory_order_seq_cst);
}

uint64_t ChangeCounter::MarkChangeStarted(uint64_t* before) {
  std::atomic_ref<uint64_t>(*writer_).store(pid_, std::memory_order_seq_cst);
  std::atomic_ref<uint64_t> counter(*counter_);
  uint64_t now = counter.load(std::memory_order_seq_cst);
  uint64_t mark;
  do {
    mark = (now & 1) ? now + 2 : now + 1;
  } while (!counter.compare_exchange_weak(now, mark, std::memory_order_seq_cst));
  *before = now;
  return mark;
}

void ChangeCounter::MarkChangeEnded(uint64_t mark) {
  uint64_t expected = mark;
  (void)std::atomic_ref<uint64_t>(*counter_).compare_exchange_strong(expected, mark + 1, std::memory_order_seq_cst);
}

namespace {

bool ProcessIsGone(uint64_t pid) {
  if (pid == 0 || pid > 0x7FFFFFFFu) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// An odd counter whose writer's process is gone was left by a writer that died within its
// change: whatever it did is committed or rolled back by now, so the counter moves on to a new
// even value rather than keep every program's cache off until the next change. A live writer's
// odd counter changes soon, so only one seen again is worth the look at the process. Only the
// writer that marked last can be within its change (the store's write lock lets no other mark
// before the one before has committed), and a writer that marks meanwhile changes the counter,
// so the even step is taken only from the odd value seen.
uint64_t ChangeCounter::Repair(uint64_t now) {
  if (now != lastOdd_) {
    lastOdd_ = now;
    return now;
  }
  if (!ProcessIsGone(std::atomic_ref<uint64_t>(*writer_).load(std::memory_order_seq_cst))) return now;
  uint64_t expected = now;
  if (std::atomic_ref<uint64_t>(*counter_).compare_exchange_strong(expected, now + 1, std::memory_order_seq_cst))
    return now + 1;
  return expected;
}

}  // namespace nvreg
