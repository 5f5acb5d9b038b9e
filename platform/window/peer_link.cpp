// The wake-up goes over a connected socket: the host then tells at once when the other program's
// socket is gone (the program ended), and a full queue of the receiver still means that wake-ups
// are queued there that make it read the spool after this record was appended. A small record
// goes whole in the wake-up of the waiting threads' socket, which spares both sides a file
// access; a thread that comes to wait takes it as it would take it from the spool, and the bus
// thread is woken as well when no thread waits. When that socket's queue is full the record goes
// to the spool behind what the queue holds (spool.cpp tells how the order is kept), so a stopped
// or busy program still holds nobody up.
#include "platform/window/peer_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device/device.h"
#include "platform/window/bus_address.h"
#include "platform/window/records.h"
#include "platform/window/spool.h"

namespace nvwin {
namespace {

// A datagram socket connected to the socket of that name in run/; -1 when there is none.
int ConnectTo(const std::string& name) {
  BusAddress addr(name);
  int s = addr.ok() ? socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0) : -1;
  if (s < 0) return -1;
  int rc;
  do {
    rc = connect(s, addr.get(), addr.size());
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return s;
  close(s);
  return -1;
}

enum class Sent { Ok, Full, Gone };

// Sends one datagram without waiting.
Sent Send(int fd, const char* data, size_t size) {
  ssize_t n;
  do {
    n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n == (ssize_t)size) return Sent::Ok;
  // EWOULDBLOCK is EAGAIN on this host.
  return n < 0 && errno == EAGAIN ? Sent::Full : Sent::Gone;
}

}  // namespace

std::unique_ptr<PeerLink> PeerLink::Open(uint32_t pid, uint64_t start) {
  std::unique_ptr<ProcessWatch> watch = ProcessWatch::Open(pid, start);
  if (!watch) return nullptr;
  std::unique_ptr<SpoolWriter> spool = SpoolWriter::Open(nvdev::RunDir() + "/" + BusSpoolName(pid, start));
  if (!spool) return nullptr;
  const int busFd = ConnectTo(BusSocketName(pid, start));
  if (busFd < 0) return nullptr;
  const int waitFd = ConnectTo(BusWaitSocketName(pid, start));
  if (waitFd < 0) {
    close(busFd);
    return nullptr;
  }
  return std::unique_ptr<PeerLink>(new PeerLink(std::move(watch), std::move(spool), busFd, waitFd));
}

PeerLink::~PeerLink() {
  close(busFd_);
  close(waitFd_);
}

DWORD PeerLink::Deliver(const std::string& record, uint64_t bound) const {
  const std::string frame = Spool::Frame(record);
  if (!spool_->Fits(frame.size(), bound)) return ERROR_NOT_ENOUGH_MEMORY;
  if (frame.size() <= Spool::kMaxCarried && spool_->MayCarry()) {
    switch (Send(waitFd_, frame.data(), frame.size())) {
      case Sent::Ok:
        // The last waiting thread may have left before the count: the bus thread takes it.
        if (!spool_->CountCarried(frame.size())) (void)Send(busFd_, "w", 1);
        return ERROR_SUCCESS;
      case Sent::Gone:
        return ERROR_INVALID_WINDOW_HANDLE;
      case Sent::Full:
        break;
    }
  }
  bool watched = false;
  switch (spool_->Append(frame, &watched)) {
    case SpoolAppend::Gone:
      return ERROR_INVALID_WINDOW_HANDLE;
    case SpoolAppend::Full:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SpoolAppend::Ok:
      break;
  }
  // A full queue already holds wake-ups that make the program read what was just appended.
  return Send(watched ? waitFd_ : busFd_, "w", 1) == Sent::Gone ? ERROR_INVALID_WINDOW_HANDLE : ERROR_SUCCESS;
}

}  // namespace nvwin
