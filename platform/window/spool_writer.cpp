// Senders count what they append in the shared first page after each append, and what they send
// to the wait socket after each send; the receiver counts what it has read and taken. A record
// written by something other than a sender (which the receiver skips) is not counted, so it never
// makes the bound stricter.
#include "platform/window/spool_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/window/spool.h"
#include "platform/window/spool_header.h"

namespace nvwin {
namespace {

uint64_t Load(uint64_t& field) { return std::atomic_ref<uint64_t>(field).load(std::memory_order_acquire); }

SpoolHeader* HeaderOf(void* p) { return static_cast<SpoolHeader*>(p); }

}  // namespace

std::unique_ptr<SpoolWriter> SpoolWriter::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* map = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t)kSpoolHeaderSize) {
    map = mmap(nullptr, kSpoolHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  if (Load(HeaderOf(map)->magic) != kSpoolMagic) {
    munmap(map, kSpoolHeaderSize);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<SpoolWriter>(new SpoolWriter(fd, map));
}

SpoolWriter::~SpoolWriter() {
  munmap(header_, kSpoolHeaderSize);
  close(fd_);
}

bool SpoolWriter::Fits(size_t frameSize, uint64_t bound) const {
  if (bound == 0) return true;
  SpoolHeader* h = HeaderOf(header_);
  const uint64_t appended = Load(h->appended);
  const uint64_t consumed = Load(h->consumed);
  const uint64_t carried = Load(h->carried);
  const uint64_t carriedTaken = Load(h->carriedTaken);
  // A datagram may be taken before its sender counts it: the taken count may run ahead a little.
  const uint64_t unread = (appended > consumed ? appended - consumed : 0) +
                          (carried > carriedTaken ? carried - carriedTaken : 0) + Load(h->held);
  return unread + frameSize <= bound;
}

bool SpoolWriter::MayCarry() const {
  SpoolHeader* h = HeaderOf(header_);
  return Load(h->drained) >= mark_.load();
}

bool SpoolWriter::CountCarried(size_t frameSize) const {
  SpoolHeader* h = HeaderOf(header_);
  // Counted, then the watchers read, both in one order with the receiver's (sequentially
  // consistent): a watcher that leaves after this read finds the count moved.
  std::atomic_ref<uint64_t>(h->carried).fetch_add(frameSize);
  return std::atomic_ref<uint64_t>(h->watchers).load() != 0;
}

SpoolAppend SpoolWriter::Append(const std::string& frame, bool* watched) {
  SpoolHeader* h = HeaderOf(header_);
  ssize_t n;
  do {
    n = write(fd_, frame.data(), frame.size());
  } while (n < 0 && errno == EINTR);
  if (n != (ssize_t)frame.size()) return SpoolAppend::Full;
  // Counted, then the watchers read, both in one order with the receiver's (sequentially
  // consistent): a watcher that leaves after this read finds the count moved.
  const uint64_t counted = std::atomic_ref<uint64_t>(h->appended).fetch_add(frame.size()) + frame.size();
  // Threads of this program may append at once: the mark only moves forward.
  uint64_t mark = mark_.load();
  while (mark < counted && !mark_.compare_exchange_weak(mark, counted)) {
  }
  *watched = std::atomic_ref<uint64_t>(h->watchers).load() != 0;
  return SpoolAppend::Ok;
}

}  // namespace nvwin
