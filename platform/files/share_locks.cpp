// Share modes live as open-file-description locks on bytes far beyond any data: a handle holds
// a shared lock on the byte of each access it has and of each access it denies; an open
// conflicts when another handle holds the byte it would deny or denies the access it wants.
// Such locks belong to the open file, so they hold between programs and between handles of one
// program alike, and vanish with the handle's descriptor.
#include "platform/files/share_locks.h"

#include <fcntl.h>

#include <cstring>

#include "platform/files/files.h"

namespace nvfs {
namespace {

constexpr off_t kShareBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
constexpr off_t kHeldRead = kShareBase + 0;
constexpr off_t kHeldWrite = kShareBase + 1;
constexpr off_t kDenyRead = kShareBase + 2;
constexpr off_t kDenyWrite = kShareBase + 3;

bool LockByte(int fd, off_t at) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool OthersHold(int fd, off_t at) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

bool ShareConflict(int lockFd, bool wantRead, bool wantWrite, DWORD shareMode) {
  bool denyRead = (shareMode & FILE_SHARE_READ) == 0;
  bool denyWrite = (shareMode & FILE_SHARE_WRITE) == 0;
  // Take our own bytes first, then look for conflicts.
  bool locked = (!wantRead || LockByte(lockFd, kHeldRead)) &&
                (!wantWrite || LockByte(lockFd, kHeldWrite)) &&
                (!denyRead || LockByte(lockFd, kDenyRead)) &&
                (!denyWrite || LockByte(lockFd, kDenyWrite));
  bool conflict = (wantRead && OthersHold(lockFd, kDenyRead)) ||
                  (wantWrite && OthersHold(lockFd, kDenyWrite)) ||
                  (denyRead && OthersHold(lockFd, kHeldRead)) ||
                  (denyWrite && OthersHold(lockFd, kHeldWrite));
  return locked && conflict;
}

}  // namespace nvfs
