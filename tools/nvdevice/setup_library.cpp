/*
 * Loads the installer library into this process, resolves its four entry points by name and turns
 * their int answers into go-on or cancel; Load must succeed before any of the four calls, which go
 * through the stored pointers unchecked.
 */
#include "tools/nvdevice/setup_library.h"

#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"
#include "tools/nvdevice/common.h"

namespace nvdevice {

const char16_t kSetupLibraryPath[] = u"\\windows\\AppMgr\\NVSetupDLL.dll";
const char16_t kInstalledFilesPath[] = u"\\windows\\AppMgr\\Nimbova.files";

namespace {

// The package installer's code for "go on".
constexpr int kContinue = 0;

// Entry is deduced from the member passed in, so the cast trusts that member's declared signature
// to match the library's export.
template <typename Entry>
bool Find(HMODULE module, LPCWSTR name, Entry* entry) {
  *entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddressW(module, name)));
  return *entry != nullptr;
}

}  // namespace

SetupLibrary::~SetupLibrary() {
  if (module_) FreeLibrary(module_);
}

bool SetupLibrary::Load(const std::u16string& devicePath, std::string* error) {
  module_ = LoadLibraryW(devicePath.c_str());
  if (!module_) {
    *error = "cannot load the installer library " + Narrow(devicePath) + ": " + Win32Error(GetLastError());
    return false;
  }
  // All four are required up front, so a library without its uninstall half is refused before
  // Install_Init runs. On failure the module stays loaded until the destructor frees it.
  if (!Find(module_, u"Install_Init", &installInit_) || !Find(module_, u"Install_Exit", &installExit_) ||
      !Find(module_, u"Uninstall_Init", &uninstallInit_) || !Find(module_, u"Uninstall_Exit", &uninstallExit_)) {
    *error = Narrow(devicePath) + " lacks an entry point of the installer library";
    return false;
  }
  return true;
}

bool SetupLibrary::InstallInit(const std::u16string& installFolder) {
  return installInit_(nullptr, TRUE, FALSE, installFolder.c_str()) == kContinue;
}

bool SetupLibrary::InstallExit(const std::u16string& installFolder) {
  // The five zeros are the counts of failed directories, files, registry keys, registry values and
  // shortcuts.
  return installExit_(nullptr, installFolder.c_str(), 0, 0, 0, 0, 0) == kContinue;
}

bool SetupLibrary::UninstallInit(const std::u16string& installFolder) {
  return uninstallInit_(nullptr, installFolder.c_str()) == kContinue;
}

void SetupLibrary::UninstallExit() { (void)uninstallExit_(nullptr); }

}  // namespace nvdevice
