// The console's screen: the window sized against the task bar and the menu bar, the client
// area split into heading bar, view area and tab bar for portrait and landscape, one paint in
// its fixed order, the cached heading bar, the blinking update-status icon and the soft keys.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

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
// The tab-bar height: 26 pixels (42 on high-resolution screens), 1.5 times with large tabs.
[[nodiscard]] int TabBarHeight();
// The heading-bar height of the client area's shape (not yet asked of the view).
[[nodiscard]] int HeadingHeight(bool landscape);
[[nodiscard]] bool IsLandscape(int width, int height);
