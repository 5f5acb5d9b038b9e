// A socket address holds about a hundred bytes of path; a test's or a user's device folder can be
// deeper than that, and a descriptor of the folder keeps the name short.
#include "platform/window/bus_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/device/device.h"

namespace nvwin {

BusAddress::BusAddress(const std::string& name) {
  std::string run = nvdev::RunDir();
  std::string full = run + "/" + name;
  memset(&addr_, 0, sizeof addr_);
  addr_.sun_family = AF_UNIX;
  if (full.size() >= sizeof addr_.sun_path) {
    dirFd_ = open(run.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return;
    full = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name;
    if (full.size() >= sizeof addr_.sun_path) return;
  }
  memcpy(addr_.sun_path, full.data(), full.size());
  ok_ = true;
}

BusAddress::~BusAddress() {
  if (dirFd_ >= 0) close(dirFd_);
}

}  // namespace nvwin
