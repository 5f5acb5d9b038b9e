// The view classes behind the view types. Views that are not built yet are pages of their own
// type that paint an empty page, so that the tab order and the type table stay as they will be.
#include "console/views/NVConsoleViewFactory.h"

#include <new>

#include "console/views/NVConsoleViewPending.h"
#include "console/views/forecast/NVConsoleViewForecast.h"

CNVConsoleView* CreateConsoleView(int viewType) {
  if (viewType == NV_VIEW_FORECAST) return new (std::nothrow) CNVConsoleViewForecast();
  return new (std::nothrow) CNVConsoleViewPending(viewType);
}

CNVConsoleView* CreateCustomConsoleView(LPCWSTR, int) { return nullptr; }
