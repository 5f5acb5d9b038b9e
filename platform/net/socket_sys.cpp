// Sockets on POSIX: a table of the layer's socket handles over non-blocking descriptors, with
// blocking calls built from poll so that closesocket from another thread and a stop request can
// cut them short.
#include "platform/net/socket_sys.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/kobject.h"
#include "platform/kernel/thread_wake.h"

namespace nvnet {
namespace {

// The handheld's TCP stack gives up a connection attempt after its last SYN retry.
const uint32_t kConnectLimitMs = 21000;

// One entry of the handle table. It is held by shared_ptr: the table owns one reference and each
// running call holds another, so the destructor closes the descriptors only after the handle is
// gone and the last call has returned. Until then the kernel cannot give the same descriptor
// number to a new socket while a call still uses it.
struct Sock {
  int fd = -1;
  bool borrowed = false;  // the descriptor belongs to a transfer of the layer
  int closeFd = -1;       // readable for ever once the handle has been closed
  // Atomic because one thread may set a timeout while another is inside a call. A wait already
  // under way keeps the limit it started with.
  std::atomic<uint32_t> rcvTimeoMs{0};
  std::atomic<uint32_t> sndTimeoMs{0};
  ~Sock() {
    if (!borrowed && fd >= 0) ::close(fd);
    if (closeFd >= 0) ::close(closeFd);
  }
};

// The mutex guards the map and the counter only. Calls copy a reference out under it and then work
// without it, so a blocked recv does not hold up other sockets.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Sock>> map;
  uintptr_t next = 0x100;
};

// Allocated once and never destroyed, so threads still running while the process exits do not meet
// a dead mutex or map.
Table& Sockets() {
  static Table* t = new Table;
  return *t;
}

uintptr_t Insert(std::shared_ptr<Sock> s) {
  Table& t = Sockets();
  std::lock_guard<std::mutex> lk(t.lock);
  // Handles run 0x100, 0x104, 0x108 and so on. They are not descriptors, and a closed handle's
  // number is not handed out again by the next insert, so a stale handle fails with ENOTSOCK. The
  // value 0 stays free to mean failure.
  uintptr_t h = t.next;
  t.next += 4;
  t.map[h] = std::move(s);
  return h;
}

std::shared_ptr<Sock> Find(uintptr_t h, int* err) {
  Table& t = Sockets();
  std::lock_guard<std::mutex> lk(t.lock);
  auto it = t.map.find(h);
  if (it == t.map.end()) {
    *err = ENOTSOCK;
    return nullptr;
  }
  return it->second;
}

// Lookup and erase happen under one lock, so when two threads close the same handle only one gets
// the entry and the other gets null.
std::shared_ptr<Sock> Remove(uintptr_t h) {
  Table& t = Sockets();
  std::lock_guard<std::mutex> lk(t.lock);
  auto it = t.map.find(h);
  if (it == t.map.end()) return nullptr;
  std::shared_ptr<Sock> s = std::move(it->second);
  t.map.erase(it);
  return s;
}

void Signal(int efd) { nvk::SignalWakeFd(efd); }

// Waits until the descriptor is ready for the events, the time passes (0: no limit), the
// handle is closed or the thread is asked to stop. 0 when ready, else -1 with *err.
int WaitReady(Sock* s, short events, uint32_t timeoutMs, int* err) {
  int wake = nvk::DrainedThreadWakeFd();
  if (wake < 0) {
    *err = EMFILE;
    return -1;
  }
  // Registered before the first stop test in the loop: a stop that came earlier is seen by that
  // test, and one that comes later ends the poll through the wake descriptor.
  nvk::StopCallbackGuard guard(&nvk::WakeFdCallback, (void*)(intptr_t)wake);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (nvk::CurrentThreadStopRequested()) {
      *err = EINTR;
      return -1;
    }
    int wait = -1;
    if (timeoutMs) {
      // The time left is worked out again on every round, so interrupted polls do not extend the
      // limit. With 21000 ms allowed and 5000 ms gone, the next poll waits at most 16000 ms.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) {
        *err = ETIMEDOUT;
        return -1;
      }
      wait = (int)left;
    }
    struct pollfd fds[3] = {{s->fd, events, 0}, {s->closeFd, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = ::poll(fds, 3, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return -1;
    }
    // Tested before the socket itself, so a closed handle gives EINTR even when data is ready at
    // the same moment.
    if (fds[1].revents) {
      *err = EINTR;
      return -1;
    }
    if (fds[2].revents) continue;  // the stop test at the top decides
    // Any event counts, including POLLERR and POLLHUP, which poll reports unasked. The caller's
    // next system call then finds the actual error or end of stream.
    if (fds[0].revents) return 0;
  }
}

// Linux gives EAGAIN and EWOULDBLOCK one value; other systems may not.
bool WouldBlock(int error) {
#if EWOULDBLOCK != EAGAIN
  if (error == EWOULDBLOCK) return true;
#endif
  return error == EAGAIN;
}

}  // namespace

uintptr_t SockCreate(int* err) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    *err = errno;
    return 0;
  }
  auto s = std::make_shared<Sock>();
  s->fd = fd;
  s->closeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Returning here drops the only reference, and the destructor closes the new socket.
  if (s->closeFd < 0) {
    *err = errno;
    return 0;
  }
  return Insert(std::move(s));
}

int SockConnect(uintptr_t h, uint32_t addrNetOrder, uint16_t portNetOrder, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  if (s->borrowed) {
    *err = EISCONN;
    return -1;
  }
  struct sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_port = portNetOrder;
  sin.sin_addr.s_addr = addrNetOrder;
  if (::connect(s->fd, (struct sockaddr*)&sin, sizeof sin) == 0) return 0;
  // The descriptor is non-blocking, so EINPROGRESS is the normal answer, and after EINTR the
  // attempt goes on in the kernel. Both are waited for below; anything else is final.
  if (errno != EINPROGRESS && errno != EINTR) {
    *err = errno;
    return -1;
  }
  if (WaitReady(s.get(), POLLOUT, kConnectLimitMs, err) != 0) return -1;
  // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected, otherwise
  // the errno of the failure, such as ECONNREFUSED.
  int soError = 0;
  socklen_t len = sizeof soError;
  if (::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
    *err = errno;
    return -1;
  }
  if (soError) {
    *err = soError;
    return -1;
  }
  return 0;
}

int SockSend(uintptr_t h, const char* buf, int len, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  if (len < 0 || (len > 0 && !buf)) {
    *err = EFAULT;
    return -1;
  }
  int sent = 0;
  while (sent < len) {
    // MSG_NOSIGNAL turns a write to a broken connection into EPIPE instead of a SIGPIPE that would
    // end the process. A short count is normal here: if 3000 of 8000 bytes go out, the next round
    // offers the remaining 5000.
    ssize_t n = ::send(s->fd, buf + sent, (size_t)(len - sent), MSG_NOSIGNAL);
    if (n >= 0) {
      sent += (int)n;
      continue;
    }
    if (errno == EINTR) continue;
    if (!WouldBlock(errno)) {
      *err = errno;
      return -1;
    }
    // Each wait gets the full send timeout, so the limit applies to a stretch without progress and
    // not to the whole buffer.
    if (WaitReady(s.get(), POLLOUT, s->sndTimeoMs.load(), err) != 0) return -1;
  }
  return sent;
}

int SockRecv(uintptr_t h, char* buf, int len, bool peek, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  if (len < 0 || (len > 0 && !buf)) {
    *err = EFAULT;
    return -1;
  }
  // Answered without touching the socket, so an empty buffer never blocks.
  if (len == 0) return 0;
  for (;;) {
    // The first successful read ends the call, even if it fills only part of the buffer; 0 means
    // that the peer has closed its side.
    ssize_t n = ::recv(s->fd, buf, (size_t)len, peek ? MSG_PEEK : 0);
    if (n >= 0) return (int)n;
    if (errno == EINTR) continue;
    if (!WouldBlock(errno)) {
      *err = errno;
      return -1;
    }
    if (WaitReady(s.get(), POLLIN, s->rcvTimeoMs.load(), err) != 0) return -1;
  }
}

int SockShutdown(uintptr_t h, int how, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  int linuxHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(s->fd, linuxHow) != 0) {
    *err = errno;
    return -1;
  }
  return 0;
}

int SockClose(uintptr_t h, int* err) {
  std::shared_ptr<Sock> s = Remove(h);
  if (!s) {
    *err = ENOTSOCK;
    return -1;
  }
  // A borrowed connection is only shut down: its owner closes the descriptor.
  if (s->borrowed) ::shutdown(s->fd, SHUT_RDWR);
  // Wakes the threads waiting on this socket. Nobody reads the eventfd, so it stays readable, and
  // a call that found the entry before the removal but polls only later still sees the close.
  Signal(s->closeFd);
  return 0;
}

int SockSetTimeout(uintptr_t h, bool receive, uint32_t ms, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  (receive ? s->rcvTimeoMs : s->sndTimeoMs).store(ms);
  return 0;
}

int SockGetTimeout(uintptr_t h, bool receive, uint32_t* ms, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  *ms = (receive ? s->rcvTimeoMs : s->sndTimeoMs).load();
  return 0;
}

int SockSetLinger(uintptr_t h, bool on, int seconds, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  struct linger l = {};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  if (::setsockopt(s->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
    *err = errno;
    return -1;
  }
  return 0;
}

int SockGetLinger(uintptr_t h, bool* on, int* seconds, int* err) {
  std::shared_ptr<Sock> s = Find(h, err);
  if (!s) return -1;
  struct linger l = {};
  socklen_t len = sizeof l;
  if (::getsockopt(s->fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0) {
    *err = errno;
    return -1;
  }
  *on = l.l_onoff != 0;
  *seconds = l.l_linger;
  return 0;
}

uintptr_t SockAdoptDescriptor(int fd) {
  if (fd < 0) return 0;
  Table& t = Sockets();
  {
    // The block ends the lock before Insert, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lk(t.lock);
    for (auto& [h, s] : t.map) {
      if (s->borrowed && s->fd == fd) return h;
    }
  }
  auto s = std::make_shared<Sock>();
  s->fd = fd;
  s->borrowed = true;
  s->closeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->closeFd < 0) return 0;
  return Insert(std::move(s));
}

void SockForgetDescriptor(int fd) {
  Table& t = Sockets();
  // Declared before the lock guard and so destroyed after it: if this is the last reference, the
  // entry is freed with the table unlocked.
  std::shared_ptr<Sock> gone;
  std::lock_guard<std::mutex> lk(t.lock);
  for (auto it = t.map.begin(); it != t.map.end(); ++it) {
    if (it->second->borrowed && it->second->fd == fd) {
      // Signalled while the iterator still owns the entry, because the move on the next line
      // empties it.
      Signal(it->second->closeFd);
      gone = std::move(it->second);
      t.map.erase(it);
      return;
    }
  }
}

}  // namespace nvnet
