// A program's incoming message spool: a file in run/ beside its bus socket that other programs
// append their messages to. Appending never waits for the receiving program, so one that is
// stopped (by a debugger, Ctrl-Z) or busy holds nobody up: what it has not read yet is kept, up
// to a bound, and it takes the messages out in the order they were appended when it runs again.
// A small message may instead come whole in a datagram on the program's wait socket, which spares
// both sides a file access; the spool takes those in too, so that the messages of every sender
// are handed over in the order it sent them, whichever way each came. Internal to the area.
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
  using Take = std::function<void(const char* data, size_t size)>;
  // Bytes a record of this size takes as a frame, in the spool or in a datagram.
  static constexpr size_t FrameSize(size_t recordSize) { return 8 + recordSize; }
  // The largest frame a datagram carries; larger ones are appended to the spool.
  static constexpr size_t kMaxCarried = 512;
  // The frame of a record, as it is appended or carried.
  [[nodiscard]] static std::string Frame(const std::string& record);

  // Makes this program's empty spool at path; null when it cannot, errno telling why.
  [[nodiscard]] static std::unique_ptr<Spool> Create(const std::string& path);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Hands to take every whole record appended since the last call and every frame that came on
  // the datagram socket, each sender's in the order it sent them. A record still being written
  // stays for the next call. The socket is read when it is ready (a poll said so) or when senders
  // have counted frames on it since the last call. Any thread may call; one takes at a time, so
  // take sees the records one by one in order.
  void Drain(int socket, bool socketReady, const Take& take);
  // Whether a sender has counted an append or a datagram since the last drain began: a drain now
  // finds it (or its sender is still counting it, and its wake-up is still to come). Reads memory
  // only.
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
  size_t TakeFrames(const char* data, size_t size, const Take& take) const;
  // Reads the spool from where the last read stopped to its end; before the frames of each read,
  // the datagrams (see TakeCarried).
  void ReadFile(int socket, bool* socketReady, const Take& take);
  // Takes the frames waiting on the socket, when it is ready or senders counted some since the
  // last look.
  void TakeCarried(int socket, bool* socketReady, const Take& take);
  void Publish();

  int fd_;
  void* header_;
  std::mutex drainLock_;
  // The senders' counts of appends and of datagram bytes when the last drain looked.
  std::atomic<uint64_t> appendedSeen_;
  std::atomic<uint64_t> carriedSeen_;
  // Under drainLock_.
  uint64_t readOffset_;
  uint64_t punched_;
  uint64_t carriedTaken_ = 0;
  std::vector<char> buffer_;
  std::vector<char> datagrams_;
};

}  // namespace nvwin
