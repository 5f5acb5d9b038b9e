/*
 * Holds the console's shared state and looks up its current view, checking the index on each call.
 */
#include "console/state/ConsoleWindow.h"

#include "console/tabbar/ConsoleTabBar.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/MyHdc.h"

CConsoleWindow& g_Shell = *new CConsoleWindow();

CConsoleWindow::CConsoleWindow() = default;
CConsoleWindow::~CConsoleWindow() = default;

void CConsoleWindow::DropHeadingCache() { headingCache.reset(); }

void CConsoleWindow::DropStatusIconCache() { statusIconCache.reset(); }

void CConsoleWindow::DropTabBar() { tabBar.reset(); }

void CConsoleWindow::DropAlertPopups() {
  alertPopup.reset();
  previousAlertPopup.reset();
}

void CConsoleWindow::RetireAlertPopup() { previousAlertPopup = std::move(alertPopup); }

// The range tests come before the array read; with viewCount 3, indexes 3 and -1 both fail.
bool IsValidViewIndex(int index) {
  return index >= 0 && index < g_Shell.viewCount && index < NV_MAX_VIEWS &&
         g_Shell.views[index] != nullptr;
}

// The pointer is borrowed: DeleteViews destroys the views under the location list's lock, so the
// data worker holds that lock while using it.
CNVConsoleView* CurrentView() {
  int index = g_Shell.currentView;
  return IsValidViewIndex(index) ? g_Shell.views[index].get() : nullptr;
}
