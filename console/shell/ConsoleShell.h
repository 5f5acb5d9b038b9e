// The console's shell: the main window's timers and private messages, and the view list in its
// fixed order (ConsoleViewList.cpp) over the window state (ConsoleWindow.h). The start-up and
// shut-down steps that drive them sit above, in program/ConsoleStartup.h.
#pragma once

#include "console/state/ConsoleWindow.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

// Timers of the main window.
#define NV_TIMER_ANIMATION 133
#define NV_TIMER_MINUTE 134
#define NV_TIMER_BLINK 135
#define NV_TIMER_DOUBLE_TAP 136
// The private message that makes every view release its caches.
#define NV_MSG_RELEASE_CACHES 0x3FF
// The data worker's word that it has reloaded the options: every view drops what it drew with
// the former ones (units, icons, texts) and the screen is drawn again.
#define NV_MSG_OPTIONS_RELOADED 0x3FE

void BuildViewList(HWND window, LPCWSTR skin);
void DeleteViews();
void SaveAllStates();

// Steps from the current view to the first one available for the selected location.
void SelectUsableView(bool forward, bool wrap);
