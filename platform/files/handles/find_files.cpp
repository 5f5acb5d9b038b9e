// FindFirstFile and FindNextFile: a folder's entries that match a pattern, read at once and
// sorted by name without regard to case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/device_names.h"
#include "platform/files/device_path.h"
#include "platform/files/device_walk.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_status.h"
#include "platform/files/files.h"
#include "platform/files/handles/device_file_time.h"
#include "platform/files/handles/find_object.h"
#include "platform/files/handles/handle_ref.h"
#include "platform/files/open_beneath.h"
#include "platform/files/wildcard.h"

using nvfs::ErrnoToError;
using nvfs::FailWith;
using nvfs::FindEntryData;
using nvfs::FindObject;
using nvfs::Fold32;
using nvfs::Ref;

namespace {

void FillFindData(const FindEntryData& e, LPWIN32_FIND_DATAW out) {
  // Clearing the whole record gives dwOID a fixed value and leaves no old bytes of the caller's
  // behind the name.
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = nvfs::AttributesOf(e.st);
  nvfs::ToDeviceFileTime(e.birth, &out->ftCreationTime);
  nvfs::ToDeviceFileTime(e.st.st_atim, &out->ftLastAccessTime);
  nvfs::ToDeviceFileTime(e.st.st_mtim, &out->ftLastWriteTime);
  uint64_t size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<uint64_t>(e.st.st_size);
  out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // Nothing is checked here because ReadEntries drops names of MAX_PATH or more units, which
  // leaves room for the terminator.
  std::memcpy(out->cFileName, e.name.data(), e.name.size() * sizeof(WCHAR));
  out->cFileName[e.name.size()] = 0;
}

// The folder that a pattern's path names, pinned: *chain ends at it.
DWORD OpenListedFolder(std::vector<std::u16string> parts, nvfs::FolderChain* chain) {
  nvfs::DeviceEntry entry;
  if (!nvfs::WalkDevicePath(parts, nvfs::Need::kAll, nvfs::Leaf::kFollow, &entry)) {
    DWORD e = GetLastError();
    // The last component of this path is itself a folder, so its absence is a missing path to the
    // caller: for "\a\b\*.txt" without b, the walk's ERROR_FILE_NOT_FOUND becomes
    // ERROR_PATH_NOT_FOUND.
    return e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e;
  }
  *chain = entry.chain;
  DWORD e = nvfs::EnterFolder(chain, entry.name);
  // A device whose file system folder is not there has no folder to list, not even its root.
  if (e == ERROR_SUCCESS && chain->empty()) return ERROR_PATH_NOT_FOUND;
  return e == ERROR_SUCCESS || e == ERROR_ACCESS_DENIED ? e : ERROR_PATH_NOT_FOUND;
}

bool StatEntry(int dirfd, const std::string& name, FindEntryData* fe) {
  // Without following links, the status is that of the link itself. StatListed can then follow it
  // under the device's rules instead of letting the kernel lead outside fs/.
  if (fstatat(dirfd, name.c_str(), &fe->st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  fe->birth = nvfs::BirthOrWrite(dirfd, name.c_str(), fe->st);
  return true;
}

// The status of a listed entry; false when it is not part of the device. A link is listed as
// what it leads to, and only when that lies inside fs/.
bool StatListed(const nvfs::FolderChain& chain, const std::string& name, FindEntryData* fe) {
  if (!StatEntry(chain.back()->get(), name, fe)) return false;
  if (!S_ISLNK(fe->st.st_mode)) return true;
  // FollowLink works on a copy, because chain must still end at the listed folder for the entries
  // that come after this one.
  nvfs::FolderChain target = chain;
  std::string targetName = name;
  if (nvfs::FollowLink(&target, &targetName) != ERROR_SUCCESS) return false;
  // The target is looked up again by name, so it may have become a link in the meantime; it is
  // then left out instead of being listed as a link.
  return StatEntry(target.back()->get(), targetName, fe) && !S_ISLNK(fe->st.st_mode);
}

void ReadEntries(const nvfs::FolderChain& chain, DIR* d, const std::u32string& want,
                 std::vector<FindEntryData>* entries) {
  while (struct dirent* ent = readdir(d)) {
    std::string n8 = ent->d_name;
    if (n8 == "." || n8 == "..") continue;
    FindEntryData fe;
    // Names that are not UTF-8, or too long for the record, cannot be named on the device.
    if (!nvfs::FromUtf8(n8, &fe.name) || fe.name.size() >= MAX_PATH) continue;
    if (n8.compare(0, 8, ".nvcopy-") == 0) continue;  // a copy still in progress
    // The pattern arrives folded in the same way, which is what makes the match ignore case. The
    // status is read only after a match, so other names cost no further system calls.
    fe.fold = Fold32(fe.name);
    if (!nvfs::WildcardMatch(want, fe.fold)) continue;
    if (!StatListed(chain, n8, &fe)) continue;
    fe.sortKey8 = n8;
    entries->push_back(std::move(fe));
  }
  std::sort(entries->begin(), entries->end(), [](const FindEntryData& a, const FindEntryData& b) {
    // A Linux folder can hold both "a.txt" and "A.txt", which fold alike. Comparing their bytes
    // then settles the order ("A.txt" first), so it does not depend on the order readdir gave.
    if (a.fold != b.fold) return a.fold < b.fold;
    return a.sortKey8 < b.sortKey8;
  });
}

DWORD ListFolder(const nvfs::FolderChain& chain, const std::u16string& pattern,
                 std::vector<FindEntryData>* entries) {
  // Opening "." gives the listing a descriptor and read position of its own. closedir closes that
  // one, and the folder pinned by chain stays open.
  int fd = nvfs::OpenBeneath(chain.back()->get(), ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return ErrnoToError(errno, true);
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return ErrnoToError(errno, true);
  }
  ReadEntries(chain, d, Fold32(pattern), entries);
  closedir(d);
  // Success means at least one entry, and FindFirstFileW relies on this when it takes entries[0].
  return entries->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData)
    return FailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::vector<std::u16string> parts;
  DWORD e = nvfs::SplitDevicePath(lpFileName, &parts, true);
  if (e != ERROR_SUCCESS) return FailWith(e, INVALID_HANDLE_VALUE);
  std::u16string full(lpFileName);
  // A path that ends in a separator has no pattern: "\docs\" would otherwise be taken as a search
  // for "docs" in the root. parts is tested first so that back() is not called on an empty string.
  if (parts.empty() || full.back() == u'\\' || full.back() == u'/') {
    return FailWith(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  std::u16string pattern = parts.back();
  parts.pop_back();
  nvfs::FolderChain chain;
  e = OpenListedFolder(parts, &chain);
  auto obj = std::make_unique<FindObject>();
  if (e == ERROR_SUCCESS) e = ListFolder(chain, pattern, &obj->entries);
  if (e != ERROR_SUCCESS) return FailWith(e, INVALID_HANDLE_VALUE);
  FillFindData(obj->entries[0], lpFindFileData);
  // Entry 0 has just been handed out, so FindNextFileW goes on from 1.
  obj->next = 1;
  HANDLE h = nvk::NewHandle(obj.release());
  if (!h) return FailWith(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFindFileData) return FailWith(ERROR_INVALID_PARAMETER, FALSE);
  Ref<FindObject> f(hFindFile);
  if (!f) return FALSE;
  // Reading and advancing next under one lock keeps two threads on the same handle from getting
  // the same entry or skipping one.
  std::lock_guard<std::mutex> lock(f->mutex);
  // next does not move past the end, so further calls keep failing in the same way.
  if (f->next >= f->entries.size()) return FailWith(ERROR_NO_MORE_FILES, FALSE);
  FillFindData(f->entries[f->next++], lpFindFileData);
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  {
    // This only checks that the handle stands for a search. The block ends before the close so
    // that this call's own reference is gone by then.
    Ref<FindObject> f(hFindFile);
    if (!f) return FALSE;
  }
  return nvk::CloseKernelHandle(hFindFile) ? TRUE : FALSE;
}
