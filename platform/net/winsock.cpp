// The Winsock calls: argument checks, the handheld's constants and error numbers over the POSIX
// side in socket_sys.cpp (which this file must not share headers with).
#include "platform/net/winsock.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/net/socket_sys.h"

namespace {

// Puts Winsock's calling rules on top of the nvnet socket functions. A socket call checks its
// arguments, passes the handle on, and turns a failure and its errno into SOCKET_ERROR
// (INVALID_SOCKET from socket) with a WSA code in the thread's last error. Option values cross to
// the other side as plain numbers, because struct linger and the constants differ between the two
// sets of headers. WSAStartup and WSACleanup share the atomic counter g_startups, which the socket
// calls do not consult. inet_addr only parses text and sets no error.
std::atomic<int> g_startups{0};

// Some errno values share one code: EPIPE has no Winsock counterpart and becomes WSAECONNRESET, so
// a send on a broken connection reports the same as a reset one. A value not listed becomes
// WSAEINVAL.
int WsaErrorFromErrno(int e) {
  switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

// Returns SOCKET_ERROR so that callers can set the error and leave in one statement. socket must
// return INVALID_SOCKET instead and therefore ignores this result.
int Fail(int wsaError) {
  SetLastError((DWORD)wsaError);
  return SOCKET_ERROR;
}

int FailErrno(int e) { return Fail(WsaErrorFromErrno(e)); }

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand. The
// size must be at least 1.
void CopyText(char* dst, size_t size, const char* text) {
  strncpy(dst, text, size - 1);
  dst[size - 1] = 0;
}

}  // namespace

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  // The major version is in the low byte: a request for 1.1 is 0x0101, and one for 2.0 is 0x0002.
  BYTE major = LOBYTE(wVersionRequested);
  BYTE minor = HIBYTE(wVersionRequested);
  // Winsock's startup call returns its error code directly and leaves the last error alone, so
  // Fail is not used here.
  if (major < 1) return WSAVERNOTSUPPORTED;
  if (!lpWSAData) return WSAEFAULT;
  // A request above 2.2 is lowered to 2.2 and a lower one is echoed back: 3.0 gives 2.2, while 1.1
  // stays 1.1.
  WORD offered = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wVersion = offered;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  CopyText(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "Nimbova device sockets");
  CopyText(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
  lpWSAData->iMaxSockets = 0x7FFF;
  lpWSAData->iMaxUdpDg = 0;
  g_startups.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int n = g_startups.load();
  // Lowers the counter without letting it pass below zero. A failed exchange reloads n: if two
  // threads both read 1, one stores 0 and leaves with n still 1, while the other reloads 0 and
  // fails below. So n is above zero afterwards exactly when this call took one off.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return Fail(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return (int)GetLastError(); }

void WSASetLastError(int iError) { SetLastError((DWORD)iError); }

SOCKET socket(int af, int type, int protocol) {
  if (af != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM) {
    Fail(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (protocol != 0 && protocol != IPPROTO_TCP) {
    Fail(WSAEPROTONOSUPPORT);
    return INVALID_SOCKET;
  }
  int err = 0;
  uintptr_t s = nvnet::SockCreate(&err);
  if (!s) {
    FailErrno(err);
    return INVALID_SOCKET;
  }
  return (SOCKET)s;
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  if (!name || namelen < (int)sizeof(struct sockaddr_in)) return Fail(WSAEFAULT);
  const struct sockaddr_in* sin = reinterpret_cast<const struct sockaddr_in*>(name);
  if (sin->sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT);
  if (sin->sin_addr.s_addr == INADDR_ANY || sin->sin_port == 0) return Fail(WSAEADDRNOTAVAIL);
  int err = 0;
  if (nvnet::SockConnect((uintptr_t)s, sin->sin_addr.s_addr, sin->sin_port, &err) != 0)
    return FailErrno(err);
  return 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
  if (flags != 0) return Fail(WSAEOPNOTSUPP);
  int err = 0;
  int n = nvnet::SockSend((uintptr_t)s, buf, len, &err);
  return n < 0 ? FailErrno(err) : n;
}

int recv(SOCKET s, char* buf, int len, int flags) {
  // Peeking is the only flag accepted. It is passed on as a bool, so this header's MSG_PEEK value
  // never reaches the system call.
  if (flags & ~MSG_PEEK) return Fail(WSAEOPNOTSUPP);
  int err = 0;
  int n = nvnet::SockRecv((uintptr_t)s, buf, len, (flags & MSG_PEEK) != 0, &err);
  return n < 0 ? FailErrno(err) : n;
}

int shutdown(SOCKET s, int how) {
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return Fail(WSAEINVAL);
  int err = 0;
  if (nvnet::SockShutdown((uintptr_t)s, how, &err) != 0) return FailErrno(err);
  return 0;
}

int closesocket(SOCKET s) {
  int err = 0;
  if (nvnet::SockClose((uintptr_t)s, &err) != 0) return FailErrno(err);
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (level != SOL_SOCKET) return Fail(WSAENOPROTOOPT);
  int err = 0;
  int rc = 0;
  switch (optname) {
    case SO_RCVTIMEO:
    case SO_SNDTIMEO: {
      DWORD ms = 0;
      if (!optval || optlen < (int)sizeof ms) return Fail(WSAEFAULT);
      // Copied with memcpy because the caller's char buffer need not be aligned for a DWORD.
      memcpy(&ms, optval, sizeof ms);
      rc = nvnet::SockSetTimeout((uintptr_t)s, optname == SO_RCVTIMEO, ms, &err);
      break;
    }
    case SO_LINGER: {
      struct linger l;
      if (!optval || optlen < (int)sizeof l) return Fail(WSAEFAULT);
      memcpy(&l, optval, sizeof l);
      rc = nvnet::SockSetLinger((uintptr_t)s, l.l_onoff != 0, l.l_linger, &err);
      break;
    }
    case SO_DONTLINGER: {
      BOOL dont = FALSE;
      if (!optval || optlen < (int)sizeof dont) return Fail(WSAEFAULT);
      memcpy(&dont, optval, sizeof dont);
      bool on = false;
      int seconds = 0;
      // The option carries only on or off, so the current linger time is read first and written
      // back with it. With linger on at 5 seconds, TRUE turns linger off and keeps the 5. A failed
      // read skips the write and leaves its errno in err.
      rc = nvnet::SockGetLinger((uintptr_t)s, &on, &seconds, &err);
      if (rc == 0) rc = nvnet::SockSetLinger((uintptr_t)s, !dont, seconds, &err);
      break;
    }
    default:
      return Fail(WSAENOPROTOOPT);
  }
  return rc != 0 ? FailErrno(err) : 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  if (level != SOL_SOCKET) return Fail(WSAENOPROTOOPT);
  if (!optval || !optlen) return Fail(WSAEFAULT);
  int err = 0;
  switch (optname) {
    case SO_RCVTIMEO:
    case SO_SNDTIMEO: {
      uint32_t ms = 0;
      if (*optlen < (int)sizeof(DWORD)) return Fail(WSAEFAULT);
      if (nvnet::SockGetTimeout((uintptr_t)s, optname == SO_RCVTIMEO, &ms, &err) != 0)
        return FailErrno(err);
      DWORD v = ms;
      memcpy(optval, &v, sizeof v);
      *optlen = sizeof v;
      return 0;
    }
    case SO_LINGER:
    case SO_DONTLINGER: {
      bool on = false;
      int seconds = 0;
      // Both options read the same linger state, and SO_DONTLINGER reports it inverted. The handle
      // is looked up before the size test, so a bad handle wins over a short buffer.
      if (nvnet::SockGetLinger((uintptr_t)s, &on, &seconds, &err) != 0) return FailErrno(err);
      if (optname == SO_LINGER) {
        if (*optlen < (int)sizeof(struct linger)) return Fail(WSAEFAULT);
        struct linger l;
        l.l_onoff = on ? 1 : 0;
        l.l_linger = (unsigned short)seconds;
        memcpy(optval, &l, sizeof l);
        *optlen = sizeof l;
      } else {
        if (*optlen < (int)sizeof(BOOL)) return Fail(WSAEFAULT);
        BOOL dont = on ? FALSE : TRUE;
        memcpy(optval, &dont, sizeof dont);
        *optlen = sizeof dont;
      }
      return 0;
    }
    default:
      return Fail(WSAENOPROTOOPT);
  }
}

// Takes exactly four decimal parts of one to three digits, each at most 255. Shorter forms such as
// "1.2.3", blanks and trailing text are refused, and "010" is read as ten, not as octal.
uint32_t inet_addr(const char* cp) {
  if (!cp) return INADDR_NONE;
  uint32_t parts[4];
  int count = 0;
  const char* p = cp;
  while (count < 4) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    uint32_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (uint32_t)(*p - '0');
      // Checked after each digit, so v cannot overflow on long input: "256" fails on its value and
      // "0001" on its fourth digit.
      if (++digits > 3 || v > 255) return INADDR_NONE;
      ++p;
    }
    parts[count++] = v;
    if (count < 4) {
      if (*p != '.') return INADDR_NONE;
      ++p;
    }
  }
  if (*p != 0) return INADDR_NONE;
  return htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}
