// Attributes by name: the read-only attribute is the file's write permission on the host.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/open_beneath.h"

using nvfs::AttributesOf;
using nvfs::DeviceEntry;
using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsReadOnlyMode;
using nvfs::Leaf;
using nvfs::Need;

namespace {

// The host has no call that changes permissions by name without following a link, so the
// entry is pinned first and changed through its descriptor.
bool ChangeMode(int fd, mode_t mode) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return chmod(self.c_str(), mode) == 0;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(lpFileName, Need::kAll, Leaf::kFollow, &entry)) {
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (fstatat(entry.folder(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailWith(ErrnoToError(errno), INVALID_FILE_ATTRIBUTES);
  }
  return AttributesOf(st);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(lpFileName, Need::kAll, Leaf::kFollow, &entry)) return FALSE;
  nvfs::UniqueFd fd(nvfs::OpenBeneath(entry.folder(), entry.name, O_PATH));
  struct stat st;
  if (!fd || fstat(fd.get(), &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (S_ISLNK(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (S_ISDIR(st.st_mode)) return TRUE;  // a folder's write permission guards its entries
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (IsReadOnlyMode(mode)) {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && !ChangeMode(fd.get(), mode)) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  return TRUE;
}
