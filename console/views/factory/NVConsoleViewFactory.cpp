// The view classes behind the view types.
#include "console/views/factory/NVConsoleViewFactory.h"

#include "console/views/NVConsoleView.h"

#include "console/views/containers/NVConsoleViewEarthquakes.h"
#include "console/views/containers/NVConsoleViewMetar.h"
#include "console/views/custom/NVConsoleViewCustom.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeMap.h"
#include "console/views/forecast/NVConsoleViewForecast.h"
#include "console/views/forecasts/NVConsoleViewForecasts.h"
#include "console/views/maps/NVConsoleViewMaps.h"
#include "console/views/metar/NVConsoleViewMetarList.h"
#include "console/views/metar/NVConsoleViewMetarMap.h"
#include "console/views/metar/NVConsoleViewMetarStation.h"
#include "console/views/overview/NVConsoleViewMapOverview.h"
#include "core/options/NVUpdateOptions.h"

// Builds views on request and hands each to the caller as its sole owner, keeping no state between
// calls. CreateConsoleView picks the class for a view type and, for the two container tabs, calls
// CreateContainerSubView once per slot to fill them. A null result means there is nothing to show
// for that type or slot, so callers test for it. Custom views take a separate path, because they
// depend on a skin and an index instead of a type.
std::unique_ptr<CNVConsoleView> CreateContainerSubView(int viewType, int slot) {
  if (viewType == NV_VIEW_EARTHQUAKES) {
    if (slot == 0) return std::make_unique<CNVConsoleViewEarthquakeMap>();
    // Without kept earthquakes the tab has only its map for the life of the program.
    if (slot == 1 && NVUpdateOptions().GetExpireEarthquakes() != 0) {
      return std::make_unique<CNVConsoleViewEarthquakeList>();
    }
    // Reached by slot 1 when the expiry setting is 0, as well as by slots other than 0 and 1.
    return nullptr;
  }
  if (viewType == NV_VIEW_METAR) {
    switch (slot) {
      case 0:
        return std::make_unique<CNVConsoleViewMetarMap>();
      case 1:
        return std::make_unique<CNVConsoleViewMetarStation>();
      case 2:
        return std::make_unique<CNVConsoleViewMetarList>();
      default:
        return nullptr;
    }
  }
  return nullptr;
}

std::unique_ptr<CNVConsoleView> CreateConsoleView(int viewType) {
  switch (viewType) {
    case NV_VIEW_FORECAST:
      return std::make_unique<CNVConsoleViewForecast>();
    case NV_VIEW_FORECASTS:
      return std::make_unique<CNVConsoleViewForecasts>();
    case NV_VIEW_MAPS:
      return std::make_unique<CNVConsoleViewMaps>();
    case NV_VIEW_MAP_OVERVIEW:
      return std::make_unique<CNVConsoleViewMapOverview>();
    case NV_VIEW_EARTHQUAKES:
      // The second argument can be null. C++ leaves the order of the two calls open, so neither
      // sub-view's constructor may rely on the other having run.
      return std::make_unique<CNVConsoleViewEarthquakes>(CreateContainerSubView(viewType, 0),
                                                         CreateContainerSubView(viewType, 1));
    case NV_VIEW_METAR: {
      auto metar = std::make_unique<CNVConsoleViewMetar>();
      // Adds map, station and list in slot order; the bound has to match the cases in
      // CreateContainerSubView, or an added slot is never created.
      for (int slot = 0; slot < 3; ++slot)
        (void)metar->AddSubView(CreateContainerSubView(viewType, slot));
      return metar;
    }
    default:
      return nullptr;
  }
}

std::unique_ptr<CNVConsoleView> CreateCustomConsoleView(LPCWSTR skinPath, int viewIndex) {
  auto view = std::make_unique<CNVConsoleViewCustom>(skinPath);
  // Set only after construction, so the constructor cannot use the index.
  view->m_nViewIndex = viewIndex;
  return view;
}
