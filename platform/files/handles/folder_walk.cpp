// The folder walk: a stack of folders still to visit and the set of real folders visited, each
// known by its file system and inode as the host holds it open at the end of the device's own
// path walk (links followed only inside fs/).
#include "platform/files/handles/folder_walk.h"

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/device_path.h"
#include "platform/files/device_walk.h"
#include "platform/files/files.h"

namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct PendingFolder {
  std::u16string parent;
  std::u16string name;
};

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (name.empty()) return folder;
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) return folder + u'\\' + name;
  return folder + name;
}

// The real folder a device path names; false when it names no folder of the device.
bool IdentifyFolder(const std::u16string& path, FolderId* id) {
  std::vector<std::u16string> parts;
  if (nvfs::SplitDevicePath(path.c_str(), &parts) != ERROR_SUCCESS) return false;
  nvfs::DeviceEntry entry;
  if (!nvfs::WalkDevicePath(parts, nvfs::Need::kAll, nvfs::Leaf::kFollow, &entry)) return false;
  nvfs::FolderChain chain = entry.chain;
  if (nvfs::EnterFolder(&chain, entry.name) != ERROR_SUCCESS || chain.empty()) return false;
  struct stat st;
  if (fstat(chain.back()->get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// The names of the sub-folders of a folder, in FindFirstFile's order.
std::vector<std::u16string> SubFolders(const std::u16string& path) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(Join(path, u"*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::u16string name = entry.cFileName;
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

}  // namespace

DWORD WalkDeviceFolders(LPCWSTR folder, LPCWSTR name, const Deadline& deadline,
                        const std::function<FolderWalkStep(const WALKED_FOLDER&)>& visit) {
  if (!folder) return ERROR_PATH_NOT_FOUND;
  std::vector<PendingFolder> pending = {{folder, name ? name : u""}};
  std::set<FolderId> visited;
  bool first = true;
  while (!pending.empty()) {
    if (deadline.Passed()) return ERROR_TIMEOUT;
    const PendingFolder next = std::move(pending.back());
    pending.pop_back();
    const std::u16string path = Join(next.parent, next.name);
    FolderId id;
    const bool known = IdentifyFolder(path, &id);
    if (first && !known) return ERROR_PATH_NOT_FOUND;
    first = false;
    // A folder that went meanwhile, or one reached again on another path, is passed by.
    if (!known || !visited.insert(id).second) continue;
    const WALKED_FOLDER walked = {next.parent.c_str(), next.name.c_str(), path.c_str()};
    if (visit(walked) != FolderWalkStep::kEnter) continue;
    std::vector<std::u16string> below = SubFolders(path);
    // Pushed last to first, so that the first listed is visited next.
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back({path, std::move(*it)});
  }
  return ERROR_SUCCESS;
}
