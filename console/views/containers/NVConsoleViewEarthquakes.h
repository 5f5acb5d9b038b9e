// The Earthquakes tab (view type 6): the world map of recent earthquakes and, while the updater
// keeps earthquakes, their list. The tab never changes the selected location.
#pragma once

#include "console/views/containers/NVConsoleViewContainer.h"
#include "nvtexts/TextNames.h"

// The sub-view items of the tab's menus and its heading pop-up.
#define NV_QUAKES_CMD_MAP 31120
#define NV_QUAKES_CMD_LIST 31121
#define NV_QUAKES_STR_MAP kTextWorldMap
#define NV_QUAKES_STR_LIST kTextEarthquakeList
#define NV_QUAKES_STR_TITLE kTextEarthquakesView

class CNVConsoleViewEarthquakes : public CNVConsoleViewContainer {
 public:
  // Slot 0 the map; slot 1 the list, which may be null (no list while earthquakes expire at 0).
  CNVConsoleViewEarthquakes(std::unique_ptr<CNVConsoleView> map, std::unique_ptr<CNVConsoleView> list);

  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  bool AddMenuItems(int state, HMENU menu) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  bool OnAction(HWND window, int* state) override;
  bool OnNext(int* state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

 protected:
  bool OnOwnCommand(int state, HWND window, int command) override;
};
