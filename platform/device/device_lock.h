// A device-wide lock held on a file of the device's run/ folder: the host's lock on the file
// vanishes with its holder, so a program that dies while holding it never blocks the device, and
// each holder opens the file anew, so threads of one program exclude each other as well.
#pragma once

#include <string>

namespace nvdev {

class DeviceFileLock {
 public:
  // Waits for the lock on the file (made when missing). When the file cannot be opened there is
  // no lock: fd() is then -1.
  explicit DeviceFileLock(const std::string& path);
  ~DeviceFileLock();
  DeviceFileLock(const DeviceFileLock&) = delete;
  DeviceFileLock& operator=(const DeviceFileLock&) = delete;

  // The locked file, for holders that keep data in it.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace nvdev
