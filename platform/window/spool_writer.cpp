// Senders count what they append in the shared first page after each append; the receiver
// counts what it has read. A record written by something other than a sender (which the
// receiver skips) is not counted, so it never makes the bound stricter.
#include "platform/window/spool_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/window/spool.h"
#include "platform/window/spool_header.h"

namespace nvwin {
namespace {

uint64_t Load(uint64_t& field) { return std::atomic_ref<uint64_t>(field).load(std::memory_order_acquire); }

std::string Frame(const std::string& record) {
  std::string out(8, '\0');
  uint32_t head[2] = {kFrameMagic, (uint32_t)record.size()};
  memcpy(out.data(), head, sizeof head);
  out += record;
  return out;
}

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
  if (Load(static_cast<SpoolHeader*>(map)->magic) != kSpoolMagic) {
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

SpoolAppend SpoolWriter::Append(const std::string& record, uint64_t bound, bool* watched) const {
  SpoolHeader* h = static_cast<SpoolHeader*>(header_);
  const uint64_t frame = Spool::FrameSize(record.size());
  if (bound != 0) {
    const uint64_t appended = Load(h->appended);
    const uint64_t consumed = Load(h->consumed);
    const uint64_t unread = (appended > consumed ? appended - consumed : 0) + Load(h->held);
    if (unread + frame > bound) return SpoolAppend::Full;
  }
  const std::string data = Frame(record);
  ssize_t n;
  do {
    n = write(fd_, data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  if (n != (ssize_t)data.size()) return SpoolAppend::Full;
  // Counted, then the watchers read, both in one order with the receiver's (sequentially
  // consistent): a watcher that leaves after this read finds the count moved.
  std::atomic_ref<uint64_t>(h->appended).fetch_add(frame);
  *watched = std::atomic_ref<uint64_t>(h->watchers).load() != 0;
  return SpoolAppend::Ok;
}

}  // namespace nvwin
