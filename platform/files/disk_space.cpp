// Free and total space of the host file system that holds a device folder.
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes,
                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::string host = lpDirectoryName ? nvfs::HostPath(lpDirectoryName, false) : nvfs::FsRootEnsured();
  if (host.empty()) return FALSE;
  struct statvfs vs;
  if (statvfs(host.c_str(), &vs) != 0) return nvfs::FailWith(nvfs::ErrnoToError(errno, true), FALSE);
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = vs.f_bavail * unit;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = vs.f_blocks * unit;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = vs.f_bfree * unit;
  return TRUE;
}
