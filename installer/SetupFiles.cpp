/*
 * Moves and deletes files around an installation, working on one folder level at a time through
 * ForEachFile, which hands each file name to a callback. MoveCityDataFiles settles the two folders
 * and leaves the copying to MoveFolderFiles. DeleteSuiteCacheFiles finds the cache folder and lets
 * IsSuiteCacheFileName decide, by name alone, what may go. Both folders come from the registry, so
 * the values must still be there when these functions run.
 */
#include "installer/SetupFiles.h"

#include <string>
#include <string_view>

#include "core/registry/Registry.h"
#include "core/signalling/Verify.h"
#include "core/text/TextBasics.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace nvsetup {

namespace {

const char16_t kDefaultInstallFolder[] = u"\\program files\\quelmor\\nimbova";

// Adds a backslash only when the folder does not end in one. An empty folder gives "\name", a path
// from the root.
std::u16string JoinPath(const std::u16string& folder, LPCWSTR name) {
  std::u16string path = folder;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path + name;
}

bool IsFolderEntry(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || wcscmp(found.cFileName, u".") == 0 ||
         wcscmp(found.cFileName, u"..") == 0;
}

// Calls visit(name) for every file (not folder) of the folder.
template <typename Visit>
void ForEachFile(const std::u16string& folder, Visit visit) {
  // The name passed to visit points into this buffer, which the next FindNextFileW overwrites, so
  // a callback must copy it to keep it.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(JoinPath(folder, u"*.*").c_str(), &found);
  // A folder that is missing or has no match ends here, without a call of visit.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsFolderEntry(found)) visit(static_cast<LPCWSTR>(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool AllDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// "<n>" or "<n>-<frame>".
bool IsNumberWithFrame(std::u16string_view text) {
  // Splits at the first dash only: "12-3" passes as "12" and "3", while "12-3-4" fails because
  // "3-4" is not all digits.
  const size_t dash = text.find(u'-');
  if (dash == std::u16string_view::npos) return AllDigits(text);
  return AllDigits(text.substr(0, dash)) && AllDigits(text.substr(dash + 1));
}

bool IsSuiteCacheTail(std::u16string_view tail) {
  if (IsNumberWithFrame(tail)) return true;
  // A bare "icon" fails, since AllDigits refuses empty text; a bare "thumb" is accepted below by
  // its length of 5.
  if (tail.starts_with(u"icon")) return AllDigits(tail.substr(4));
  if (tail.starts_with(u"thumb")) return tail.size() == 5 || IsNumberWithFrame(tail.substr(5));
  return false;
}

}  // namespace

void MoveFolderFiles(LPCWSTR source, LPCWSTR target) {
  NV_VERIFY(source && target);
  const std::u16string from(source), to(target);
  ForEachFile(from, [&](LPCWSTR name) {
    const std::u16string sourceFile = JoinPath(from, name);
    const std::u16string targetFile = JoinPath(to, name);
    // Compared per file, because after a copy onto itself the delete would take the only copy.
    if (lstrcmpiW(sourceFile.c_str(), targetFile.c_str()) == 0) return;
    if (CopyFileW(sourceFile.c_str(), targetFile.c_str(), FALSE)) DeleteFileW(sourceFile.c_str());
  });
}

void MoveCityDataFiles(LPCWSTR installFolder) {
  NV_VERIFY(installFolder);
  std::u16string dataPath;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DataPath", &dataPath) || dataPath.empty()) return;
  while (dataPath.size() > 2 && dataPath.back() == u'\\') dataPath.pop_back();
  const std::u16string source = JoinPath(installFolder, u"citycodes");
  // Trailing backslashes are already cut from dataPath, so a configured folder that differs only
  // by them or by letter case still counts as the same.
  if (source.size() == dataPath.size() && lstrcmpiW(source.c_str(), dataPath.c_str()) == 0) return;
  MoveFolderFiles(source.c_str(), dataPath.c_str());
}

bool IsSuiteCacheFileName(LPCWSTR name) {
  NV_VERIFY(name);
  std::u16string lower(name);
  for (char16_t& c : lower) c = static_cast<char16_t>(towlower(c));
  const std::u16string_view text(lower);
  // Keeps size() - 4 below from wrapping around on a short name.
  if (text.size() < 4) return false;
  const std::u16string_view extension = text.substr(text.size() - 4);
  if (extension != u".bmp" && extension != u".jpg") return false;
  const std::u16string_view stem = text.substr(0, text.size() - 4);
  // The location code comes first and may itself hold dashes: any dash may start the tail.
  for (size_t dash = stem.find(u'-'); dash != std::u16string_view::npos; dash = stem.find(u'-', dash + 1)) {
    // A dash at position 0 would mean an empty code and is passed over. For "ab-cd-12.bmp" the
    // tail "cd-12" fails and the next one, "12", matches.
    if (dash > 0 && IsSuiteCacheTail(stem.substr(dash + 1))) return true;
  }
  return false;
}

void DeleteSuiteCacheFiles() {
  std::u16string cache;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CachePath", &cache) || cache.empty()) {
    cache = std::u16string(kDefaultInstallFolder) + u"\\cache";
  }
  ForEachFile(cache, [&](LPCWSTR name) {
    if (IsSuiteCacheFileName(name)) DeleteFileW(JoinPath(cache, name).c_str());
  });
}

}  // namespace nvsetup
