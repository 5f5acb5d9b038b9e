// Winsock TCP client sockets with the handheld's names, numbers and error codes.
//
// SOCKET is a handle of this layer, not a Linux descriptor. Every blocking call (connect, send,
// recv) returns early with SOCKET_ERROR and WSAEINTR when the socket is closed by another thread
// or when the calling thread is asked to stop. A blocking connect gives up after 21 seconds
// (WSAETIMEDOUT), as the handheld's TCP stack does after its last SYN retry.
//
// This header declares the same names as the Linux socket headers (socket, connect, sockaddr,
// SOL_SOCKET ...) with the handheld's values; a source file includes one or the other, never
// both.
#pragma once

#include "platform/base/types.h"

typedef UINT_PTR SOCKET;
// The handheld's u_char, u_short and u_long are the C library's (its <sys/types.h>, which the
// standard headers bring in); this header spells the sizes out.

#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// Address family, socket type and protocol: IPv4 TCP only.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define IPPROTO_TCP 6

#define INADDR_ANY ((uint32_t)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_NONE 0xffffffff

// IPv4 addresses and ports are in network byte order.
struct in_addr {
  uint32_t s_addr;
};

struct sockaddr {
  unsigned short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  unsigned short sin_port;
  struct in_addr sin_addr;
  char sin_zero[8];
};

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct in_addr IN_ADDR;

struct linger {
  unsigned short l_onoff;
  unsigned short l_linger;  // seconds
};
typedef struct linger LINGER;

// Socket options (level SOL_SOCKET). SO_RCVTIMEO and SO_SNDTIMEO take a DWORD of milliseconds
// (0: no limit). SO_DONTLINGER takes a BOOL; TRUE lets closesocket return at once.
#define SOL_SOCKET 0xffff
#define SO_LINGER 0x0080
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006

// recv flags.
#define MSG_PEEK 0x2

// shutdown directions.
#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

// Error codes (WSAGetLastError), with the handheld's numbers.
#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L

// Versions 1.0 to 2.2 are offered; wVersion receives the requested one (at most 2.2). Returns 0,
// or WSAVERNOTSUPPORTED for a version below 1.0. Each successful call is matched by WSACleanup.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup();
// The thread's last-error code (the same as GetLastError).
int WSAGetLastError();
void WSASetLastError(int iError);

// AF_INET with SOCK_STREAM (protocol 0 or IPPROTO_TCP); anything else fails with
// WSAEAFNOSUPPORT or WSAESOCKTNOSUPPORT.
SOCKET socket(int af, int type, int protocol);
// An IPv4 address (struct sockaddr_in, namelen at least its size).
int connect(SOCKET s, const struct sockaddr* name, int namelen);
// Sends the whole buffer (or fails: WSAETIMEDOUT once SO_SNDTIMEO passes without progress).
int send(SOCKET s, const char* buf, int len, int flags);
// Returns what has arrived (at least 1 byte), 0 once the peer has closed, or SOCKET_ERROR
// (WSAETIMEDOUT when nothing arrives within SO_RCVTIMEO).
int recv(SOCKET s, char* buf, int len, int flags);
int shutdown(SOCKET s, int how);
// Also cuts short the blocking calls of other threads on the socket (they fail with WSAEINTR).
int closesocket(SOCKET s);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);

// Dotted decimal "a.b.c.d" to an address in network byte order; INADDR_NONE when the text is
// not such an address.
uint32_t inet_addr(const char* cp);

// Byte order: the device's network order is big-endian.
inline unsigned short htons(unsigned short v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return (unsigned short)__builtin_bswap16(v);
#endif
}
inline unsigned short ntohs(unsigned short v) { return htons(v); }
inline uint32_t htonl(uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap32(v);
#endif
}
inline uint32_t ntohl(uint32_t v) { return htonl(v); }
