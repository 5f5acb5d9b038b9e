// The console's window state: the variables of the window thread that start-up, the main
// window, painting, stylus input, the data worker, the menus and the commands share. The window
// owns its views, its tab bar and its cached pictures; each cache has one function that drops it,
// after which the next paint builds it anew. It sits below all of them, so that the menus and
// the commands read the current view without reaching up into the shell.
#pragma once

#include <atomic>
#include <memory>

#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"

class CNVConsoleView;
class CConsoleTabBar;
class TMyHdc;

#define NV_MAX_VIEWS 16

class CConsoleWindow {
 public:
  CConsoleWindow();
  ~CConsoleWindow();
  CConsoleWindow(const CConsoleWindow&) = delete;
  CConsoleWindow& operator=(const CConsoleWindow&) = delete;

  void DropHeadingCache();
  void DropStatusIconCache();
  // The tabs are made again from the views of that moment.
  void DropTabBar();
  // The popup shown and the one shown before it.
  void DropAlertPopups();
  // The popup shown becomes the one shown before it (which is dropped); none is shown.
  void RetireAlertPopup();

  HWND mainWindow = nullptr;
  HINSTANCE instance = nullptr;
  // From the command line; -1 when not given. The data worker reads the location.
  std::atomic<int> requestedLocation{-1};
  int requestedViewType = -1;
  int requestedViewState = -1;
  SharedString commandLineSkin;
  std::unique_ptr<CNVConsoleView> views[NV_MAX_VIEWS];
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
  std::unique_ptr<TMyHdc> headingCache;
  std::unique_ptr<TMyHdc> statusIconCache;
  int statusIconBusy = -1;
  int statusIconStage = -1;
  std::unique_ptr<CConsoleTabBar> tabBar;
  std::unique_ptr<TMyHdc> alertPopup;
  std::unique_ptr<TMyHdc> previousAlertPopup;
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
  // The data worker's load count the heading was drawn at: a skin's heading shows the weather.
  unsigned headingDataGeneration = 0;
  int lastPaintedView = -1;
  int lastPaintedViewState = 0;
  // Per view, the data worker's load count its cache was last made at (DataGeneration).
  unsigned viewDataGeneration[NV_MAX_VIEWS] = {};
  bool fullScreen = false;
  bool doneButton = false;
  HWND menuBar = nullptr;
  // The popup that TrackContextMenu is tracking; WM_INITMENUPOPUP fills it with the main menu.
  HMENU trackedMenu = nullptr;
  // A popup menu of the window is open (from WM_ENTERMENULOOP to WM_EXITMENULOOP): the menus it
  // shows must stay whole until it closes, whatever broadcasts arrive meanwhile.
  bool menuOpen = false;
  DWORD notificationOptions = 0;
};

// The one window of the program. Never destroyed: its views and pictures hold the platform's
// drawing objects, whose tables end before a global's destructor would run; ExitCleanUp drops
// them while those tables live.
extern CConsoleWindow& g_Shell;

// True when a view stands at the index of the list.
[[nodiscard]] bool IsValidViewIndex(int index);
// The current view, or null.
[[nodiscard]] CNVConsoleView* CurrentView();
