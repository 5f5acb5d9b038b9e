// The graphics of the screen kind the device does not have only take storage: they go, the
// VGA icons only when the user agrees, as they may be wanted for a bigger screen later. The VGA
// icons are those only a high-resolution screen draws: the default set's "_vga" pictures, the
// VGA icon library, and the installation's sets larger than the largest size this screen draws.
// The 64-pixel set registered as "VGA" is not among them on a 96-DPI screen, where it is the
// large size that skins ask for: it stays, so that they keep getting 64 pixels there.
#include "updater/engine/maintenance/VgaResources.h"

#include <string>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/IconSetRegistry.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/text/SharedString.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// The pictures of the default set that only a high-resolution screen draws.
bool IsPictureToDelete(LPCWSTR name) {
  WCHAR upper[MAX_PATH];
  wcsncpy(upper, name, MAX_PATH - 1);
  upper[MAX_PATH - 1] = 0;
  _wcsupr(upper);
  return wcsstr(upper, u".BMP") || wcsstr(upper, u".JPG") || wcsstr(upper, u".TGA") || wcsstr(upper, u".PNG");
}

// Deletes the files of a folder that the test lets go; a file that cannot be deleted stays.
template <typename Wanted>
void DeleteFilesOf(LPCWSTR folder, LPCWSTR pattern, Wanted wanted) {
  SharedString search;
  search.Format(u"%s\\%s", folder, pattern);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(search, &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!wanted(static_cast<LPCWSTR>(entry.cFileName))) continue;
    SharedString file;
    file.Format(u"%s\\%s", folder, entry.cFileName);
    (void)DeleteFileW(file);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void Unregister(LPCWSTR name) {
  for (LPCWSTR key : {NV_ICONS_KEY, NV_ICONS_SIZES_KEY, NV_ICONS_TYPES_KEY})
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, name);
}

// Whether the folder lies below the installation's icon folder: only what the installation
// brought goes, never a set of the person's own.
bool IsBelow(const std::u16string& folder, LPCWSTR iconFolder) {
  const size_t length = wcslen(iconFolder);
  return folder.size() > length + 1 && _wcsnicmp(folder.c_str(), iconFolder, length) == 0 &&
         (folder[length] == u'\\' || folder[length] == u'/');
}

// The installation's sets whose icons are larger than the largest size this screen draws: their
// files, their folder and their registration.
void DeleteSetsBeyondTheScreen() {
  const LPCWSTR iconFolder = DataPaths().m_IconPath.GetText();
  const DWORD largest = (DWORD)ScaleX(GetIconBaseSize(NV_ICON_SIZE_LARGEST));
  std::vector<std::u16string> names;
  (void)FindAllIconsFromRegistry(&names, 1000);
  for (const std::u16string& name : names) {
    const std::u16string folder = GetIconSetFolderFromRegistry(name.c_str());
    DWORD size = 0;
    if (!RegReadDword(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, name.c_str(), &size) || size <= largest ||
        !IsBelow(folder, iconFolder))
      continue;
    LogMessage(u"DeleteVGAResourcesThatAreNotNeeded - deleting the %d pixel icons \"%s\"", (int)size, name.c_str());
    DeleteFilesOf(folder.c_str(), u"*.*", [](LPCWSTR) { return true; });
    (void)RemoveDirectoryW(folder.c_str());
    Unregister(name.c_str());
  }
}

void DeleteVgaIcons(LPCWSTR install) {
  SharedString defaults;
  defaults.Format(u"%s\\bmp\\default", install);
  DeleteFilesOf(defaults, u"*_vga.*", IsPictureToDelete);
  SharedString library;
  library.Format(u"%s\\bmp\\vga\\NVIconResVGA.dll", install);
  (void)DeleteFileW(library);
  DeleteSetsBeyondTheScreen();
}

}  // namespace

void DeleteVGAResourcesThatAreNotNeeded() {
  const LPCWSTR install = DataPaths().m_InstallPath.GetText();
  LogMessage(u"DeleteVGAResourcesThatAreNotNeeded %s", install);
  DetectScreenDpi();
  if (!ScreenDpi().highRes) {
    const SharedString question = LoadLanguageString(
        kTextDeleteVgaIconsQuestion, u"VGA icons have been installed.  Delete the VGA icons to save space now?");
    if (MessageBoxW(nullptr, question, u"Nimbova", MB_YESNO | MB_TOPMOST) == IDYES) {
      LogMessage(
          u"DeleteVGAResourcesThatAreNotNeeded device it QVGA - needs to delete VGA resources");
      DeleteVgaIcons(install);
    }
  }
  SharedString library;
  if (ScreenDpi().highRes) {
    LogMessage(u"DeleteVGAResourcesThatAreNotNeeded deviced it VGA - deleting QVGA resources");
    library.Format(u"%s\\NVResQVGA.dll", install);
  } else {
    LogMessage(u"DeleteVGAResourcesThatAreNotNeeded device it QVGA - deleting VGA resources");
    library.Format(u"%s\\NVResVGA.dll", install);
  }
  (void)DeleteFileW(library);
}
