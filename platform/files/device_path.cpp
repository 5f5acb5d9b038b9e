// Device paths are split and checked here before the walk down fs/; a path is refused once it
// would lead out of fs/, by ".." or by a link.
#include "platform/files/device_path.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/device/device.h"
#include "platform/files/device_names.h"
#include "platform/files/device_walk.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"

namespace nvfs {
namespace {

// Turns device paths into entries or host paths under the device root, and host paths back into
// device paths. Going in, a path is split at either slash, its parts are checked, and
// WalkDevicePath looks them up; the callers differ in how much must exist and in how the last name
// is treated. Going back, DevicePath strips the root, by text first and by resolved path
// otherwise.
bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
         c == u'?' || c == u'*';
}

// The character after the prefix must be a slash: with root "/d/fs", "/d/fs/a" is inside but
// "/d/fs2" is not.
bool IsInside(const std::string& real, const std::string& rootReal) {
  if (real == rootReal) return true;
  return real.size() > rootReal.size() && real.compare(0, rootReal.size(), rootReal) == 0 &&
         real[rootReal.size()] == '/';
}

}  // namespace

std::string RealPath(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return std::string();
  std::string s(r);
  free(r);
  return s;
}

// Empty and "." parts vanish, so "\a\\.\b\" gives a, b. An empty path succeeds with no parts, just
// like "\", so callers must tell the two apart themselves.
DWORD SplitDevicePath(const char16_t* path, std::vector<std::u16string>* parts,
                      bool allowWildcardsInLast) {
  parts->clear();
  if (!path) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> raw;
  std::u16string cur;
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
    // Refused even where it would stay inside, as in "a\..\b".
    if (c == u"..") return ERROR_ACCESS_DENIED;
    // Counted over the raw parts: in "a*\" the last one is the empty string after the slash, so
    // the wildcard is refused.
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
  if (stat(root.c_str(), &st) != 0) nvdev::MakeDeviceDirs(root);
  return root;
}

namespace {

bool SplitAndWalk(const char16_t* path, Need need, Leaf leaf, DeviceEntry* out) {
  std::vector<std::u16string> parts;
  DWORD e = SplitDevicePath(path, &parts);
  if (e != ERROR_SUCCESS) return FailWith(e, false);
  // Safe to read only after the split, which has already refused null.
  if (path[0] == 0) return FailWith(ERROR_PATH_NOT_FOUND, false);
  return WalkDevicePath(parts, need, leaf, out);
}

}  // namespace

bool ResolveDevicePath(const char16_t* path, Need need, Leaf leaf, DeviceEntry* out) {
  if (!SplitAndWalk(path, need, leaf, out)) return false;
  // Without fs/ there is no folder to act in.
  if (out->chain.empty()) return FailWith(ERROR_PATH_NOT_FOUND, false);
  return true;
}

bool IsRootPath(const char16_t* path) {
  std::vector<std::u16string> parts;
  return path && path[0] != 0 && SplitDevicePath(path, &parts) == ERROR_SUCCESS && parts.empty();
}

// "/a/b" gives "/a"; a path without a slash comes back whole, since rfind returns npos.
std::string Parent(const std::string& host) { return host.substr(0, host.rfind('/')); }

namespace {

std::string HostFor(const char16_t* path, Need need) {
  DeviceEntry entry;
  if (!SplitAndWalk(path, need, Leaf::kFollow, &entry)) return std::string();
  return entry.hostPath;
}

}  // namespace

// An empty string means failure, with the reason left in the last error.
std::string HostPath(const char16_t* devicePath, bool forCreate) {
  return HostFor(devicePath, forCreate ? Need::kFolder : Need::kAll);
}

std::string MapPath(const char16_t* devicePath) { return HostFor(devicePath, Need::kNothing); }

std::u16string DevicePath(const std::string& hostPath) {
  std::string root = nvdev::FsRoot();
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string rest;
  if (IsInside(path, root)) {
    rest = path.substr(root.size());
  } else {
    std::string rootReal = RealPath(root);
    std::string real = RealPath(path);
    if (real.empty()) {
      // A file that does not exist yet: its folder decides.
      std::string parent = RealPath(Parent(path));
      if (parent.empty()) return std::u16string();
      // A path without a slash never gets here: Parent returned it unchanged, and it had already
      // failed to resolve.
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
  // The root itself leaves nothing after the prefix and is written "\".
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
