// The wake-up goes over a connected socket: the host then tells at once when the other program's
// socket is gone (the program ended), and a full queue of the receiver still means that wake-ups
// are queued there that make it read the spool after this record was appended.
#include "platform/window/peer_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device/device.h"
#include "platform/window/bus_address.h"
#include "platform/window/records.h"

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
  bool watched = false;
  switch (spool_->Append(record, bound, &watched)) {
    case SpoolAppend::Gone:
      return ERROR_INVALID_WINDOW_HANDLE;
    case SpoolAppend::Full:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SpoolAppend::Ok:
      break;
  }
  const char ping = 'w';
  ssize_t n;
  do {
    n = send(watched ? waitFd_ : busFd_, &ping, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // A full queue already holds wake-ups that make the program read what was just appended.
  if (n == 1 || errno == EAGAIN || errno == EWOULDBLOCK) return ERROR_SUCCESS;
  return ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace nvwin
