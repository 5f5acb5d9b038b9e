// Layout and painting of the console's window. Everything drawn from the location data is drawn
// under the shared data lock, so the data worker never changes a location while it is painted.
#include "console/shell/ConsoleScreen.h"

#include <memory>
#include <utility>

#include "core/records/ConsoleSettings.h"
#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "console/shell/ScreenChanges.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/tabbar/ConsoleTabStrip.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/NVConsoleView.h"
#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/LoadingBanner.h"
#include "core/drawing/MenuHelpers.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/UpdateStatusIcon.h"
#include "core/notifications/NotificationEvents.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "platform/menu/menu.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

CTouchTargetList g_ConsoleTouchTargets;

namespace {

constexpr int kHeadingIconWidth = 20;
constexpr unsigned kMemoryReliefBytes = 4194304;
constexpr int kMemoryReliefSteps = 20;
constexpr int kMenuBarId = 34150;
// Where the alert popup lies in the view area.
constexpr int kAlertPopupLeft = 20;
constexpr int kAlertPopupTop = 2;
constexpr int kNextCommand = kTextNext;
constexpr int kCloseCommand = 1;

int WindowHeight(LPCWSTR className) {
  HWND window = FindWindowW(className, nullptr);
  if (!window) return -1;
  RECT r{};
  GetWindowRect(window, &r);
  return r.bottom - r.top;
}

bool TabBarWanted(CNVConsoleView* view) {
  return ConsoleSettings().TestViewSettings(SLVIEW_TAB_BAR, 1) && view &&
         view->ShowsTabBar(g_Shell.viewState);
}

// The strip of the screen the menu bar takes that the work area does not already leave out.
int MenuBarStrip(const RECT& work) {
  int sip = WindowHeight(u"MS_SIPBUTTON");
  if (sip >= 0) return sip;
  if (g_Shell.menuBar) {
    RECT bar{};
    GetWindowRect(g_Shell.menuBar, &bar);
    return bar.top >= work.bottom ? 0 : bar.bottom - bar.top;
  }
  return 0;
}

int TaskBarStrip(const RECT& work) {
  int height = WindowHeight(u"HHTaskBar");
  if (height < 0) height = WindowHeight(u"Tray");
  if (height < 0) height = work.top;
  return height < 0 ? 0 : height;
}

void PaintTabBar(HWND window, HDC dc, CNVConsoleView* view) {
  if (!TabBarWanted(view)) return;
  if (!g_Shell.tabBar) {
    g_Shell.tabBar = std::make_unique<CConsoleTabBar>();
    for (int i = 0; i < g_Shell.viewCount; ++i) {
      if (g_Shell.views[i]) (void)TabStripAddTab(g_Shell.tabBar.get(), g_Shell.views[i].get());
    }
  }
  g_Shell.tabBar->m_nLeftMargin = TabBarHeight();
  {
    CLocationListLock lock;
    int selected = GetSelectedCity(false);
    if (GetLocationArray() && IsLocationEnabled(selected, false)) {
      DrawConsoleTabs(g_Shell.tabBar.get(), window, dc, &g_Shell.tabBarRect, g_Shell.currentView,
                      GetLocation(selected), &g_ConsoleTouchTargets);
    }
  }
  DrawTabBarStatusIcon(dc);
}

// Activation and deactivation when another view is painted than last time.
void ActivateIfChanged(HWND window, HDC dc, CNVConsoleView* view) {
  int index = g_Shell.currentView;
  if (index == g_Shell.lastPaintedView) return;
  if (IsValidViewIndex(g_Shell.lastPaintedView)) {
    CNVConsoleView* old = g_Shell.views[g_Shell.lastPaintedView].get();
    old->SaveState();
    old->Deactivate(g_Shell.lastPaintedViewState);
  }
  // The worker marks only the view shown when it loads: a view made before a load that came
  // while another was shown is older than the data and is made again.
  if (g_Shell.viewDataGeneration[index] != DataGeneration()) view->SetDirty(true, -1);
  view->Activate(g_Shell.instance, window, dc, g_Shell.viewArea, g_Shell.viewState);
  // A list that had the keys went with the old view: the window takes them, so that they reach
  // the console still after another program was in front of it (which leaves the focus as it is).
  if (!GetFocus() && GetActiveWindow() == window) SetFocus(window);
  g_Shell.lastPaintedView = index;
  g_Shell.lastPaintedViewState = g_Shell.viewState;
}

void ShowDoneButtonIfWanted(HWND window, CNVConsoleView* view) {
  bool wanted = view->ShowsDoneButton(g_Shell.viewState);
  if (wanted == g_Shell.doneButton) return;
  SHDoneButton(window, wanted ? SHDB_SHOW : SHDB_HIDE);
  g_Shell.doneButton = wanted;
}

void PaintHeading(HDC dc, CNVConsoleView* view) {
  if (!view || view->m_bFullScreen) return;
  const RECT& bar = g_Shell.headingBar;
  int width = bar.right - bar.left, height = bar.bottom - bar.top;
  if (width <= 0 || height <= 0) return;
  if (!g_Shell.headingCache) {
    auto cache = std::make_unique<TMyHdc>();
    if (!cache->Init(dc, width, height, true, RGB(255, 255, 255))) return;
    SetBkMode(cache->GetDC(), TRANSPARENT);
    RECT local{0, 0, width, height};
    DrawHeadingBar(cache->GetDC(), local, ScreenDpi().highRes, g_Shell.currentView);
    g_Shell.headingCache = std::move(cache);
  }
  BitBlt(dc, bar.left, bar.top, width, height, g_Shell.headingCache->GetDC(), 0, 0, SRCCOPY);
}

// Step 11 of a paint: the alert popup over a view without a child list while the console shows
// popups (shell notifications off).
void PaintAlertPopup(HDC dc, CNVConsoleView* view) {
  if ((view && view->m_hList) || (g_Shell.notificationOptions & NV_NOTIFY_SHELL)) return;
  ShowAlertPopup(dc, g_Shell.viewArea);
  if (!g_Shell.alertPopup) return;
  BitBlt(dc, g_Shell.viewArea.left + kAlertPopupLeft, g_Shell.viewArea.top + kAlertPopupTop,
         g_Shell.alertPopup->GetWidth(), g_Shell.alertPopup->GetHeight(),
         g_Shell.alertPopup->GetDC(), 0, 0, SRCCOPY);
}

void RelieveMemory() {
  for (int i = 0, steps = 0; steps < kMemoryReliefSteps && !HasFreeMemory(kMemoryReliefBytes);
       ++i, ++steps) {
    if (!IsValidViewIndex(i)) break;
    if (i != g_Shell.currentView) g_Shell.views[i]->ReleaseCache();
  }
}

// Takes the request of the command line over once the views exist.
void ApplyRequestedView() {
  if (g_Shell.requestedViewType >= 0) {
    g_Shell.currentView = ViewIndexFromType(g_Shell.requestedViewType, g_Shell.requestedViewState);
    g_Shell.requestedViewType = -1;
  }
  if (g_Shell.requestedViewState >= 0) {
    g_Shell.viewState = g_Shell.requestedViewState;
    g_Shell.requestedViewState = -1;
  }
}

[[nodiscard]] bool HasSelectedLocation() {
  CLocationListLock lock;
  return GetLocationArray() && GetSelectedCity(false) >= 0;
}

}  // namespace

int TabBarHeight() {
  int height = ScreenDpi().highRes ? 42 : 26;
  if (ConsoleSettings().TestViewSettings(SLVIEW_TAB_LABELS_BELOW, 1)) height = (int)(height * 1.5);
  return height;
}

bool IsLandscape(int width, int height) { return width > 1.3 * height; }

int HeadingHeight(bool landscape) { return landscape ? ScaleY(16) : ScaleY(20); }

void LayoutClientArea(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  g_Shell.landscape = IsLandscape(client.right - client.left, client.bottom - client.top);
  int tabHeight = TabBarHeight();
  g_Shell.tabBarRect = RECT{client.left, client.bottom - tabHeight, client.right, client.bottom};
  g_Shell.menuSquare =
      RECT{client.left, g_Shell.tabBarRect.top, client.left + tabHeight, client.bottom};
  g_Shell.viewArea = client;
  CNVConsoleView* view = CurrentView();
  if (TabBarWanted(view)) g_Shell.viewArea.bottom = g_Shell.tabBarRect.top;
  if (view && !view->m_bFullScreen) {
    int height = view->ShowsHeading(g_Shell.viewState) ? HeadingHeight(g_Shell.landscape) : 0;
    g_Shell.headingBar = RECT{client.left, client.top, client.right, client.top + height};
    g_Shell.viewArea.top = g_Shell.headingBar.bottom;
    int icon = ScaleX(kHeadingIconWidth);
    g_Shell.locationNameArea = RECT{client.left + icon, client.top,
                                    (client.left + client.right) / 2, g_Shell.headingBar.bottom};
    g_Shell.headingIcon =
        RECT{client.left, client.top, client.left + icon, g_Shell.headingBar.bottom};
  } else {
    g_Shell.headingIcon = RECT{client.left, client.top, client.left + ScaleX(kHeadingIconWidth),
                               client.top + ScaleY(kHeadingIconWidth)};
  }
}

HWND CreateConsoleMenuBar(HWND window) {
  SHMENUBARINFO info{};
  info.cbSize = sizeof info;
  info.hwndParent = window;
  info.dwFlags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
  info.nToolBarId = kMenuBarId;
  info.hInstRes = (HINSTANCE)GetLanguageDll();
  if (!SHCreateMenuBar(&info)) return nullptr;
  return info.hwndMB;
}

bool InitConsoleDialog(HWND window) {
  bool noMenuBar = ConsoleSettings().TestViewSettings(SLVIEW_NO_MENU_BAR, 1);
  CNVConsoleView* view = CurrentView();
  if (!noMenuBar && !(view && view->m_bFullScreen)) g_Shell.menuBar = CreateConsoleMenuBar(window);
  SHINITDLGINFO info{};
  info.dwMask = SHIDIM_FLAGS;
  info.hDlg = window;
  info.dwFlags =
      SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | (noMenuBar ? SHIDIF_FULLSCREENNOMENUBAR : 0);
  return SHInitDialog(&info) != FALSE;
}

void UpdateScreenLayout() {
  HWND window = g_Shell.mainWindow;
  if (!window) return;
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    SHFullScreen(window, 0);
    return;
  }
  CNVConsoleView* view = CurrentView();
  bool fullScreen = view && view->m_bFullScreen;
  bool menuBarWanted = !fullScreen && !ConsoleSettings().TestViewSettings(SLVIEW_NO_MENU_BAR, 1);
  bool taskBarHidden = fullScreen || ConsoleSettings().TestViewSettings(SLVIEW_NO_TASK_BAR, 1);
  DWORD flags = 0;
  if (!menuBarWanted) {
    if (g_Shell.menuBar) {
      ShowWindow(g_Shell.menuBar, SW_HIDE);
      DestroyWindow(g_Shell.menuBar);
      g_Shell.menuBar = nullptr;
    }
    flags = SHFS_HIDESIPBUTTON;
  } else {
    if (!g_Shell.menuBar) {
      g_Shell.menuBar = CreateConsoleMenuBar(window);
      UpdateSoftKeys();
    }
    flags = SHFS_SHOWSIPBUTTON;
    // The bar changes the work area; the window fits what it leaves.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  int panel = menuBarWanted ? MenuBarStrip(work) : 0;
  int taskBar = taskBarHidden ? TaskBarStrip(work) : 0;
  MoveWindow(window, work.left, work.top - taskBar, work.right - work.left,
             work.bottom - work.top - panel + taskBar, TRUE);
  flags |= taskBarHidden ? SHFS_HIDETASKBAR : SHFS_SHOWTASKBAR;
  SHFullScreen(window, flags);
  UpdateSoftKeys();
}

namespace {

bool HasOwnMenuItems(CNVConsoleView* view, int state) {
  HMENU probe = CreatePopupMenu();
  if (!probe) return false;
  (void)view->AddMenuItems(state, probe);
  const bool any = GetMenuItemCount(probe) > 0;
  DestroyMenu(probe);
  return any;
}

}  // namespace

void UpdateSoftKeys() {
  HWND bar = g_Shell.menuBar;
  if (!bar) return;
  // The soft key's menu is rebuilt when it opens next, so emptying it only frees it early. While
  // it is open its rows still lead to its sub-menus: emptying it then (a download's broadcasts
  // come any time) would destroy them under it and leave those rows dead.
  HMENU menu = (HMENU)SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 0);
  if (menu && !g_Shell.menuOpen) {
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  }
  CNVConsoleView* view = CurrentView();
  bool nextInside = ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1);
  bool close = view && view->ShowsCloseSoftKey(g_Shell.viewState) && !nextInside;
  SharedString text =
      close ? LoadLanguageString(kTextClose, u"Close") : LoadLanguageString(kTextNext, u"Next");
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT | TBIF_COMMAND;
  info.idCommand = close ? kCloseCommand : kNextCommand;
  info.pszText = const_cast<LPWSTR>(text.GetText());
  if (!SendMessageW(bar, TB_SETBUTTONINFOW, kNextCommand, (LPARAM)&info)) {
    SendMessageW(bar, TB_SETBUTTONINFOW, kCloseCommand, (LPARAM)&info);
  }
  // Inside one of its pages a view's menu holds only its own items (the earthquake list's way
  // back to the map): the Menu key goes only when there are none.
  bool hideMenu = view && view->IsInSubView(g_Shell.viewState) && !nextInside &&
                  !HasOwnMenuItems(view, g_Shell.viewState);
  SendMessageW(bar, TB_HIDEBUTTON, 0, MAKELONG(hideMenu ? 1 : 0, 0));
  DrawMenuBar(bar);
}

void RenderView(int viewIndex, HWND window, HDC dc) {
  if (!IsValidViewIndex(viewIndex) || !window || !dc) return;
  CNVConsoleView* view = g_Shell.views[viewIndex].get();
  CLocationListLock lock;
  CWeatherForecast** locations = GetLocationArray();
  if (!locations) return;
  int state = g_Shell.viewState;
  // Read under the data lock, which the worker holds while it loads and counts.
  g_Shell.viewDataGeneration[viewIndex] = DataGeneration();
  if (viewIndex < g_Shell.locationViewsEnd) {
    int selected = GetSelectedCity(false);
    if (!IsLocationEnabled(selected, false)) return;
    locations[selected]->LoadStoredWeather(nullptr, true);
    view->GenerateCache(g_Shell.instance, window, dc, g_Shell.viewArea, &state, g_Shell.landscape,
                        &locations[selected], 1, &g_ConsoleTouchTargets);
  } else {
    int count = GetLocationCount();
    for (int i = 0; i < count; ++i) {
      if (IsLocationEnabled(i, false)) locations[i]->LoadStoredWeather(nullptr, true);
    }
    view->GenerateCache(g_Shell.instance, window, dc, g_Shell.viewArea, &state, g_Shell.landscape,
                        locations, count, &g_ConsoleTouchTargets);
  }
  g_Shell.viewState = state;
}

bool DrawHeadingBar(HDC dc, const RECT& rect, bool, int viewIndex) {
  CNVConsoleHeading heading;
  if (IsValidViewIndex(viewIndex)) {
    if (!g_Shell.views[viewIndex]->GetHeading(g_Shell.viewState, heading)) return false;
  }
  g_Shell.headingShowsTime = heading.redrawEachMinute;
  FillRect(dc, &rect, (HBRUSH)GetStockObject(WHITE_BRUSH));
  DrawSeparatorLine(dc, rect.bottom, rect.left, rect.right, RGB(0, 0, 0));
  int middle = (rect.top + rect.bottom) / 2;
  bool drew =
      !heading.leftIconFile.IsEmpty() && FileExists(heading.leftIconFile.GetText()) &&
      DrawImageFileAt(dc, rect.left + ScaleX(10), middle, heading.leftIconFile.GetText(), false, 0);
  if (!drew && heading.leftIconIndex > 0) {
    DrawResourceImageAt(dc, rect.left + ScaleX(10), middle, heading.leftIconIndex, false, 0);
  }
  if (heading.rightIconIndex > 0) {
    DrawResourceBitmap(dc, rect.right - ScaleX(7), middle, heading.rightIconIndex, false, 255);
  }
  CFontHolder font(dc, -8.0f, 700, u"Tahoma", 0, false, false);
  // The offsets are 96-DPI pixels like the icons they keep clear of.
  RECT text{rect.left + ScaleX(heading.leftIconIndex > 0 ? 20 : 4), rect.top,
            rect.right - ScaleX(heading.rightIconIndex > 0 ? 14 : 4), rect.bottom};
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, heading.title.GetText(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if (!heading.subtitle.IsEmpty()) {
    RECT right{0, 0, 1000, 1000}, title{0, 0, 1000, 1000};
    DrawTextW(dc, heading.subtitle.GetText(), -1, &right, DT_SINGLELINE | DT_CALCRECT);
    DrawTextW(dc, heading.title.GetText(), -1, &title, DT_SINGLELINE | DT_CALCRECT);
    int missing = (title.right + right.right + ScaleX(10)) - (text.right - text.left);
    if (missing > 0) text.right += missing;
    DrawTextW(dc, heading.subtitle.GetText(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
  font.Release();
  return true;
}

void DrawTabBarStatusIcon(HDC dc) {
  const RECT& bar = g_Shell.tabBarRect;
  RECT box{bar.left, bar.top + 1, bar.left + TabBarHeight() - 1, bar.bottom};
  SIZE icon = GetStatusIconSize(false);
  int x = (box.left + box.right - icon.cx) / 2, y = (box.top + box.bottom - icon.cy) / 2;
  if (TMyHdc* cache = g_Shell.statusIconCache.get()) {
    if (g_Shell.statusIconBusy == 1 && g_Shell.busyState == 2) return;
    BitBlt(dc, x, y, cache->GetWidth(), cache->GetHeight(), cache->GetDC(), 0, 0, SRCCOPY);
    if (g_Shell.statusIconBusy == g_Shell.busyState &&
        g_Shell.statusIconStage == g_Shell.updateStage) {
      return;
    }
  }
  auto fresh = std::make_unique<TMyHdc>();
  if (!fresh->Init(dc, icon.cx, icon.cy, false, 0)) return;
  // The background is the strip's own menu square, not the screen, which may still show the
  // icon of another busy state.
  TMyHdc* strip = g_Shell.tabBar ? g_Shell.tabBar->m_pStripCache : nullptr;
  if (strip) {
    BitBlt(fresh->GetDC(), 0, 0, icon.cx, icon.cy, strip->GetDC(), x - bar.left, y - bar.top,
           SRCCOPY);
  } else {
    BitBlt(fresh->GetDC(), 0, 0, icon.cx, icon.cy, dc, x, y, SRCCOPY);
  }
  g_Shell.statusIconBusy = g_Shell.busyState;
  g_Shell.statusIconStage = g_Shell.updateStage;
  RECT local{0, 0, icon.cx, icon.cy};
  {
    CLocationListLock lock;
    int selected = GetSelectedCity(false);
    CWeatherForecast* location =
        IsLocationEnabled(selected, false) ? GetLocation(selected) : nullptr;
    DrawUpdateStatusIcon(fresh->GetDC(), location, g_Shell.busyState, &local);
  }
  BitBlt(dc, x, y, icon.cx, icon.cy, fresh->GetDC(), 0, 0, SRCCOPY);
  g_Shell.DropStatusIconCache();
  SIZE now = GetStatusIconSize(false);
  if (now.cx == icon.cx && now.cy == icon.cy) {
    g_Shell.statusIconCache = std::move(fresh);
  } else if (g_Shell.mainWindow) {
    InvalidateRect(g_Shell.mainWindow, &g_Shell.menuSquare, FALSE);
  }
}

void ShowAlertPopup(HDC dc, const RECT& viewArea) {
  CNotificationEvent* event = g_NotificationEvents.GetNextEvent();
  if (!event) {
    g_Shell.alertPopupId = -1;
    g_Shell.alertPopup.reset();
    return;
  }
  const int id = event->m_Id;
  g_Shell.alertPopupId = id;
  std::unique_ptr<TMyHdc> drawn = g_NotificationEvents.DrawEvent(
      dc, viewArea.left, viewArea.top, viewArea.right, viewArea.bottom, id);
  g_Shell.RetireAlertPopup();
  g_Shell.alertPopup = std::move(drawn);
  // The popup covers the view: a tap anywhere on it carries out the event's own action.
  const AlertTapAction action = AlertTapActionOf(*event);
  g_ConsoleTouchTargets.Clear();
  g_ConsoleTouchTargets.AddTarget(viewArea, action.kind, action.location, action.viewIndex,
                                  action.viewState, id, true, true, 0, true, SharedString());
}

AlertTapAction AlertTapActionOf(const CNotificationEvent& event) {
  AlertTapAction action;
  action.kind = event.m_lParam;
  action.location = event.m_Key;
  // Events store the view as a view type (6 for an earthquake, 1 for a station report's
  // alert), the number the command line and the hand-over use; the tab list's order differs.
  action.viewIndex = event.m_Number3 >= 0 ? ViewIndexFromType(event.m_Number3, 0) : -1;
  action.viewState = event.m_Number4;
  return action;
}

void ResetViewSelections() {
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (g_Shell.views[i]) g_Shell.views[i]->ResetCache(-1);
  }
  g_Shell.DropHeadingCache();
  if (g_Shell.tabBar) g_Shell.tabBar->FreeBitmap();
  g_Shell.DropAlertPopups();
}

void OnPaint(HWND window) {
  const unsigned changes = ScreenChangeCount();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (g_Shell.viewCount == 0 && g_Shell.viewArea.right <= g_Shell.viewArea.left) {
    RECT client{};
    GetClientRect(window, &client);
    DrawLoadingBanner(dc, client.left, client.top, client.right, client.bottom, nullptr);
    BuildViewList(window, g_Shell.commandLineSkin.GetText());
  }
  if (!HasSelectedLocation()) {
    EndPaint(window, &ps);
    return;
  }
  ApplyRequestedView();
  LayoutClientArea(window);
  g_ConsoleTouchTargets.Clear();
  {
    CLocationListLock lock;
    if (!IsLocationEnabled(GetSelectedCity(false), false)) GetNextCity(false);
  }
  SelectUsableView(true, false);
  LayoutClientArea(window);
  CNVConsoleView* view = CurrentView();
  if (view) PaintTabBar(window, dc, view);
  if (view) {
    CheckTemporaryIconSets();
    ActivateIfChanged(window, dc, view);
    ShowDoneButtonIfWanted(window, view);
    RenderView(g_Shell.currentView, window, dc);
  }
  bool softKeys = false;
  int selected = GetSelectedCity(false);
  if (selected != g_Shell.headingLocation || g_Shell.currentView != g_Shell.headingViewIndex ||
      g_Shell.viewState != g_Shell.headingViewState) {
    g_Shell.headingLocation = selected;
    g_Shell.headingViewIndex = g_Shell.currentView;
    g_Shell.headingViewState = g_Shell.viewState;
    g_Shell.DropHeadingCache();
    softKeys = true;
  }
  if (g_Shell.headingDataGeneration != DataGeneration()) {
    g_Shell.headingDataGeneration = DataGeneration();
    g_Shell.DropHeadingCache();
  }
  PaintHeading(dc, view);
  if (view) view->Paint(g_Shell.instance, window, dc, g_Shell.viewArea, g_Shell.viewState);
  // The state as painted, also after a step inside the view: leaving the view hides what it
  // shows now, not what it showed when it was first painted.
  if (view) g_Shell.lastPaintedViewState = g_Shell.viewState;
  PaintAlertPopup(dc, view);
  EndPaint(window, &ps);
  // The view's list is a window of its own: painted now, so that the paint logged is whole.
  if (view && view->m_hList) UpdateWindow(view->m_hList);
  LogPaintedScreen(changes, selected, g_Shell.currentView.load(), g_Shell.viewState.load());
  g_Shell.fullScreen = view && view->m_bFullScreen;
  RelieveMemory();
  if (softKeys) UpdateSoftKeys();
}

bool DismissAlertPopup(HWND window) {
  if ((g_Shell.notificationOptions & 0x100) || !g_Shell.alertPopup) return false;
  g_NotificationEvents.DeleteEventById(g_Shell.alertPopupId);
  g_Shell.RetireAlertPopup();
  InvalidateRect(window, nullptr, FALSE);
  return true;
}
