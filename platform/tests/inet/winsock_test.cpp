// Winsock client sockets against a real RFC 868 time server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/testing/peers/peers.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The port comes in host order and is swapped here, while inet_addr already yields network order
// and must not be swapped again.
sockaddr_in Loopback(int port) {
  sockaddr_in sin = {};
  sin.sin_family = AF_INET;
  sin.sin_port = htons((unsigned short)port);
  sin.sin_addr.s_addr = inet_addr("127.0.0.1");
  return sin;
}

class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  }
  // Balances the one successful WSAStartup in SetUp, so a test body must not call WSACleanup
  // itself.
  void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }
};

TEST_F(WinsockTest, ReadsTheTimeProtocolAnswer) {
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartTimeServer(&server, &port, "answer", 3524016512ul));
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in sin = Loopback(port);
  ASSERT_EQ(connect(s, (sockaddr*)&sin, sizeof sin), 0) << WSAGetLastError();
  unsigned char buf[4];
  int got = 0;
  // TCP keeps no message boundaries, so the four bytes may arrive in several pieces; each pass
  // asks only for what is still missing.
  while (got < 4) {
    int n = recv(s, (char*)buf + got, 4 - got, 0);
    // A return of 0 means the peer closed early. Stopping here also keeps the loop from spinning
    // without progress.
    ASSERT_GT(n, 0) << WSAGetLastError();
    got += n;
  }
  uint32_t netOrder;
  memcpy(&netOrder, buf, 4);
  // The answer is big-endian: 3524016512 is 0xD20C3980, so the bytes arrive as D2 0C 39 80.
  EXPECT_EQ(buf[0], 0xD2);
  EXPECT_EQ(buf[3], 0x80);
  EXPECT_EQ(ntohl(netOrder), 3524016512u);
  char more;
  EXPECT_EQ(recv(s, &more, 1, 0), 0);  // the server has closed
  EXPECT_EQ(closesocket(s), 0);
}

TEST_F(WinsockTest, RefusedConnection) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin = Loopback(peers::RefusingLoopbackPort());
  EXPECT_EQ(connect(s, (sockaddr*)&sin, sizeof sin), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  // Reading the last error does not clear it, so a second read can pin the numeric value behind
  // the constant.
  EXPECT_EQ(WSAGetLastError(), 10061);
  closesocket(s);
}

TEST_F(WinsockTest, ReceiveTimeout) {
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartTimeServer(&server, &port, "stall"));
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  DWORD ms = 300;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, sizeof ms), 0);
  DWORD back = 0;
  int len = sizeof back;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (char*)&back, &len), 0);
  EXPECT_EQ(back, 300u);
  // Two bytes are too few for a DWORD option. The rejected call must leave the 300 ms in force,
  // which the timing of recv below depends on.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&ms, 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  sockaddr_in sin = Loopback(port);
  ASSERT_EQ(connect(s, (sockaddr*)&sin, sizeof sin), 0);
  char buf[4];
  auto start = Clock::now();
  EXPECT_EQ(recv(s, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  EXPECT_EQ(WSAGetLastError(), 10060);
  // The lower bound leaves 20 ms for timer granularity; the upper one is loose to tolerate a busy
  // machine.
  EXPECT_GE(MsSince(start), 280);
  EXPECT_LT(MsSince(start), 2000);
  closesocket(s);
}

// The last error is kept per thread, so the receiver hands its own back as the exit code. The
// SOCKET is read through the pointer once the thread runs, so the caller's variable must outlive
// that read.
DWORD BlockedReceiver(LPVOID p) {
  SOCKET s = *static_cast<SOCKET*>(p);
  char buf[4];
  int n = recv(s, buf, 4, 0);
  return n == SOCKET_ERROR ? (DWORD)WSAGetLastError() : 0;
}

TEST_F(WinsockTest, BlockedReceiveEndsOnCloseAndOnStop) {
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartTimeServer(&server, &port, "stall"));
  sockaddr_in sin = Loopback(port);

  // closesocket from another thread.
  SOCKET a = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(a, (sockaddr*)&sin, sizeof sin), 0);
  HANDLE t1 = CreateThread(nullptr, 0, &BlockedReceiver, &a, 0, nullptr);
  // A time-out here is the wanted result: the thread has not returned, and it has had 200 ms to
  // reach recv before the socket is closed.
  EXPECT_EQ(WaitForSingleObject(t1, 200), (DWORD)WAIT_TIMEOUT);
  auto start = Clock::now();
  EXPECT_EQ(closesocket(a), 0);
  // The exit code is final only after the thread has ended; before that GetExitCodeThread reports
  // STILL_ACTIVE.
  ASSERT_EQ(WaitForSingleObject(t1, 2000), (DWORD)WAIT_OBJECT_0);
  EXPECT_LT(MsSince(start), 1000);
  DWORD code = 0;
  GetExitCodeThread(t1, &code);
  EXPECT_EQ(code, (DWORD)WSAEINTR);
  CloseHandle(t1);

  // A stop request to the blocked thread.
  SOCKET b = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(b, (sockaddr*)&sin, sizeof sin), 0);
  HANDLE t2 = CreateThread(nullptr, 0, &BlockedReceiver, &b, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t2, 200), (DWORD)WAIT_TIMEOUT);
  start = Clock::now();
  TerminateThread(t2, 99);
  // TerminateThread only starts the termination, so the wait confirms the end. The socket outlives
  // its reader and is still closed successfully below.
  ASSERT_EQ(WaitForSingleObject(t2, 2000), (DWORD)WAIT_OBJECT_0);
  EXPECT_LT(MsSince(start), 1000);
  CloseHandle(t2);
  EXPECT_EQ(closesocket(b), 0);
}

TEST_F(WinsockTest, ArgumentsAndHelpers) {
  EXPECT_EQ(socket(23 /* IPv6 */, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket(AF_INET, 2 /* datagram */, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  char buf[4];
  EXPECT_EQ(recv((SOCKET)12345, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(closesocket(s), 0);
  // A closed handle must fail just like the number above that was never a socket.
  EXPECT_EQ(send(s, buf, 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  struct {
    const char* text;
    uint32_t hostOrder;
  } addresses[] = {{"127.0.0.1", 0x7F000001}, {"192.168.10.200", 0xC0A80AC8}, {"1.2.3", INADDR_NONE},
                   {"1.2.3.256", INADDR_NONE}, {"a.b.c.d", INADDR_NONE}, {"1.2.3.4 ", INADDR_NONE}};
  for (const auto& a : addresses) {
    uint32_t v = inet_addr(a.text);
    EXPECT_EQ(v == INADDR_NONE ? v : ntohl(v), a.hostOrder) << a.text;
  }
  // These swapped results hold on a little-endian host.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(0x11223344u), 0x44332211u);
  WSADATA data;
  // MAKEWORD puts the major version in the low byte, so this asks for 0.9. A failed startup needs
  // no cleanup, and TearDown still balances the one from SetUp.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
}

}  // namespace
