// Icon sets come on storage cards and in downloads, in folders of any depth: the search is what
// turns a folder of pictures into a set the programs can choose, without the user typing paths.
#include "updater/engine/maintenance/IconSearch.h"

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/icons/IconCodes.h"
#include "core/icons/IconSet.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/text/SharedString.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/files/files.h"
#include "platform/files/handles/folder_walk.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// A set has at least this many numbered icon files of its type.
const int kFilesOfASet = 32;
const int kIconNumbersTested = 40;
// After this icon number a type with fewer than two files is given up.
const int kEarlyGiveUpNumber = 5;
// The text after the folder's last separator.
LPCWSTR LastPart(LPCWSTR folder) {
  LPCWSTR last = folder;
  for (LPCWSTR p = folder; *p; ++p)
    if ((*p == u'\\' || *p == u'/') && p[1]) last = p + 1;
  return last;
}

bool ProbeFilesOfType(LPCWSTR folder, int type, int* size) {
  const LPCWSTR extension = GetIconFileExtension(type);
  int found = 0;
  for (int number = 0; number < kIconNumbersTested; ++number) {
    SharedString file;
    file.Format(u"%s\\%d%s", folder, number, extension);
    if (FileExists(file) && ++found == kFilesOfASet) {
      SharedString first;
      first.Format(u"%s\\%d%s", folder, 1, extension);
      CAlphaImage image;
      if (FAILED(image.LoadFile(first))) return false;
      *size = image.m_Width;
      return true;
    }
    if (number == kEarlyGiveUpNumber && found < 2) return false;
  }
  return false;
}

void RegisterSet(LPCWSTR name, LPCWSTR folder, int size, int type) {
  if (!RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_ICONS_KEY, name, folder) ||
      !RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_SIZES_KEY, name, (DWORD)size) ||
      !RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_ICONS_TYPES_KEY, name, (DWORD)type))
    LogMessage(u"SearchAndInstallIcons - ERROR - set %s not registered", name);
}

void RegisterIfSet(const WALKED_FOLDER& walked, bool* isSet) {
  int size = 0, type = 0;
  *isSet = ProbeIconSetFolder(walked.path, &size, &type);
  if (!*isSet) return;
  SharedString setName(*walked.name ? walked.name : LastPart(walked.parent));
  if (!setName.IsEmpty()) RegisterSet(setName, walked.path, size, type);
}

// The folder the command names; the icon starter quotes it, so quotes around it are not part
// of it. Empty when the command names none.
SharedString FolderOfCommand(LPCWSTR commandLine) {
  SharedString folder;
  const size_t length = wcslen(commandLine);
  if (length < 15 || length >= 1024) return folder;
  LPCWSTR p = commandLine;
  while (*p == u' ') ++p;
  while (*p && *p != u' ') ++p;
  if (*p == u' ') ++p;
  folder.Set(p);
  const int n = folder.GetLength();
  if (n >= 2 && folder.GetText()[0] == u'"' && folder.GetText()[n - 1] == u'"') {
    SharedString inner;
    inner.Append(folder.GetText() + 1, n - 2);
    folder = inner;
  }
  return folder;
}

}  // namespace

bool ProbeIconSetFolder(LPCWSTR folder, int* size, int* type) {
  CIconSet set;
  set.SetFolder(folder);
  if (FindLoadAndTestResourceFile(&set)) {
    *size = set.GetSize();
    *type = set.GetImageType();
    set.UnloadResourceDll(true);
    return true;
  }
  for (int candidate : {NV_ICON_TYPE_BMP, NV_ICON_TYPE_TGA, NV_ICON_TYPE_PNG}) {
    if (ProbeFilesOfType(folder, candidate, size)) {
      *type = candidate;
      return true;
    }
  }
  return false;
}

bool SearchAndInstallIcons(LPCWSTR folder, LPCWSTR name, const Deadline& deadline, bool* whole) {
  if (whole) *whole = true;
  if (!folder) return false;
  const DWORD attributes = GetFileAttributesW(folder);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const DWORD walked = WalkDeviceFolders(folder, name, deadline, [](const WALKED_FOLDER& w) {
    if (*w.name)
      LogMessage(u"SearchAndInstallIcons %s%s", w.parent, w.name);
    else
      LogMessage(u"SearchAndInstallIcons %s", w.parent);
    bool isSet = false;
    RegisterIfSet(w, &isSet);
    // A set's own sub-folders are its business, not further sets.
    return isSet ? FolderWalkStep::kPass : FolderWalkStep::kEnter;
  });
  if (walked == ERROR_TIMEOUT) {
    LogMessage(u"SearchAndInstallIcons - stopped at the search's time limit - folders left unsearched");
    if (whole) *whole = false;
  }
  return true;
}

void RunIconSearchCommand(LPCWSTR commandLine, const Deadline& deadline) {
  if (!commandLine) commandLine = u"";
  SharedString folder = FolderOfCommand(commandLine);
  SharedString name;
  // Without a folder the installation's icon folder is searched.
  if (folder.IsEmpty()) {
    folder = DataPaths().m_InstallPath;
    name.Set(u"bmp");
  }
  bool whole = true;
  (void)SearchAndInstallIcons(folder, name, deadline, &whole);
  BroadcastOptionsChanged();
  if (!wcsstr(commandLine, u"/installiconsquietly")) {
    const SharedString text =
        whole ? LoadLanguageString(kTextIconSearchCompleted, u"Icon search completed.")
              : LoadLanguageString(kTextIconSearchStopped,
                                   u"The icon search reached its time limit: some folders were not searched.");
    MessageBoxW(nullptr, text, u"Nimbova", MB_TOPMOST);
  }
}
