// The installer library's entry points, exported by name (exports.map) as the package installer
// calls them, and its load and unload entry point, which makes and deletes the one installer
// object of the process.
#include <new>

#include "installer/Exports.h"
#include "installer/SetupHelper.h"
#include "platform/dll/dll_entry.h"

namespace {

CSetupHelper* g_setup = nullptr;

}  // namespace

extern "C" int Install_Init(HWND parent, BOOL, BOOL, LPCWSTR installFolder) {
  if (!g_setup || !installFolder) return 1;
  return g_setup->InstallInit(parent, installFolder);
}

extern "C" int Install_Exit(HWND parent, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles,
                            WORD failedKeys, WORD failedValues, WORD failedShortcuts) {
  if (!g_setup || !installFolder) return 1;
  return g_setup->InstallExit(parent, installFolder, failedFolders, failedFiles, failedKeys, failedValues,
                              failedShortcuts);
}

extern "C" int Uninstall_Init(HWND parent, LPCWSTR installFolder) {
  if (!g_setup || !installFolder) return 1;
  return g_setup->UninstallInit(parent, installFolder);
}

extern "C" int Uninstall_Exit(HWND parent) {
  if (g_setup) (void)g_setup->UninstallExit(parent);
  return 0;
}

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (g_setup) return TRUE;
    g_setup = new (std::nothrow) CSetupHelper();
    if (!g_setup) return FALSE;
    if (!g_setup->Init(u"Nimbova", u"NV", u"Skyloom.exe", u".")) {
      delete g_setup;
      g_setup = nullptr;
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    delete g_setup;
    g_setup = nullptr;
  }
  return TRUE;
}
