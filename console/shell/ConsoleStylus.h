// What the stylus does in the console window (the menu square, the heading, the location name,
// the touch targets the views and the tab strip register while painting, the alert popup), the
// main-menu popup that several taps open, and the three timers of the window.
#pragma once

#include "platform/base/types.h"

void OnStylusDown(HWND window, WPARAM keys, LPARAM point);
void OnStylusMove(HWND window, WPARAM keys, LPARAM point);
void OnStylusUp(HWND window, WPARAM keys, LPARAM point);
// Rereads the selected location's freshness and day or night; the view repaints when either
// changed.
void RefreshCurrentLocation(HWND window);
// The double-tap window has closed.
void OnDoubleTapTimer(HWND window);
// Opens an empty popup at the screen point; WM_INITMENUPOPUP fills it with the main menu.
bool TrackContextMenu(HINSTANCE instance, HWND window, int x, int y, UINT flags);
// Starts the updater for a refresh target: its location and view index pick the switch.
void StartRefreshTarget(int location, int viewIndex);
