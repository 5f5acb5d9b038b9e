// The console's tab strip: one tab per view available for the location (an icon, an optional
// label, the current tab on white), drawn once into a cached off-screen bitmap, scrolled so the
// current tab stays in sight on narrow screens, and a touch target for every other tab.
//
// Tabs are counted two ways: a tab's index in the tab bar (0 up to the tab count) and its tab
// number, the tab bar's first tab number plus the index, by which the console names its views.
#pragma once

#include "core/records/ConsoleSettings.h"
#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/TouchTarget.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CWeatherForecast;

// Appends the view as a tab (not yet measured); false when the tab bar already holds 16.
bool TabStripAddTab(CConsoleTabBar* tabBar, CNVConsoleView* view);

// Copies the strip into the rectangle of the DC, building the cache when it is missing or was
// built for another size, current tab or set of available tabs, and adds a touch target for
// every tab but the current one to the list (when given). Nothing is drawn while no location
// list is loaded.
void DrawConsoleTabs(CConsoleTabBar* tabBar, HWND window, HDC dc, const RECT* strip,
                     int currentTab, CWeatherForecast* location, CTouchTargetList* targets);

// Draws the whole strip for the location into a new cache of the tab bar (at least as wide as
// the rectangle); no cache when the memory DC cannot be made.
void BuildTabStripBitmap(CConsoleTabBar* tabBar, HDC dc, const RECT* strip, int currentTab,
                         CWeatherForecast* location);

// The width of the tab at the index, measured with the DC's font once and kept.
int GetTabWidth(CConsoleTabBar* tabBar, HDC dc, int index, LPCWSTR label, bool highResolution);

// A touch target for every available tab but the current one, where the last drawing put it:
// command 0, parameter 1 -1, parameter 2 the tab number, both passes.
void AddTabTouchTargets(CConsoleTabBar* tabBar, const RECT* strip, int currentTab,
                        CWeatherForecast* location, CTouchTargetList* targets);
