/*
 * Both overloads join the folder and the updater's file name into one path and hand it to
 * LaunchApplication; they differ in whether a missing file is caught first.
 */
#include "core/signalling/UpdaterStart.h"

#include <string>

#include "core/base/FileHelpers.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Verify.h"

bool StartUpdaterInFolder(LPCWSTR folder, UpdaterSwitch which) {
  NV_VERIFY(folder != nullptr);
  const std::u16string path = std::u16string(folder) + u"\\" NV_UPDATER_PROGRAM_FILE;
  // An absent updater ends here with false, before LaunchApplication is reached.
  if (!FileExists(path.c_str())) return false;
  return LaunchApplication(path.c_str(), UpdaterSwitchWord(which), false);
}

bool StartUpdaterInFolder(LPCWSTR folder, const std::u16string& commandLine) {
  NV_VERIFY(folder != nullptr);
  const std::u16string path = std::u16string(folder) + u"\\" NV_UPDATER_PROGRAM_FILE;
  return LaunchApplication(path.c_str(), commandLine.c_str(), true);
}
