// The item window's steps, on the host's window thread only, over its own state: the host's
// colours, the pen's last press, the slide animation, the busy blink, the clock tick and the
// timers. The window procedure (TodayItemWindow.cpp) dispatches to these.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "today/state/TodayItemState.h"

// The state itself is TodayItem().window (state/TodayItemState.h).

[[nodiscard]] inline bool RectIsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
[[nodiscard]] inline bool RectHolds(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// The highlight the home screen gets when its own highlight cannot be told from its text.
inline constexpr COLORREF kDefaultHighlight = RGB(0, 0, 156);

// Back to a fresh window's state (a new item, or a test).
void ResetItemWindowState();

// Painting and the host's questions.
LRESULT OnPaint(HWND hwnd);
void InvalidateItem();
// Sets the item's height after a panel (window thread); starts the extra-height step when it grows.
void SetItemHeight(int height);

// Pen and swipes.
LRESULT OnPenDown(HWND hwnd, LPARAM lParam);
LRESULT OnPenUp(HWND hwnd, LPARAM lParam);
void OnSwipe(int dx, int dy);
void FinishSlideIfDone();
void StartAnimationTimer();
void StopAnimationTimer();
// One step of the slide animation.
void SlideTick();
// Carries out the touch target under a client point; false when none was hit.
bool RunTouchTarget(POINT client);
// The host's navigation keys and its action key.
LRESULT OnNavigationKey(WPARAM key);
LRESULT OnActionKey(HWND hwnd);

// Timers and the busy state.
LRESULT OnTimer(UINT_PTR id);
void StartBusyTimer();
void StopBusyTimer();
void StartItemRotationTimer();
void StopItemRotationTimer();
// Every running timer of the item window, before the window goes.
void KillItemTimers();
[[nodiscard]] bool CheckToSeeIfItIsTimeToStopTheUpdater();
void CheckClockTick();
// The suite's broadcasts; false for a message that is none of them.
bool OnItemBroadcast(UINT msg, WPARAM wParam);

// The item's popup menu at a client point (its commands come back as WM_COMMAND).
void ShowPopupMenu(POINT client);
void OnMenuCommand(WPARAM wParam, LPARAM lParam);
