#include "today/item/TodayItem.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/log/DebugLog.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/ItemWindowState.h"
#include "today/skin/TodaySkinDirectives.h"
#include "today/state/TodayItemState.h"

namespace {

const char16_t kItemClass[] = u"NimbovaTodayWindowClass";
const char16_t kTopLevelClass[] = u"NimbovaTopLevelWindowClass";

void RegisterItemClass(const char16_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = g_hTodayInstance;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = name;
  UnregisterClassW(name, g_hTodayInstance);
  RegisterClassW(&wc);
}

// The eight broadcasts the hidden window passes on once a panel exists.
bool IsForwardedBroadcast(UINT msg) {
  if (msg < 0xC000) return false;
  for (UINT m : {m_NV_Msg_UpdateProcessHasBeenStarted.load(), m_NV_Msg_Updating.load(), m_NV_Msg_UpdateFinished.load(),
                 m_NV_Msg_Reload.load(), m_NV_Msg_OptionsChanged.load(), m_NV_Msg_DefaultLocationChanged.load(),
                 m_NV_Msg_Device_Wakeup.load(), m_NV_Msg_NotifyAlertUpdated.load()}) {
    if (m != 0 && m == msg) return true;
  }
  return false;
}

}  // namespace

HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
  LogMessage(u"InitializeCustomItem called");
  if (!item || !item->fEnabled) return nullptr;
  g_hTodayInstance = item->hinstDLL;
  g_hwndTodayParent = parent;
  InitializeEverthing();
  RegisterItemClass(kItemClass, &TodayWndProc);
  HWND hwnd = CreateWindowExW(0, kItemClass, u"Nimbova", WS_VISIBLE | WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                              g_hTodayInstance, nullptr);
  g_hwndTodayItem = hwnd;
  LogMessage(u"InitializeCustomItem completed");
  return hwnd;
}

BOOL CustomItemOptionsDlgProc(HWND, UINT, WPARAM, LPARAM) {
  LogMessage(u"CustomItemOptionsDlgProc");
  return FALSE;
}

void InitializeEverthing() {
  SetProgramLogFileName(u"NV_Today.txt");
  SetSignallingProgram(NVProgram_Today);
  LogMessage(u"InitializeEverthing");
  InstallTodaySkinDirectives();
  ResetItemWindowState();
  m_WeHaveReceivedSignalTellingUsNewDataAvailable = false;
  g_ReloadConfigurationRequested = false;
  g_DefaultLocationChanged = false;
  g_PanelReady = false;
  g_CompleteRedrawRequested = true;
  InitImagingFactory();
  DetectScreenDpi();
  g_TodayItemHeight = ScaleY(60);
  DataPaths().Load();
  (void)BaseOptions().Load(nullptr);
  RegisterWindowMessages();
  WCHAR version[1024] = {};
  FormatVersionText(nullptr, version, 1024);
  LogMessage(u"%s", version);
  LogMemoryStatus(u"InitializeEverthing");
  InitializeCriticalSection(&g_PanelLock);
  InitializeCriticalSection(&g_TouchLock);
  InitializeCriticalSection(&g_AlertLock);
  g_ResizePending = true;
  (void)StartPanelBuilderThread(g_hwndTodayItem);
  g_ItemSelected = false;
  CreateTopLevelWindowToCatchMessages();
  LogMessage(u"InitializeEverthing Completed");
}

void ClearUpEverything() {
  LogMessage(u"ClearUpEverything");
  (void)StopPanelBuilderThread();
  KillItemTimers();
  DestroyTopLevelWindowToCatchMessages();
  DeleteCriticalSection(&g_AlertLock);
  DeleteCriticalSection(&g_TouchLock);
  DeleteCriticalSection(&g_PanelLock);
  ReleaseImagingFactory();
  FreeLanguageDll();
  FreeGraphicsResourceDll();
  CNimbovaOptionsIcons::ResetIconSets();
}

void CreateTopLevelWindowToCatchMessages() {
  LogMessage(u"CreateTopLevelWindowToCatchMessages called");
  DestroyTopLevelWindowToCatchMessages();
  RegisterItemClass(kTopLevelClass, &TopLevelWndProc);
  g_hwndTopLevel = CreateWindowExW(0, kTopLevelClass, kTopLevelClass, WS_POPUP | WS_CAPTION, 20, 20, 10, 10, nullptr,
                                   nullptr, g_hTodayInstance, nullptr);
  LogMessage(u"Top level window ID %d", (int)(uintptr_t)g_hwndTopLevel);
}

void DestroyTopLevelWindowToCatchMessages() {
  if (g_hwndTopLevel) {
    LogMessage(u"DestroyTopLevelWindowToCatchMessages called");
    DestroyWindow(g_hwndTopLevel);
    LogMessage(u"TopLevelWindowToCatchMessages destroyed");
  }
  g_hwndTopLevel = nullptr;
}

LRESULT TopLevelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Broadcasts reach top-level windows only; the item window is the host's child. Before the
  // first panel they are dropped: the builder loads everything once it starts anyway.
  if (IsForwardedBroadcast(msg) && HasCachedPanel()) return TodayWndProc(hwnd, msg, wParam, lParam);
  // A skin's forced rotation command comes while the skin loads, before any panel exists; the
  // rotation timer does not depend on one.
  if (msg >= 0xC000 && msg == m_NV_Msg_LocationRotationCommand && g_hwndTodayItem) {
    return TodayWndProc(g_hwndTodayItem, msg, wParam, lParam);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RestartItem() {
  FreePanels(true);
  ClearUpEverything();
  InitializeEverthing();
  if (HWND item = g_hwndTodayItem) InvalidateRect(item, nullptr, FALSE);
}
