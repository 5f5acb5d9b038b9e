// The Linux side of the sockets area, kept apart from winsock.h because the two declare the same
// names with different values. Internal to platform/: the network area (WinINet) hands the
// sockets of its transfers to the suite through this table as well.
//
// Every call returns its result, or -1 with *err set to an errno value (ENOTSOCK for a handle
// that names no socket, EINTR for a call cut short by closesocket or a stop request).
#pragma once

#include <cstdint>

namespace nvnet {

// An IPv4 TCP socket; 0 on failure.
uintptr_t SockCreate(int* err);
int SockConnect(uintptr_t s, uint32_t addrNetOrder, uint16_t portNetOrder, int* err);
int SockSend(uintptr_t s, const char* buf, int len, int* err);
int SockRecv(uintptr_t s, char* buf, int len, bool peek, int* err);
// how: 0 receive, 1 send, 2 both.
int SockShutdown(uintptr_t s, int how, int* err);
int SockClose(uintptr_t s, int* err);
// Milliseconds, 0 for no limit.
int SockSetTimeout(uintptr_t s, bool receive, uint32_t ms, int* err);
int SockGetTimeout(uintptr_t s, bool receive, uint32_t* ms, int* err);
int SockSetLinger(uintptr_t s, bool on, int seconds, int* err);
int SockGetLinger(uintptr_t s, bool* on, int* seconds, int* err);

// A socket owned by another part of the layer (a transfer's connection), made known under a
// socket handle so the suite can set options on it, shut it down and close its handle. Closing
// the handle shuts the connection down; the descriptor itself stays with its owner, which calls
// SockForgetDescriptor before it closes it. Adopting the same descriptor again gives the same
// handle.
uintptr_t SockAdoptDescriptor(int fd);
void SockForgetDescriptor(int fd);

}  // namespace nvnet
