// Another program's spool as a sender keeps it open: the file for appending and its first page
// mapped, so that the bound on what the receiver holds unread is checked, and the way of each
// frame chosen, without a read of the file. Internal to the area.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace nvwin {

enum class SpoolAppend { Ok, Gone, Full };

class SpoolWriter {
 public:
  // The spool at path; null when there is none.
  [[nodiscard]] static std::unique_ptr<SpoolWriter> Open(const std::string& path);
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  // Whether a frame of this size fits in the bound (in bytes, 0 for none) on what the receiver
  // holds unread, in its spool, on its wait socket and elsewhere.
  [[nodiscard]] bool Fits(size_t frameSize, uint64_t bound) const;
  // Whether a frame may go in a datagram to the receiver's wait socket now: every record appended
  // through this writer has been handed over, so the datagram cannot overtake one of them.
  [[nodiscard]] bool MayCarry() const;
  // Counts a frame sent to the wait socket; whether a thread of the receiver still waits there
  // (else its bus thread must be woken to take the frame, bus.cpp).
  [[nodiscard]] bool CountCarried(size_t frameSize) const;
  // Appends one frame (Spool::Frame). *watched tells, after the append is counted, whether a
  // thread of the receiver waits on its wait socket (bus.cpp).
  [[nodiscard]] SpoolAppend Append(const std::string& frame, bool* watched);

 private:
  SpoolWriter(int fd, void* header) : fd_(fd), header_(header) {}
  int fd_;
  void* header_;
  // The receiver's count of appends once this writer's last append was counted.
  std::atomic<uint64_t> mark_{0};
};

}  // namespace nvwin
