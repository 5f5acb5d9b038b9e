// Attributes by name: the read-only attribute is the file's write permission on the host.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"

using nvfs::AttributesOf;
using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsReadOnlyMode;

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  std::string host = nvfs::HostPath(lpFileName, false);
  if (host.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FailWith(ErrnoToError(errno), INVALID_FILE_ATTRIBUTES);
  return AttributesOf(st);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  std::string host = nvfs::HostPath(lpFileName, false);
  if (host.empty()) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (S_ISDIR(st.st_mode)) return TRUE;  // a folder's write permission guards its entries
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (IsReadOnlyMode(mode)) {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  return TRUE;
}
