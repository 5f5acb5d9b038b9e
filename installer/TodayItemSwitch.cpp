/*
 * Takes the suite's item off the home screen by deleting its registered DLL and asking for a
 * reload, and later puts the Galendra tab back in order. SwitchOff notes what it found in
 * m_TabHostChanged and m_TabHostEnabledBefore, and both SwitchOn methods act on those notes, so
 * one object has to span the two steps.
 */
#include "installer/TodayItemSwitch.h"

#include <string>

#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

const char16_t kTodayItemKey[] = u"Software\\Microsoft\\Today\\Items\\Nimbova";
const char16_t kGalendraItemKey[] = u"Software\\Microsoft\\Today\\Items\\Galendra";
const char16_t kGalendraTabKey[] = u"Software\\Quelmor\\Galendra\\TabSettings\\Nimbova";
// The home screen's reload request, the settings-change message's wParam.
const WPARAM kTodayReloadRequest = 0xF2;
// The home screen's window: the desktop of this device.
const char16_t kTodayHostClass[] = u"NvTodayHost";

// Enabled 1: the tab shows the suite's item; 2: it was switched away by the installer.
const DWORD kTabShown = 1;
const DWORD kTabSwitchedByInstaller = 2;

bool GalendraItemEnabled() {
  DWORD enabled = 0;
  return RegReadDword(HKEY_LOCAL_MACHINE, kGalendraItemKey, u"Enabled", &enabled) && enabled != 0;
}

}  // namespace

void RequestTodayReload() {
  HWND host = FindWindowW(kTodayHostClass, nullptr);
  if (host) PostMessageW(host, WM_SETTINGCHANGE, kTodayReloadRequest, 0);
}

void CTodayItemSwitch::SwitchOff() {
  m_TabHostChanged = false;
  (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"NVUtilsPath");
  DWORD tab = 0;
  if (GalendraItemEnabled() && RegReadDword(HKEY_CURRENT_USER, kGalendraTabKey, u"Enabled", &tab)) {
    // A tab with another value, such as 0, leaves m_TabHostChanged false, and the later steps then
    // write nothing to it.
    if (tab == kTabShown) {
      m_TabHostChanged = true;
      m_TabHostEnabledBefore = tab;
      (void)RegWriteDword(HKEY_CURRENT_USER, kGalendraTabKey, u"Enabled", kTabSwitchedByInstaller);
    } else if (tab == kTabSwitchedByInstaller) {
      m_TabHostChanged = true;
      m_TabHostEnabledBefore = tab;
    }
  }
  (void)RegDeleteValueByName(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL");
  // The DLL value has to be gone before the home screen reads its list again. The request is only
  // posted, so the pause is what gives it time to unload.
  RequestTodayReload();
  Sleep(m_UnloadPauseMs);
}

void CTodayItemSwitch::SwitchOnAfterInstall() {
  if (m_TabHostChanged) {
    (void)RegWriteDword(HKEY_CURRENT_USER, kGalendraTabKey, u"Enabled", kTabShown);
    (void)RegWriteDword(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Enabled", 0);
    // SwitchOff deleted this value, so it is found only if the item was registered again since;
    // otherwise the tab keeps its DLL as it is.
    std::u16string library;
    if (RegReadString(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL", &library)) {
      (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, kGalendraTabKey, u"DLL", library.c_str());
    }
  }
  RequestTodayReload();
}

void CTodayItemSwitch::SwitchOnAfterRemoval() {
  if (m_TabHostChanged) {
    (void)RegWriteDword(HKEY_CURRENT_USER, kGalendraTabKey, u"Enabled", m_TabHostEnabledBefore);
  }
  RequestTodayReload();
}
