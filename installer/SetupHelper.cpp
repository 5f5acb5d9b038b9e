/*
 * Runs the steps before and after the copying when the suite is installed or removed. InstallInit,
 * InstallExit, UninstallInit and UninstallExit each wrap their own work in a Pre and a Post hook,
 * and a 1 from the Pre hook ends the first three early. Init must have succeeded first, since the
 * paths, registry key and messages are built from its names. The Init stage quiets the running
 * suite and takes its home-screen item and timed starts away; the Exit stage switches the item on
 * again and, after an installation, starts the updater.
 */
#include "installer/SetupHelper.h"

#include <string>

#include "core/base/FileHelpers.h"
#include "core/drawing/ScreenDpi.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/Verify.h"
#include "installer/SetupDialog.h"
#include "installer/SetupFiles.h"
#include "installer/StubNotifications.h"
#include "platform/draw/gdi.h"
#include "platform/draw/screen.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

const char16_t kPlatformType[] = u"PocketPC";
const int kPlatformTextChars = 200;
const WORD kSetupBitmapId = 101;

void BroadcastShutdownNow() {
  RegisterWindowMessages();
  // A message number of 0 is not broadcast. PostMessageW returns without waiting for the
  // receivers, which is why callers pause afterwards.
  const UINT message = m_NV_Msg_ShutdownNow.load();
  if (message != 0) PostMessageW(HWND_BROADCAST, message, 0, 0);
  Sleep(0);
}

// The keys an installed suite always has, made before its files arrive.
void CreateProductKeys() {
  // RegCreateKeyExW opens a key that already exists and leaves its values alone, so installing
  // over an earlier copy keeps the settings. A key that can't be made is passed over.
  for (LPCWSTR key : {u"SOFTWARE\\Quelmor\\Nimbova", u"Software\\Quelmor\\Nimbova\\Icons",
                      u"Software\\Quelmor\\Nimbova\\Icons\\Sizes", u"Software\\Quelmor\\Nimbova\\Icons\\TGA"}) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) == ERROR_SUCCESS) {
      RegCloseKey(h);
    }
  }
}

}  // namespace

CSetupHelper::CSetupHelper(const CSetupPauses& pauses) : m_Pauses(pauses), m_TodayItem(pauses.todayUnloadMs) {}

bool CSetupHelper::Init(LPCWSTR productName, LPCWSTR shortName, LPCWSTR consoleExe, LPCWSTR subFolder) {
  // All four names are checked before anything is stored, so a failed call leaves the object as it
  // was.
  if (!productName || !*productName || !shortName || !*shortName || !subFolder || !*subFolder || !consoleExe ||
      !*consoleExe) {
    return false;
  }
  DetectScreenDpi();
  SetSignallingProgram(NVProgram_NVSetupDLL);
  m_ProductName.Set(productName);
  m_ShortName.Set(shortName);
  m_ConsoleExe.Set(consoleExe);
  m_SubFolder.Set(subFolder);
  // For the product name "Nimbova" this gives "Software\Quelmor\Nimbova", the key under which
  // InstallInit stores the paths.
  m_ProductKey.Set((std::u16string(u"Software\\Quelmor\\") + productName).c_str());
  return true;
}

int CSetupHelper::InstallInit(HWND window, LPCWSTR installFolder) {
  NV_VERIFY(installFolder);
  // A refusal returns before the paths are written to the registry.
  if (InstallInitPre(window, installFolder) == 1) return 1;
  // installFolder is taken as the parent here: "\Program Files" with the product "Nimbova" gives
  // "\Program Files\Quelmor\Nimbova".
  const std::u16string installPath = std::u16string(installFolder) + u"\\Quelmor\\" + m_ProductName.GetText();
  const std::u16string appExePath = installPath + u"\\" + m_ConsoleExe.GetText();
  (void)RegWriteStringCreateKey(m_hRootKey, m_ProductKey, u"InstallPath", installPath.c_str());
  (void)RegWriteStringCreateKey(m_hRootKey, m_ProductKey, u"AppExePath", appExePath.c_str());
  // Turns the bare subfolder name from Init into a full path, so SubFolder() means something else
  // from here on. A second call without a new Init would put the whole path behind installPath
  // again.
  m_SubFolder.Set((installPath + u"\\" + m_SubFolder.GetText()).c_str());
  return InstallInitPost(window, installFolder);
}

int CSetupHelper::InstallExit(HWND window, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles,
                              WORD failedKeys, WORD failedValues, WORD failedShortcuts) {
  NV_VERIFY(installFolder);
  // The city data is moved in this hook, before the dialog opens.
  if (InstallExitPre(window, installFolder, failedFolders, failedFiles, failedKeys, failedValues, failedShortcuts) ==
      1) {
    return 1;
  }
  ShowInstallerWindow(window);
  // The picture must be loaded before the dialog runs, because its height places the controls. The
  // result is dropped on purpose: a missing picture does not stop the installation.
  if (!m_SetupBitmap) (void)LoadSetupBitmap(window, installFolder);
  RunSetupDialog(this, window);
  ShowInstallerWindow(window);
  // Freed only after the modal dialog has returned, as the dialog uses the bitmap while it is
  // open.
  FreeSetupBitmap();
  const int result =
      InstallExitPost(window, installFolder, failedFolders, failedFiles, failedKeys, failedValues, failedShortcuts);
  ShowInstallerWindow(window);
  return result;
}

int CSetupHelper::UninstallInit(HWND window, LPCWSTR installFolder) {
  NV_VERIFY(installFolder);
  // The hook has already asked the suite's programs to quit and stopped the helpers by the time
  // the settings question is put.
  if (UninstallInitPre(window, installFolder) == 1) return 1;
  const std::u16string question = std::u16string(u"Would you like to save your ") + m_ProductName.GetText() +
                                  u" settings for future installation?";
  // Any result other than IDYES deletes the settings.
  if (MessageBoxW(window, question.c_str(), u"Save Settings?", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    DeleteSettings(window, installFolder);
  }
  return UninstallInitPost(window, installFolder);
}

int CSetupHelper::UninstallExit(HWND window) {
  (void)UninstallExitPre(window);
  (void)UninstallExitPost(window);
  // The hooks' results are ignored: by now the removal is done and can't be cancelled.
  return 0;
}

bool CSetupHelper::CheckPlatform(HWND window) {
  // One character longer than the size passed below and zeroed, so the text stays terminated even
  // if the call fills all it was given.
  WCHAR platform[kPlatformTextChars + 1] = {};
  // When the device can't tell its platform type the installation goes ahead; only a known,
  // different type is refused.
  if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, kPlatformTextChars * sizeof(WCHAR), platform, 0)) return true;
  if (lstrcmpiW(platform, kPlatformType) == 0) return true;
  const std::u16string message = std::u16string(u"Cannot install on this ") + platform +
                                 u" device.  This edition of Nimbova is for the " + kPlatformType + u".";
  MessageBoxW(window, message.c_str(), u"Installation Failed", MB_OK | MB_ICONSTOP);
  return false;
}

void CSetupHelper::BroadcastShutdownTwice() {
  // Each round waits afterShutdownMs, giving the programs time to act on the posted message before
  // the next step.
  for (int i = 0; i < 2; ++i) {
    BroadcastShutdownNow();
    Sleep(m_Pauses.afterShutdownMs);
  }
}

int CSetupHelper::InstallInitPre(HWND window, LPCWSTR) {
  // Checked first, so a refused device has had nothing switched off, stopped or written.
  if (!CheckPlatform(window)) return 1;
  BroadcastShutdownNow();
  m_TodayItem.SwitchOff();
  ShowInstallerWindow(window);
  CreateProductKeys();
  nvsetup::RemoveStubNotifications();
  BroadcastShutdownTwice();
  // Comes after the broadcasts, so programs get the chance to quit by themselves before the
  // helpers are stopped.
  StopAllHelperProcesses(m_Pauses.stopAllWaitMs);
  Sleep(m_Pauses.afterStopAllMs);
  return 0;
}

int CSetupHelper::InstallInitPost(HWND window, LPCWSTR) {
  ShowInstallerWindow(window);
  return 0;
}

int CSetupHelper::InstallExitPre(HWND, LPCWSTR installFolder, WORD, WORD, WORD, WORD, WORD) {
  nvsetup::MoveCityDataFiles(installFolder);
  return 0;
}

// The home-screen item's library is installed as \windows\nimbova.dll on this device, so the
// step that deleted a file of that name after the copying would delete the new item: left out.
int CSetupHelper::InstallExitPost(HWND window, LPCWSTR installFolder, WORD, WORD, WORD, WORD, WORD) {
  m_TodayItem.SwitchOnAfterInstall();
  ShowInstallerWindow(window);
  RunUpdaterCommand(installFolder, UpdaterSwitch::kDeleteVgaResources);
  // RunUpdaterCommand does not wait for the updater, so this pause is all that keeps the two runs
  // apart.
  Sleep(m_Pauses.betweenUpdaterMs);
  // The updater registers the connection stub's timed starts again.
  RunUpdaterCommand(installFolder, UpdaterSwitch::kCmNotificationInstall);
  return 0;
}

// Much the same order as InstallInitPre, but without the platform check and the product keys, and
// with its own pause and one more broadcast after the helpers are stopped. It returns 0, so it
// does not cancel a removal.
int CSetupHelper::UninstallInitPre(HWND window, LPCWSTR) {
  BroadcastShutdownNow();
  m_TodayItem.SwitchOff();
  ShowInstallerWindow(window);
  nvsetup::RemoveStubNotifications();
  BroadcastShutdownTwice();
  StopAllHelperProcesses(m_Pauses.stopAllWaitMs);
  Sleep(m_Pauses.removalAfterStopMs);
  BroadcastShutdownNow();
  ShowInstallerWindow(window);
  return 0;
}

int CSetupHelper::UninstallInitPost(HWND window, LPCWSTR) {
  ShowInstallerWindow(window);
  return 0;
}

int CSetupHelper::UninstallExitPre(HWND window) {
  m_TodayItem.SwitchOnAfterRemoval();
  ShowInstallerWindow(window);
  return 0;
}

int CSetupHelper::UninstallExitPost(HWND window) {
  ShowInstallerWindow(window);
  return 0;
}

void CSetupHelper::DeleteSettings(HWND, LPCWSTR) {
  // Must come before the key is deleted: the cache folder is read from "CachePath" under that same
  // key, and without it the default folder would be searched instead.
  nvsetup::DeleteSuiteCacheFiles();
  RegDeleteKeyW(HKEY_CURRENT_USER, NV_REGISTRY_KEY);
}

void CSetupHelper::RunUpdaterCommand(LPCWSTR installFolder, UpdaterSwitch command) {
  const std::u16string updater = std::u16string(installFolder) + u"\\" + NV_UPDATER_PROGRAM_FILE;
  if (!FileExists(updater.c_str())) {
    // The installer's own texts: the language library may not be installed yet.
    MessageBoxW(nullptr, u"Nimbova component missing.\nInstallation Error\nPlease re-install Nimbova",
                u"Nimbova Error", MB_OK | MB_ICONSTOP);
    return;
  }
  // Kept in a std::u16string of its own because CreateProcessW takes a writable command line,
  // which a literal could not provide.
  std::u16string commandLine = FormatUpdaterCommandLine(command, UpdaterArguments::kNone, 0);
  PROCESS_INFORMATION info = {};
  if (CreateProcessW(updater.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                     &info)) {
    // Closing the handles does not end the updater; it only gives up this process's hold on it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

bool CSetupHelper::LoadSetupBitmap(HWND, LPCWSTR installFolder) {
  // Lets the function be called again without leaking the earlier bitmap and library.
  FreeSetupBitmap();
  // Rounds the DPI to the nearest multiple of 96: 131 gives 179 / 96 = 1 and the QVGA library, 192
  // gives 240 / 96 = 2 and the VGA one. The change comes at 144.
  const int scale = (ScreenDpi().x + 48) / 96;
  const std::u16string library =
      std::u16string(installFolder) + (scale < 2 ? u"\\NVResQVGA.dll" : u"\\NVResVGA.dll");
  // Opened as a data file, so the library serves for its resources and none of its code runs.
  m_GraphicsLibrary = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m_GraphicsLibrary) return false;
  m_SetupBitmap = LoadBitmapW(reinterpret_cast<HINSTANCE>(m_GraphicsLibrary), MAKEINTRESOURCEW(kSetupBitmapId));
  // The library stays loaded on this path until FreeSetupBitmap, which InstallExit calls whether
  // or not the load succeeded.
  if (!m_SetupBitmap) return false;
  BITMAP info = {};
  GetObjectW(m_SetupBitmap, sizeof info, &info);
  m_SetupBitmapWidth = info.bmWidth;
  m_SetupBitmapHeight = info.bmHeight;
  return true;
}

void CSetupHelper::FreeSetupBitmap() {
  if (m_SetupBitmap) DeleteObject(m_SetupBitmap);
  if (m_GraphicsLibrary) FreeLibrary(m_GraphicsLibrary);
  // Clearing the handles makes a repeated call harmless and lets InstallExit see that no picture
  // is loaded.
  m_SetupBitmap = nullptr;
  m_GraphicsLibrary = nullptr;
  m_SetupBitmapWidth = m_SetupBitmapHeight = 0;
}
