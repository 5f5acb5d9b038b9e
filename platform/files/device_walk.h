// The walk from fs/ down a device path, one component at a time, each looked up without regard
// to case in a folder held open. Links are followed by this walk and not by the host: a link is
// followed only while its target stays inside fs/, so nothing outside is ever reached, even when
// a link is put in place of a folder or file while the walk runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/files/unique_fd.h"

namespace nvfs {

// How much of a path must exist: all of it, its folder (a name about to be made), or nothing.
enum class Need { kAll, kFolder, kNothing };

// What a link as the last component stands for: its target (the calls that open or inspect a
// file), or the link itself (the calls that remove or rename an entry). Either way a link that
// leads out of fs/, or nowhere, is refused.
enum class Leaf { kFollow, kEntry };

// The folders from fs/ down to one folder, each held open; ".." in a link's target steps back
// along it and never above fs/.
using FolderChain = std::vector<std::shared_ptr<const UniqueFd>>;

struct DeviceEntry {
  FolderChain chain;     // fs/ down to the folder that holds the entry
  std::string name;      // the entry's host name there; "." for the folder itself
  std::string given;     // the last component as the caller spelled it (UTF-8)
  bool exists = false;
  std::string hostPath;  // the host path as named, links not followed
  [[nodiscard]] int folder() const { return chain.back()->get(); }
};

// Walks the components from fs/. False with the thread's last error set.
[[nodiscard]] bool WalkDevicePath(const std::vector<std::u16string>& parts, Need need, Leaf leaf,
                                  DeviceEntry* out);

// Replaces the link `*name` in the chain's folder by what it leads to, following further links:
// the chain then ends at the target's folder and *name is the target's name there (an entry that
// exists and is no link). ERROR_ACCESS_DENIED when the target lies outside fs/ or is missing.
[[nodiscard]] DWORD FollowLink(FolderChain* chain, std::string* name);

// Enters the folder `name` of the chain's last folder (links followed as above).
[[nodiscard]] DWORD EnterFolder(FolderChain* chain, const std::string& name);

// The entry of folder dirfd whose name equals name8 without regard to case: the exact name when
// it exists, else the first such entry in byte order. "" when none.
std::string FindEntryAt(int dirfd, const std::string& name8);

}  // namespace nvfs
