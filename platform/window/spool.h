// A program's incoming message spool: a file in run/ beside its bus socket that other programs
// append their messages to. Appending never waits for the receiving program, so one that is
// stopped (by a debugger, Ctrl-Z) or busy holds nobody up: what it has not read yet is kept, up
// to a bound, and it takes the messages out in the order they were appended when it runs again.
// Internal to the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nvwin {

class Spool {
 public:
  // Bytes a record of this size takes in a spool.
  static constexpr size_t FrameSize(size_t recordSize) { return 8 + recordSize; }

  // Makes this program's empty spool at path; null when it cannot.
  [[nodiscard]] static std::unique_ptr<Spool> Create(const std::string& path);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Hands every whole record appended since the last call to take, in the order they were
  // appended. A record still being written stays for the next call. Any thread may drain; one
  // drains at a time, so take sees the records one by one in order.
  void Drain(const std::function<void(const char* data, size_t size)>& take);
  // Whether a sender has counted an append since the last drain began: a drain now finds it
  // (or its sender is still counting it, and its wake-up is still to come). Reads memory only.
  [[nodiscard]] bool HasNew() const;
  // Counts a thread of this program in (1) or out (-1) of those that wait on the wait socket;
  // senders read the count to choose the socket they wake (bus.cpp).
  void AddWatcher(int delta);
  // What this program keeps elsewhere on behalf of its senders (in bytes) counts against the
  // bound they see, as if it were still unread.
  void AddHeld(int64_t bytes);

 private:
  Spool(int fd, void* header);
  // Takes the whole frames at the start of data; the bytes used, or SIZE_MAX when data does not
  // start with a frame at all.
  size_t TakeFrames(const char* data, size_t size,
                    const std::function<void(const char*, size_t)>& take) const;
  void Publish();

  int fd_;
  void* header_;
  std::mutex drainLock_;
  // The senders' count of appends when the last drain began.
  std::atomic<uint64_t> appendedSeen_;
  // Under drainLock_.
  uint64_t readOffset_;
  uint64_t punched_;
  std::vector<char> buffer_;
};

}  // namespace nvwin
