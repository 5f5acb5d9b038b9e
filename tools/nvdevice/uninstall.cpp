// nvdevice uninstall: removes the installed suite as the package installer would: the installer
// library's removal entry points around taking away the files and registry entries the
// installation made.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/installed_templates.h"
#include "tools/nvdevice/installer_screen.h"
#include "tools/nvdevice/setup_library.h"

namespace nvdevice {

namespace {

struct InstalledFiles {
  std::vector<std::u16string> files;
  std::vector<std::u16string> folders;
};

bool ReadInstalledFiles(InstalledFiles* installed) {
  const std::string host = nvfs::HostPath(kInstalledFilesPath, false);
  if (host.empty()) return false;
  std::ifstream in(host);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3 || line[1] != ' ') continue;
    std::u16string path;
    if (!nvtext::FromUtf8Strict(line.substr(2), &path)) continue;
    (line[0] == 'D' ? installed->folders : installed->files).push_back(path);
  }
  return true;
}

// The package's own registry entries: the home-screen item's key and what install remembered of
// the templates it laid down.
void RemovePackageRegistry() {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Today\\Items\\Nimbova");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Platform\\InstalledTemplates");
}

// The installed files go, except a template the user changed, which stays (and is named); the
// new templates a later install put beside changed ones (NAME.new) go too. The number removed.
size_t RemoveInstalledFiles(const InstalledFiles& installed) {
  const InstalledTemplates templates{};
  size_t removed = 0;
  for (const auto& file : installed.files) {
    if (InstalledTemplates::IsTemplate(file)) {
      DeleteFileW((file + u".new").c_str());
      if (templates.Changed(file)) {
        std::printf("kept %s, which was changed on the device\n", Narrow(file).c_str());
        continue;
      }
    }
    if (DeleteFileW(file.c_str())) ++removed;
  }
  return removed;
}

// Folders go only when empty (the settings kept may leave cached pictures), deepest first; the
// device's own \windows stays.
void RemoveEmptyFolders(std::vector<std::u16string> folders) {
  std::sort(folders.begin(), folders.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  for (const auto& folder : folders) {
    if (lstrcmpiW(folder.c_str(), kWindowsFolder) != 0) RemoveDirectoryW(folder.c_str());
  }
}

}  // namespace

int Uninstall(int argc, char**) {
  if (argc != 0) return Usage();
  InstalledFiles installed;
  if (!ReadInstalledFiles(&installed)) return Fail("the suite is not installed on this device");
  std::string error;
  size_t removed = 0;
  {
    SetupLibrary setup;
    const bool withSetup = nvfs::HostPath(kSetupLibraryPath, false).size() > 0;
    std::optional<InstallerScreen> screen;
    if (withSetup) screen.emplace(kInstallerName, u"Removing Nimbova\u2026");
    if (withSetup) {
      if (!setup.Load(kSetupLibraryPath, &error)) return Fail(error);
      if (!setup.UninstallInit(kInstallFolder)) return Fail("the installer library cancelled the removal");
    }
    removed = RemoveInstalledFiles(installed);
    RemovePackageRegistry();
    if (withSetup) setup.UninstallExit();
  }
  DeleteFileW(kSetupLibraryPath);
  DeleteFileW(kInstalledFilesPath);
  RemoveEmptyFolders(installed.folders);
  std::printf("removed %zu files from %s\n", removed, Narrow(kInstallFolder).c_str());
  return 0;
}

}  // namespace nvdevice
