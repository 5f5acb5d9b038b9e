// The home-screen item's entry points and lifecycle: InitializeCustomItem (the host's ordinal
// 240) starts everything and makes the item window; CustomItemOptionsDlgProc (241) has no
// dialog of its own; the item window's WM_DESTROY takes everything down again. A hidden top-level
// window receives the suite's broadcasts for the item window, which is the host's child.
#pragma once

#include "platform/today/today_item.h"

HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent);
BOOL CustomItemOptionsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

void InitializeEverthing();
void ClearUpEverything();
void CreateTopLevelWindowToCatchMessages();
void DestroyTopLevelWindowToCatchMessages();
LRESULT TopLevelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TodayWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Throws the item's state away and starts it again (the skin's restart command).
void RestartItem();
