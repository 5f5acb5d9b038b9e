/*
 * Carries out the device's file calls, by handle, by name and by search pattern, on a host folder
 * tree. A device path is split and checked, matched against the host's names without regard to
 * case and turned into a host path; the call then works on that path or on an object kept behind a
 * handle. Handle calls hold a reference to their object while they run, so a close on another
 * thread cannot free it under them. Failures are reported through the thread's last error, which
 * _wfopen, _wremove and _wrename also pass on through errno.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kobject.h"
#include "platform/text/wtext.h"

namespace {

// ----- text -----

// Names are exchanged with the host as UTF-8; a name that is not well-formed (a lone surrogate,
// or bytes made outside the device that are not UTF-8) is refused rather than altered.
bool ToUtf8(const std::u16string& s, std::string* out) { return nvtext::ToUtf8Strict(s, out); }
bool FromUtf8(const std::string& s, std::u16string* out) { return nvtext::FromUtf8Strict(s, out); }

// Code points folded for comparison without regard to case.
std::u32string Fold32(const std::u16string& s) {
  // Folding maps one code point to one, so "ß" does not equal "ss". U16_NEXT moves i by one unit,
  // or by two for a surrogate pair, which makes the reserved size an upper bound.
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    out.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
  }
  return out;
}

// ----- errors -----

DWORD ErrnoToError(int e, bool pathContext = false) {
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

// Serves the C runtime calls built on device calls, where the last error is what remains of the
// failure. A code without a case gives EIO, not 0, which would read as success.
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

// T comes from the value alone, which is why a null FILE pointer is cast at the call. The error
// argument is evaluated before SetLastError runs, so ErrnoToError(errno) sees errno as the failed
// host call left it.
template <class T>
T FailWith(DWORD error, T value) {
  SetLastError(error);
  return value;
}

// ----- device paths -----

constexpr size_t kMaxComponentBytes = 255;

bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
         c == u'?' || c == u'*';
}

// Splits a device path into components. Wildcards are allowed only where the caller says
// (the pattern of FindFirstFile). Returns an error code.
DWORD SplitDevicePath(const char16_t* path, std::vector<std::u16string>* parts,
                      bool allowWildcardsInLast = false) {
  parts->clear();
  if (!path) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> raw;
  std::u16string cur;
  // The terminator ends a component just as a separator does, so raw holds at least one element.
  // The path "\a\\b/." gives "", "a", "", "b" and ".", of which the loop below keeps "a" and "b".
  for (const char16_t* p = path;; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == 0) {
      raw.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur.push_back(*p);
    }
  }
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::u16string& c = raw[i];
    if (c.empty() || c == u".") continue;
    // Refused rather than resolved, so that no path can climb out of fs/ by its text alone.
    if (c == u"..") return ERROR_ACCESS_DENIED;
    // Judged in raw, before empty components are dropped: in "a*\" the star is followed by an
    // empty last component and is therefore refused.
    bool last = (i + 1 == raw.size());
    for (char16_t ch : c) {
      if (allowWildcardsInLast && last && (ch == u'*' || ch == u'?')) continue;
      if (IsForbiddenNameChar(ch)) return ERROR_INVALID_NAME;
    }
    parts->push_back(c);
  }
  return ERROR_SUCCESS;
}

std::string FsRootEnsured() {
  std::string root = nvdev::FsRoot();
  struct stat st;
  if (stat(root.c_str(), &st) != 0) nvdev::MakeDirs(root);
  return root;
}

// Compares text only, so a ".." in real goes unnoticed; DevicePath looks for one afterwards. The
// character after the prefix must be '/', or "/x/fs2" would pass as lying inside "/x/fs".
bool IsInside(const std::string& real, const std::string& rootReal) {
  if (real == rootReal) return true;
  return real.size() > rootReal.size() && real.compare(0, rootReal.size(), rootReal) == 0 &&
         real[rootReal.size()] == '/';
}

std::string RealPath(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  free(r);
  return s;
}

// The entry of folder `dir` whose name equals `name` without regard to case: the exact name
// when it exists, else the first such entry in byte order. "" when none.
std::string FindEntry(const std::string& dir, const std::string& name8,
                      const std::u16string& name16) {
  std::string exact = dir + "/" + name8;
  struct stat st;
  // With lstat a link that leads nowhere still counts as an entry and is not taken for a free
  // name.
  if (lstat(exact.c_str(), &st) == 0) return name8;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::string();
  std::u32string want = Fold32(name16);
  std::string best;
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::u16string n16;
    if (!FromUtf8(n, &n16)) continue;
    // readdir has no fixed order, so the smallest name in bytes is taken to give a stable answer:
    // with "Readme" and "README" present, "readme" finds "README".
    if (Fold32(n16) == want && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

// Decides which missing components Resolve accepts. With kAll the first one missing fails, as
// ERROR_FILE_NOT_FOUND if it is the last and ERROR_PATH_NOT_FOUND otherwise. With kFolder only the
// last may be missing, and with kNothing any may be.
enum class Need { kAll, kFolder, kNothing };

// Maps components to a host path under fs/. Returns "" and sets the last error on failure.
std::string Resolve(const std::vector<std::u16string>& parts, Need need) {
  // The device's file system comes into being with the first thing made in it.
  std::string root = need == Need::kFolder ? FsRootEnsured() : nvdev::FsRoot();
  // Grows with the host's spelling while components are found, and with the caller's from the
  // first missing one on: "DOCS\New.txt" over a host folder "docs" becomes "docs/New.txt" below
  // the root.
  std::string cur = root;
  bool sawLink = false;
  size_t existing = 0;  // components that exist
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name8;
    if (!ToUtf8(parts[i], &name8)) return FailWith(ERROR_INVALID_NAME, std::string());
    if (name8.size() > kMaxComponentBytes) {
      return FailWith(ERROR_FILENAME_EXCED_RANGE, std::string());
    }
    bool last = (i + 1 == parts.size());
    if (!missing) {
      std::string found = FindEntry(cur, name8, parts[i]);
      if (!found.empty()) {
        cur += "/" + found;
        struct stat st;
        if (lstat(cur.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) sawLink = true;
        ++existing;
        if (!last) {
          // stat follows links, so a link to a folder may stand in the middle of a path; whether
          // it stays inside fs/ is settled once, after the loop.
          if (stat(cur.c_str(), &st) != 0) {
            // A link that leads nowhere (or outside, which the check below refuses).
            if (sawLink) return FailWith(ERROR_ACCESS_DENIED, std::string());
            return FailWith(ERROR_PATH_NOT_FOUND, std::string());
          }
          if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_PATH_NOT_FOUND, std::string());
        }
        continue;
      }
      missing = true;
      if (need == Need::kAll) {
        return FailWith(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND, std::string());
      }
      if (need == Need::kFolder && !last) return FailWith(ERROR_PATH_NOT_FOUND, std::string());
    }
    cur += "/" + name8;
  }
  if (sawLink) {
    // Everything that exists must still lie inside fs/ once links are followed.
    std::string rootReal = RealPath(root);
    std::string probe = cur;
    // realpath fails on names not yet made, so those are cut off first: with three components of
    // which one exists, two are removed and the check runs on the first.
    for (size_t k = parts.size(); k > existing; --k) probe = probe.substr(0, probe.rfind('/'));
    std::string real = RealPath(probe);
    if (rootReal.empty() || real.empty() || !IsInside(real, rootReal)) {
      return FailWith(ERROR_ACCESS_DENIED, std::string());
    }
  }
  return cur;
}

std::string HostFor(const char16_t* path, Need need, bool allowWildcards = false) {
  std::vector<std::u16string> parts;
  DWORD e = SplitDevicePath(path, &parts, allowWildcards);
  if (e != ERROR_SUCCESS) return FailWith(e, std::string());
  // An empty string splits into no components, which Resolve would take for fs/ itself, so it is
  // turned away here. A null path has already failed in the split.
  if (path && path[0] == 0) return FailWith(ERROR_PATH_NOT_FOUND, std::string());
  return Resolve(parts, need);
}

bool IsRootPath(const char16_t* path) {
  std::vector<std::u16string> parts;
  // Spellings such as "/" and "\.\" also count, as they split without error into no components.
  // Calls that must not act on fs/ ask this before they resolve the path, since Resolve would
  // return fs/ like any other entry.
  return path && path[0] != 0 && SplitDevicePath(path, &parts) == ERROR_SUCCESS && parts.empty();
}

bool IsReadOnlyMode(mode_t m) { return (m & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// ----- times -----

void ToFileTime(const struct timespec& ts, FILETIME* ft) {
  if (!ft) return;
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
  // Keeps tv_nsec from going negative for times before 1970. A v of -15000000 gives sec -1 and rem
  // -5000000, which become -2 and 5000000: two seconds back and half a second forward.
  if (rem < 0) {
    rem += 10000000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

struct timespec BirthOrWrite(int fd, const char* path, const struct stat& st) {
  struct statx sx;
  // A negative fd selects the path, and flags of 0 then follow links, as the stat call in
  // FindFirstFileW does, so both describe the same file.
  int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx)
                   : statx(AT_FDCWD, path, 0, STATX_BTIME, &sx);
  if (rc == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
    ts.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
    return ts;
  }
  return st.st_mtim;
}

DWORD AttributesOf(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return IsReadOnlyMode(st.st_mode) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

// ----- handles -----

// Share modes between handles of the whole device live as open-file-description locks on bytes
// far beyond any data: a handle holds a shared lock on the byte of each access it has and of
// each access it denies; an open conflicts when another handle holds the byte it would deny or
// denies the access it wants.
constexpr off_t kShareBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
// The bytes work in pairs. A reader that shares only reading holds kHeldRead and kDenyWrite. A
// later writer finds kDenyWrite held and is refused; a second reader sharing the same way passes,
// since nobody holds kDenyRead or kHeldWrite.
constexpr off_t kHeldRead = kShareBase + 0;
constexpr off_t kHeldWrite = kShareBase + 1;
constexpr off_t kDenyRead = kShareBase + 2;
constexpr off_t kDenyWrite = kShareBase + 3;

bool LockByte(int fd, off_t at) {
  // A read lock lets several handles hold the same byte, but the host grants it only on a
  // descriptor open for reading. It belongs to the open file description and ends when that
  // closes, so there is no unlock call. The memset also clears l_pid, which these commands require
  // to be 0.
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool OthersHold(int fd, off_t at) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  // Asks whether a write lock could be placed, without placing it. That conflicts even with shared
  // locks, but not with those of the same open file description, so a handle's own bytes do not
  // count while other handles of the same process do.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// CreateFileW deletes the object itself if it fails before NewHandle; after that the reference
// count governs its life. canRead and canWrite record what the caller asked for, not what fd
// allows: a request to write only normally opens fd for both, so ReadFile has to test canRead.
class FileObject : public nvk::KObject {
 public:
  int fd = -1;
  int lockFd = -1;  // carries the share locks when fd cannot (a handle that only writes)
  bool canRead = false;
  bool canWrite = false;

  // The descriptors close with the last reference, not with the last handle: a call still
  // running on another thread must never find its descriptor number reused by another file.
  ~FileObject() override {
    if (lockFd >= 0) close(lockFd);
    if (fd >= 0) close(fd);
  }
};

// A snapshot taken when the search starts, so later changes to the folder do not alter what
// FindNextFileW returns. The folded name is kept because both matching and sorting use it.
struct FindEntryData {
  std::u16string name;
  std::u32string fold;
  std::string sortKey8;
  struct stat st;
  struct timespec birth;
};

// The list is complete and sorted before the handle exists and does not change afterwards, so next
// is the only member that needs the mutex.
class FindObject : public nvk::KObject {
 public:
  std::mutex mutex;  // guards next
  std::vector<FindEntryData> entries;
  size_t next = 0;
};

template <class T>
class Ref {
 public:
  // Takes a reference that the destructor gives back however the call returns. Copying is
  // forbidden because two copies would release the same reference twice.
  explicit Ref(HANDLE h) : p_(nvk::RefHandleAs<T>(h)) {}
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

// Loops because one read may return fewer bytes than asked. End of file stops it with true and a
// count below n, so a short count is no failure. The count is set on failure too, to what was read
// before it.
bool ReadAll(int fd, void* buf, size_t n, size_t* got) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = read(fd, static_cast<char*>(buf) + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      *got = done;
      return false;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return true;
}

// On failure errno is still that of the failed write; WriteFile and CopyFileW use it to tell a
// full disk from other faults.
bool WriteAll(int fd, const void* buf, size_t n, size_t* put) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, static_cast<const char*>(buf) + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      *put = done;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  *put = done;
  return true;
}

// ----- wildcards -----

bool GlobMatch(const char32_t* p, const char32_t* pe, const char32_t* s, const char32_t* se) {
  // Remembers only the latest star and where in the name it began. On a mismatch the star takes
  // one more character and matching restarts after it: "a*c" on "abcbc" pairs c with the first c,
  // fails at the second b, falls back and ends on the last c. Earlier stars need no retry, so
  // there is no recursion.
  const char32_t* starP = nullptr;
  const char32_t* starS = nullptr;
  while (s < se) {
    if (p < pe && (*p == U'?' || *p == *s)) {
      ++p;
      ++s;
    } else if (p < pe && *p == U'*') {
      starP = p++;
      starS = s;
    } else if (starP) {
      p = starP + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pe && *p == U'*') ++p;
  return p == pe;
}

bool WildcardMatch(const std::u32string& pattern, const std::u32string& name) {
  const char32_t* p = pattern.data();
  if (GlobMatch(p, p + pattern.size(), name.data(), name.data() + name.size())) return true;
  // A trailing ".*" stands for "any extension or none": "*.*" matches "README".
  size_t n = pattern.size();
  // Reached only when the full pattern failed: "a.*" is tried again as "a", which matches the name
  // "a" but still not "ab".
  if (n >= 2 && pattern[n - 2] == U'.' && pattern[n - 1] == U'*') {
    return GlobMatch(p, p + n - 2, name.data(), name.data() + name.size());
  }
  return false;
}

void FillFindData(const FindEntryData& e, LPWIN32_FIND_DATAW out) {
  // The name must be shorter than MAX_PATH so that it fits cFileName with its terminator;
  // FindFirstFileW keeps no longer entry. Clearing the record leaves the fields not set below at
  // zero.
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = AttributesOf(e.st);
  ToFileTime(e.birth, &out->ftCreationTime);
  ToFileTime(e.st.st_atim, &out->ftLastAccessTime);
  ToFileTime(e.st.st_mtim, &out->ftLastWriteTime);
  uint64_t size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<uint64_t>(e.st.st_size);
  // The size is given in two halves: 5368709120 bytes become high 1 and low 1073741824.
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  std::memcpy(out->cFileName, e.name.data(), e.name.size() * sizeof(WCHAR));
  out->cFileName[e.name.size()] = 0;
}

// Last component of a host path (after the final '/').
std::string Parent(const std::string& host) { return host.substr(0, host.rfind('/')); }

}  // namespace

// ===== paths =====

namespace nvfs {

// With forCreate the last component may be missing and fs/ is made if needed. An empty result
// means failure with the last error already set, so callers simply return.
std::string HostPath(const char16_t* devicePath, bool forCreate) {
  return HostFor(devicePath, forCreate ? Need::kFolder : Need::kAll);
}

std::string MapPath(const char16_t* devicePath) { return HostFor(devicePath, Need::kNothing); }

std::u16string DevicePath(const std::string& hostPath) {
  std::string root = nvdev::FsRoot();
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string rest;
  // The text is tried first, so a path spelled under fs/ keeps its names even if it does not exist
  // or passes through a link. Otherwise the real paths of both sides are compared.
  if (IsInside(path, root)) {
    rest = path.substr(root.size());
  } else {
    std::string rootReal = RealPath(root);
    std::string real = RealPath(path);
    if (real.empty()) {
      // A file that does not exist yet: its folder decides.
      std::string parent = RealPath(Parent(path));
      if (parent.empty()) return std::u16string();
      real = parent + path.substr(path.rfind('/'));
    }
    if (rootReal.empty() || !IsInside(real, rootReal)) return std::u16string();
    rest = real.substr(rootReal.size());
  }
  std::u16string out;
  if (!FromUtf8(rest, &out)) return std::u16string();
  for (auto& c : out) {
    if (c == u'/') c = u'\\';
  }
  if (out.empty()) out.push_back(u'\\');
  // A host path such as "fs/a/../../b" is no device path.
  for (size_t i = 1, j; i <= out.size(); i = j + 1) {
    j = out.find(u'\\', i);
    if (j == std::u16string::npos) j = out.size();
    std::u16string_view part(out.data() + i, j - i);
    if (part == u"." || part == u"..") return std::u16string();
  }
  return out;
}

}  // namespace nvfs

// ===== file handles =====

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName || dwCreationDisposition < CREATE_NEW ||
      dwCreationDisposition > TRUNCATE_EXISTING) {
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  const bool wantRead = (dwDesiredAccess & GENERIC_READ) != 0;
  const bool wantWrite = (dwDesiredAccess & GENERIC_WRITE) != 0;
  const bool mayCreate = dwCreationDisposition == CREATE_NEW ||
                         dwCreationDisposition == CREATE_ALWAYS ||
                         dwCreationDisposition == OPEN_ALWAYS;
  const bool truncate = dwCreationDisposition == CREATE_ALWAYS ||
                        dwCreationDisposition == TRUNCATE_EXISTING;
  if (dwCreationDisposition == TRUNCATE_EXISTING && !wantWrite) {
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  if (IsRootPath(lpFileName)) return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  std::string host = nvfs::HostPath(lpFileName, mayCreate);
  if (host.empty()) return INVALID_HANDLE_VALUE;

  struct stat st;
  // stat is used because for a link the kind and permissions of its target count. The answer is
  // kept: it later decides truncation, the read-only attribute and the last error.
  bool existed = stat(host.c_str(), &st) == 0;
  if (existed) {
    if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    if (dwCreationDisposition == CREATE_NEW) {
      return FailWith(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    }
    // Tested here because the host lets the superuser write to such a file regardless of its bits.
    if ((wantWrite || truncate) && IsReadOnlyMode(st.st_mode)) {
      return FailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    }
  }

  int flags = O_CLOEXEC;
  if (mayCreate) flags |= O_CREAT;
  // Covers the gap after the stat above: a file made in between makes open fail with EEXIST
  // instead of being opened as if it were new.
  if (dwCreationDisposition == CREATE_NEW) flags |= O_EXCL;
  // Read access too where possible, so the handle can carry its share locks itself.
  int fd = -1;
  if (wantWrite) {
    fd = open(host.c_str(), flags | O_RDWR, 0644);
    // A file may grant writing but not reading. The write-only descriptor is tried only for a
    // caller that did not ask to read.
    if (fd < 0 && errno == EACCES && !wantRead) fd = open(host.c_str(), flags | O_WRONLY, 0644);
  } else {
    fd = open(host.c_str(), flags | O_RDONLY, 0644);
  }
  if (fd < 0) {
    return FailWith(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToError(errno), INVALID_HANDLE_VALUE);
  }
  auto* obj = new FileObject;
  obj->fd = fd;
  obj->canRead = wantRead;
  obj->canWrite = wantWrite;

  int lockFd = fd;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    obj->lockFd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    lockFd = obj->lockFd;
  }
  if (lockFd >= 0) {
    // A share flag left out is a denial, so a share mode of 0 denies others both reading and
    // writing.
    bool denyRead = (dwShareMode & FILE_SHARE_READ) == 0;
    bool denyWrite = (dwShareMode & FILE_SHARE_WRITE) == 0;
    // Take our own bytes first, then look for conflicts: two opens racing may both be refused,
    // but never both admitted.
    bool locked = (!wantRead || LockByte(lockFd, kHeldRead)) &&
                  (!wantWrite || LockByte(lockFd, kHeldWrite)) &&
                  (!denyRead || LockByte(lockFd, kDenyRead)) &&
                  (!denyWrite || LockByte(lockFd, kDenyWrite));
    bool conflict = (wantRead && OthersHold(lockFd, kDenyRead)) ||
                    (wantWrite && OthersHold(lockFd, kDenyWrite)) ||
                    (denyRead && OthersHold(lockFd, kHeldRead)) ||
                    (denyWrite && OthersHold(lockFd, kHeldWrite));
    if (locked && conflict) {
      // Deleting the object closes its descriptors, which also drops the locks just taken.
      delete obj;
      return FailWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
  }
  // Cut only after the share check, and O_TRUNC is absent from the open flags for the same reason:
  // a refused open must leave the data of the other handle intact.
  if (truncate && existed && ftruncate(fd, 0) != 0) {
    // Read before the delete, since the close calls in the destructor may change errno.
    DWORD e = ErrnoToError(errno);
    delete obj;
    return FailWith(e, INVALID_HANDLE_VALUE);
  }
  // Applies to a new file only. The descriptor is already open, so this handle can still write to
  // a file that later opens find read-only.
  if (!existed && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
    fchmod(fd, 0444);
  }
  HANDLE h = nvk::NewHandle(obj);
  if (!h) return FailWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  // Set on success too: ERROR_ALREADY_EXISTS is how a caller of OPEN_ALWAYS or CREATE_ALWAYS
  // learns that the file was there before.
  SetLastError(existed && mayCreate ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) {
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  }
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canRead) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  size_t got = 0;
  bool ok = ReadAll(f->fd, lpBuffer, nNumberOfBytesToRead, &got);
  // At the end of the file the call succeeds with a smaller count: 100 bytes asked with 40 left
  // gives 40, and the next call gives 0 and TRUE.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(got);
  if (!ok) return FailWith(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT, FALSE);
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) {
    return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  }
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  size_t put = 0;
  bool ok = WriteAll(f->fd, lpBuffer, nNumberOfBytesToWrite, &put);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(put);
  if (!ok) {
    int e = errno;
    return FailWith(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
  }
  return TRUE;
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
  // With a high part the halves form one signed 64-bit distance and the low half must not be
  // sign-extended: high 0 and low -1 is 4294967295 forward. Without a high part, -1 is one byte
  // back.
  int64_t dist = lpDistanceToMoveHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(
                                                 *lpDistanceToMoveHigh))
                                             << 32) |
                                            static_cast<uint32_t>(lDistanceToMove))
                     : static_cast<int64_t>(lDistanceToMove);
  // The target is worked out before the pointer moves, so a negative one gets its own error and
  // changes nothing. fstat supplies the size because seeking to the end would already move the
  // pointer.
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
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 4294967295; the
  // cleared last error tells the caller that this is no failure.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE hFile) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  // The file pointer becomes the length: data beyond it is cut, or the file grows with zero bytes
  // up to it. The pointer itself stays.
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
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // A file of 4294967295 bytes returns the value of INVALID_FILE_SIZE, so success has to be told
  // by the last error.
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
  if (lpCreationTime) ToFileTime(BirthOrWrite(f->fd, nullptr, st), lpCreationTime);
  ToFileTime(st.st_atim, lpLastAccessTime);
  ToFileTime(st.st_mtim, lpLastWriteTime);
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime) {
  Ref<FileObject> f(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = 0;
  // UTIME_OMIT keeps a time unchanged, which is what a null argument asks for. The creation time
  // is accepted but not used, as Linux has no call to set it.
  ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
  if (lpLastAccessTime) ts[0] = FromFileTime(*lpLastAccessTime);
  if (lpLastWriteTime) ts[1] = FromFileTime(*lpLastWriteTime);
  if (futimens(f->fd, ts) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}

// ===== files and folders by name =====

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  // The data goes into a temporary file that takes the target's name only when complete, so a
  // failed copy leaves an existing target as it was.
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
    // rename needs write permission on the folder, not on the file it replaces, so a read-only
    // target has to be refused here.
    if (S_ISDIR(ds.st_mode) || IsReadOnlyMode(ds.st_mode)) {
      return FailWith(ERROR_ACCESS_DENIED, FALSE);
    }
  }
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailWith(ErrnoToError(errno), FALSE);
  // Placed in the target's folder so that the final rename stays within one file system.
  // FindFirstFileW hides names with this prefix. mkostemp replaces the X characters in the string
  // itself.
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
    if (!WriteAll(out, buf.data(), static_cast<size_t>(r), &put)) {
      err = (errno == ENOSPC || errno == EDQUOT) ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      break;
    }
  }
  close(in);
  if (err == ERROR_SUCCESS) {
    // Set after the last write, which would otherwise renew the write time. mkostemp gives access
    // to the owner alone, so the source's permissions, and with them its read-only attribute, must
    // be put on as well.
    struct timespec ts[2] = {ss.st_atim, ss.st_mtim};
    futimens(out, ts);
    fchmod(out, ss.st_mode & 07777);
  }
  // The host may report a delayed write error only at close. An error found earlier is kept.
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
    // The new path was looked up without regard to case, so it can lead back to the source: moving
    // "readme" to "README" finds "readme". A different entry there is a conflict.
    if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) {
      return FailWith(ERROR_ALREADY_EXISTS, FALSE);
    }
    // The same entry under another case: rename it to the case given.
    std::vector<std::u16string> parts;
    // The resolved path has the old spelling, so the new one is taken from the argument. HostPath
    // has already accepted the same path, so the split succeeds again.
    SplitDevicePath(lpNewFileName, &parts);
    std::string last8;
    if (parts.empty() || !ToUtf8(parts.back(), &last8)) {
      return FailWith(ERROR_INVALID_NAME, FALSE);
    }
    dst = Parent(dst) + "/" + last8;
    if (dst == src) return TRUE;
    if (rename(src.c_str(), dst.c_str()) != 0) return FailWith(ErrnoToError(errno), FALSE);
    return TRUE;
  }
  // Covers an entry made after the lstat: the call then fails with EEXIST instead of replacing it.
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    int e = errno;
    // The host gives EINVAL when a folder would move beneath itself, as from "a" to "a\b"; the
    // caller sees a refusal, not a bad argument.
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
  // unlink depends on the folder's permissions, so the read-only attribute is enforced here. A
  // link is exempt because its own bits do not guard anything; it is removed and its target stays.
  if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    return FailWith(ERROR_ACCESS_DENIED, FALSE);
  }
  if (unlink(host.c_str()) != 0) return FailWith(ErrnoToError(errno), FALSE);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ALREADY_EXISTS, FALSE);
  std::string host = nvfs::HostPath(lpPathName, true);
  if (host.empty()) return FALSE;
  // The path context turns ENOENT into a missing folder, for the name itself is expected to be
  // absent.
  if (mkdir(host.c_str(), 0755) != 0) return FailWith(ErrnoToError(errno, true), FALSE);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  if (IsRootPath(lpPathName)) return FailWith(ERROR_ACCESS_DENIED, FALSE);
  std::string host = nvfs::HostPath(lpPathName, false);
  if (host.empty()) return FALSE;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return FailWith(ErrnoToError(errno), FALSE);
  // Because of lstat a link to a folder ends here too, and is not removed.
  if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_DIRECTORY, FALSE);
  if (rmdir(host.c_str()) != 0) {
    int e = errno;
    return FailWith(e == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrnoToError(e), FALSE);
  }
  return TRUE;
}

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
  // Other attribute bits have no effect. Setting the attribute turns 0664 into 0444; taking it
  // away then gives 0644, as only the owner's write bit comes back. A file with some write bit set
  // keeps its mode when the attribute is absent.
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

// ===== finding files =====

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> parts;
  DWORD e = SplitDevicePath(lpFileName, &parts, true);
  if (e != ERROR_SUCCESS) return FailWith(e, INVALID_HANDLE_VALUE);
  std::u16string full(lpFileName);
  // Splitting drops a trailing separator, so the text itself is examined: "docs\" names no
  // pattern. Testing parts first also keeps back() from running on an empty string.
  if (parts.empty() || full.back() == u'\\' || full.back() == u'/') {
    return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  std::u16string pattern = parts.back();
  parts.pop_back();
  std::string folder = Resolve(parts, Need::kAll);
  if (folder.empty()) {
    // Resolve reports its last component as a missing file, but here that component is the folder
    // to be searched.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  struct stat fst;
  if (stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) {
    return FailWith(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  std::u32string want = Fold32(pattern);
  DIR* d = opendir(folder.c_str());
  if (!d) return FailWith(ErrnoToError(errno, true), INVALID_HANDLE_VALUE);
  auto* obj = new FindObject;
  while (struct dirent* ent = readdir(d)) {
    std::string n8 = ent->d_name;
    if (n8 == "." || n8 == "..") continue;
    FindEntryData fe;
    // Names that are not UTF-8, or too long for the record, cannot be named on the device.
    if (!FromUtf8(n8, &fe.name) || fe.name.size() >= MAX_PATH) continue;
    if (n8.compare(0, 8, ".nvcopy-") == 0) continue;  // a copy still in progress
    fe.fold = Fold32(fe.name);
    if (!WildcardMatch(want, fe.fold)) continue;
    std::string path = folder + "/" + n8;
    // Follows links, so a link shows its target's size and times. An entry removed since readdir,
    // or a link that leads nowhere, is left out.
    if (stat(path.c_str(), &fe.st) != 0) continue;
    fe.birth = BirthOrWrite(-1, path.c_str(), fe.st);
    fe.sortKey8 = n8;
    obj->entries.push_back(std::move(fe));
  }
  closedir(d);
  // The order of readdir is arbitrary, so the list is sorted by folded name. Names that differ
  // only in case are ordered by their bytes, which keeps the result fixed.
  std::sort(obj->entries.begin(), obj->entries.end(),
            [](const FindEntryData& a, const FindEntryData& b) {
              if (a.fold != b.fold) return a.fold < b.fold;
              return a.sortKey8 < b.sortKey8;
            });
  if (obj->entries.empty()) {
    delete obj;
    return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  FillFindData(obj->entries[0], lpFindFileData);
  // The first entry has just been handed out. No lock is needed, as the handle does not exist yet.
  obj->next = 1;
  HANDLE h = nvk::NewHandle(obj);
  if (!h) return FailWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFindFileData) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  // Declared before the lock, so the mutex is released before the reference; the other way round,
  // the object could be gone when its mutex is unlocked.
  Ref<FindObject> f(hFindFile);
  if (!f) return FALSE;
  std::lock_guard<std::mutex> lock(f->mutex);
  if (f->next >= f->entries.size()) return FailWith(ERROR_NO_MORE_FILES, FALSE);
  FillFindData(f->entries[f->next++], lpFindFileData);
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  {
    // Checks that the handle belongs to a search before closing it. The inner block gives the
    // reference back first, so this call does not itself keep the object alive past the close.
    Ref<FindObject> f(hFindFile);
    if (!f) return FALSE;
  }
  return nvk::CloseKernelHandle(hFindFile) ? TRUE : FALSE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes,
                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::string host = lpDirectoryName ? nvfs::HostPath(lpDirectoryName, false) : FsRootEnsured();
  if (host.empty()) return FALSE;
  struct statvfs vs;
  if (statvfs(host.c_str(), &vs) != 0) return FailWith(ErrnoToError(errno, true), FALSE);
  // Blocks are counted in f_frsize units. f_bavail leaves out blocks reserved for the superuser
  // and f_bfree includes them, so the caller's figure can be the smaller one.
  uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = vs.f_bavail * unit;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = vs.f_blocks * unit;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = vs.f_bfree * unit;
  return TRUE;
}

// ===== the C runtime =====

std::FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
  if (!filename || !mode) {
    errno = EINVAL;
    return FailWith(ERROR_INVALID_PARAMETER, static_cast<std::FILE*>(nullptr));
  }
  char kind = 0;
  bool plus = false;
  // Stops at a comma, so text such as ",ccs=UNICODE" has no effect. Exactly one of r, w and a is
  // required: a second one, or an unknown letter, sets kind to '?', which no later letter can
  // undo. "rb+" ends as 'r' with plus set and opens with "r+e".
  for (const WCHAR* m = mode; *m && *m != u','; ++m) {
    switch (*m) {
      case u'r':
      case u'w':
      case u'a':
        if (kind) kind = '?';
        else kind = static_cast<char>(*m);
        break;
      case u'+':
        plus = true;
        break;
      case u'b':
      case u't':
      case u' ':
        break;
      default:
        kind = '?';
    }
  }
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return FailWith(ERROR_INVALID_PARAMETER, static_cast<std::FILE*>(nullptr));
  }
  std::string host = nvfs::HostPath(filename, kind != 'r');
  if (host.empty()) {
    errno = ErrorToErrno(GetLastError());
    return nullptr;
  }
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {
    // A plus makes r a writing mode as well, so "r+" on a read-only file is refused while "r" is
    // not.
    bool writes = kind != 'r' || plus;
    if (S_ISDIR(st.st_mode) || (writes && IsReadOnlyMode(st.st_mode))) {
      errno = EACCES;
      return FailWith(ERROR_ACCESS_DENIED, static_cast<std::FILE*>(nullptr));
    }
  }
  std::string m(1, kind);
  if (plus) m += '+';
  m += 'e';  // close on exec: started programs do not inherit the suite's files
  std::FILE* f = fopen(host.c_str(), m.c_str());
  if (!f) SetLastError(ErrnoToError(errno));
  return f;
}

int _wremove(const WCHAR* filename) {
  if (DeleteFileW(filename)) return 0;
  errno = ErrorToErrno(GetLastError());
  return -1;
}

int _wrename(const WCHAR* oldName, const WCHAR* newName) {
  // An existing target is refused by MoveFileW, and the caller then finds EEXIST in errno.
  if (MoveFileW(oldName, newName)) return 0;
  errno = ErrorToErrno(GetLastError());
  return -1;
}

WCHAR* fgetws(WCHAR* buffer, int count, std::FILE* stream) {
  if (!buffer || count <= 0 || !stream) return nullptr;
  int n = 0;
  // One place is kept for the terminator. Each unit is two bytes, low byte first: 0x41 0x00 is
  // 'A'. With count 4 and "abcde" in the stream the result is "abc", and the next call continues
  // with "de".
  while (n < count - 1) {
    int lo = std::fgetc(stream);
    if (lo == EOF) break;
    int hi = std::fgetc(stream);
    if (hi == EOF) break;  // half a code unit at the end is not text
    WCHAR c = static_cast<WCHAR>(lo | (hi << 8));
    buffer[n++] = c;
    if (c == u'\n') break;
  }
  // The stream ended before the first unit. With count 1 nothing is read and the result is an
  // empty string.
  if (n == 0 && count > 1) return nullptr;
  if (std::ferror(stream)) return nullptr;
  buffer[n] = 0;
  return buffer;
}

int fputws(const WCHAR* text, std::FILE* stream) {
  if (!text || !stream) return EOF;
  for (const WCHAR* p = text; *p; ++p) {
    // Low byte first, the order fgetws reads: 0x20AC is written as 0xAC, 0x20. The terminator is
    // not written and no newline is added.
    if (std::fputc(*p & 0xFF, stream) == EOF || std::fputc((*p >> 8) & 0xFF, stream) == EOF) {
      return EOF;
    }
  }
  return 0;
}
