// The console's shell state: the process-wide variables of the window thread that start-up, the
// main window, painting, stylus input, the data worker and the commands share, and the start-up
// and shut-down steps that set them (the command line, the hand-over to a running console, the
// view list in its fixed order, the clean-up before the window goes).
#pragma once

#include <atomic>

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "platform/kernel/kernel.h"

class CNVConsoleView;
class CConsoleTabBar;
class TMyHdc;

#define NV_CONSOLE_CLASS u"Skyloom"
#define NV_CONSOLE_TITLE u"Skyloom"
#define NV_MAX_VIEWS 16

// Timers of the main window.
#define NV_TIMER_ANIMATION 133
#define NV_TIMER_MINUTE 134
#define NV_TIMER_BLINK 135
#define NV_TIMER_DOUBLE_TAP 136
// The private message that makes every view release its caches.
#define NV_MSG_RELEASE_CACHES 0x3FF

struct CConsoleShellState {
  HWND mainWindow = nullptr;
  HINSTANCE instance = nullptr;
  // From the command line; -1 when not given. The data worker reads the location.
  std::atomic<int> requestedLocation{-1};
  int requestedViewType = -1;
  int requestedViewState = -1;
  SharedString commandLineSkin;
  CNVConsoleView* views[NV_MAX_VIEWS] = {};
  int viewCount = 0;
  // Read by the data worker, which refreshes the current view.
  std::atomic<int> currentView{0};
  std::atomic<int> viewState{0};
  int locationViewsEnd = 0;
  int busyState = 0;
  int updateStage = 0;
  SYSTEMTIME lastLocalTime = {};
  bool blinkTimer = false;
  bool doubleTapTimer = false;
  bool headingShowsTime = false;
  TMyHdc* headingCache = nullptr;
  TMyHdc* statusIconCache = nullptr;
  int statusIconBusy = -1;
  int statusIconStage = -1;
  CConsoleTabBar* tabBar = nullptr;
  TMyHdc* alertPopup = nullptr;
  TMyHdc* previousAlertPopup = nullptr;
  int alertPopupId = 0;
  RECT viewArea = {};
  RECT headingBar = {};
  RECT tabBarRect = {};
  RECT menuSquare = {};
  RECT headingIcon = {};
  RECT locationNameArea = {};
  bool landscape = false;
  bool inputDown = false;
  // What the heading cache was drawn for.
  int headingLocation = -2;
  int headingViewIndex = -2;
  int headingViewState = 0;
  int lastPaintedView = -1;
  int lastPaintedViewState = 0;
  bool fullScreen = false;
  bool doneButton = false;
  HWND menuBar = nullptr;
  // The popup that TrackContextMenu is tracking; WM_INITMENUPOPUP fills it with the main menu.
  HMENU trackedMenu = nullptr;
  DWORD notificationOptions = 0;
};

extern CConsoleShellState g_Shell;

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

// Reads "Options" of the notifications key (writing 0x1010E back when it is missing).
void LoadNotificationOptions(DWORD* options, HKEY root);

[[nodiscard]] bool IsValidViewIndex(int index);
// Steps from the current view to the first one available for the selected location.
void SelectUsableView(bool forward, bool wrap);
// The current view, or null.
[[nodiscard]] CNVConsoleView* CurrentView();
