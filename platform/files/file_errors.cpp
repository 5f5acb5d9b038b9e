// The mapping between host errno values and the device's error codes, kept in one place so
// every call of the files area reports the same failure the same way.
#include "platform/files/file_errors.h"

#include <cerrno>

#include "platform/files/files.h"

namespace nvfs {

// Several errno values share one device code: EROFS and EACCES both give ERROR_ACCESS_DENIED, so
// the result cannot tell them apart. Of the cases only ENOENT depends on pathContext, and values
// without a case become ERROR_GEN_FAILURE.
DWORD ErrnoToError(int e, bool pathContext) {
  switch (e) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return pathContext ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
      return ERROR_BUSY;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Not the inverse of ErrnoToError: a missing file and a missing folder both return as ENOENT, and
// a sharing violation, which has no errno of its own, becomes EACCES. Codes without a case, such
// as ERROR_BUSY, give EIO, so the result is never 0.
int ErrorToErrno(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

}  // namespace nvfs
