// Held while a new name is looked up without regard to case and then made: two programs making
// "file.txt" and "FILE.TXT" at the same moment must end with one entry, and the host, whose names
// differ by case, cannot tell them apart by itself.
#pragma once

namespace nvfs {

// One lock for the whole device, across programs and threads alike (each holder opens the lock
// file anew, so the host's lock tells threads of one program apart as well).
class NewNameLock {
 public:
  NewNameLock();
  ~NewNameLock();
  NewNameLock(const NewNameLock&) = delete;
  NewNameLock& operator=(const NewNameLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace nvfs
