// Making and removing folders by name, in folders held open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"
#include "platform/files/new_name_lock.h"

using nvfs::DeviceEntry;
using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsRootPath;
using nvfs::Leaf;
using nvfs::Need;

// The attributes argument has no name and no effect. A path naming fs/ is answered before the
// walk, which would otherwise succeed with the name "." and leave nothing to make.
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(lpPathName, Need::kFolder, Leaf::kEntry, &entry)) return FALSE;
  if (entry.exists) return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  // Declared before the second look-up so that it is still held when mkdirat runs.
  nvfs::NewNameLock lock;
  // Another program may have made the name, in another case, since the walk.
  if (!nvfs::FindEntryAt(entry.folder(), entry.name).empty()) {
    return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  }
  if (mkdirat(entry.folder(), entry.name.c_str(), 0755) != 0) {
    return FailWith(ErrnoToError(errno, true), FALSE);
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(lpPathName, Need::kAll, Leaf::kEntry, &entry)) return FALSE;
  struct stat st;
  if (fstatat(entry.folder(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  // The entry itself was examined, so a link to a folder is refused here and stays in place.
  if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_DIRECTORY, FALSE);
  if (unlinkat(entry.folder(), entry.name.c_str(), AT_REMOVEDIR) != 0) {
    int e = errno;
    // The host may report a folder that still has entries as EEXIST or as ENOTEMPTY; both must end
    // as ERROR_DIR_NOT_EMPTY.
    return FailWith(e == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrnoToError(e), FALSE);
  }
  return TRUE;
}
