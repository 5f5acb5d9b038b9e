// The C runtime's stream calls on device paths, and UTF-16 text lines in binary streams.
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/file_errors.h"
#include "platform/files/files.h"
#include "platform/files/open_by_name.h"

using nvfs::ErrnoToError;
using nvfs::ErrorToErrno;
using nvfs::FailWith;

// Opens streams by device path and reads and writes UTF-16 text through them. A mode string
// becomes an OpenRequest, OpenByName yields a descriptor, and fdopen wraps it in a FILE. The
// remove and rename calls hand over to DeleteFileW and MoveFileW and turn the last error into
// errno. The line calls move each code unit as two bytes, low byte first, with no newline
// translation.
std::FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
  if (!filename || !mode) {
    errno = EINVAL;
    return FailWith(ERROR_INVALID_PARAMETER, static_cast<std::FILE*>(nullptr));
  }
  char kind = 0;
  bool plus = false;
  for (const WCHAR* m = mode; *m && *m != u','; ++m) {
    switch (*m) {
      case u'r':
      case u'w':
      case u'a':
        // A second letter from r, w, a makes the mode invalid: "rw" ends as '?' and is refused
        // below.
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
  nvfs::OpenRequest request;
  request.read = kind == 'r' || plus;
  request.write = kind != 'r' || plus;
  request.append = kind == 'a';
  request.disposition = kind == 'r' ? OPEN_EXISTING : kind == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
  nvfs::OpenedFile opened;
  if (!nvfs::OpenByName(filename, request, &opened)) {
    errno = ErrorToErrno(GetLastError());
    return nullptr;
  }
  // fdopen never truncates, even with "w", so an existing file must be emptied here or old bytes
  // would remain past the new ones.
  if (kind == 'w' && opened.existed && ftruncate(opened.fd.get(), 0) != 0) {
    return FailWith(ErrnoToError(errno), static_cast<std::FILE*>(nullptr));
  }
  std::string m(1, kind);
  if (plus) m += '+';
  std::FILE* f = fdopen(opened.fd.get(), m.c_str());
  if (!f) return FailWith(ErrnoToError(errno), static_cast<std::FILE*>(nullptr));
  (void)opened.fd.release();  // the stream owns it now
  return f;
}

int _wremove(const WCHAR* filename) {
  if (DeleteFileW(filename)) return 0;
  errno = ErrorToErrno(GetLastError());
  return -1;
}

int _wrename(const WCHAR* oldName, const WCHAR* newName) {
  if (MoveFileW(oldName, newName)) return 0;
  errno = ErrorToErrno(GetLastError());
  return -1;
}

WCHAR* fgetws(WCHAR* buffer, int count, std::FILE* stream) {
  if (!buffer || count <= 0 || !stream) return nullptr;
  int n = 0;
  while (n < count - 1) {
    int lo = std::fgetc(stream);
    if (lo == EOF) break;
    int hi = std::fgetc(stream);
    if (hi == EOF) break;  // half a code unit at the end is not text
    WCHAR c = static_cast<WCHAR>(lo | (hi << 8));
    buffer[n++] = c;
    if (c == u'\n') break;
  }
  // With count 1 there is room only for the terminator, so the result is an empty string, not end
  // of file.
  if (n == 0 && count > 1) return nullptr;
  if (std::ferror(stream)) return nullptr;
  buffer[n] = 0;
  return buffer;
}

int fputws(const WCHAR* text, std::FILE* stream) {
  if (!text || !stream) return EOF;
  for (const WCHAR* p = text; *p; ++p) {
    // For example, 0x20AC goes out as AC then 20, which fgetws joins again as 0xAC | (0x20 << 8).
    if (std::fputc(*p & 0xFF, stream) == EOF || std::fputc((*p >> 8) & 0xFF, stream) == EOF) {
      return EOF;
    }
  }
  return 0;
}
