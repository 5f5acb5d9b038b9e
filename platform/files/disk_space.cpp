// Free and total space of the host file system that holds a device folder.
#include <fcntl.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"
#include "platform/files/open_beneath.h"

namespace {

// The folder pinned by a walk down fs/ (fs/ itself without a name).
nvfs::UniqueFd OpenFolder(LPCWSTR name) {
  // No name means fs/ itself, which is made first so that there is something to measure.
  if (!name) {
    return nvfs::UniqueFd(open(nvfs::FsRootEnsured().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  nvfs::DeviceEntry entry;
  if (!nvfs::ResolveDevicePath(name, nvfs::Need::kAll, nvfs::Leaf::kFollow, &entry)) {
    return nvfs::UniqueFd();
  }
  // For a root path the walk leaves the name ".", which opens the held folder again. O_PATH needs
  // no read permission and is enough for fstatvfs.
  nvfs::UniqueFd fd(nvfs::OpenBeneath(entry.folder(), entry.name, O_PATH));
  if (!fd) SetLastError(nvfs::ErrnoToError(errno, true));
  return fd;
}

}  // namespace

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes,
                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  nvfs::UniqueFd folder = OpenFolder(lpDirectoryName);
  if (!folder) return FALSE;
  struct statvfs vs;
  if (fstatvfs(folder.get(), &vs) != 0) {
    return nvfs::FailWith(nvfs::ErrnoToError(errno, true), FALSE);
  }
  // Block counts are in f_frsize units; f_bsize stands in when that is zero. With a unit of 4096,
  // 1000 blocks give 4096000 bytes.
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = vs.f_bavail * unit;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = vs.f_blocks * unit;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = vs.f_bfree * unit;
  return TRUE;
}
