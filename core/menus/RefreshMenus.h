// The refresh and online menus with their sub-menus (automatic update, data, update times,
// download counters). They need no console window: the console and the home-screen item both
// build them.
#pragma once

#include "platform/base/types.h"
#include "platform/menu/menu.h"

bool BuildRefreshMenu(HMENU menu, int locationIndex);
bool BuildAutomaticUpdateMenu(HMENU menu);
bool BuildDataManagementMenu(HMENU menu, int locationIndex);
bool BuildClearDataMenu(HMENU menu);
bool BuildUpdateTimesMenu(HMENU menu, int locationIndex);
bool BuildDownloadCountersMenu(HMENU menu);
bool BuildOnlineMenu(HMENU menu);
// "%ld bytes" up to 102400 bytes, then "%1.3lf Kb" up to 1048576, then "%1.3lf Mb".
void FormatByteSize(WCHAR* buffer, int length, DWORD bytes);
