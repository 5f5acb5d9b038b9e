// The item window's procedure: painting the finished panel (or the watermark and the loading
// banner before the first), the host's questions, selection and colours, the pen, the keys, the
// timers and the suite's broadcasts as requests to the panel builder. It never loads data or
// draws weather.
#include "core/base/LogSink.h"
#include "core/drawing/LoadingBanner.h"
#include "core/drawing/ScreenDpi.h"
#include "core/signalling/Signalling.h"
#include "platform/today/today_item.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/ItemWindowState.h"
#include "today/item/TodayItem.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/statusicon/UpdateStatusIcon.h"
#include "today/tabbar/TodayTabColours.h"
#include "skin/layout/SkinLayout.h"
#include "core/locations/LocationList.h"

namespace {

COLORREF HostColour(HWND hwnd, DWORD which) {
  return (COLORREF)SendMessageW(GetParent(hwnd), TODAYM_GETCOLOR, which, 0);
}

// Asks the host for its three colours and requests a redraw only if one differs from the stored
// set. OnQueryRefreshCache clears hostColoursRead when it hands out a height, so the next paint
// reads them again.
void ReadHostColours(HWND hwnd) {
  ItemWindowState& w = TodayItem().window;
  COLORREF text = HostColour(hwnd, TODAYCOLOR_TEXT);
  COLORREF highlight = HostColour(hwnd, TODAYCOLOR_HIGHLIGHT);
  COLORREF highlightedText = HostColour(hwnd, TODAYCOLOR_HIGHLIGHTEDTEXT);
  // Equal highlight and highlighted text would make marked text vanish. With both at RGB(255, 255,
  // 255) the highlight becomes RGB(0, 0, 156); the replaced value is the one stored, so the same
  // host colours compare equal next time.
  w.defaultHighlightUsed = highlight == highlightedText;
  if (w.defaultHighlightUsed) {
    LogMessage(u"TodayColour highlight = 0x%X  highlightedtext = 0x%X - setting default highlight colour",
               (unsigned)highlight, (unsigned)highlightedText);
    highlight = kDefaultHighlight;
  }
  ItemView& view = TodayItem().view;
  if (text != view.textColour || highlight != w.highlightColour || highlightedText != w.highlightedTextColour) {
    view.textColour = text;
    w.highlightColour = highlight;
    w.highlightedTextColour = highlightedText;
    RequestRedraw(false);
  }
  SetTabBarColours(TodayTabColours{text, highlight, highlightedText, w.defaultHighlightUsed});
  view.hostColoursRead = true;
}

void CheckScreenSize(HWND hwnd, bool firstPaint) {
  ItemWindowState& w = TodayItem().window;
  SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The first paint always goes on, as there is no earlier size to compare with. Later only a
  // change does, for example 240 by 320 turning into 320 by 240.
  if (!firstPaint && screen.cx == w.lastScreenSize.cx && screen.cy == w.lastScreenSize.cy) return;
  LogMessage(u"Screen size has changed from %d %d to %d %d", (int)w.lastScreenSize.cx, (int)w.lastScreenSize.cy,
             (int)screen.cx, (int)screen.cy);
  w.lastScreenSize = screen;
  LogMessage(u"Today Screen orientation changed - starting Extra Height Delay Timer");
  // Setting a timer with the same window and id restarts its wait, so turning the screen again
  // within the 15 seconds postpones the tick.
  w.orientationTimer = SetTimer(hwnd, kOrientationTimer, 15000, nullptr) != 0;
  RequestRedraw(false);
}

// The host is given a height once per change: SetItemHeight or start-up sets resizePending and
// this answer takes it back, so later queries get FALSE until it is set again. The clock check
// runs on each query, even without a record.
LRESULT OnQueryRefreshCache(TODAYLISTITEM* record) {
  CheckClockTick();
  ItemView& view = TodayItem().view;
  if (!record || !view.resizePending) return FALSE;
  record->cyp = (DWORD)view.height.load();
  view.resizePending = false;
  view.hostColoursRead = false;
  return TRUE;
}

LRESULT OnReceivedSelection() {
  ItemView& view = TodayItem().view;
  // An item already selected keeps its focused object, as the pen and key handlers mark the
  // selection themselves. Only a fresh selection starts with no object focused, -1.
  if (view.selected) return TRUE;
  view.selected = true;
  view.focusedObject = -1;
  RequestTabBarRedraw();
  return TRUE;
}

LRESULT OnLostSelection() {
  ItemView& view = TodayItem().view;
  if (view.selected) {
    view.selected = false;
    view.focusedObject = -1;
    RequestRedraw(false);
  }
  return FALSE;
}

void OnPanelFinished() {
  // Zero or less gives no height to apply, so the present one stays. A slide that is done has its
  // offsets cleared before the repaint is asked for, so the new panel is drawn in place.
  int needed = NeededItemHeight();
  if (needed > 0) SetItemHeight(needed);
  FinishSlideIfDone();
  InvalidateItem();
}

LRESULT OnWindowPosChanged(const WINDOWPOS* pos) {
  // A redraw is asked for only when the size or position may have changed and the change allowed
  // activation. SetItemHeight resizes with SWP_NOACTIVATE, so its own change does not come back as
  // another request here.
  if (pos && !(pos->flags & SWP_NOACTIVATE) && (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOMOVE))) {
    RequestRedraw(true);
  }
  return 0;
}

// The status icon is shown when the options or the skin ask for it and the builder runs; it is
// highlighted when the focus rests on it (the item is selected, without a tab bar, and no skin
// object has the focus).
void FillStatusIcon(PanelPaint* paint) {
  CTodayItemState& item = TodayItem();
  {
    auto options = item.options.Lock();
    CSkinLayout* layout = options->SkinLayout();
    paint->statusIcon = (options->ShowSettingsButton() || (layout && layout->HasSettingsButton())) &&
                        item.requests.running.IsSet();
    paint->statusSelected = item.view.selected && !options->DrawTabs &&
                            !(layout && layout->HasObjectIndex(item.view.focusedObject));
  }
  paint->location = GetCurrentSelectedCity();
  paint->highlight = item.window.highlightColour;
}

}  // namespace

void InvalidateItem() {
  if (HWND item = TodayItem().windows.item) InvalidateRect(item, nullptr, FALSE);
}

LRESULT OnPaint(HWND hwnd) {
  ItemWindowState& w = TodayItem().window;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Must be read before GetClientRect overwrites it: the stored rectangle stays empty until a
  // paint has seen a real size.
  const bool firstPaint = RectIsEmpty(w.clientRect);
  GetClientRect(hwnd, &w.clientRect);
  // The first paint ends the builder's start-up delay: the item is on the screen.
  if (firstPaint) WakeBuilder();
  CheckScreenSize(hwnd, firstPaint);
  const ItemView& view = TodayItem().view;
  if (!view.hostColoursRead) ReadHostColours(hwnd);
  COLORREF oldColour = SetTextColor(dc, view.textColour);
  SIZE display{};
  if (DisplayBitmapSize(&display) &&
      (display.cx != w.clientRect.right - w.clientRect.left || display.cy != w.clientRect.bottom - w.clientRect.top)) {
    RequestRedraw(true);
  }
  PanelPaint paint;
  paint.client = w.clientRect;
  paint.slideOffset = POINT{view.slideOffsetX, view.slideOffsetY};
  paint.overlaysShown = w.overlaysShown;
  FillStatusIcon(&paint);
  // Without a panel to paint, the host draws its watermark as the background; a zero answer falls
  // back to the plain window colour. The loading banner goes over either.
  if (!PaintPanels(dc, paint)) {
    TODAYDRAWWATERMARKINFO info{dc, w.clientRect, hwnd};
    if (!SendMessageW(GetParent(hwnd), TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info))) {
      FillRect(dc, &w.clientRect, GetSysColorBrush(COLOR_WINDOW));
    }
    DrawLoadingBanner(dc, w.clientRect.left, w.clientRect.top, w.clientRect.right, w.clientRect.bottom, nullptr);
  }
  SetTextColor(dc, oldColour);
  EndPaint(hwnd, &ps);
  return 0;
}

// Stores the new height for the host's next refresh query and also resizes the window at once. An
// unchanged height returns early, so a finished panel of the same height causes no resize.
void SetItemHeight(int height) {
  CTodayItemState& state = TodayItem();
  ItemWindowState& w = state.window;
  HWND item = state.windows.item;
  if (!item || height == state.view.height) return;
  if (height > state.view.height) {
    LogMessage(u"Today Screen Height increased - starting Extra Height Delay Timer");
    // Only growth sets the extra pixel and its five-second timer. At a scale of 1 a height of 80
    // is then shown as 80 - 1 + 1 = 80, and without the flag as 79.
    w.extraHeight = true;
    w.extraHeightTimer = SetTimer(item, kExtraHeightTimer, 5000, nullptr) != 0;
  }
  state.view.resizePending = true;
  state.view.height = height;
  RECT rc{};
  GetClientRect(item, &rc);
  MapWindowPoints(item, GetParent(item), reinterpret_cast<POINT*>(&rc), 2);
  // A width below 1, as with the 0 by 0 window at creation, is replaced by a scaled 240.
  int width = rc.right - rc.left < 1 ? ScaleX(240) : rc.right - rc.left;
  // The host takes the bottom as inclusive; the extra pixel makes it see a change again later.
  int shown = height - 1 + (w.extraHeight ? ScaleY(1) : 0);
  SetWindowPos(item, nullptr, rc.left, rc.top, width, shown, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void ResetItemWindowState() {
  CTodayItemState& item = TodayItem();
  item.window = ItemWindowState{};
  item.view.focusedObject = -1;
  item.view.slideOffsetX = 0;
  item.view.slideOffsetY = 0;
  item.view.textColour = 0;
  item.view.busyPhase = 0;
}

LRESULT TodayWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CTodayItemState& item = TodayItem();
  ItemWindowState& w = item.window;
  switch (msg) {
    case WM_PAINT:
      return OnPaint(hwnd);
    case WM_ERASEBKGND:
      // Claims the erase as done, so the background is not wiped before OnPaint covers it, which
      // would flicker.
      return 1;
    case WM_MOVE:
      if (lParam != w.lastMoveParam) {
        w.lastMoveParam = lParam;
        RequestRedraw(true);
      }
      return 0;
    case WM_SIZE:
      if (lParam != w.lastSizeParam) {
        w.lastSizeParam = lParam;
        LogMessage(u"WM_SIZE received %d by %d which has changed", (int)LOWORD(lParam), (int)HIWORD(lParam));
        RequestRedraw(true);
        WakeBuilder();
      }
      return 0;
    case WM_WINDOWPOSCHANGED:
      return OnWindowPosChanged(reinterpret_cast<const WINDOWPOS*>(lParam));
    case WM_TODAY_NEED_BACKGROUND:
      BuildBackground();
      WakeBuilder();
      return 0;
    case WM_TODAY_PANEL_FINISHED:
      OnPanelFinished();
      return 0;
    case WM_TODAY_ROTATION:
      if (wParam) StartItemRotationTimer();
      else StopItemRotationTimer();
      return 0;
    case WM_COMMAND:
      OnMenuCommand(wParam, lParam);
      return 0;
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_LBUTTONDOWN:
      if (!item.view.selected) SendMessageW(GetParent(hwnd), TODAYM_TOOKSELECTION, reinterpret_cast<WPARAM>(hwnd), 0);
      item.view.selected = true;
      return OnPenDown(hwnd, lParam);
    case WM_LBUTTONUP:
      return OnPenUp(hwnd, lParam);
    case WM_TODAYCUSTOM_CLEARCACHE:
      LogMessage(u"WM_TODAYCUSTOM_CLEARCACHE");
      return 0;
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE:
      return OnQueryRefreshCache(reinterpret_cast<TODAYLISTITEM*>(wParam));
    case WM_TODAYCUSTOM_RECEIVEDSELECTION:
      return OnReceivedSelection();
    case WM_TODAYCUSTOM_LOSTSELECTION:
      return OnLostSelection();
    case WM_TODAYCUSTOM_USERNAVIGATION:
      return OnNavigationKey(wParam);
    case WM_TODAYCUSTOM_ACTION:
      return OnActionKey(hwnd);
    case WM_DESTROY:
      LogMessage(u"WM_DESTROY");
      // The timers go before the window they run on, and before the state they touch.
      KillItemTimers();
      FreePanels();
      ClearUpEverything();
      // The handle is cleared last: code such as StopAnimationTimer needs it to kill a timer.
      item.windows.item = nullptr;
      return 0;
    default:
      // Broadcast ids are registered at run time, so they cannot be case labels; one that
      // OnItemBroadcast does not know gets the default handling.
      if (msg >= 0xC000 && OnItemBroadcast(msg, wParam)) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
