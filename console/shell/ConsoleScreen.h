// The console's screen: the window sized against the task bar and the menu bar, the client
// area split into heading bar, view area and tab bar for portrait and landscape, one paint in
// its fixed order, the cached heading bar, the blinking update-status icon and the soft keys.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CNotificationEvent;
class CTouchTargetList;

// The touch targets of the last paint (tabs and the views' own).
extern CTouchTargetList g_ConsoleTouchTargets;

void LayoutClientArea(HWND window);
void UpdateScreenLayout();
[[nodiscard]] bool InitConsoleDialog(HWND window);
HWND CreateConsoleMenuBar(HWND window);
void UpdateSoftKeys();
void OnPaint(HWND window);
void RenderView(int viewIndex, HWND window, HDC dc);
bool DrawHeadingBar(HDC dc, const RECT& rect, bool highResolution, int viewIndex);
void DrawTabBarStatusIcon(HDC dc);
void ResetViewSelections();

// What a tap on an event's alert popup does: the touch-target kind, location index, view index
// and view state stored with the event (-1 where none is given).
struct AlertTapAction {
  int kind = 0;
  int location = -1;
  int viewIndex = -1;
  int viewState = -1;
};
[[nodiscard]] AlertTapAction AlertTapActionOf(const CNotificationEvent& event);
// Takes the next stored alert event and draws it as the current popup (the one before it stays
// as the previous popup); the touch targets become one target over the view area that runs the
// event's tap action, with the event id as its double-tap view state. Without an event the
// popup goes and the shown id becomes -1.
void ShowAlertPopup(HDC dc, const RECT& viewArea);
// Dismisses a shown alert popup while popups are enabled; true when one was dismissed.
bool DismissAlertPopup(HWND window);
// The tab-bar height: 26 pixels (42 on high-resolution screens), 1.5 times with large tabs.
[[nodiscard]] int TabBarHeight();
// The heading-bar height of the client area's shape (not yet asked of the view).
[[nodiscard]] int HeadingHeight(bool landscape);
[[nodiscard]] bool IsLandscape(int width, int height);
