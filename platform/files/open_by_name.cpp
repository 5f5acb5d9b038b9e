// A file is opened by its name in a folder held open, never by a host path, and without
// following a link there: a link put in place between the walk and the open is refused instead
// of being taken to wherever it points.
#include "platform/files/open_by_name.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/new_name_lock.h"
#include "platform/files/open_beneath.h"

namespace nvfs {
namespace {

// The entry vanished or appeared between the walk and the open: walk again.
constexpr DWORD kWalkAgain = 0xFFFFFFFFu;
constexpr int kMaxWalks = 8;

bool MayCreate(DWORD disposition) {
  return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

// Read access too where possible, so a handle that only writes can still carry its share locks.
int OpenFlags(const OpenRequest& request, bool withRead) {
  int flags = request.append ? O_APPEND : 0;
  if (!request.write) return flags | O_RDONLY;
  return flags | (withRead ? O_RDWR : O_WRONLY);
}

int OpenEntry(const DeviceEntry& entry, const OpenRequest& request, int extra) {
  int fd = OpenBeneath(entry.folder(), entry.name, OpenFlags(request, true) | extra, 0644);
  if (fd < 0 && errno == EACCES && request.write && !request.read) {
    fd = OpenBeneath(entry.folder(), entry.name, OpenFlags(request, false) | extra, 0644);
  }
  return fd;
}

DWORD CheckExisting(const struct stat& st, const OpenRequest& request) {
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (request.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
  bool truncates = request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
  if ((request.write || truncates) && IsReadOnlyMode(st.st_mode)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

DWORD OpenExisting(const DeviceEntry& entry, const OpenRequest& request, OpenedFile* out) {
  struct stat st;
  if (fstatat(entry.folder(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? kWalkAgain : ErrnoToError(errno);
  }
  DWORD e = CheckExisting(st, request);
  if (e != ERROR_SUCCESS) return e;
  out->fd = UniqueFd(OpenEntry(entry, request, 0));
  if (!out->fd) return errno == ENOENT ? kWalkAgain : ErrnoToError(errno);
  out->existed = true;
  return ERROR_SUCCESS;
}

DWORD CreateNew(const DeviceEntry& entry, const OpenRequest& request, OpenedFile* out) {
  NewNameLock lock;
  // Another program may have made the name, in another case, since the walk.
  if (!FindEntryAt(entry.folder(), entry.name).empty()) return kWalkAgain;
  out->fd = UniqueFd(OpenEntry(entry, request, O_CREAT | O_EXCL));
  if (!out->fd) return errno == EEXIST ? kWalkAgain : ErrnoToError(errno);
  out->existed = false;
  return ERROR_SUCCESS;
}

DWORD OpenOnce(const char16_t* path, const OpenRequest& request, OpenedFile* out) {
  bool mayCreate = MayCreate(request.disposition);
  DeviceEntry entry;
  if (!ResolveDevicePath(path, mayCreate ? Need::kFolder : Need::kAll, Leaf::kFollow, &entry)) {
    return GetLastError();
  }
  if (entry.exists) return OpenExisting(entry, request, out);
  return mayCreate ? CreateNew(entry, request, out) : ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool OpenByName(const char16_t* path, const OpenRequest& request, OpenedFile* out) {
  if (IsRootPath(path)) return FailWith(ERROR_ACCESS_DENIED, false);
  DWORD e = kWalkAgain;
  for (int i = 0; i < kMaxWalks && e == kWalkAgain; ++i) e = OpenOnce(path, request, out);
  if (e == kWalkAgain) e = ERROR_SHARING_VIOLATION;
  if (e != ERROR_SUCCESS) return FailWith(e, false);
  return true;
}

}  // namespace nvfs
