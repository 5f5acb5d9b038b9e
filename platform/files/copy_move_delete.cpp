// Copying, moving and deleting files by name. A copy is written beside its target under a
// hidden name and renamed into place, so a failed copy never leaves half a file.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files/device_names.h"
#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/full_io.h"

using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsReadOnlyMode;
using nvfs::IsRootPath;
using nvfs::Parent;

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string src = nvfs::HostPath(lpExistingFileName, false);
  if (src.empty()) return FALSE;
  std::string dst = nvfs::HostPath(lpNewFileName, true);
  if (dst.empty()) return FALSE;
  struct stat ss;
  if (stat(src.c_str(), &ss) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (S_ISDIR(ss.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  struct stat ds;
  if (stat(dst.c_str(), &ds) == 0) {
    if (bFailIfExists) return FailWith(ERROR_FILE_EXISTS, FALSE);
    // Copying a file onto itself would destroy it.
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
      return FailWith(ERROR_SHARING_VIOLATION, FALSE);
    }
    if (S_ISDIR(ds.st_mode) || IsReadOnlyMode(ds.st_mode)) {
      return FailWith(ERROR_ACCESS_DENIED, FALSE);
    }
  }
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailWith(ErrnoToError(errno), FALSE);
  std::string tmp = Parent(dst) + "/.nvcopy-XXXXXX";
  int out = mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    DWORD e = ErrnoToError(errno, true);
    close(in);
    return FailWith(e, FALSE);
  }
  std::vector<char> buf(1 << 16);
  DWORD err = ERROR_SUCCESS;
  for (;;) {
    ssize_t r = read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      err = ERROR_READ_FAULT;
      break;
    }
    if (r == 0) break;
    size_t put = 0;
    if (!nvfs::WriteAll(out, buf.data(), static_cast<size_t>(r), &put)) {
      err = (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      break;
    }
  }
  close(in);
  if (err == ERROR_SUCCESS) {
    struct timespec ts[2] = {ss.st_atim, ss.st_mtim};
    futimens(out, ts);
    fchmod(out, ss.st_mode & 07777);
  }
  if (close(out) != 0 && err == ERROR_SUCCESS) err = ERROR_WRITE_FAULT;
  if (err == ERROR_SUCCESS) {
    if (bFailIfExists) {
      // Someone may have made the target meanwhile: never replace it then.
      if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToError(errno);
      }
    } else if (rename(tmp.c_str(), dst.c_str()) != 0) {
      err = ErrnoToError(errno);
    }
  }
  if (err != ERROR_SUCCESS) {
    unlink(tmp.c_str());
    return FailWith(err, FALSE);
  }
  return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  if (IsRootPath(lpExistingFileName) || IsRootPath(lpNewFileName)) {
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  }
  std::string src = nvfs::HostPath(lpExistingFileName, false);
  if (src.empty()) return FALSE;
  std::string dst = nvfs::HostPath(lpNewFileName, true);
  if (dst.empty()) return FALSE;
  struct stat ss, ds;
  if (lstat(src.c_str(), &ss) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (lstat(dst.c_str(), &ds) == 0) {
    if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) {
      return FailWith(ERROR_ALREADY_EXISTS, FALSE);
    }
    // The same entry under another case: rename it to the case given.
    std::vector<std::u16string> parts;
    nvfs::SplitDevicePath(lpNewFileName, &parts);
    std::string last8;
    if (parts.empty() || !nvfs::ToUtf8(parts.back(), &last8)) {
      return FailWith(ERROR_INVALID_NAME, FALSE);
    }
    dst = Parent(dst) + "/" + last8;
    if (dst == src) return TRUE;
    if (rename(src.c_str(), dst.c_str()) != 0) return FailWith(ErrnoToError(errno), FALSE);
    return TRUE;
  }
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    int e = errno;
    if (e == EINVAL && S_ISDIR(ss.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
    return FailWith(ErrnoToError(e), FALSE);
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  std::string host = nvfs::HostPath(lpFileName, false);
  if (host.empty()) return FALSE;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  }
  if (unlink(host.c_str()) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}
