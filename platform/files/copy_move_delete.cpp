// Copying, moving and deleting files by name. A copy is written beside its target under a
// hidden name and renamed into place, so a failed copy never leaves half a file. Every step
// works on names in folders held open, never on host paths.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/full_io.h"
#include "platform/files/new_name_lock.h"
#include "platform/files/open_beneath.h"

using nvfs::DeviceEntry;
using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::IsReadOnlyMode;
using nvfs::IsRootPath;
using nvfs::Leaf;
using nvfs::Need;
using nvfs::UniqueFd;

namespace {

// FindFirstFile leaves such names out: a copy still in progress.
constexpr char kCopyPrefix[] = ".nvcopy-";

bool StatEntry(const DeviceEntry& e, struct stat* st) {
  return fstatat(e.folder(), e.name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A new hidden file in the target's folder; *name receives its name.
UniqueFd MakeTemp(int folder, std::string* name) {
  static thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = kCopyPrefix + std::to_string(random());
    int fd = nvfs::OpenBeneath(folder, *name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return UniqueFd(fd);
  }
  errno = EEXIST;
  return UniqueFd();
}

DWORD CopyBytes(int in, int out) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t r = read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return ERROR_READ_FAULT;
    }
    if (r == 0) return ERROR_SUCCESS;
    size_t put = 0;
    if (!nvfs::WriteAll(out, buf.data(), static_cast<size_t>(r), &put)) {
      return (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    }
  }
}

DWORD CheckCopyTarget(const DeviceEntry& dst, const struct stat& ss, BOOL failIfExists) {
  struct stat ds;
  if (!dst.exists || !StatEntry(dst, &ds)) return ERROR_SUCCESS;
  if (failIfExists) return ERROR_FILE_EXISTS;
  // Copying a file onto itself would destroy it.
  if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return ERROR_SHARING_VIOLATION;
  if (S_ISDIR(ds.st_mode) || IsReadOnlyMode(ds.st_mode)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Writes the source's bytes, times and permissions into a hidden file beside the target.
DWORD WriteTemp(const DeviceEntry& src, const struct stat& ss, int folder, std::string* tmp) {
  UniqueFd in(nvfs::OpenBeneath(src.folder(), src.name, O_RDONLY));
  if (!in) return ErrnoToError(errno);
  UniqueFd out = MakeTemp(folder, tmp);
  if (!out) return ErrnoToError(errno, true);
  DWORD err = CopyBytes(in.get(), out.get());
  if (err == ERROR_SUCCESS) {
    struct timespec ts[2] = {ss.st_atim, ss.st_mtim};
    futimens(out.get(), ts);
    fchmod(out.get(), ss.st_mode & 07777);
  }
  if (close(out.release()) != 0 && err == ERROR_SUCCESS) err = ERROR_WRITE_FAULT;
  return err;
}

DWORD PlaceCopy(const DeviceEntry& dst, const std::string& tmp, BOOL failIfExists) {
  nvfs::NewNameLock lock;
  // The target may have been made meanwhile, in any case: replace that entry, or none.
  std::string target = nvfs::FindEntryAt(dst.folder(), dst.name);
  if (!target.empty() && failIfExists) return ERROR_FILE_EXISTS;
  if (target.empty()) {
    if (renameat2(dst.folder(), tmp.c_str(), dst.folder(), dst.name.c_str(),
                  RENAME_NOREPLACE) != 0) {
      return errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToError(errno);
    }
  } else if (renameat(dst.folder(), tmp.c_str(), dst.folder(), target.c_str()) != 0) {
    return ErrnoToError(errno);
  }
  return ERROR_SUCCESS;
}

// The same entry named in another case: rename it to the case given.
BOOL RenameCase(const DeviceEntry& src, const DeviceEntry& dst) {
  if (renameat(src.folder(), src.name.c_str(), dst.folder(), dst.given.c_str()) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  return TRUE;
}

DWORD RenameNoReplace(const DeviceEntry& src, const struct stat& ss, const DeviceEntry& dst) {
  if (renameat2(src.folder(), src.name.c_str(), dst.folder(), dst.name.c_str(),
                RENAME_NOREPLACE) == 0) {
    return ERROR_SUCCESS;
  }
  if (errno == EINVAL && S_ISDIR(ss.st_mode)) return ERROR_ACCESS_DENIED;  // into itself
  return ErrnoToError(errno);
}

BOOL MoveToNewName(const DeviceEntry& src, const struct stat& ss, const DeviceEntry& dst) {
  nvfs::NewNameLock lock;
  // Another program may have made the name, in another case, since the walk.
  if (!nvfs::FindEntryAt(dst.folder(), dst.name).empty()) {
    return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  }
  DWORD e = RenameNoReplace(src, ss, dst);
  return e == ERROR_SUCCESS ? TRUE : FailWith(e, FALSE);
}

}  // namespace

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  DeviceEntry src, dst;
  if (!nvfs::ResolveDevicePath(lpExistingFileName, Need::kAll, Leaf::kFollow, &src)) return FALSE;
  if (!nvfs::ResolveDevicePath(lpNewFileName, Need::kFolder, Leaf::kEntry, &dst)) return FALSE;
  struct stat ss;
  if (!StatEntry(src, &ss)) return FailWith(ErrnoToError(errno), FALSE);
  if (!S_ISREG(ss.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  DWORD err = CheckCopyTarget(dst, ss, bFailIfExists);
  if (err != ERROR_SUCCESS) return FailWith(err, FALSE);
  std::string tmp;
  err = WriteTemp(src, ss, dst.folder(), &tmp);
  if (err == ERROR_SUCCESS) err = PlaceCopy(dst, tmp, bFailIfExists);
  if (err != ERROR_SUCCESS) {
    if (!tmp.empty()) unlinkat(dst.folder(), tmp.c_str(), 0);
    return FailWith(err, FALSE);
  }
  return TRUE;
}

namespace {

// The two ends of a move, and what the existing one is; FALSE with the error set when either
// cannot be had (a root, a folder missing, no such file).
BOOL ResolveMove(LPCWSTR existing, LPCWSTR newName, DeviceEntry* src, DeviceEntry* dst,
                 struct stat* ss) {
  if (IsRootPath(existing) || IsRootPath(newName)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (!nvfs::ResolveDevicePath(existing, Need::kAll, Leaf::kEntry, src)) return FALSE;
  if (!nvfs::ResolveDevicePath(newName, Need::kFolder, Leaf::kEntry, dst)) return FALSE;
  if (!StatEntry(*src, ss)) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}

}  // namespace

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  DeviceEntry src, dst;
  struct stat ss, ds;
  if (!ResolveMove(lpExistingFileName, lpNewFileName, &src, &dst, &ss)) return FALSE;
  if (dst.exists && StatEntry(dst, &ds)) {
    if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) {
      return FailWith(ERROR_ALREADY_EXISTS, FALSE);
    }
    return RenameCase(src, dst);
  }
  return MoveToNewName(src, ss, dst);
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(lpExistingFileName, lpNewFileName);
  DeviceEntry src, dst;
  struct stat ss, ds;
  if (!ResolveMove(lpExistingFileName, lpNewFileName, &src, &dst, &ss)) return FALSE;
  if (S_ISDIR(ss.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  nvfs::NewNameLock lock;
  // The entry of the new name as it is now, in whatever case it was made.
  const std::string target = nvfs::FindEntryAt(dst.folder(), dst.name);
  if (target.empty()) {
    const DWORD e = RenameNoReplace(src, ss, dst);
    return e == ERROR_SUCCESS ? TRUE : FailWith(e, FALSE);
  }
  if (fstatat(dst.folder(), target.c_str(), &ds, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return RenameCase(src, dst);
  if (S_ISDIR(ds.st_mode) || IsReadOnlyMode(ds.st_mode)) {
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  }
  if (renameat(src.folder(), src.name.c_str(), dst.folder(), target.c_str()) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(lpFileName, Need::kAll, Leaf::kEntry, &entry)) return FALSE;
  struct stat st;
  if (!StatEntry(entry, &st)) return FailWith(ErrnoToError(errno), FALSE);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  }
  if (unlinkat(entry.folder(), entry.name.c_str(), 0) != 0) {
    return FailWith(ErrnoToError(errno), FALSE);
  }
  return TRUE;
}
