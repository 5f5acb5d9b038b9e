// File handles: CreateFile and the calls on an open handle. A handle is a host descriptor in a
// kernel object, with the device-wide share modes held as locks on the open file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/handles/device_file_time.h"
#include "platform/files/handles/device_opener.h"
#include "platform/files/handles/file_object.h"
#include "platform/files/handles/handle_ref.h"
#include "platform/files/open_by_name.h"
#include "platform/files/share_locks.h"

using nvfs::BirthOrWrite;
using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::FileObject;
using nvfs::FromDeviceFileTime;
using nvfs::Ref;
using nvfs::ToDeviceFileTime;

namespace {

// The same open file once more, for reading: through the descriptor, never through the name,
// which may by now stand for another file.
int ReopenForReading(int fd) {
  // Opening this link makes a separate open file with its own access mode, where dup would share
  // the write-only mode of fd. Permissions are checked again, so the result is -1 for a file that
  // may be written but not read.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

std::atomic<bool (*)(const char16_t*)> g_isDevice{nullptr};
std::atomic<HANDLE (*)(const char16_t*, bool, bool)> g_openDevice{nullptr};

}  // namespace

void nvfs::SetDeviceOpener(const DeviceOpener& opener) {
  // open is stored before isDevice, and CurrentDeviceOpener loads them in the opposite order. With
  // an opener that has both members, a thread that sees isDevice set therefore also finds open
  // set, which CreateFileW calls without a null test.
  g_openDevice.store(opener.open);
  g_isDevice.store(opener.isDevice);
}

nvfs::DeviceOpener nvfs::CurrentDeviceOpener() {
  DeviceOpener opener;
  opener.isDevice = g_isDevice.load();
  opener.open = g_openDevice.load();
  return opener;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE) {
  // The range test relies on the dispositions running without a gap from CREATE_NEW (1) to
  // TRUNCATE_EXISTING (5), so 0 and 6 are refused here.
  if (!lpFileName || dwCreationDisposition < CREATE_NEW ||
      dwCreationDisposition > TRUNCATE_EXISTING) {
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  const bool wantRead = (dwDesiredAccess & GENERIC_READ) != 0;
  const bool wantWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
  const nvfs::DeviceOpener device = nvfs::CurrentDeviceOpener();
  // Device names are settled before any file lookup. Share mode and attributes are not passed on,
  // and the opener's result is returned as it is, with the last error the opener left.
  if (device.isDevice && device.isDevice(lpFileName)) {
    // A device exists or not; it is never made.
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS)
      return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    return device.open(lpFileName, wantRead, wantWrite);
  }
  const bool mayCreate = dwCreationDisposition == CREATE_NEW ||
                         dwCreationDisposition == CREATE_ALWAYS ||
                         dwCreationDisposition == OPEN_ALWAYS;
  const bool truncate =
      dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
  if (dwCreationDisposition == TRUNCATE_EXISTING && !wantWrite) {
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  nvfs::OpenRequest request;
  request.read = wantRead;
  request.write = wantWrite;
  request.disposition = dwCreationDisposition;
  nvfs::OpenedFile opened;
  if (!nvfs::OpenByName(lpFileName, request, &opened)) return INVALID_HANDLE_VALUE;
  const bool existed = opened.existed;
  // The descriptor changes owner here: opened gives it up and obj takes it, so on the failure
  // paths below deleting obj is what closes it.
  const int fd = opened.fd.release();
  auto* obj = new FileObject;
  obj->fd = fd;
  obj->canRead = wantRead;
  obj->canWrite = wantWrite;

  int lockFd = fd;
  // Share locks need a descriptor that can read. The mode is asked of the descriptor itself, and a
  // write-only one gets a second, readable descriptor for the locks. obj keeps that one open for
  // its whole life, because closing it would drop the locks.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    obj->lockFd = ReopenForReading(fd);
    lockFd = obj->lockFd;
  }
  if (lockFd >= 0 && nvfs::ShareConflict(lockFd, wantRead, wantWrite, dwShareMode)) {
    delete obj;
    return FailWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  // A file this call has just made is empty already, so only an existing one is cut. The error is
  // taken from errno before obj is deleted, since closing its descriptors may change errno.
  if (truncate && existed && ftruncate(fd, 0) != 0) {
    DWORD e = ErrnoToError(errno);
    delete obj;
    return FailWith(e, INVALID_HANDLE_VALUE);
  }
  // Linux checks permissions when a file is opened, so this handle can still write although the
  // file is now 0444; later opens for writing meet the read-only mode. An existing file keeps the
  // permissions it has.
  if (!existed && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
    fchmod(fd, 0444);
  }
  HANDLE h = nvk::NewHandle(obj);
  if (!h) return FailWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  // OPEN_EXISTING and TRUNCATE_EXISTING are not in mayCreate, so for them an existing file is
  // plain success.
  SetLastError(existed && mayCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  // Cleared before the first check, so a call that fails early reports 0 bytes and not whatever
  // the caller's variable held.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  }
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canRead) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  DWORD read = 0;
  BOOL ok = f->Read(lpBuffer, nNumberOfBytesToRead, &read);
  // Stored whether or not the read succeeded: a transfer that breaks off after 40 bytes returns
  // FALSE with a count of 40.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = read;
  return ok;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  // A null buffer is accepted when the count is 0; such a call still has its handle and access
  // checked.
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  }
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  DWORD written = 0;
  BOOL ok = f->Write(lpBuffer, nNumberOfBytesToWrite, &written);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = written;
  return ok;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh,
                     DWORD dwMoveMethod) {
  Ref<FileObject> f(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  int whence;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return FailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  // With a high part the two halves form one signed 64-bit distance; without it the low part alone
  // is signed. So low = -1 moves back one byte when the pointer is null, but forward 4,294,967,295
  // bytes when the high part is 0. Going back 16 bytes with a high part takes high = -1, low =
  // -16.
  int64_t dist =
      lpDistanceToMoveHigh
          ? static_cast<int64_t>(
                (static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                static_cast<uint32_t>(lDistanceToMove))
          : static_cast<int64_t>(lDistanceToMove);
  // The target is worked out before the position is touched, so a move to before the start gets
  // its own error and leaves the position alone. In a 100-byte file, FILE_END with -120 gives -20
  // and is refused.
  off_t base = 0;
  if (whence == SEEK_CUR) {
    base = lseek(f->fd, 0, SEEK_CUR);
  } else if (whence == SEEK_END) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) return FailWith(ErrnoToError(errno), INVALID_SET_FILE_POINTER);
  int64_t target = static_cast<int64_t>(base) + dist;
  if (target < 0) return FailWith(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return FailWith(ErrnoToError(errno), INVALID_SET_FILE_POINTER);
  }
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  }
  // A position whose low part is 0xFFFFFFFF returns the same value as a failure; only the cleared
  // last error tells the two apart.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE hFile) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  // The file is cut or grown to the handle's current position, which itself stays put. In a
  // 100-byte file, position 10 leaves 10 bytes, and position 200 adds 100 zero bytes.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  Ref<FileObject> f(hFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailWith(ErrnoToError(errno), INVALID_FILE_SIZE);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A size of 0x100000005 is reported as high 1 and low 5; a caller that passes null for the high
  // part sees only the 5.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL FlushFileBuffers(HANDLE hFile) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  if (fsync(f->fd) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  // The null test stands here to spare the birth time lookup when nobody wants it; the other two
  // times are already in st.
  if (lpCreationTime) ToDeviceFileTime(BirthOrWrite(f->fd, nullptr, st), lpCreationTime);
  ToDeviceFileTime(st.st_atim, lpLastAccessTime);
  ToDeviceFileTime(st.st_mtim, lpLastWriteTime);
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = 0;
  // UTIME_OMIT tells futimens to leave a time unchanged, so a null argument keeps the file's
  // present value. Both entries start that way, and only the times given replace it.
  ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) ts[0] = FromDeviceFileTime(*lpLastAccessTime);
  if (lpLastWriteTime) ts[1] = FromDeviceFileTime(*lpLastWriteTime);
  if (futimens(f->fd, ts) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}
