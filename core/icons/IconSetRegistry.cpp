// Listing the registered icon sets, and forgetting those whose icons were deleted.
#include "core/icons/IconSetRegistry.h"

#include "core/base/FileHelpers.h"
#include "core/icons/IconSet.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// The menu lookup lists at most this many sets, so 34363 is the last command that can name one.
const int kMenuSets = 64;

// Icon 1 stands for the whole set: one picture of it in any of the four formats is enough.
bool HasIconFiles(LPCWSTR folder) {
  for (LPCWSTR ext : {u"BMP", u"TGA", u"PNG", u"GIF"}) {
    SharedString path;
    path.Format(u"%s\\1.%s", folder, ext);
    if (FileExists(path)) return true;
  }
  return false;
}

// Deletes the value called by the set's name under each of the three keys. A key that fails is
// logged and the others are still tried.
void Unregister(LPCWSTR name) {
  LogMessage(u"FindAllIconsFromRegistry - Icons \"%s\" could not be found - uninstalling", name);
  for (LPCWSTR key : {NV_ICONS_KEY, NV_ICONS_SIZES_KEY, NV_ICONS_TYPES_KEY}) {
    if (!RegClearValue(HKEY_CURRENT_USER, key, name)) {
      LogMessage(u"FindAllIconsFromRegistry - could not delete %s", name);
    }
  }
}

}  // namespace

// Walks the values by index. A name that is kept or passed over moves the index on, and the names
// found are appended to whatever the vector already holds.
int FindAllIconsFromRegistry(std::vector<std::u16string>* names, int capacity) {
  if (!names) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_ICONS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  int given = 0;
  DWORD index = 0;
  for (;;) {
    WCHAR name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    const LONG r = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, nullptr);
    // A name too long for the 256 characters is skipped, not taken as the end of the list.
    if (r == ERROR_MORE_DATA) {
      ++index;
      continue;
    }
    if (r != ERROR_SUCCESS) break;
    const std::u16string folder = GetIconSetFolderFromRegistry(name);
    if (folder.empty() || !FileExists(folder.c_str())) {
      ++index;  // a folder that is away for now (a card) is no reason to forget the set
      continue;
    }
    // A fresh set for each entry keeps the test apart from the sets in use and from the entry
    // before.
    CIconSet scratch;
    scratch.SetFolder(folder.c_str());
    if (FindLoadAndTestResourceFile(&scratch) || HasIconFiles(folder.c_str())) {
      // The walk goes on once the capacity is reached, so the sets behind it are still checked and
      // tidied.
      if (given < capacity) {
        names->push_back(name);
        ++given;
      }
      ++index;
      continue;
    }
    // The values shift down: the same index names the next set.
    Unregister(name);
  }
  RegCloseKey(key);
  return given;
}

// Lists the sets anew on each call, tidying included, so a command keeps its meaning only while
// the registry stays the same. For example, 34302 gives n = 2, the third present set.
std::u16string GetIconSetNameForCommand(UINT command) {
  if (command < NV_ICON_SET_COMMAND_FIRST || command > NV_ICON_SET_COMMAND_LAST) return {};
  std::vector<std::u16string> names;
  const int count = FindAllIconsFromRegistry(&names, kMenuSets);
  const int n = (int)(command - NV_ICON_SET_COMMAND_FIRST);
  return n < count ? names[(size_t)n] : std::u16string();
}

std::u16string GetIconSetFolderFromRegistry(LPCWSTR name) {
  std::u16string folder;
  if (!name || !RegReadString(HKEY_CURRENT_USER, NV_ICONS_KEY, name, &folder)) return {};
  return folder;
}

SharedString GetIconSetFilePath(LPCWSTR name, LPCWSTR file) {
  SharedString path;
  const std::u16string folder = GetIconSetFolderFromRegistry(name);
  if (folder.empty()) return path;
  if (file) {
    path.Format(u"%s\\%s", folder.c_str(), file);
  } else {
    path.Set(folder.c_str());
  }
  return path;
}
