// The watch is a non-blocking netlink route socket in the link and address groups; draining it
// costs one system call when nothing happened.
#include "platform/connmgr/interface_watch.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nvnetdev {

std::unique_ptr<InterfaceWatch> InterfaceWatch::Open() {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd >= 0) {
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
    }
  }
  return std::unique_ptr<InterfaceWatch>(new InterfaceWatch(fd));
}

InterfaceWatch::~InterfaceWatch() {
  if (m_fd >= 0) close(m_fd);
}

bool InterfaceWatch::Changed() {
  if (m_fd < 0) return true;
  const int saved = errno;
  bool changed = false;
  char buffer[4096];
  for (;;) {
    ssize_t got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      changed = true;
      continue;
    }
    const int error = got < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    // EAGAIN: drained. ENOBUFS: announcements were dropped, so something changed. Anything
    // else: the socket is of no more use, and every look counts as a change from now on.
    if (error == ENOBUFS) {
      changed = true;
    } else if (error != EAGAIN) {  // EWOULDBLOCK is the same number on Linux
      close(m_fd);
      m_fd = -1;
      changed = true;
    }
    break;
  }
  errno = saved;
  return changed;
}

}  // namespace nvnetdev
