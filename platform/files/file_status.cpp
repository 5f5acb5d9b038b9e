// File times count 100 ns from 1601 and the host counts from 1970; attributes come from the
// permission bits, the only place Linux has for the read-only flag.
#include "platform/files/file_status.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/files/files.h"

namespace nvfs {

bool IsReadOnlyMode(mode_t m) { return (m & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

void ToFileTime(const struct timespec& ts, FILETIME* ft) {
  if (!ft) return;
  // Seconds are scaled to 100 ns ticks, then the constant moves the origin from 1970 to 1601. A
  // time 1 s and 250 ns after 1970 lies 10000002 ticks above the constant; the last 50 ns are
  // lost.
  int64_t v = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
  ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
}

struct timespec FromFileTime(const FILETIME& ft) {
  int64_t v = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime) -
              116444736000000000LL;
  struct timespec ts;
  int64_t sec = v / 10000000;
  int64_t rem = v % 10000000;
  // Division truncates towards zero, so a time before 1970 leaves a negative remainder, which
  // tv_nsec may not hold. One tick before 1970 gives sec 0 and rem -1, corrected to -1 and
  // 9999999.
  if (rem < 0) {
    rem += 10000000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

struct timespec BirthOrWrite(int fd, const char* name, const struct stat& st) {
  struct statx sx;
  int rc = name ? statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx)
                : statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx);
  // statx can succeed on a file system without birth times; only the mask tells whether stx_btime
  // was filled in.
  if (rc == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    ts.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    return ts;
  }
  return st.st_mtim;
}

}  // namespace nvfs
