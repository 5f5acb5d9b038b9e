// The console's shell: the window state (ConsoleWindow.h) with the start-up and shut-down steps
// that set it (the command line, the hand-over to a running console, the view list in its fixed
// order, the clean-up before the window goes).
#pragma once

#include "console/state/ConsoleWindow.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/window/window.h"

#define NV_CONSOLE_CLASS u"Skyloom"
#define NV_CONSOLE_TITLE u"Skyloom"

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

// ---- Start-up and shut-down ----

// The program: start, message loop, end. Returns the exit code.
int RunConsole(HINSTANCE instance, LPCWSTR commandLine);

// What the command line asks for.
struct CConsoleRequest {
  int location = -1;
  int viewType = -1;
  int viewState = -1;
  SharedString skin;
};
// Reads "L V S", "L V", "L" or "L skin"; a skin name is looked for as given, in the skins
// folder and in its folder "47002".
[[nodiscard]] CConsoleRequest ParseConsoleCommandLine(LPCWSTR commandLine);

// True when a running console was found and handed the request.
bool IsAnotherInstanceAlreadyRunning(int location, int viewType, int viewState, LPCWSTR skin);

void BuildViewList(HWND window, LPCWSTR skin);
void DeleteViews();
void SaveAllStates();
void ExitCleanUp();

[[nodiscard]] WPARAM PackViewAndLocation(int viewType, int location);
void UnpackViewAndLocation(WPARAM packed, int* viewType, int* location);


// Steps from the current view to the first one available for the selected location.
void SelectUsableView(bool forward, bool wrap);
