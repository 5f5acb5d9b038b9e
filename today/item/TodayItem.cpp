/*
 * Brings the home-screen item up and takes it down, and relays registered broadcasts from a hidden
 * window to the item's own procedure. Start-up fills the shared TodayItem() state, loads paths and
 * options, starts the panel builder thread and makes the hidden window. Tear-down stops the
 * builder first, because it may be drawing with the resources released at the end. A restart runs
 * both halves around an item window that stays in place. The host's instance must be stored before
 * a window class is registered, since the registration reads it from the shared state.
 */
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
  wc.hInstance = TodayItem().windows.instance;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = name;
  // A class of this name left from an earlier start would make the registration fail and keep its
  // old procedure, so it is removed first; that works only once no window of the class exists.
  UnregisterClassW(name, TodayItem().windows.instance);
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
  TodayItem().windows.instance = item->hinstDLL;
  TodayItem().windows.parent = parent;
  InitializeEverthing();
  RegisterItemClass(kItemClass, &TodayWndProc);
  // The window starts at 0 by 0; the host learns the wanted height from the item's answer to its
  // refresh query.
  HWND hwnd = CreateWindowExW(0, kItemClass, u"Nimbova", WS_VISIBLE | WS_CHILD, 0, 0, 0, 0, parent, nullptr,
                              TodayItem().windows.instance, nullptr);
  TodayItem().windows.item = hwnd;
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
  BuilderRequests& requests = TodayItem().requests;
  // On a restart these flags may still hold requests from the previous run; only a complete redraw
  // is left standing for the new one.
  requests.newData = false;
  requests.reloadConfiguration = false;
  requests.defaultLocationChanged = false;
  requests.panelReady = false;
  requests.completeRedraw = true;
  InitImagingFactory();
  DetectScreenDpi();
  // Needs the DPI found just above: at a scale of 2 the starting 60 becomes 120.
  TodayItem().view.height = ScaleY(60);
  DataPaths().Load();
  (void)TodayItem().options.Lock()->Base().Load(nullptr);
  // The ids must exist before the hidden window is made, since its procedure recognises broadcasts
  // by comparing with them.
  RegisterWindowMessages();
  WCHAR version[1024] = {};
  FormatVersionText(nullptr, version, 1024);
  LogMessage(u"%s", version);
  LogMemoryStatus(u"InitializeEverthing");
  TodayItem().view.resizePending = true;
  (void)StartPanelBuilderThread(TodayItem().windows.item);
  TodayItem().view.selected = false;
  CreateTopLevelWindowToCatchMessages();
  LogMessage(u"InitializeEverthing Completed");
}

void ClearUpEverything() {
  LogMessage(u"ClearUpEverything");
  const bool stopped = StopPanelBuilderThread();
  KillItemTimers();
  DestroyTopLevelWindowToCatchMessages();
  if (!stopped) {
    // A builder still running may be drawing with them: they stay until it has ended.
    LogMessage(u"ClearUpEverything - the builder still runs; its resources are kept");
    return;
  }
  ReleaseImagingFactory();
  FreeLanguageDll();
  FreeGraphicsResourceDll();
  CNimbovaOptionsIcons::ResetIconSets();
}

void CreateTopLevelWindowToCatchMessages() {
  LogMessage(u"CreateTopLevelWindowToCatchMessages called");
  // An earlier window goes first: two would each pass on the same broadcast, and the class could
  // not be registered afresh.
  DestroyTopLevelWindowToCatchMessages();
  RegisterItemClass(kTopLevelClass, &TopLevelWndProc);
  ItemWindows& windows = TodayItem().windows;
  windows.topLevel = CreateWindowExW(0, kTopLevelClass, kTopLevelClass, WS_POPUP | WS_CAPTION, 20, 20, 10, 10, nullptr,
                                     nullptr, windows.instance, nullptr);
  LogMessage(u"Top level window ID %d", (int)(uintptr_t)windows.topLevel.load());
}

void DestroyTopLevelWindowToCatchMessages() {
  ItemWindows& windows = TodayItem().windows;
  if (HWND topLevel = windows.topLevel) {
    LogMessage(u"DestroyTopLevelWindowToCatchMessages called");
    DestroyWindow(topLevel);
    LogMessage(u"TopLevelWindowToCatchMessages destroyed");
  }
  windows.topLevel = nullptr;
}

// Passing this window's own handle on is enough for a broadcast, because TodayWndProc gives
// OnItemBroadcast only the message and wParam.
LRESULT TopLevelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Broadcasts reach top-level windows only; the item window is the host's child. Before the
  // first panel they are dropped: the builder loads everything once it starts anyway.
  if (IsForwardedBroadcast(msg) && HasCachedPanel()) return TodayWndProc(hwnd, msg, wParam, lParam);
  // A skin's forced rotation command comes while the skin loads, before any panel exists; the
  // rotation timer does not depend on one.
  if (msg >= 0xC000 && msg == m_NV_Msg_LocationRotationCommand && TodayItem().windows.item) {
    return TodayWndProc(TodayItem().windows.item, msg, wParam, lParam);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RestartItem() {
  FreePanels();
  ClearUpEverything();
  InitializeEverthing();
  // The reset emptied the stored client rectangle, so this paint counts as a first one and wakes
  // the new builder.
  if (HWND item = TodayItem().windows.item) InvalidateRect(item, nullptr, FALSE);
}
