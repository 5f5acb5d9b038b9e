/*
 * Answers questions about paths through short-lived platform handles, and builds folder names from
 * the install path that DataPaths() holds, which must be loaded before a default folder is asked
 * for.
 */
#include "core/base/FileHelpers.h"

#include <cstring>

#include "core/base/ProgramEnvironment.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

bool FileExists(LPCWSTR path) {
  if (!path || !*path) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool GetFileTimeAsSystemTime(LPCWSTR path, SYSTEMTIME* time) {
  if (!path || !time) return false;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME written = {};
  // The outcome is kept in ok so that the handle is closed whether or not the time could be read.
  bool ok = GetFileTime(file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, time);
  CloseHandle(file);
  return ok;
}

std::u16string BuildInstallFolderPath(WCHAR* textToLowercase, LPCWSTR explicitFolder,
                                      LPCWSTR subFolder) {
  // An explicit folder wins outright: subFolder is ignored and textToLowercase keeps its case.
  if (explicitFolder) return explicitFolder;
  std::u16string path = DataPaths().m_InstallPath.GetText();
  if (subFolder) {
    path += u"\\";
    path += subFolder;
    if (textToLowercase) _wcslwr(textToLowercase);
  }
  return path;
}
