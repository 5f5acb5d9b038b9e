// Whether the host's network interfaces may have changed since the last look. The connection
// manager is asked what kind of connection is up several times for every page the updater
// fetches; listing the host's interfaces each time costs a netlink dump, so the list is kept
// and read again only once the kernel has announced a change of links or addresses.
#pragma once

#include <memory>

namespace nvnetdev {

class InterfaceWatch {
 public:
  // Subscribes to the kernel's link and address announcements. A watch that cannot subscribe
  // still works: it then reports a change on every look.
  [[nodiscard]] static std::unique_ptr<InterfaceWatch> Open();
  ~InterfaceWatch();
  InterfaceWatch(const InterfaceWatch&) = delete;
  InterfaceWatch& operator=(const InterfaceWatch&) = delete;

  // True when an announcement arrived since the last call, when announcements were lost, or
  // when there is no subscription. Reads whatever is waiting, so that the next call starts
  // afresh; never blocks.
  [[nodiscard]] bool Changed();

 private:
  explicit InterfaceWatch(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace nvnetdev
