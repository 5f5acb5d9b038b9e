// What this program keeps open to reach another program's bus: that program's spool, datagram
// sockets connected to its two wake-up sockets (its bus thread's and its waiting threads'), and a
// watch on the program. Opening, connecting and
// closing them for every message cost more than the delivery itself; a link lives for as long as
// the other program, and goes at the first delivery that finds it gone. Internal to the area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/window/process_watch.h"
#include "platform/window/spool_writer.h"

namespace nvwin {

class PeerLink {
 public:
  // A link to the bus of the program pid that started at start; null when that program does not
  // run or has no bus.
  [[nodiscard]] static std::unique_ptr<PeerLink> Open(uint32_t pid, uint64_t start);
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  // Hands a record to the program without waiting (refused beyond bound bytes unread, 0 for
  // none): carried in a datagram to its waiting threads' socket when it is small, else appended to
  // its spool; either way with a wake-up for a thread of it that waits for messages when there is
  // one, else for its bus thread.
  // ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY for a program that holds as much as it may,
  // ERROR_INVALID_WINDOW_HANDLE for a program that is gone.
  [[nodiscard]] DWORD Deliver(const std::string& record, uint64_t bound) const;
  [[nodiscard]] bool Ended() const { return watch_->Ended(); }

 private:
  PeerLink(std::unique_ptr<ProcessWatch> watch, std::unique_ptr<SpoolWriter> spool, int busFd, int waitFd)
      : watch_(std::move(watch)), spool_(std::move(spool)), busFd_(busFd), waitFd_(waitFd) {}

  std::unique_ptr<ProcessWatch> watch_;
  std::unique_ptr<SpoolWriter> spool_;
  int busFd_;
  int waitFd_;
};

}  // namespace nvwin
