// Making and removing folders by name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"

using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsRootPath;

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  std::string host = nvfs::HostPath(lpPathName, true);
  if (host.empty()) return FALSE;
  if (mkdir(host.c_str(), 0755) != 0) return FailWith(ErrnoToError(errno, true), FALSE);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  std::string host = nvfs::HostPath(lpPathName, false);
  if (host.empty()) return FALSE;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_DIRECTORY, FALSE);
  if (rmdir(host.c_str()) != 0) {
    int e = errno;
    return FailWith(e == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrnoToError(e), FALSE);
  }
  return TRUE;
}
