// Watches one program of the device (a process id with its start time) for its end, through a
// process descriptor that the host marks readable the moment the process ends: knowing whether a
// known peer still runs then costs no file reads, and many peers are checked in one call.
// Internal to the area.
#pragma once

#include <cstdint>
#include <memory>

namespace nvwin {

class ProcessWatch {
 public:
  // A watch on the process pid that started at start; null when no such process runs now.
  [[nodiscard]] static std::unique_ptr<ProcessWatch> Open(uint32_t pid, uint64_t start);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  [[nodiscard]] bool Ended() const;
  // The descriptor that becomes readable once the process has ended (for a poll over many).
  int fd() const { return fd_; }

 private:
  explicit ProcessWatch(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace nvwin
