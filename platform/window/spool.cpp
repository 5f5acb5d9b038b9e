// The spool file: one header page shared through mappings (spool_header.h: how far the receiver
// has read and what it holds elsewhere, how far the senders have appended, how many of its
// threads wait), then frames appended with O_APPEND, each in one write, so appends from any number
// of programs never mix and never need a lock. The receiving program alone reads, one thread at
// a time; it gives the space it has read back to the file system by punching
// holes, so the file stays small however long the program runs (where the file system cannot
// punch holes the file grows until the program ends, which is harmless).
//
// Order between the two ways a frame comes. A sender carries a frame in a datagram only once
// every append it counted has been handed over (the drained count in the header says how far
// that is), so a datagram never overtakes its sender's appends. A sender appends while its
// datagrams may be unread (a full socket, a frame too large); so the socket is read after each
// read of the file and what it holds is handed over before that read's frames: a datagram sent
// before an append that the read found was in the socket by then. And a sender whose wake-up
// found the wait socket full counted its append first, so a drain looks at the count again after
// taking the datagrams, which may have been the only call to read the spool.
#include "platform/window/spool.h"

#include "platform/device/reserved_blocks.h"
#include "platform/window/spool_header.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace nvwin {
namespace {

// No record of the bus comes near this; a frame that claims more is not one.
constexpr uint32_t kMaxRecord = 1u << 20;
constexpr size_t kChunk = kMaxRecord + 8;
// What a wake-up reads at first: many ordinary records, and more only for a frame that needs it.
constexpr size_t kFirstRead = 64 * 1024;
// Datagrams taken from the socket in one call.
constexpr unsigned kBatch = 16;
// Read space goes back to the file system in steps of this much.
constexpr uint64_t kPunchStep = 64 * 1024;
constexpr uint64_t kHeaderSize = kSpoolHeaderSize;
using Header = SpoolHeader;

Header* HeaderOf(void* p) { return static_cast<Header*>(p); }

void Store(uint64_t& field, uint64_t value) {
  std::atomic_ref<uint64_t>(field).store(value, std::memory_order_release);
}

// Sequentially consistent: the watcher count and the append count are read and written in
// opposite orders by the receiver and its senders (bus.cpp), and one of the two must see the
// other's write.
uint64_t LoadAppended(uint64_t& field) { return std::atomic_ref<uint64_t>(field).load(); }
// The same holds for the count of datagram bytes and the watchers.
uint64_t LoadCarried(uint64_t& field) { return std::atomic_ref<uint64_t>(field).load(); }

// Whether data (what follows the frames taken) begins with bytes that cannot begin a frame.
bool NotAFrame(const char* data, size_t size) {
  if (size < 8) return false;  // perhaps a frame still being written
  uint32_t head[2];
  memcpy(head, data, sizeof head);
  return head[0] != kFrameMagic || head[1] > kMaxRecord;
}

// How far to skip bytes that are not a frame (at least 8 of them): to the next frame's mark, or
// to the last bytes that could still begin one.
size_t SkipToFrame(const char* data, size_t size) {
  const uint32_t magic = kFrameMagic;
  for (size_t i = 1; i + sizeof magic <= size; ++i) {
    if (memcmp(data + i, &magic, sizeof magic) == 0) return i;
  }
  return size - (sizeof magic - 1);
}

// The record of a frame that is the whole of data; null when data is no such frame.
const char* RecordOf(const char* data, size_t size, size_t* recordSize) {
  if (size < 8) return nullptr;
  uint32_t head[2];
  memcpy(head, data, sizeof head);
  if (head[0] != kFrameMagic || head[1] != size - 8) return nullptr;
  *recordSize = head[1];
  return data + 8;
}

}  // namespace

std::string Spool::Frame(const std::string& record) {
  std::string out(8, '\0');
  uint32_t head[2] = {kFrameMagic, (uint32_t)record.size()};
  memcpy(out.data(), head, sizeof head);
  out += record;
  return out;
}

std::unique_ptr<Spool> Spool::Create(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  void* map = MAP_FAILED;
  // The header's page is the card's before it is mapped (senders append with plain writes,
  // which fail with a code on a full card).
  int error = nvdev::ReserveFileBlocks(fd, kHeaderSize);
  if (error == 0) {
    map = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) error = errno;
  }
  if (map == MAP_FAILED) {
    close(fd);
    unlink(path.c_str());
    errno = error;
    return nullptr;
  }
  Header* h = HeaderOf(map);
  Store(h->consumed, kHeaderSize);
  Store(h->held, 0);
  Store(h->appended, kHeaderSize);
  Store(h->watchers, 0);
  Store(h->drained, kHeaderSize);
  Store(h->carried, 0);
  Store(h->carriedTaken, 0);
  Store(h->magic, kSpoolMagic);  // last: a sender takes the spool as ready from here on
  return std::unique_ptr<Spool>(new Spool(fd, map));
}

Spool::Spool(int fd, void* header)
    : fd_(fd),
      header_(header),
      appendedSeen_(kHeaderSize),
      carriedSeen_(0),
      readOffset_(kHeaderSize),
      punched_(kHeaderSize) {}

Spool::~Spool() {
  munmap(header_, kHeaderSize);
  close(fd_);
}

size_t Spool::TakeFrames(const char* data, size_t size, const Take& take) const {
  size_t used = 0;
  while (size - used >= 8) {
    uint32_t head[2];
    memcpy(head, data + used, sizeof head);
    if (head[0] != kFrameMagic || head[1] > kMaxRecord) return used == 0 ? SIZE_MAX : used;
    if (size - used - 8 < head[1]) break;  // still being written
    take(data + used + 8, head[1]);
    used += 8 + head[1];
  }
  return used;
}

bool Spool::HasNew() const {
  return LoadAppended(HeaderOf(header_)->appended) != appendedSeen_.load() ||
         LoadCarried(HeaderOf(header_)->carried) != carriedSeen_.load();
}

void Spool::AddWatcher(int delta) {
  std::atomic_ref<uint64_t>(HeaderOf(header_)->watchers).fetch_add((uint64_t)(int64_t)delta);
}

void Spool::Drain(int socket, bool socketReady, const Take& take) {
  std::lock_guard<std::mutex> lk(drainLock_);
  for (;;) {
    // Counted before reading: every append counted so far is whole in the file.
    const uint64_t appended = LoadAppended(HeaderOf(header_)->appended);
    if (appended != appendedSeen_.load()) {
      appendedSeen_.store(appended);
      ReadFile(socket, &socketReady, take);
    }
    TakeCarried(socket, &socketReady, take);
    if (LoadAppended(HeaderOf(header_)->appended) == appendedSeen_.load()) break;
  }
  Publish();
}

void Spool::ReadFile(int socket, bool* socketReady, const Take& take) {
  // The file is read straight from where the last call stopped: a read shorter than the buffer
  // tells where the spool ends, so its size is never asked for first.
  if (buffer_.size() < kFirstRead) buffer_.resize(kFirstRead);
  for (;;) {
    ssize_t n = pread(fd_, buffer_.data(), buffer_.size(), (off_t)readOffset_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    TakeCarried(socket, socketReady, take);
    size_t used = TakeFrames(buffer_.data(), (size_t)n, take);
    if (used == SIZE_MAX) {
      // Not written by the bus: skipped up to the next frame.
      readOffset_ += SkipToFrame(buffer_.data(), (size_t)n);
      continue;
    }
    if (used == 0) {
      // A whole frame larger than the buffer: read again with room for the largest there is.
      if ((size_t)n == buffer_.size() && buffer_.size() < kChunk) {
        buffer_.resize(kChunk);
        continue;
      }
      break;  // still being written
    }
    readOffset_ += used;
    // Bytes that are no frame after the frames taken: skipped at the next read, now, since the
    // record behind them may have had its wake-up already.
    if (NotAFrame(buffer_.data() + used, (size_t)n - used)) continue;
    // What is appended after this read comes with a wake-up of its own.
    if ((size_t)n < buffer_.size()) break;
  }
}

void Spool::TakeCarried(int socket, bool* socketReady, const Take& take) {
  const uint64_t carried = LoadCarried(HeaderOf(header_)->carried);
  if (socket < 0 || (!*socketReady && carried == carriedSeen_.load())) return;
  *socketReady = false;
  // Counted before reading: every datagram counted so far is in the socket or taken already.
  carriedSeen_.store(carried);
  if (datagrams_.size() < kBatch * kMaxCarried) datagrams_.resize(kBatch * kMaxCarried);
  // No room is given for descriptors passed along, so the host never hands them to this program.
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
  for (unsigned i = 0; i < kBatch; ++i) {
    iov[i] = iovec{datagrams_.data() + i * kMaxCarried, kMaxCarried};
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  uint64_t taken = 0;
  for (;;) {
    const int n = recvmmsg(socket, msgs, kBatch, MSG_DONTWAIT, nullptr);
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < n; ++i) {
      size_t size = 0;
      const char* record = (msgs[i].msg_hdr.msg_flags & MSG_TRUNC)
                               ? nullptr
                               : RecordOf((const char*)iov[i].iov_base, msgs[i].msg_len, &size);
      // Anything else is a bare wake-up, or not from the bus.
      if (!record) continue;
      take(record, size);
      taken += FrameSize(size);
    }
    if (n < (int)kBatch) break;
  }
  carriedTaken_ += taken;
  if (taken != 0) Store(HeaderOf(header_)->carriedTaken, carriedTaken_);
}

void Spool::Publish() {
  Store(HeaderOf(header_)->consumed, readOffset_);
  Store(HeaderOf(header_)->drained, appendedSeen_.load());
  const uint64_t upTo = readOffset_ & ~(kHeaderSize - 1);
  if (upTo < punched_ + kPunchStep) return;
  if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)punched_,
                (off_t)(upTo - punched_)) == 0) {
    punched_ = upTo;
  } else {
    punched_ = UINT64_MAX / 2;  // the file system cannot: never asked again
  }
}

void Spool::AddHeld(int64_t bytes) {
  std::atomic_ref<uint64_t>(HeaderOf(header_)->held).fetch_add((uint64_t)bytes, std::memory_order_acq_rel);
}

}  // namespace nvwin
