// Every step opens one name beneath a folder already held, so the host never resolves more than
// one component on its own: a link swapped in anywhere is seen here as a link, and its target is
// checked before it is taken.
#include "platform/files/device_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device/device.h"
#include "platform/files/device_names.h"
#include "platform/files/device_path.h"
#include "platform/files/file_errors.h"
#include "platform/files/files.h"
#include "platform/files/open_beneath.h"

namespace nvfs {
namespace {

constexpr size_t kMaxComponentBytes = 255;
// As many links as the host follows in one path before it gives up on a loop.
constexpr int kMaxLinks = 40;

std::shared_ptr<const UniqueFd> Share(UniqueFd fd) {
  return std::make_shared<const UniqueFd>(std::move(fd));
}

// The part of an absolute link target below fs/ (as fs/ is named or as it really lies), false
// when the target is elsewhere.
bool BelowRoot(const std::string& target, std::string* rest) {
  for (const std::string& root : {nvdev::FsRoot(), RealPath(nvdev::FsRoot())}) {
    if (root.empty() || target.compare(0, root.size(), root) != 0) continue;
    if (target.size() == root.size() || target[root.size()] == '/') {
      *rest = target.substr(root.size());
      return true;
    }
  }
  return false;
}

std::vector<std::string> SplitHost(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool ReadLinkAt(int dirfd, const std::string& name, std::string* target) {
  std::string buf(4096, '\0');
  ssize_t n = readlinkat(dirfd, name.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return false;
  target->assign(buf.data(), static_cast<size_t>(n));
  return true;
}

// "." stays, ".." steps back; false when that would leave fs/.
bool StepDots(FolderChain* chain, const std::string& name) {
  if (name == "..") {
    if (chain->size() <= 1) return false;
    chain->pop_back();
  }
  return true;
}

DWORD StepInto(FolderChain* chain, const std::string& name, int* links);

// One link's target taken as far as its folder: the chain ends there and *name is its last
// component (or "." when the target is a folder named by its path alone).
DWORD TakeTarget(FolderChain* chain, std::string* name, int* links) {
  std::string target;
  if (!ReadLinkAt(chain->back()->get(), *name, &target)) return ERROR_ACCESS_DENIED;
  if (target[0] == '/') {
    std::string rest;
    if (!BelowRoot(target, &rest)) return ERROR_ACCESS_DENIED;
    chain->resize(1);
    target = rest;
  }
  std::vector<std::string> parts = SplitHost(target);
  *name = ".";
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "." || part == "..") {
      if (!StepDots(chain, part)) return ERROR_ACCESS_DENIED;
    } else if (i + 1 < parts.size()) {
      if (StepInto(chain, part, links) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    } else {
      *name = part;
    }
  }
  return ERROR_SUCCESS;
}

DWORD FollowLinks(FolderChain* chain, std::string* name, int* links) {
  for (;;) {
    if (++*links > kMaxLinks) return ERROR_ACCESS_DENIED;
    DWORD e = TakeTarget(chain, name, links);
    if (e != ERROR_SUCCESS) return e;
    struct stat st;
    // A link that leads nowhere names nothing on the device.
    if (fstatat(chain->back()->get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    if (!S_ISLNK(st.st_mode)) return ERROR_SUCCESS;
  }
}

DWORD StepInto(FolderChain* chain, const std::string& name, int* links) {
  if (name == "." || name == "..") {
    return StepDots(chain, name) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }
  UniqueFd fd(OpenBeneath(chain->back()->get(), name, O_PATH));
  if (!fd) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(errno, true);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ErrnoToError(errno, true);
  if (S_ISDIR(st.st_mode)) {
    chain->push_back(Share(std::move(fd)));
    return ERROR_SUCCESS;
  }
  if (!S_ISLNK(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  std::string target = name;
  DWORD e = FollowLinks(chain, &target, links);
  if (e != ERROR_SUCCESS) return e;
  return StepInto(chain, target, links);
}

// The last component once found: a link is checked (and, when the caller wants its target,
// replaced by it).
DWORD TakeLeaf(DeviceEntry* out, Leaf leaf, int* links) {
  struct stat st;
  if (fstatat(out->folder(), out->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrnoToError(errno);
  }
  if (!S_ISLNK(st.st_mode)) return ERROR_SUCCESS;
  if (leaf == Leaf::kFollow) return FollowLinks(&out->chain, &out->name, links);
  FolderChain scratch = out->chain;
  std::string name = out->name;
  return FollowLinks(&scratch, &name, links);
}

UniqueFd OpenRoot(Need need) {
  // The device's file system comes into being with the first thing made in it.
  std::string root = need == Need::kFolder ? FsRootEnsured() : nvdev::FsRoot();
  return UniqueFd(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

DWORD MissingError(Need need, bool last) {
  if (need == Need::kAll) return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (need == Need::kFolder && !last) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

// One component of the caller's path; *missing once a component does not exist.
DWORD WalkComponent(const std::u16string& part, bool last, Need need, Leaf leaf, int* links,
                    bool* missing, DeviceEntry* out) {
  std::string name8;
  if (!ToUtf8(part, &name8)) return ERROR_INVALID_NAME;
  if (name8.size() > kMaxComponentBytes) return ERROR_FILENAME_EXCED_RANGE;
  if (last) out->given = name8;
  bool canLook = !*missing && !out->chain.empty();
  std::string found = canLook ? FindEntryAt(out->folder(), name8) : std::string();
  if (found.empty()) {
    *missing = true;
    out->hostPath += "/" + name8;
    if (last) out->name = name8;
    return MissingError(need, last);
  }
  out->hostPath += "/" + found;
  if (!last) return StepInto(&out->chain, found, links);
  out->name = found;
  out->exists = true;
  return TakeLeaf(out, leaf, links);
}

}  // namespace

std::string FindEntryAt(int dirfd, const std::string& name8) {
  struct stat st;
  if (fstatat(dirfd, name8.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name8;
  std::u16string name16;
  if (!FromUtf8(name8, &name16)) return std::string();
  int fd = OpenBeneath(dirfd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::string();
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return std::string();
  }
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

DWORD FollowLink(FolderChain* chain, std::string* name) {
  int links = 0;
  return FollowLinks(chain, name, &links);
}

DWORD EnterFolder(FolderChain* chain, const std::string& name) {
  int links = 0;
  return StepInto(chain, name, &links);
}

bool WalkDevicePath(const std::vector<std::u16string>& parts, Need need, Leaf leaf,
                    DeviceEntry* out) {
  *out = DeviceEntry();
  out->hostPath = need == Need::kFolder ? FsRootEnsured() : nvdev::FsRoot();
  UniqueFd root = OpenRoot(need);
  if (root) out->chain.push_back(Share(std::move(root)));
  out->name = ".";
  out->exists = !out->chain.empty();
  int links = 0;
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    DWORD e = WalkComponent(parts[i], i + 1 == parts.size(), need, leaf, &links, &missing, out);
    if (e != ERROR_SUCCESS) return FailWith(e, false);
  }
  if (missing) out->exists = false;
  return true;
}

}  // namespace nvfs
