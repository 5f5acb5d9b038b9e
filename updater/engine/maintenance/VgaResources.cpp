// The graphics of the screen kind the device does not have only take storage: they go, the
// large icons only when the user agrees, as they may be wanted for a bigger screen later.
#include "updater/engine/maintenance/VgaResources.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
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

bool IsPictureToDelete(LPCWSTR name) {
  WCHAR upper[MAX_PATH];
  wcsncpy(upper, name, MAX_PATH - 1);
  upper[MAX_PATH - 1] = 0;
  _wcsupr(upper);
  return wcsstr(upper, u".BMP") || wcsstr(upper, u".JPG") || wcsstr(upper, u".TGA");
}

void DeleteVgaIcons(LPCWSTR install) {
  SharedString pattern;
  pattern.Format(u"%s\\bmp\\default\\*_vga.*", install);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern, &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (!IsPictureToDelete(entry.cFileName)) continue;
      SharedString file;
      file.Format(u"%s\\bmp\\default\\%s", install, entry.cFileName);
      // A file that cannot be deleted stays; the rest still go.
      (void)DeleteFileW(file);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  SharedString library;
  library.Format(u"%s\\bmp\\vga\\NVIconResVGA.dll", install);
  (void)DeleteFileW(library);
  for (LPCWSTR key : {NV_ICONS_KEY, NV_ICONS_SIZES_KEY, NV_ICONS_TYPES_KEY})
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, u"VGA");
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
