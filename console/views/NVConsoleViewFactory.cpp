// The view classes behind the view types. Views that are not built yet are pages of their own
// type that paint an empty page, so that the tab order and the type table stay as they will be.
#include "console/views/NVConsoleViewFactory.h"

#include "console/views/NVConsoleView.h"

#include "console/views/NVConsoleViewPending.h"
#include "console/views/custom/NVConsoleViewCustom.h"
#include "console/views/forecast/NVConsoleViewForecast.h"

std::unique_ptr<CNVConsoleView> CreateConsoleView(int viewType) {
  if (viewType == NV_VIEW_FORECAST) return std::make_unique<CNVConsoleViewForecast>();
  return std::make_unique<CNVConsoleViewPending>(viewType);
}

std::unique_ptr<CNVConsoleView> CreateCustomConsoleView(LPCWSTR skinPath, int viewIndex) {
  auto view = std::make_unique<CNVConsoleViewCustom>(skinPath);
  view->m_nViewIndex = viewIndex;
  return view;
}
