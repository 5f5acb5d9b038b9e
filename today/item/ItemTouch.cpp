// The pen on the item: a press remembered for the swipe it may become, a tap-and-hold that opens
// the popup menu, a swipe that moves to the next or previous location with a slide, and a tap
// that dismisses the alert overlay, opens the menu, picks a tab or carries out the touch target
// under it. The host's navigation and action keys move the selection and the focus.
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterStart.h"
#include "core/update/AutomaticUpdate.h"
#include "platform/shell/shell_ui.h"
#include "platform/text/wtext.h"
#include "skin/layout/SkinLayout.h"
#include "skin/touch/SkinCommandTarget.h"
#include "skin/touch/SkinObjectPress.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/ItemWindowState.h"
#include "today/item/TodayItem.h"
#include "today/list/TodayLocationList.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace {

// A press that moves no further than this (scaled) is a tap; a longer one within the time is a
// swipe.
constexpr int kSwipeDistance = 20;
constexpr DWORD kSwipeTime = 500;

// What a touch target asks the item to do.
enum TouchAction {
  kSelectLocation = 0,
  kPopupMenu = 1,
  kStartConsole = 2,
  kSelectLocationToo = 3,
  kStartSettings = 4,
  kStartDownload = 5,
  kSkinCommand = 6,
  kSelectLocationAlso = 7,
  kReloadSkin = 8,
  kRestart = 9,
  kRotationStart = 10,
  kRotationStop = 11,
  kRotationToggle = 12,
};

struct TouchHit {
  int action = 0;
  int values[4] = {-1, -1, -1, -1};
  SharedString text;
};

std::u16string InstallPath(const char16_t* program) {
  return std::u16string(DataPaths().m_InstallPath.GetText()) + u"\\" + program;
}

void StartProgram(const char16_t* program, const std::u16string& arguments) {
  std::u16string path = InstallPath(program);
  (void)LaunchApplication(path.c_str(), arguments.c_str(), true);
}

void StartDownload(const TouchHit& hit) {
  UpdaterSwitch which = UpdaterSwitch::kManualDownload;
  UpdaterArguments arguments = UpdaterArguments::kNone;
  int stage = 0;
  if (hit.values[0] >= 0) {
    bool weather = hit.values[1] < 0;
    which = weather ? UpdaterSwitch::kManualDownloadWeather : UpdaterSwitch::kManualDownloadMap;
    arguments = weather ? UpdaterArguments::kAllLocations : UpdaterArguments::kAllLocationsMaps;
    stage = weather ? 4 : 6;
  }
  std::u16string path = InstallPath(u"nvupdater.exe");
  std::u16string line = FormatUpdaterCommandLine(which, arguments, 0);
  (void)LaunchApplication(path.c_str(), line.c_str(), true);
  SetUpdatePending();
  BroadcastUpdateStarted();
  BroadcastUpdating(stage);
}

// A nested window's page chosen by a selector target; true when a page was switched.
bool ShowWindowPage(int value) {
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  int selected = GetCurrentSelectedCity();
  if (!IsLocationEnabled(selected, false) || !GetLocation(selected)) return false;
  CSkinLayout* layout = options->SkinLayout();
  return layout && layout->SelectWindowPage((value >> 12) & 0xFFF, value & 0xFFF);
}

void ToggleRotation() {
  if (TodayItem().window.rotationTimer) StopItemRotationTimer();
  else StartItemRotationTimer();
}

// Carries out a hit target; true when the item must restart once the touch lock is left.
bool CarryOut(const TouchHit& hit, POINT client) {
  char16_t text[64];
  swprintf(text, 64, u"%d %d %d", hit.values[0], hit.values[1], hit.values[2]);
  switch (hit.action) {
    case kSelectLocation:
    case kSelectLocationToo:
    case kSelectLocationAlso:
      if (hit.values[0] >= 0) {
        (void)today::SelectLocation(hit.values[0]);
        RequestRedraw(false);
      } else if (ShowWindowPage(hit.values[2])) {
        RequestRedraw(false);
      }
      return false;
    case kPopupMenu:
      ShowPopupMenu(client);
      return false;
    case kStartConsole:
      if (TodayItem().options.Lock()->EnableTodayScreenTouchHandling) StartProgram(u"Skyloom.exe", text);
      return false;
    case kStartSettings:
      StartProgram(u"Skytune.exe", text);
      return false;
    case kStartDownload:
      StartDownload(hit);
      return false;
    case kSkinCommand:
      // The target holds the command as evaluated; the skin engine finds the skin's own text for
      // it, so that what is started never comes from downloaded text.
      {
        auto options = TodayItem().options.Lock();
        if (CSkinLayout* layout = options->SkinLayout()) {
          if (RunSkinCommandTarget(layout, hit.text.GetText())) RequestRedraw(false);
        }
      }
      return false;
    case kReloadSkin:
      if (CSkinLayout* layout = TodayItem().options.Lock()->SkinLayout()) layout->Unload();
      RequestRedraw(false);
      return false;
    case kRestart:
      return true;
    case kRotationStart:
      StartItemRotationTimer();
      return false;
    case kRotationStop:
      StopItemRotationTimer();
      return false;
    case kRotationToggle:
      ToggleRotation();
      return false;
    default:
      return false;
  }
}

// Actions that change the skin layout run with touch locked, as the builder's passes read the
// layout under it; the others start programs, open menus or talk to the host, and run after it.
bool TouchesLayout(int action) {
  return action == kSelectLocation || action == kSelectLocationToo || action == kSelectLocationAlso ||
         action == kSkinCommand || action == kReloadSkin;
}

bool InStatusIcon(POINT client) {
  return !RectIsEmpty(StatusIconPlace().Lock()->iconRect) && RectHolds(StatusIconPlace().Lock()->iconRect, client);
}

void OpenStatusIconMenu() {
  int tabs = TodayItem().options.Lock()->GetTabBarHeight();
  POINT at{StatusIconPlace().Lock()->iconRect.left, StatusIconPlace().Lock()->iconRect.bottom};
  if (tabs > 0) at = POINT{0, tabs};
  ShowPopupMenu(at);
}

// The touch object found from the focus in a direction (-1: none left).
int NextTouchObject(CSkinLayout* layout, bool forward) {
  return layout->FindNextTouchObject(TodayItem().view.focusedObject, forward);
}

LRESULT UpOrDown(bool forward) {
  CTodayItemState& item = TodayItem();
  auto options = item.options.Lock();
  [[maybe_unused]] auto touch = item.touch.Lock();
  CSkinLayout* layout = options->SkinLayout();
  ItemView& view = item.view;
  LRESULT handled = FALSE;
  if (view.selected) {
    if (!layout) {
      view.focusedObject = -1;
    } else {
      int next = NextTouchObject(layout, forward);
      if (next >= 0) {
        if (next != view.focusedObject) RequestRedraw(false);
        view.focusedObject = next;
        handled = TRUE;
      } else if (forward) {
        view.focusedObject = -1;
      }
    }
  } else {
    view.selected = true;
    // Coming into the item from above starts at its first object, from below at its last.
    int next = layout ? (forward ? layout->FindEdgeTouchObject(true) : NextTouchObject(layout, false)) : -1;
    if (next >= 0) {
      view.focusedObject = next;
      RequestRedraw(false);
    } else if (forward) {
      view.focusedObject = 0;
    }
    handled = TRUE;
  }
  if (options->DrawTabs) RequestTabBarRedraw();
  else RequestRedraw(false);
  return handled;
}

bool PressFocusedObject() {
  CTodayItemState& item = TodayItem();
  auto options = item.options.Lock();
  [[maybe_unused]] auto touch = item.touch.Lock();
  CSkinLayout* layout = options->SkinLayout();
  if (!item.view.selected || item.view.focusedObject < 0 || !layout) return false;
  if (!ObjectHasBeenPressed(layout, item.view.focusedObject)) return false;
  RequestRedraw(false);
  return true;
}

}  // namespace

LRESULT OnPenDown(HWND hwnd, LPARAM lParam) {
  ItemWindowState& w = TodayItem().window;
  POINT client{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  if (!w.animating) {
    TodayItem().view.slideOffsetX = 0;
    TodayItem().view.slideOffsetY = 0;
    w.pressPoint = screen;
    w.pressTick = ItemTicks();
  }
  SHRGINFO gesture{sizeof(SHRGINFO), hwnd, client, SHRG_RETURNCMD};
  if (SHRecognizeGesture(&gesture) != GN_CONTEXTMENU) return 0;
  ShowPopupMenu(client);
  // The release of the hold is still to come to the item only when no menu took it; a mark left
  // behind would eat the next tap.
  w.contextMenuShown = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
  return 0;
}

LRESULT OnPenUp(HWND hwnd, LPARAM lParam) {
  ItemWindowState& w = TodayItem().window;
  POINT client{(short)LOWORD(lParam), (short)HIWORD(lParam)};
  POINT screen = client;
  ClientToScreen(hwnd, &screen);
  if (w.contextMenuShown) {
    w.contextMenuShown = false;
    return 0;
  }
  const DWORD held = ItemTicks() - w.pressTick;
  if (HasCachedPanel() && held < kSwipeTime) {
    int dx = screen.x - w.pressPoint.x, dy = screen.y - w.pressPoint.y;
    if (std::abs(dx) > ScaleX(kSwipeDistance) || std::abs(dy) > ScaleX(kSwipeDistance)) {
      OnSwipe(dx, dy);
      return 0;
    }
  }
  if (w.animating || held > kSwipeTime) return 0;
  if (DismissAlertOverlay()) {
    InvalidateItem();
    RequestRedraw(false);
    return 0;
  }
  if (InStatusIcon(client)) {
    OpenStatusIconMenu();
    return 0;
  }
  int tab = -1;
  if (TabBarHit(client, &tab)) {
    LogMessage(u"Tab %d tapped: location %d selected", tab, today::SelectLocation(tab));
    RequestRedraw(false);
    return 0;
  }
  (void)RunTouchTarget(client);
  return 0;
}

bool RunTouchTarget(POINT client) {
  TouchHit hit;
  bool found = false;
  {
    // A press may swap or page the skin: with the options locked first, as the builder does.
    [[maybe_unused]] auto options = TodayItem().options.Lock();
    auto targets = TodayItem().touch.Lock();
    int extra = 0;
    bool flag = false;
    CTouchTarget* target = targets->HitTest(client.x, client.y, &hit.action, &hit.values[0], &hit.values[1],
                                            &hit.values[2], &hit.values[3], &extra, &flag);
    if (target) {
      found = true;
      hit.text = target->m_Text;
    }
    if (found && TouchesLayout(hit.action)) (void)CarryOut(hit, client);
  }
  // No message goes to the host while the touch lock is held: a host waiting for this thread
  // while the builder waits for the lock would never let go.
  if (found && !TouchesLayout(hit.action) && CarryOut(hit, client)) RestartItem();
  return found;
}

void OnSwipe(int dx, int dy) {
  ItemWindowState& w = TodayItem().window;
  SIZE limit{};
  (void)DisplayBitmapSize(&limit);
  const double adx = std::abs((double)dx), ady = std::abs((double)dy);
  bool backward = false, slide = true;
  if (dy == 0 || adx / ady >= 2.0) {
    backward = dx >= 1;
    int step = backward ? std::min((int)(limit.cx * 40 / 400), 50) : std::max((int)(limit.cx * -40 / 400), -50);
    w.slideStep = POINT{step, 0};
  } else if (dx == 0 || ady / adx >= 2.0) {
    backward = dy >= 1;
    w.slideStep = POINT{0, (int)(limit.cy * (backward ? 40 : -40) / 400)};
  } else if (std::abs(dx) > ScaleX(kSwipeDistance) && std::abs(dy) > ScaleX(kSwipeDistance)) {
    backward = dx > 0;
    slide = false;
  }
  (void)today::GetNextCity(backward);
  if (slide) SetPanelBuilderPriority(true);
  RequestRedraw(false);
  if (slide) StartAnimationTimer();
}

void StartAnimationTimer() {
  ItemWindowState& w = TodayItem().window;
  w.animating = true;
  w.overlaysShown = false;
  HWND item = TodayItem().windows.item;
  if (!w.slideTimer && item) w.slideTimer = SetTimer(item, kSlideTimer, 40, nullptr) != 0;
}

void StopAnimationTimer() {
  ItemWindowState& w = TodayItem().window;
  if (w.slideTimer) {
    if (HWND item = TodayItem().windows.item) KillTimer(item, kSlideTimer);
    w.slideTimer = false;
    LogMessage(u"StopAnimationTimer");
  }
  w.animating = false;
  SetPanelBuilderPriority(false);
}

void SlideTick() {
  ItemWindowState& w = TodayItem().window;
  if (w.slideStep.x != 0 || w.slideStep.y != 0) {
    SIZE limit{};
    (void)DisplayBitmapSize(&limit);
    ItemView& view = TodayItem().view;
    int x = view.slideOffsetX + w.slideStep.x, y = view.slideOffsetY + w.slideStep.y;
    view.slideOffsetX = x;
    view.slideOffsetY = y;
    if (std::abs(x) > limit.cx || std::abs(y) > limit.cy) {
      // Out of sight: the panel waits there until the new one is built.
      view.slideOffsetX = (int)limit.cx;
      view.slideOffsetY = 0;
      w.slideStep = POINT{};
      StopAnimationTimer();
    }
  } else {
    StopAnimationTimer();
  }
  FinishSlideIfDone();
  InvalidateItem();
}

void FinishSlideIfDone() {
  ItemWindowState& w = TodayItem().window;
  const BuilderRequests& requests = TodayItem().requests;
  if (w.animating || w.overlaysShown || requests.redraw || requests.completeRedraw) return;
  if (GetCurrentSelectedCity() != PanelBuiltFor()) return;
  TodayItem().view.slideOffsetX = 0;
  TodayItem().view.slideOffsetY = 0;
  w.slideStep = POINT{};
  w.animating = false;
  w.overlaysShown = true;
  StopAnimationTimer();
}

LRESULT OnNavigationKey(WPARAM key) {
  switch (key) {
    case VK_RETURN:
      (void)PressFocusedObject();
      return FALSE;
    case VK_LEFT:
    case VK_RIGHT:
      TodayItem().view.selected = true;
      (void)today::GetNextCity(key == VK_LEFT);
      RequestRedraw(false);
      return FALSE;
    case VK_UP:
    case VK_DOWN:
      return UpOrDown(key == VK_DOWN);
    default:
      LogMessage(u"WM_TODAYCUSTOM_USERNAVIGATION unhandled action %d", (int)key);
      return FALSE;
  }
}

LRESULT OnActionKey(HWND hwnd) {
  if (PressFocusedObject()) return 0;
  // Otherwise the key acts as a tap at the item's top-left corner.
  (void)OnPenDown(hwnd, 0);
  (void)OnPenUp(hwnd, 0);
  return 0;
}
