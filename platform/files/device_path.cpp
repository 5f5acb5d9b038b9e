// Device paths are looked up one component at a time, each without regard to case, and a path
// is refused once it would lead out of fs/, by ".." or by a link.
#include "platform/files/device_path.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/device/device.h"
#include "platform/files/device_names.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"

namespace nvfs {
namespace {

constexpr size_t kMaxComponentBytes = 255;

bool IsForbiddenNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
         c == u'?' || c == u'*';
}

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
    if (Fold32(n16) == want && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best;
}

std::string HostFor(const char16_t* path, Need need, bool allowWildcards = false) {
  std::vector<std::u16string> parts;
  DWORD e = SplitDevicePath(path, &parts, allowWildcards);
  if (e != ERROR_SUCCESS) return FailWith(e, std::string());
  if (path && path[0] == 0) return FailWith(ERROR_PATH_NOT_FOUND, std::string());
  return Resolve(parts, need);
}

}  // namespace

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
    if (c == u"..") return ERROR_ACCESS_DENIED;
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

std::string Resolve(const std::vector<std::u16string>& parts, Need need) {
  // The device's file system comes into being with the first thing made in it.
  std::string root = need == Need::kFolder ? FsRootEnsured() : nvdev::FsRoot();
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
    for (size_t k = parts.size(); k > existing; --k) probe = probe.substr(0, probe.rfind('/'));
    std::string real = RealPath(probe);
    if (rootReal.empty() || real.empty() || !IsInside(real, rootReal)) {
      return FailWith(ERROR_ACCESS_DENIED, std::string());
    }
  }
  return cur;
}

bool IsRootPath(const char16_t* path) {
  std::vector<std::u16string> parts;
  return path && path[0] != 0 && SplitDevicePath(path, &parts) == ERROR_SUCCESS && parts.empty();
}

std::string Parent(const std::string& host) { return host.substr(0, host.rfind('/')); }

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
