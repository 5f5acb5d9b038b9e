/*
 * Builds a menu from a folder tree and, run without a menu, turns an entry number back into a
 * path. FillMenuFromFolder prepares the folder and the extensions, then AddFolderToMenu goes
 * through the tree depth first, handing one FolderWalk down to each level. The entry counter in it
 * runs on across folders, so a number is a position in the walk. A number leads back to its file
 * only if both runs start from the same counter and find the same folder content.
 */
#include "core/drawing/MenuHelpers.h"
#include "core/base/LanguageLibrary.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/text/wtext.h"

int GetMenuItemCount(HMENU menu) {
  int count = 0;
  for (;;) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    // The count doubles as the position being read, so at the first failed read it equals the
    // number of items before it.
    if (!GetMenuItemInfoW(menu, (UINT)count, TRUE, &info)) return count;
    ++count;
  }
}

bool InsertMenuItemSorted(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text, int firstPosition) {
  if (!text) text = u"";
  const int count = GetMenuItemCount(menu);
  // When firstPosition is at or past the end the loop does not run and the item is appended.
  for (int position = firstPosition < 0 ? 0 : firstPosition; position < count; ++position) {
    WCHAR existing[200] = {};
    GetMenuStringW(menu, (UINT)position, existing, 200, MF_BYPOSITION);
    // Only a strictly greater text stops the search, so an equal text goes after those already
    // there: "b" into "a", "b", "c" lands at position 2. Capitals sort before small letters, so
    // "Z" comes before "a".
    if (wcscmp(existing, text) > 0 &&
        InsertMenuW(menu, (UINT)position, flags | MF_BYPOSITION, id, text)) {
      return true;
    }
  }
  return AppendMenuW(menu, flags, id, text) != FALSE;
}

namespace {

struct FolderWalk {
  LPCWSTR extension1;  // ".nvc" or null
  LPCWSTR extension2;
  LPCWSTR selectedPath;
  bool keepExtensions;
  int* idCounter;
  int targetId;
  SharedString* outPath;
  // The real folders of the walk from the top down to the folder being listed.
  std::vector<std::string> ancestors;
};

// Where the folder really lies on the host once every link is followed; "" when unknown.
std::string RealFolder(LPCWSTR devicePath) {
  std::string host = nvfs::HostPath(devicePath, false);
  if (host.empty()) return std::string();
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(host, error);
  // The error overload keeps a missing or unreadable folder from throwing; the caller gets "" and
  // skips the folder.
  return error ? std::string() : real.string();
}

// The position of the first extension in the lowercased name, else of the second; -1 when
// neither is there.
int ExtensionPosition(const std::u16string& lower, const FolderWalk& walk) {
  // The order of the extensions decides, not their place in the name: the second is looked for
  // only when the first is null or absent. For ".nvc", "clock.nvc" gives 5.
  for (LPCWSTR extension : {walk.extension1, walk.extension2}) {
    if (!extension) continue;
    size_t at = lower.find(extension);
    if (at != std::u16string::npos) return (int)at;
  }
  return -1;
}

// The name as shown: cut where its extension begins unless extensions are kept.
std::u16string ShownName(LPCWSTR name, const std::u16string& lower, const FolderWalk& walk) {
  std::u16string shown(name);
  if (!walk.keepExtensions) {
    // The position comes from the lowercased copy but cuts the original spelling, so both must
    // match character for character.
    int at = ExtensionPosition(lower, walk);
    if (at >= 0) shown.resize((size_t)at);
  }
  return shown;
}

// Lists one folder and calls itself for each sub-folder. The result counts the entries of the
// whole subtree, while *count covers only the items put directly into this menu. *selectedFound is
// only ever set to true here, so the caller must start it at false.
int AddFolderToMenu(HMENU menu, FolderWalk& walk, LPCWSTR folder, LPCWSTR excludedName, int* count,
                    bool* selectedFound) {
  *count = 0;
  int entries = 0;
  // Items already in the menu keep their place: with three of them, sorting starts at position 3.
  const int firstPosition = menu ? GetMenuItemCount(menu) : 0;
  const bool noExtensions = !walk.extension1 && !walk.extension2;

  SharedString pattern;
  // The search takes every name, because sub-folders must be found whatever they are called; files
  // are filtered below.
  pattern.Format(u"%s\\*.*", folder);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    LPCWSTR name = found.cFileName;
    if (wcscmp(name, u".") == 0 || wcscmp(name, u"..") == 0) continue;
    const std::u16string lower = LowerCase(name);
    SharedString path;
    path.Format(u"%s\\%s", folder, name);

    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // The extension must lie in the name's last part: "skin.nvc.bak" is no skin.
      const size_t lastDot = lower.rfind(u'.');
      if (!Contains(lower.c_str(), walk.extension1) && !Contains(lower.c_str(), walk.extension2)) {
        continue;
      }
      // A name whose only dot comes first, such as ".nvc", has nothing left to show and is
      // skipped.
      if (lastDot == std::u16string::npos || lastDot < 1) continue;
      const std::u16string tail = lower.substr(lastDot);
      // The tail need only contain the extension, so "a.nvc2" passes for ".nvc".
      if (!Contains(tail.c_str(), walk.extension1) && !Contains(tail.c_str(), walk.extension2)) {
        continue;
      }
      const std::u16string fullPath = LowerCase(path.GetText());
      if (menu) {
        UINT flags = MF_STRING;
        // An exact comparison is enough because both sides are lowercase by now.
        if (walk.selectedPath && fullPath == walk.selectedPath) {
          flags |= MF_CHECKED;
          *selectedFound = true;
        }
        // Number 11498 gives the last id, 34500 + 11498 = 45998. Files beyond it get no item but
        // still take a number and count as entries.
        if (*walk.idCounter <= NV_FOLDER_MENU_LAST_NUMBER) {
          const std::u16string shown = ShownName(name, lower, walk);
          InsertMenuItemSorted(menu, flags, NV_FOLDER_MENU_FIRST_ID + *walk.idCounter,
                               LocalizeNumberedName(shown.c_str()), firstPosition);
          ++*count;
        }
      } else if (*walk.idCounter == walk.targetId && walk.outPath) {
        walk.outPath->Set(fullPath.c_str());
      }
      // Counted after the number was used, so the first file gets the counter's starting value.
      // The walk goes on after a match, but no later entry can have the same number.
      ++*walk.idCounter;
      ++entries;
      continue;
    }

    if (excludedName && _wcsicmp(name, excludedName) == 0) continue;
    // A link back to a folder of the walk would repeat the tree without end.
    const std::string real = RealFolder(path);
    // Without a real path the loop check below could not be made, so the folder is left out.
    if (real.empty()) continue;
    bool loop = false;
    for (const std::string& ancestor : walk.ancestors) loop = loop || ancestor == real;
    if (loop) continue;

    // A null popup carries the numbering-only mode down into the sub-folders.
    HMENU popup = menu ? CreatePopupMenu() : nullptr;
    int subCount = 0;
    bool subSelected = false;
    // The list holds only the chain above the current folder, hence the pop after the call. Two
    // sibling links to one folder are therefore both listed; only a way back up is refused.
    walk.ancestors.push_back(real);
    // The null excluded name limits the exclusion to the top folder.
    const int subEntries = AddFolderToMenu(popup, walk, path, nullptr, &subCount, &subSelected);
    walk.ancestors.pop_back();
    if (subSelected) *selectedFound = true;

    if (menu) {
      const std::u16string shown = ShownName(name, lower, walk);
      LPCWSTR text = LocalizeNumberedName(shown.c_str());
      if (subEntries > 0) {
        UINT flags = MF_POPUP | (subSelected ? MF_CHECKED : 0);
        // With MF_POPUP the id is the popup's handle. Once inserted, the popup belongs to the
        // parent menu and is destroyed with it; if the insertion fails it must be destroyed here.
        if (InsertMenuItemSorted(menu, flags, (UINT_PTR)popup, text, firstPosition)) {
          ++*count;
        } else {
          DestroyMenu(popup);
        }
      } else {
        if (popup) DestroyMenu(popup);
        if (noExtensions && *walk.idCounter <= NV_FOLDER_MENU_LAST_NUMBER) {
          InsertMenuItemSorted(menu, MF_STRING, NV_FOLDER_MENU_FIRST_ID + *walk.idCounter, text,
                               firstPosition);
          ++*count;
          ++*walk.idCounter;
          ++entries;
        }
      }
    } else if (subEntries == 0 && noExtensions) {
      if (*walk.idCounter == walk.targetId && walk.outPath) {
        walk.outPath->Set(LowerCase(path.GetText()).c_str());
      }
      ++*walk.idCounter;
      ++entries;
    }
    entries += subEntries;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

}  // namespace

int FillMenuFromFolder(HMENU menu, LPCWSTR subFolder, LPCWSTR extension1, LPCWSTR extension2,
                       WCHAR* selectedPath, LPCWSTR explicitFolder, LPCWSTR excludedName,
                       int* idCounter, int* count, int targetId, SharedString* outPath) {
  int localCounter = 0;
  int localCount = 0;
  if (!idCounter) idCounter = &localCounter;
  if (!count) count = &localCount;
  *count = 0;

  // This must come before the walk, which compares paths with the selectedPath lowercased here.
  const std::u16string folder = BuildInstallFolderPath(selectedPath, explicitFolder, subFolder);
  // The walk keeps pointers into these two strings, so they must live and stay unchanged until it
  // ends. An extension "NVC" becomes ".nvc".
  std::u16string dotted1, dotted2;
  if (extension1) dotted1 = LowerCase(u"." + std::u16string(extension1));
  if (extension2) dotted2 = LowerCase(u"." + std::u16string(extension2));

  FolderWalk walk;
  walk.extension1 = extension1 ? dotted1.c_str() : nullptr;
  walk.extension2 = extension2 ? dotted2.c_str() : nullptr;
  walk.selectedPath = selectedPath;
  walk.keepExtensions = false;
  walk.idCounter = idCounter;
  walk.targetId = targetId;
  walk.outPath = outPath;

  int entries = 0;
  const std::string real = RealFolder(folder.c_str());
  if (!real.empty()) {
    // The top folder opens the chain, so a link straight back to it is caught as well.
    walk.ancestors.push_back(real);
    bool selectedFound = false;
    entries = AddFolderToMenu(menu, walk, folder.c_str(), excludedName, count, &selectedFound);
  }
  return entries;
}
