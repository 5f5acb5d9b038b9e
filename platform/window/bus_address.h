// The socket address of a program's bus in run/, shared by the program that binds it and the
// programs that reach it. A device folder too deep for a socket address is reached through a
// descriptor of the run folder. Internal to the area.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace nvwin {

class BusAddress {
 public:
  explicit BusAddress(const std::string& name);
  ~BusAddress();
  BusAddress(const BusAddress&) = delete;
  BusAddress& operator=(const BusAddress&) = delete;

  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return (socklen_t)sizeof addr_; }
  const char* path() const { return addr_.sun_path; }

 private:
  sockaddr_un addr_;
  int dirFd_ = -1;
  bool ok_ = false;
};

}  // namespace nvwin
