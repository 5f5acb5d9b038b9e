/*
 * Creates the window's shared state on the heap, so no static destructor runs for it at exit, and
 * releases its caches, tab bar and alert popups on request.
 */
#include "console/shell/ConsoleWindow.h"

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

// Keeps one retired popup: a second call replaces the first.
void CConsoleWindow::RetireAlertPopup() { previousAlertPopup = std::move(alertPopup); }
