// The console's one top-level window: its class, its creation, and its window procedure with
// every broadcast of the suite it reacts to, the hand-overs of a second console start, the
// window's own commands, hot keys, the two key layouts and the navigation between tabs.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"

#define NV_CONSOLE_CLASS u"Skyloom"
#define NV_CONSOLE_TITLE u"Skyloom"

[[nodiscard]] ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className);
[[nodiscard]] bool InitInstance(HINSTANCE instance, int showCommand);
LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnHotKey(HWND window, int id, UINT modifiers);
LRESULT OnKeyDown(HWND window, int key, LPARAM lParam);
void NavigateUp(HWND window);
void NavigateDown(HWND window);
void NavigateLeft(HWND window);
void NavigateRight(HWND window);
void NavigateAction(HWND window);
// The tab index a key chooses in the active key layouts: 0 to 8, -2 for the menu popup, -1
// for a key in neither layout.
[[nodiscard]] int TabIndexForKey(int key);
