// Stylus input and the window's timers (see ConsoleStylus.h). A tap begins with the
// down-pending flag set; whatever takes the tap (a menu, a touch target, the view, a stroke)
// clears it, and while it is set the view sees no moves.
#include "console/shell/ConsoleStylus.h"

#include <cstdlib>
#include <string>

#include "core/menus/ProcessCommand.h"
#include "console/menus/ConsoleMenus.h"
#include "core/records/ConsoleSettings.h"
#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/shell/DataWorker.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "core/drawing/TouchTarget.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "platform/menu/menu.h"
#include "platform/shell/shell_ui.h"
#include "platform/window/window.h"

namespace {

// Milliseconds between down and up: StrokeBetweenLocations turns down a stroke that took 500 or
// more.
constexpr DWORD kStrokeTime = 500;
// Passed through ScaleX before use, and the stylus must travel farther than this on both axes.
constexpr int kStrokeDistance = 20;

struct StylusState {
  POINT down{};
  DWORD downTime = 0;
  bool downPending = false;
  // Set once at the down and read again at the up, because the 200 ms timer may have run out in
  // between.
  bool doubleTap = false;
  // A refresh target started the updater at this tap's down: its up does not start it again.
  bool refreshStarted = false;
};
StylusState g_Stylus;

// The casts to short keep the sign of points left of or above the client area: 0xFFFB becomes -5,
// not 65531.
POINT PointOf(LPARAM lParam) { return POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)}; }

// Views with a heading count y from the bar's lower edge: with the bar ending at 20, client y 50
// becomes 30. LayoutClientArea leaves headingBar untouched for a full-screen view, so subtracting
// there could apply the bar of an earlier view.
int RelativeY(CNVConsoleView* view, int y) {
  return view && view->m_bFullScreen ? y : y - g_Shell.headingBar.bottom;
}

// Right and bottom edges are outside, so a heading bar of height 0 takes no taps.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// What a touch target asks for. A negative location, view or state means that the target leaves
// that part alone.
struct Hit {
  CTouchTarget* target = nullptr;
  int kind = 0, location = -1, view = -1, state = -1, doubleState = -1, value = 0;
  bool flag = false;
};

Hit HitTarget(POINT p) {
  Hit hit;
  hit.target = g_ConsoleTouchTargets.HitTest(p.x, p.y, &hit.kind, &hit.location, &hit.view,
                                             &hit.state, &hit.doubleState, &hit.value, &hit.flag);
  return hit;
}

// Any other kind: a location, view and view state to install.
void InstallTarget(HWND window, const Hit& hit, bool useDoubleTap) {
  // The double-tap state wins only if the target has one. With state 0 and doubleState 2 a double
  // tap installs 2; with doubleState -1 it installs 0, like a single tap.
  if (useDoubleTap && hit.doubleState >= 0) {
    g_Shell.viewState = hit.doubleState;
  } else if (hit.state >= 0) {
    g_Shell.viewState = hit.state;
  }
  if (hit.view >= 0) g_Shell.currentView = hit.view;
  if (hit.location >= 0) {
    // The lock covers only the comparison and the selection. The worker holds the same lock while
    // it loads, so it is signalled after the release, and only for a location that was not
    // selected already.
    bool changed = false;
    {
      CLocationListLock lock;
      if (hit.location != GetSelectedCity(false)) {
        SetSelectedCity(hit.location);
        changed = true;
      }
    }
    if (changed) SignalDataWorker(hit.location);
  }
  g_Shell.DropHeadingCache();
  // Nothing is drawn here: the next OnPaint lays out the window for the new view, activates it and
  // draws the heading again.
  InvalidateRect(window, nullptr, FALSE);
}

void OpenMainMenuAt(HWND window, int x, int y, UINT flags) {
  TrackContextMenu(g_Shell.instance, window, x, y, flags);
}

bool ViewContextMenu(HWND window, CNVConsoleView* view, POINT p) {
  int state = g_Shell.viewState;
  int y = RelativeY(view, p.y);
  // The view is asked before the gesture is, so a point without a context menu does not wait for
  // the press-and-hold recognition. Each false up to the menu leaves the tap to the later checks
  // of OnStylusDown.
  if (!view->WantsContextMenu(p.x, y, state)) return false;
  SHRGINFO info{};
  info.cbSize = sizeof info;
  info.hwndClient = window;
  info.ptDown = p;
  info.dwFlags = SHRG_RETURNCMD;
  if (SHRecognizeGesture(&info) != GN_CONTEXTMENU) return false;
  HMENU menu = view->CreateContextMenu(state);
  if (!menu) return false;
  // The gesture and the view work in client coordinates, the popup in screen coordinates, so only
  // this copy is converted.
  POINT screen = p;
  ClientToScreen(window, &screen);
  int command = (int)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x,
                                    screen.y, 0, window, nullptr);
  DestroyMenu(menu);
  g_Stylus.downPending = false;
  return view->OnContextCommand(window, command, g_Shell.viewState, p.x, y);
}

void LocationMenu(HWND window, CNVConsoleView* view, const RECT& windowRect) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  // Views below locationViewsEnd show one location, which the menu is given as the current one;
  // for the others it gets -1.
  bool locationView = g_Shell.currentView < g_Shell.locationViewsEnd;
  BuildLocationsMenu(menu, locationView ? GetSelectedCity(false) : -1, false);
  if (view->LocationMenuHasAllLocationsItem()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendLocalizedMenuItem(kTextAllLocations, menu, !locationView, false, nullptr, 0);
  }
  g_Stylus.downPending = false;
  int command =
      (int)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                          windowRect.left + g_Shell.locationNameArea.left,
                          windowRect.top + g_Shell.locationNameArea.bottom, 0, window, nullptr);
  DestroyMenu(menu);
  // The choice goes through the window's ordinary command handling. A menu closed without a choice
  // returns 0 and sends nothing.
  if (command > 0) SendMessageW(window, WM_COMMAND, (WPARAM)command, 0);
}

void PassDownToView(HWND window, CNVConsoleView* view, POINT p, bool alwaysInvalidate) {
  int state = g_Shell.viewState;
  bool consumed = false;
  // The view works on a copy of the state, which is stored only if it takes the tap. If it
  // declines, the tap stays pending and the up is looked up among the touch targets.
  if (view->LButtonDown(window, p.x, RelativeY(view, p.y), &state, &consumed)) {
    g_Shell.viewState = state;
    g_Stylus.downPending = false;
    if (consumed || alwaysInvalidate) InvalidateRect(window, nullptr, FALSE);
  }
}

void TargetAtDown(HWND window, CNVConsoleView* view, POINT p) {
  Hit hit = HitTarget(p);
  if (!hit.target) {
    if (view) PassDownToView(window, view, p, false);
    return;
  }
  switch (hit.kind) {
    case 1:
      g_Stylus.downPending = false;
      OpenMainMenuAt(window, p.x, p.y, TPM_LEFTALIGN | TPM_TOPALIGN);
      return;
    case 5:
      // Clearing the pending flag does not keep the up away from TargetAtUp, which can hit this
      // same target again; refreshStarted is what prevents a second start.
      StartRefreshTarget(hit.location, hit.view);
      g_Stylus.refreshStarted = true;
      g_Stylus.downPending = false;
      return;
    case 6: {
      if (!view) return;
      int state = g_Shell.viewState;
      bool consumed = false;
      if (view->LButtonDown(window, p.x, RelativeY(view, p.y), &state, &consumed)) {
        g_Shell.viewState = state;
        g_Stylus.downPending = false;
        if (consumed) {
          // The view's change can show in the heading and the tabs too, so both cached drawings go
          // before the repaint.
          g_Shell.DropHeadingCache();
          g_Shell.DropTabBar();
          InvalidateRect(window, nullptr, FALSE);
        }
      }
      return;
    }
    case 7: {
      if (!view) return;
      int state = g_Shell.viewState;
      bool consumed = false;
      if (view->LButtonDown(window, p.x, RelativeY(view, p.y), &state, &consumed)) {
        g_Shell.viewState = state;
        // Unlike kind 6, this kind ends the view's tracking at once and keeps the cached heading
        // and tab bar.
        view->CancelTracking();
        g_Stylus.downPending = false;
        if (consumed) InvalidateRect(window, nullptr, FALSE);
      }
      return;
    }
    // Acts at the up only. The pending flag stays set, so OnStylusUp skips the view and goes
    // straight to TargetAtUp.
    case 8:
      return;
    default:
      InstallTarget(window, hit, g_Stylus.doubleTap);
      g_Stylus.downPending = false;
      return;
  }
}

// Replays the down point as a move, so that a view that followed the stylus is back where the drag
// began before the flick, tap or location step counts. Callers use it only with the pending flag
// clear, since otherwise the view saw no moves.
void MoveBackToDown(HWND window, CNVConsoleView* view) {
  int state = g_Shell.viewState;
  view->MouseMove(window, g_Stylus.down.x, g_Stylus.down.y - g_Shell.headingBar.bottom, &state);
  g_Shell.viewState = state;
}

bool StrokeBetweenLocations(HWND window, CNVConsoleView* view, POINT up) {
  // The unsigned difference stays right when the tick count wraps: a down at 0xFFFFFFF0 and an up
  // at 0x10 are 32 ms apart.
  if (GetTickCount() - g_Stylus.downTime >= kStrokeTime || !view->AllowsFlick(g_Shell.viewState))
    return false;
  int limit = ScaleX(kStrokeDistance);
  // Only a slanted stroke changes the location. With a limit of 20, moving by 30 and 30 passes,
  // while 60 across and 10 down fails and is left to the view as a possible flick.
  if (std::abs(up.x - g_Stylus.down.x) <= limit || std::abs(up.y - g_Stylus.down.y) <= limit)
    return false;
  if (!g_Stylus.downPending) MoveBackToDown(window, view);
  {
    CLocationListLock lock;
    // A stroke to the left passes true, one to the right false.
    GetNextCity(g_Stylus.down.x > up.x);
  }
  // The current view may not be available for the new location. The tracking cancelled next is
  // still that of the view under the stroke, even if another one is chosen here.
  SelectUsableView(true, false);
  view->CancelTracking();
  InvalidateRect(window, nullptr, FALSE);
  g_Stylus.downPending = false;
  return true;
}

bool ViewTakesUp(HWND window, CNVConsoleView* view, POINT up) {
  int state = g_Shell.viewState;
  int dx = 0, dy = 0;
  // The flick is asked about first, so a drag that counts as one does not reach the view as an
  // ordinary up.
  if (view->DetectFlick(up.x, up.y, &dx, &dy, state)) {
    MoveBackToDown(window, view);
    view->HandleFlick(window, dx, dy);
    view->CancelTracking();
    return true;
  }
  if (view->LButtonUp(window, up.x, RelativeY(view, up.y), &state)) {
    // Stored before the move back, which reads the shell's state and writes it again; the other
    // way round the result of the up would overwrite the move's.
    g_Shell.viewState = state;
    MoveBackToDown(window, view);
    view->Refresh(g_Shell.viewState, window, nullptr, false);
    view->CancelTracking();
    return true;
  }
  return false;
}

// Looks up the point of the up, not of the down, so a stylus that slid onto another target
// triggers that one.
void TargetAtUp(HWND window, CNVConsoleView* view, POINT up) {
  Hit hit = HitTarget(up);
  if (!hit.target) return;
  switch (hit.kind) {
    case 1:
      OpenMainMenuAt(window, up.x, up.y, TPM_LEFTALIGN | TPM_TOPALIGN);
      return;
    case 5:
      if (!g_Stylus.refreshStarted) StartRefreshTarget(hit.location, hit.view);
      return;
    case 6:
    case 7:
      if (view) {
        int state = g_Shell.viewState;
        view->LButtonUp(window, up.x, RelativeY(view, up.y), &state);
        g_Shell.viewState = state;
      }
      return;
    case 8:
      // Drops what the view and the heading have cached, so the repaint builds both anew.
      if (view) view->ResetCache(-1);
      g_Shell.DropHeadingCache();
      InvalidateRect(window, nullptr, FALSE);
      return;
    default:
      // A double tap keeps the double-tap state its down installed.
      InstallTarget(window, hit, g_Stylus.doubleTap);
      return;
  }
}

}  // namespace

// The two indexes only choose the kind of download; neither is passed on to the updater. A
// negative location asks for the full manual download, location 3 with view -1 for the weather,
// and location 3 with view 2 for the maps, the latter two for all locations.
void StartRefreshTarget(int location, int viewIndex) {
  std::u16string arguments;
  int stage = NV_UPDATING_STAGE_REMEMBERED;
  if (location < 0) {
    arguments =
        FormatUpdaterCommandLine(UpdaterSwitch::kManualDownload, UpdaterArguments::kNone, 0);
  } else if (viewIndex < 0) {
    arguments = FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadWeather,
                                         UpdaterArguments::kAllLocations, 0);
    stage = NV_UPDATING_STAGE_FORECAST;
  } else {
    arguments = FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadMap,
                                         UpdaterArguments::kAllLocationsMaps, 0);
    stage = NV_UPDATING_STAGE_IMAGES;
  }
  StartUpdater(arguments.c_str());
  SetUpdatePending();
  BroadcastUpdateStarted();
  BroadcastUpdating(stage);
}

void OnStylusDown(HWND window, WPARAM, LPARAM point) {
  POINT p = PointOf(point);
  g_Stylus.down = p;
  g_Stylus.downTime = GetTickCount();
  g_Stylus.downPending = true;
  g_Stylus.refreshStarted = false;
  // Read before the timer is started below; otherwise every first tap would count as a double tap.
  g_Stylus.doubleTap = g_Shell.doubleTapTimer;
  // A running timer is not restarted, so the 200 ms count from the first tap. Of taps at 0, 150
  // and 250 ms the second is a double tap and the third begins a new pair. If SetTimer fails, the
  // next tap counts as single.
  if (!g_Shell.doubleTapTimer)
    g_Shell.doubleTapTimer = SetTimer(window, NV_TIMER_DOUBLE_TAP, 200, nullptr) != 0;

  CNVConsoleView* view = CurrentView();
  // Alert popups are not painted over a view with a child list, so such a view keeps its taps.
  // Elsewhere the tap that dismisses the popup does nothing more at its down.
  if (!(view && view->m_hList) && DismissAlertPopup(window)) {
    g_Shell.inputDown = false;
    g_Stylus.downPending = false;
    return;
  }
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  // The setting is tested too because LayoutClientArea fills in the menu square even without a tab
  // bar. The square lies at the bottom edge, so its menu opens upwards.
  if (ConsoleSettings().TestViewSettings(SLVIEW_TAB_BAR, 1) && Inside(g_Shell.menuSquare, p)) {
    g_Stylus.downPending = false;
    OpenMainMenuAt(window, windowRect.left + g_Shell.menuSquare.left + 17,
                   windowRect.top + g_Shell.menuSquare.top + 1, TPM_LEFTALIGN | TPM_BOTTOMALIGN);
    return;
  }
  // The icon and the location name lie inside the heading bar, so both are tested before the bar,
  // which would otherwise take their taps.
  if (Inside(g_Shell.headingIcon, p)) {
    g_Stylus.downPending = false;
    OpenMainMenuAt(window, windowRect.left + g_Shell.headingIcon.left + 20,
                   windowRect.top + g_Shell.headingIcon.top + 20, TPM_LEFTALIGN | TPM_TOPALIGN);
    return;
  }
  if (view && ViewContextMenu(window, view, p)) return;
  if (view && view->ShowsLocationMenu() && Inside(g_Shell.locationNameArea, p)) {
    LocationMenu(window, view, windowRect);
    return;
  }
  if (view && Inside(g_Shell.headingBar, p)) {
    if (view->OnHeadingTap(window, windowRect.right, windowRect.top + 20, g_Shell.viewState)) {
      InvalidateRect(window, nullptr, FALSE);
    }
    return;
  }
  TargetAtDown(window, view, p);
}

void OnStylusMove(HWND window, WPARAM, LPARAM point) {
  // Until something has taken the down, moves are dropped and the view stays still.
  if (g_Stylus.downPending) return;
  CNVConsoleView* view = CurrentView();
  if (!view) return;
  POINT p = PointOf(point);
  int state = g_Shell.viewState;
  if (view->MouseMove(window, p.x, RelativeY(view, p.y), &state)) {
    g_Shell.viewState = state;
    view->Refresh(state, window, nullptr, false);
  }
}

void OnStylusUp(HWND window, WPARAM, LPARAM point) {
  POINT up = PointOf(point);
  CNVConsoleView* view = CurrentView();
  // The stroke comes first because it applies whether or not the view took the down. The view gets
  // the up only if the tap is no longer pending, and what it declines goes to the touch targets.
  if (view && StrokeBetweenLocations(window, view, up)) return;
  if (!g_Stylus.downPending && view && ViewTakesUp(window, view, up)) return;
  g_Stylus.downPending = false;
  TargetAtUp(window, view, up);
}

bool TrackContextMenu(HINSTANCE, HWND window, int x, int y, UINT flags) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return true;
  // TrackPopupMenu returns only when the menu closes, so this handle is valid for the messages the
  // window gets meanwhile. Without TPM_RETURNCMD in the flags the choice arrives as WM_COMMAND.
  g_Shell.trackedMenu = menu;
  TrackPopupMenu(menu, flags & 0xFFFF, x, y, 0, window, nullptr);
  DestroyMenu(menu);
  g_Shell.trackedMenu = nullptr;
  return true;
}

void OnDoubleTapTimer(HWND window) {
  // SetTimer repeats until it is killed, and this timer is meant to run out once per tap.
  KillTimer(window, NV_TIMER_DOUBLE_TAP);
  g_Shell.doubleTapTimer = false;
}

void RefreshCurrentLocation(HWND window) {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  bool changed = false;
  {
    CLocationListLock lock;
    int selected = GetSelectedCity(false);
    CWeatherForecast* location = GetLocation(selected);
    if (location && IsLocationEnabled(selected, false)) {
      // Both updates run before their results are joined; calling them inside the || would skip
      // the second whenever the first reports a change.
      bool fresh = location->UpdateFreshnessStates(utc);
      bool dayNight = location->UpdateDayNightState(&utc);
      changed = fresh || dayNight;
    }
  }
  // With neither state changed the view is not redrawn. The lock is already released when the view
  // is told.
  if (!changed) return;
  CNVConsoleView* view = CurrentView();
  if (!view) return;
  view->OnLocationChanged(GetSelectedCity(false), g_Shell.viewState);
  view->Refresh(g_Shell.viewState, window, nullptr, false);
}
