// The main window's procedure. Broadcasts of the other programs only steer the shell state and
// the data worker; the location data itself is read by the worker and by painting, under the
// shared data lock.
#include "console/program/MainWindow.h"

#include <algorithm>

#include "console/commands/MenuCommands.h"
#include "console/menus/ConsoleMenus.h"
#include "core/records/ConsoleSettings.h"
#include "console/program/ConsoleStartup.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/shell/ConsoleStylus.h"
#include "console/shell/DataWorker.h"
#include "console/shell/ScreenChanges.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "console/views/custom/NVConsoleViewCustom.h"
#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/signalling/WndProcNestingGuard.h"
#include "core/text/TextBasics.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/window.h"

namespace {

constexpr int kNotGiven = 255;
constexpr int kMenuKey = -2;  // a key of the layouts that opens the main menu
constexpr DWORD kShutdownPause = 1000;
SHACTIVATEINFO g_activateInfo{};

// Skin layout files by extension.
bool IsSkinFileName(LPCWSTR path) {
  std::u16string name(path);
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  const std::u16string ext = LowerCase(name.substr(dot + 1));
  return ext == u"nvc" || ext == u"nvx" || ext == u"vnl" || ext == u"vnx" || ext == u"vnd";
}


void FreeTabBarAndHeading() {
  g_Shell.DropTabBar();
  g_Shell.DropHeadingCache();
}

// The screen turned or changed its size or resolution while the console is open: it lays itself
// out anew, and a new resolution gives new sizes to the heading, the tab bar and everything the
// views drew for the old one (the pictures of the other graphics library and icon sets among
// them), as a console started now has them.
void FollowScreenChange(HWND window) {
  bool newResolution = false;
  {
    // Painting reads the resolution under the shared data lock.
    CLocationListLock lock;
    const CScreenDpi before = ScreenDpi();
    ScreenDpi() = CScreenDpi();
    DetectScreenDpi();
    newResolution = ScreenDpi().x != before.x || ScreenDpi().y != before.y;
  }
  if (newResolution) {
    LogMessage(u"Skyloom screen resolution now %d x %d DPI", ScreenDpi().x, ScreenDpi().y);
    FreeGraphicsResourceDll();
    MatchStatusIconSizeToScreen();
    g_Shell.DropStatusIconCache();
    CNimbovaOptionsIcons::ResetIconSets();
    ResetViewSelections();
  }
  FreeTabBarAndHeading();
  UpdateScreenLayout();
  InvalidateRect(window, nullptr, FALSE);
}

// Selects the requested location (when given); returns the one selected before.
int SelectRequestedLocation(int location) {
  CLocationListLock lock;
  int previous = GetSelectedCity(false);
  if (location < kNotGiven) SetSelectedCity(location);
  return previous;
}

// A disabled selection moves on: backwards when the request lay below the former selection.
void StepToEnabledLocation(int location, int previous) {
  CLocationListLock lock;
  if (!IsLocationEnabled(GetSelectedCity(false), false)) GetNextCity(location < previous);
}

bool CurrentViewConsumesBack() {
  CNVConsoleView* view = CurrentView();
  if (!view) return false;
  int state = g_Shell.viewState;
  bool consumed = view->OnBack(&state);
  g_Shell.viewState = state;
  return consumed;
}

void OnLocationAndSelectedTabChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  SaveAllStates();
  int viewType = 0, location = 0;
  UnpackViewAndLocation(wParam, &viewType, &location);
  int previous = SelectRequestedLocation(location);
  if (location < kNotGiven) ResetViewSelections();
  if (viewType < kNotGiven) g_Shell.currentView = ViewIndexFromType(viewType, (int)lParam);
  StepToEnabledLocation(location, previous);
  SelectUsableView(true, false);
  if (CNVConsoleView* view = CurrentView()) view->ResetCache(-1);
  g_Shell.viewState = (int)lParam;
  LogMessage(
      u"m_NV_Msg_LocationAndSelectedTabChanged message received - view %d, state %d - change %u",
      g_Shell.currentView.load(), g_Shell.viewState.load(), NoteScreenChange());
  InvalidateRect(window, nullptr, FALSE);
}

// The first custom view shows the handed skin until a tap leaves it.
void ShowHandedSkin(int first, const std::u16string& path) {
  auto* custom = dynamic_cast<CNVConsoleViewCustom*>(g_Shell.views[first].get());
  if (!custom) {
    LogMessage(u"Skyloom - handed skin %s - no custom view to show it", path.c_str());
    return;
  }
  g_Shell.currentView = first;
  g_Shell.viewState = 0;
  custom->OnLocationChanged(-1, -1);
  custom->ResetCache(-1);
  SelectUsableView(true, false);
  (void)custom->ShowHandedSkin(path, g_Shell.viewArea, ScreenDpi().highRes);
  FreeTabBarAndHeading();
}

// A skin view's no-data page tells whether an update is under way and, after one, why it stored
// nothing: when that changes the skin views draw their page anew rather than keep the old one
// until the minute turns.
void RedrawSkinViewsForUpdateState() {
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (auto* custom = dynamic_cast<CNVConsoleViewCustom*>(g_Shell.views[i].get())) custom->OnLocationChanged(-1, -1);
  }
}

// The skin hand-over of a second console start. The text is read only within cbData.
LRESULT OnCopyData(HWND window, WPARAM wParam, LPARAM lParam) {
  const COPYDATASTRUCT* data = (const COPYDATASTRUCT*)lParam;
  if (!data || m_NV_Msg_LocationAndSkinChanged == 0 ||
      data->dwData != (ULONG_PTR)m_NV_Msg_LocationAndSkinChanged || data->cbData == 0 ||
      !data->lpData) {
    return 1;
  }
  const WCHAR* text = (const WCHAR*)data->lpData;
  size_t chars = data->cbData / sizeof(WCHAR);
  size_t length = 0;
  while (length < chars && text[length]) ++length;
  std::u16string path(text, length);
  if (path.empty()) return 1;

  SaveAllStates();
  int viewType = 0, location = 0;
  UnpackViewAndLocation(wParam, &viewType, &location);
  StepToEnabledLocation(location, SelectRequestedLocation(location));
  int first = g_ViewTypeIndex[NV_VIEW_CUSTOM];
  bool skinUsable = IsSkinFileName(path.c_str()) && FileExists(path.c_str());
  if (!skinUsable) {
    LogMessage(u"Skyloom - handed skin %s is no skin file - location only", path.c_str());
  } else if (first >= 0 && first < g_Shell.viewCount && IsValidViewIndex(first)) {
    ShowHandedSkin(first, path);
  }
  InvalidateRect(window, nullptr, FALSE);
  return 0;
}

void OnLocalLocationChanged(HWND window, WPARAM wParam, LPARAM lParam) {
  LogMessage(u"m_NV_Msg_Location_Changed message received - %d %d", (int)wParam, (int)lParam);
  {
    CLocationListLock lock;
    if (IsLocationEnabled((int)wParam, false)) {
      SetSelectedCity((int)wParam);
    } else if (lParam == 0) {
      return;
    } else {
      GetNextCity((long)lParam < 0);
    }
  }
  SelectUsableView(true, false);
  g_Shell.viewState = 0;
  InvalidateRect(window, nullptr, FALSE);
}

[[noreturn]] void ShutdownNow() {
  LogMessage(u"m_NV_Msg_ShutdownNow message received");
  Sleep(kShutdownPause);
  EndConsoleProcess();
}

// The suite's broadcasts; true when the message was one of them (result set).
bool OnBroadcast(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  if (m_NV_Msg_UpdateProcessHasBeenStarted.Is(message)) {
    if (!IsUpdatePending()) {
      SetUpdatePending();
      RedrawSkinViewsForUpdateState();
      LogMessage(u"m_NV_Msg_UpdateProcessHasBeenStarted message received - change %u",
                 NoteScreenChange());
      InvalidateRect(window, nullptr, FALSE);
    }
    *result = DefWindowProcW(window, message, wParam, lParam);
  } else if (m_NV_Msg_Updating.Is(message)) {
    if (!IsUpdatePending()) {
      SetUpdatePending();
      RedrawSkinViewsForUpdateState();
      InvalidateRect(window, nullptr, FALSE);
    }
    if (g_Shell.busyState == 0) g_Shell.busyState = 1;
    if (wParam != 0) g_Shell.updateStage = (int)wParam;
    if (!g_Shell.blinkTimer)
      g_Shell.blinkTimer = SetTimer(window, NV_TIMER_BLINK, 1000, nullptr) != 0;
    InvalidateRect(window, &g_Shell.menuSquare, FALSE);
  } else if (m_NV_Msg_UpdateFinished.Is(message)) {
    ClearUpdatePending();
    LogMessage(u"m_NV_Msg_Update_Finished message received - change %u", NoteScreenChange());
    SaveAllStates();
    UpdateSoftKeys();
    g_Shell.busyState = 0;
    RedrawSkinViewsForUpdateState();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_Reload.Is(message)) {
    LogMessage(u"m_NV_Msg_ReloadWeatherData message received");
    SignalDataStored((int)wParam);
    bool other;
    {
      CLocationListLock lock;
      other = IsLocationEnabled((int)wParam, false) && (int)wParam != GetSelectedCity(false);
    }
    if (!other) {
      SaveAllStates();
      UpdateSoftKeys();
    }
  } else if (m_NV_Msg_NotifyAlertUpdated.Is(message)) {
    LogMessage(u"m_NV_Msg_NotifyAlertsHaveBeenUpdated received");
    g_NotificationEvents.Load();
    SignalDataWorker(NV_WORKER_NEW_ALERTS);
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_OptionsChanged.Is(message)) {
    LogMessage(u"m_NV_Msg_Options_Changed message received");
    // The views store what they show before the worker reads the list again and frees it.
    SaveAllStates();
    SignalDataWorker(NV_WORKER_RELOAD_SETTINGS);
    g_Shell.DropTabBar();
    FreeLanguageDll();
    UpdateScreenLayout();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_DefaultLocationChanged.Is(message)) {
    LogMessage(u"m_NV_Msg_Default_Location_Changed message received");
    SaveAllStates();
    UpdateSoftKeys();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_LocalLocationChanged.Is(message)) {
    OnLocalLocationChanged(window, wParam, lParam);
  } else if (m_NV_Msg_UnloadDLLResources.Is(message)) {
    LogMessage(u"m_NV_Msg_UnloadDLLResources received");
    FreeGraphicsResourceDll();
    FreeLanguageDll();
    CNimbovaOptionsIcons::ResetIconSets();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_Device_Wakeup.Is(message)) {
    LogMessage(u"m_NV_Msg_Device_Wakeup message received");
    ClearUpdatePending();
    SaveAllStates();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_ShutdownNow.Is(message)) {
    ShutdownNow();
  } else if (m_NV_Msg_AbortDownload.Is(message)) {
    ClearUpdatePending();
    g_Shell.busyState = 0;
    RedrawSkinViewsForUpdateState();
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_LocationAndSelectedTabChanged.Is(message)) {
    OnLocationAndSelectedTabChanged(window, wParam, lParam);
  } else if (m_NV_Msg_LocationAndSkinChanged.Is(message)) {
    FreeTabBarAndHeading();
    BuildViewList(window, nullptr);
    InvalidateRect(window, nullptr, FALSE);
  } else if (m_NV_Msg_GPSPositionUpdate.Is(message)) {
    GPSOptions().Load(nullptr);
  } else {
    return false;
  }
  return true;
}

// A view-settings toggle of the window's own commands.
void Toggle(DWORD bit) {
  bool now = !ConsoleSettings().TestViewSettings(bit, 1);
  ConsoleSettings().SetViewSettings(bit, now, 1);
}

bool OnOwnCommand(HWND window, int id) {
  auto relayout = [window]() {
    g_Shell.DropTabBar();
    UpdateScreenLayout();
    InvalidateRect(window, nullptr, FALSE);
  };
  switch (id) {
    case 1:
    case 2:
      if (CurrentViewConsumesBack()) {
        if (CNVConsoleView* view = CurrentView())
          view->Refresh(g_Shell.viewState, window, nullptr, false);
        UpdateSoftKeys();
      } else {
        ExitCleanUp();
        SendMessageW(window, WM_CLOSE, 0, 0);
      }
      return true;
    case kTextSizeLargest:
    case kTextSizeLarge:
    case kTextSizeMedium:
    case kTextSizeSmall:
      if (CNVConsoleView* view = CurrentView()) view->SetTextSize(g_Shell.viewState, kTextSizeSmall - id);
      ResetViewSelections();
      InvalidateRect(window, nullptr, FALSE);
      UpdateSoftKeys();
      return true;
    case kTextShowMenuBar:
      Toggle(SLVIEW_NO_MENU_BAR);
      relayout();
      return true;
    case kTextShowTaskBar:
      Toggle(SLVIEW_NO_TASK_BAR);
      relayout();
      return true;
    case kTextTitlesTabs:
      Toggle(SLVIEW_TAB_LABELS);
      g_Shell.DropTabBar();
      UpdateSoftKeys();
      InvalidateRect(window, nullptr, FALSE);
      return true;
    case kTextCloseDeactivated:
      Toggle(SLVIEW_CLOSE_WHEN_DEACTIVATED);
      UpdateSoftKeys();
      return true;
    case kTextNextStepsInsideViews:
      Toggle(SLVIEW_NEXT_INSIDE_VIEWS);
      UpdateSoftKeys();
      return true;
    case kTextShowTabBar:
      Toggle(SLVIEW_TAB_BAR);
      relayout();
      return true;
    case kTextKeyLayout1:
      Toggle(SLVIEW_KEY_LAYOUT_1);
      if (ConsoleSettings().TestViewSettings(SLVIEW_KEY_LAYOUT_1, 1))
        ConsoleSettings().SetViewSettings(SLVIEW_KEY_LAYOUT_2, false, 1);
      UpdateSoftKeys();
      return true;
    case kTextKeyLayout2:
      Toggle(SLVIEW_KEY_LAYOUT_2);
      if (ConsoleSettings().TestViewSettings(SLVIEW_KEY_LAYOUT_2, 1))
        ConsoleSettings().SetViewSettings(SLVIEW_KEY_LAYOUT_1, false, 1);
      UpdateSoftKeys();
      return true;
    case kTextLargeTabs:
      Toggle(SLVIEW_TAB_LABELS_BELOW);
      relayout();
      UpdateSoftKeys();
      return true;
    case kTextShowAlerts: {
      if (m_NV_Msg_LocationAndSkinChanged == 0) return true;
      SharedString path;
      path.Format(u"%s\\%s\\%s\\%s", DataPaths().m_InstallPath.GetText(), u"Skins", u"47002",
                  u"Alerts.nvx");
      std::u16string copy(path.GetText());
      COPYDATASTRUCT data{};
      data.dwData = m_NV_Msg_LocationAndSkinChanged;
      data.cbData = (DWORD)((copy.size() + 1) * sizeof(WCHAR));
      data.lpData = copy.data();
      SendMessageW(window, WM_COPYDATA, PackViewAndLocation(0, GetSelectedCity(false)),
                   (LPARAM)&data);
      return true;
    }
    case 40003:
      return true;
    default:
      return false;
  }
}

// The menus' commands and the view come first, so that a view may take a command (the Close
// soft key inside a sub-view) before the window's own meaning of it.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_Shell.inputDown = false;
  if (HandleMenuCommand(window, wParam, lParam, false)) {
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  }
  if (OnOwnCommand(window, LOWORD(wParam))) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

// How long the minute tick sleeps: until the device clock's next minute, but at most a second.
// The device clock may be set at any time (by the updater from the time servers, or by a person)
// and tells no one: a tick a minute apart would turn the shown minute late by as much, for good,
// so the clock is looked at every second and the last wait ends at the minute itself.
UINT NextMinuteTickDelay() {
  constexpr UINT kLookEveryMs = 1000;
  constexpr UINT kPastTheMinuteMs = 20;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const UINT toMinute = (60u - now.wSecond) * 1000u - now.wMilliseconds + kPastTheMinuteMs;
  return std::min(toMinute, kLookEveryMs);
}

// Minutes from UTC to the device's local time now.
LONGLONG LocalOffsetMinutes() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  FILETIME universal{}, local{};
  if (!SystemTimeToFileTime(&utc, &universal) || !FileTimeToLocalFileTime(&universal, &local))
    return 0;
  auto ticks = [](const FILETIME& t) {
    return (LONGLONG)(((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime);
  };
  return (ticks(local) - ticks(universal)) / (60LL * 10000000LL);
}

// The device's time zone, like its clock, may change at any time and tells no one: the tick that
// looks at the clock every second looks at the zone too. Every view then makes its times again,
// as after a reload of every location (a list or map keeps the texts it made), so that each
// open screen shows what a console started now shows. True when the zone changed.
bool FollowTimeZone() {
  static bool seen = false;
  static LONGLONG offset = 0;
  const LONGLONG now = LocalOffsetMinutes();
  const bool changed = seen && now != offset;
  seen = true;
  offset = now;
  if (!changed) return false;
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (g_Shell.views[i]) g_Shell.views[i]->SetDirty(true, -1);
  }
  g_Shell.DropHeadingCache();
  LogMessage(u"Skyloom time zone changed - %+d minutes from UTC - change %u", (int)now,
             NoteScreenChange());
  return true;
}

void OnMinuteTick(HWND window) {
  const bool zoneChanged = FollowTimeZone();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  bool changed = zoneChanged ||
      now.wMinute != g_Shell.lastLocalTime.wMinute || now.wHour != g_Shell.lastLocalTime.wHour;
  g_Shell.lastLocalTime = now;
  SetTimer(window, NV_TIMER_MINUTE, NextMinuteTickDelay(), nullptr);
  if (!changed) return;
  LogMessage(u"Skyloom minute turned - %02d:%02d:%02d", now.wHour, now.wMinute, now.wSecond);
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (g_Shell.views[i]) g_Shell.views[i]->OnMinuteChanged();
  }
  if (g_Shell.headingShowsTime) {
    g_Shell.DropHeadingCache();
  }
  RefreshCurrentLocation(window);
  InvalidateRect(window, nullptr, FALSE);
  CheckUpdateNeeded(true);
}

// The update blink: the status icon shows in phase 1 and is off in phase 2. An updater that
// ended without "Update Finished" (killed, or crashed) ends the busy state too: else the console
// would show "updating" for good and skip the automatic updates that fall due.
void OnBlink(HWND window) {
  if (g_Shell.busyState != 0 && !IsUpdaterAtWork()) {
    LogMessage(u"No updater at work any more - update state cleared");
    ClearUpdatePending();
    g_Shell.busyState = 0;
    InvalidateRect(window, nullptr, FALSE);
  }
  if (g_Shell.busyState == 0) {
    KillTimer(window, NV_TIMER_BLINK);
    g_Shell.blinkTimer = false;
  } else {
    g_Shell.busyState = g_Shell.busyState == 1 ? 2 : 1;
  }
  // The strip's cached copy goes over the icon, so phase 2 shows the bare strip.
  InvalidateRect(window, &g_Shell.menuSquare, FALSE);
}

void SelectTab(HWND window, int index) {
  g_Shell.viewState = 0;
  g_Shell.currentView = index;
  SelectUsableView(true, false);
  InvalidateRect(window, nullptr, FALSE);
}

// The main menu opened by a menu key: above the menu square when the tab bar shows, else from
// the window's bottom-left corner.
void OpenMainMenuFromKey(HWND window) {
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  int x = windowRect.left, y = windowRect.bottom;
  CNVConsoleView* view = CurrentView();
  if (ConsoleSettings().TestViewSettings(SLVIEW_TAB_BAR, 1) && view &&
      view->ShowsTabBar(g_Shell.viewState)) {
    x = windowRect.left + g_Shell.menuSquare.left + ScaleX(17);
    y = windowRect.top + g_Shell.menuSquare.top + ScaleY(1);
  }
  TrackContextMenu(g_Shell.instance, window, x, y, TPM_LEFTALIGN | TPM_BOTTOMALIGN);
}

int TabIndexInLayout(int key, bool second) {
  static const char* const kFirst[] = {"1Ww", "2Ee", "3Rr", "4Ss", "5Dd",
                                       "6Ff", "7Zz", "8Xx", "9Cc"};
  static const char* const kSecond[] = {"1Qq",   "2Ww",   "3Ee",   "4Rr",  "5Tt",
                                        "6AYay", "7SUsu", "8DIdi", "9FOfo"};
  const char* menuKeys = second ? "#*0" : "#*0?";
  for (const char* k = menuKeys; *k; ++k) {
    if (key == *k) return kMenuKey;
  }
  const char* const* table = second ? kSecond : kFirst;
  for (int tab = 0; tab < 9; ++tab) {
    for (const char* k = table[tab]; *k; ++k) {
      if (key == *k) return tab;
    }
  }
  return -1;
}

}  // namespace

int TabIndexForKey(int key) {
  if (ConsoleSettings().TestViewSettings(SLVIEW_KEY_LAYOUT_2, 1)) {
    int tab = TabIndexInLayout(key, true);
    if (tab != -1) return tab;
  }
  return TabIndexInLayout(key, false);
}

ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.hInstance = instance;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = className;
  return RegisterClassW(&wc);
}

bool InitInstance(HINSTANCE instance, int showCommand) {
  // The zone the first screen is made in: a change from then on is followed.
  (void)FollowTimeZone();
  g_Shell.mainWindow = nullptr;
  g_Shell.instance = instance;
  if (!RegisterMainWindowClass(instance, NV_CONSOLE_CLASS)) {
    LogMessage(u"Skyloom::InitInstance *** FAILED TO REGISTER CLASS");
    return false;
  }
  HWND window = CreateWindowExW(0, NV_CONSOLE_CLASS, NV_CONSOLE_TITLE, WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                instance, nullptr);
  if (!window) {
    LogMessage(u"Skyloom::InitInstance *** FAILED TO CREATE WINDOW");
    return false;
  }
  g_Shell.mainWindow = window;
  UpdateScreenLayout();
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  SetTimer(window, NV_TIMER_MINUTE, NextMinuteTickDelay(), nullptr);
  return true;
}

LRESULT OnHotKey(HWND window, int id, UINT modifiers) {
  if (modifiers & 0x1000) return 1;
  switch (id) {
    case 0xC001:
      NavigateUp(window);
      return 0;
    case 0xC002:
      NavigateDown(window);
      return 0;
    case 0xC003:
      NavigateLeft(window);
      return 0;
    case 0xC004:
      NavigateRight(window);
      return 0;
    case 0xC005:
      NavigateAction(window);
      return 0;
    default:
      return 1;
  }
}

// The tracked popup of TrackContextMenu or the left soft key's menu: the ones the main menu fills.
static bool IsMainMenu(HMENU menu) {
  if (!menu) return false;
  if (menu == g_Shell.trackedMenu) return true;
  return g_Shell.menuBar && menu == (HMENU)SendMessageW(g_Shell.menuBar, SHCMBM_GETSUBMENU, 0, 0);
}

LRESULT OnKeyDown(HWND window, int key, LPARAM) {
  if (DismissAlertPopup(window)) return 0;
  switch (key) {
    case VK_RETURN:
      NavigateAction(window);
      return 0;
    case VK_LEFT:
      NavigateLeft(window);
      return 0;
    case VK_UP:
      NavigateUp(window);
      return 0;
    case VK_RIGHT:
      NavigateRight(window);
      return 0;
    case VK_DOWN:
      NavigateDown(window);
      return 0;
    case VK_PROCESSKEY:
      return 0;
    default:
      break;
  }
  int tab = TabIndexForKey(key);
  if (tab >= 0) SelectTab(window, tab);
  if (tab == kMenuKey) OpenMainMenuFromKey(window);
  return 0;
}

namespace {

// Hands a direction key to the current view with the view state; *view gets the view. True when
// the view used the key; the state it leaves is kept either way.
bool KeyToView(bool (CNVConsoleView::*handler)(int*, int), CNVConsoleView** view) {
  *view = CurrentView();
  if (!*view) return false;
  int state = g_Shell.viewState;
  const bool consumed = ((*view)->*handler)(&state, 0);
  g_Shell.viewState = state;
  return consumed;
}

void DropHeadingCache() { g_Shell.DropHeadingCache(); }

// Up and down belong to the view: when it moves, its heading may change.
void NavigateVertically(HWND window, bool (CNVConsoleView::*handler)(int*, int)) {
  CNVConsoleView* view = nullptr;
  if (!KeyToView(handler, &view)) return;
  DropHeadingCache();
  view->Refresh(g_Shell.viewState, window, nullptr, false);
}

}  // namespace

void NavigateUp(HWND window) { NavigateVertically(window, &CNVConsoleView::OnKeyUp); }
void NavigateDown(HWND window) { NavigateVertically(window, &CNVConsoleView::OnKeyDown); }

namespace {

// Left and right go to the view first; a key it does not use steps to the next usable view
// (never out of a full-screen view).
void NavigateSideways(HWND window, bool (CNVConsoleView::*handler)(int*, int), bool forward) {
  CNVConsoleView* view = nullptr;
  if (KeyToView(handler, &view)) {
    view->Refresh(g_Shell.viewState, window, nullptr, false);
  } else if (view && !view->m_bFullScreen) {
    DropHeadingCache();
    g_Shell.currentView = g_Shell.currentView + (forward ? 1 : -1);
    SelectUsableView(forward, true);
    g_Shell.viewState = 0;
    InvalidateRect(window, nullptr, FALSE);
  }
}

}  // namespace

void NavigateRight(HWND window) { NavigateSideways(window, &CNVConsoleView::OnKeyRight, true); }
void NavigateLeft(HWND window) { NavigateSideways(window, &CNVConsoleView::OnKeyLeft, false); }

void NavigateAction(HWND window) {
  CNVConsoleView* view = CurrentView();
  if (!view) return;
  int state = g_Shell.viewState;
  bool consumed = view->OnAction(window, &state);
  g_Shell.viewState = state;
  if (!consumed) return;
  if (view->m_bFullScreen != g_Shell.fullScreen) {
    g_Shell.fullScreen = view->m_bFullScreen;
    UpdateScreenLayout();
  } else {
    UpdateSoftKeys();
  }
  view->Refresh(g_Shell.viewState, window, nullptr, false);
}

// The console back in front takes its keys again: the current view's list when it shows one,
// else the window itself. Whatever had them while another program was in front (a menu, a box or
// a window gone since, a list hidden meanwhile) does not keep them.
static void TakeKeys(HWND window) {
  CNVConsoleView* view = CurrentView();
  HWND list = view ? view->m_hList : nullptr;
  SetFocus(list && IsWindow(list) && IsWindowVisible(list) ? list : window);
}

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWndProcNestingGuard nesting;
  LRESULT result = 0;
  if (message >= 0xC000 && OnBroadcast(window, message, wParam, lParam, &result)) return result;
  CNVConsoleView* view = CurrentView();
  switch (message) {
    case WM_CREATE:
      g_activateInfo = SHACTIVATEINFO{};
      g_activateInfo.cbSize = 12;
      return InitConsoleDialog(window) ? 0 : -1;
    case WM_DESTROY:
      if (g_Shell.mainWindow && IsWindow(g_Shell.mainWindow)) ExitCleanUp();
      g_Shell.mainWindow = nullptr;
      PostQuitMessage(0);
      EndConsoleProcess();
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        if (CurrentViewConsumesBack()) {
          InvalidateRect(window, nullptr, FALSE);
          return 0;
        }
        if (CWndProcNestingGuard::GetCount() <= 1 &&
            ConsoleSettings().TestViewSettings(SLVIEW_CLOSE_WHEN_DEACTIVATED, 1)) {
          SendMessageW(window, WM_CLOSE, 0, 0);
        }
      }
      g_Shell.DropHeadingCache();
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == 1 || LOWORD(wParam) == 2) {
        UpdateScreenLayout();
        TakeKeys(window);
        return 0;
      } else if (CWndProcNestingGuard::GetCount() <= 1 &&
                 ConsoleSettings().TestViewSettings(SLVIEW_CLOSE_WHEN_DEACTIVATED, 1)) {
        SendMessageW(window, WM_CLOSE, 0, 0);
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_CLOSE:
      if (CurrentViewConsumesBack()) {
        if ((view = CurrentView())) view->Refresh(g_Shell.viewState, window, nullptr, false);
        UpdateSoftKeys();
        return 0;
      }
      ExitCleanUp();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) FollowScreenChange(window);
      SHHandleWMSettingChange(window, wParam, lParam, &g_activateInfo);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_DRAWITEM:
      return view ? view->OnDrawItem(g_Shell.viewState, window, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
    case WM_MEASUREITEM:
      return view ? view->OnMeasureItem(g_Shell.viewState, window, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
    case WM_NOTIFY:
      return view ? view->OnNotify(g_Shell.viewState, window, lParam)
                  : DefWindowProcW(window, message, wParam, lParam);
    case WM_COPYDATA:
      return OnCopyData(window, wParam, lParam);
    case WM_KEYDOWN:
      g_Shell.inputDown = true;
      return OnKeyDown(window, (int)wParam, lParam);
    case WM_KEYUP:
      g_Shell.inputDown = false;
      return 0;
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_TIMER:
      if (wParam == NV_TIMER_MINUTE) {
        OnMinuteTick(window);
        return 0;
      }
      if (wParam == NV_TIMER_BLINK) {
        OnBlink(window);
        return 0;
      }
      if (wParam == NV_TIMER_DOUBLE_TAP) OnDoubleTapTimer(window);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_INITMENUPOPUP:
      g_Shell.inputDown = true;
      // Only the tracked main menu is filled here; the sub-menus come filled.
      if (IsMainMenu((HMENU)wParam)) BuildMainMenu((HMENU)wParam);
      return 0;
    case WM_LBUTTONDOWN:
      g_Shell.inputDown = true;
      OnStylusDown(window, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      // Only a stroke that went down here ends here: a menu or the alert popup may have taken
      // the stylus-down.
      if (g_Shell.inputDown) OnStylusUp(window, wParam, lParam);
      g_Shell.inputDown = false;
      return 0;
    case WM_MOUSEMOVE:
      if (g_Shell.inputDown) OnStylusMove(window, wParam, lParam);
      return 0;
    case WM_ENTERMENULOOP:
      g_Shell.menuOpen = true;
      return 0;
    case WM_EXITMENULOOP:
      g_Shell.menuOpen = false;
      g_Shell.inputDown = false;
      LogMessage(u"WM_EXITMENULOOP");
      return 0;
    case WM_HOTKEY:
      g_Shell.inputDown = false;
      return OnHotKey(window, (int)wParam, (UINT)LOWORD(lParam));
    case NV_MSG_OPTIONS_RELOADED:
      LogMessage(u"Skyloom options reloaded - change %u", NoteScreenChange());
      ResetViewSelections();
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case NV_MSG_RELEASE_CACHES:
      for (int i = 0; i < g_Shell.viewCount; ++i) {
        if (g_Shell.views[i]) g_Shell.views[i]->ReleaseCache();
      }
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
