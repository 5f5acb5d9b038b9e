// The answering process is a fork that only receives and sends (calls safe after fork in a
// process with threads) and ends when its socket's peer goes or when it is told to.
#include "platform/testing/peers/datagram_echo.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peers {

DatagramEcho::~DatagramEcho() {
  if (socket_ >= 0) close(socket_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool DatagramEcho::Start() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    char buf[64];
    for (;;) {
      ssize_t n = recv(fds[1], buf, sizeof buf, 0);
      if (n <= 0) _exit(0);
      if (send(fds[1], buf, static_cast<size_t>(n), 0) < 0) _exit(0);
    }
  }
  close(fds[1]);
  socket_ = fds[0];
  pid_ = pid;
  return true;
}

bool DatagramEcho::RoundTrip() {
  const unsigned sent = ++sequence_;
  if (send(socket_, &sent, sizeof sent, 0) != static_cast<ssize_t>(sizeof sent)) return false;
  unsigned got = 0;
  return recv(socket_, &got, sizeof got, 0) == static_cast<ssize_t>(sizeof got) && got == sent;
}

}  // namespace peers
