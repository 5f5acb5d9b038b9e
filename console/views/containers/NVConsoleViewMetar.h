// The METAR tab (view type 1): the selected location's weather stations as a map, one
// station's report and a list. A location without stations shows only the map.
#pragma once

#include "console/views/ShownLocation.h"
#include "console/views/containers/NVConsoleViewContainer.h"
#include "nvtexts/TextNames.h"

#define NV_METAR_CMD_MAP kTextStationMapItem
#define NV_METAR_CMD_STATION kTextStationReport
#define NV_METAR_CMD_LIST kTextStationList
#define NV_METAR_STR_TITLE kTextMetarView

class CNVConsoleViewMetar : public CNVConsoleViewContainer {
 public:
  CNVConsoleViewMetar();

  void OnLocationChanged(int locationIndex, int state) override;
  void SaveState() override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  bool AddMenuItems(int state, HMENU menu) override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  void Refresh(int state, HWND window, const RECT* area, bool erase) override;
  LRESULT OnDrawItem(int state, HWND mainWindow, LPARAM lParam) override;
  LRESULT OnMeasureItem(int state, HWND mainWindow, LPARAM lParam) override;
  bool OnCommandNotify1(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool OnCommandNotify2(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool OnAction(HWND window, int* state) override;
  bool OnNext(int* state) override;
  bool WantsContextMenu(int x, int y, int state) override;
  HMENU CreateContextMenu(int state) override;
  bool OnContextCommand(HWND window, int command, int state, int x, int y) override;
  bool AllowsFlick(int state) override;
  bool DetectFlick(int x, int y, int* dx, int* dy, int state) override;
  bool OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy, int state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool LocationMenuHasAllLocationsItem() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // The location of the last GenerateCache.
  CShownLocation m_pLocation;  // by code: found again under the list's lock
  // The station the map or the report showed last for that location (-1: none yet); the map
  // lights it again when the tab is shown anew.
  int m_nChosenStation;

 protected:
  bool OnOwnCommand(int state, HWND window, int command) override;
  [[nodiscard]] bool MayStepInside() const override;
  [[nodiscard]] bool ResetsStateAtFirst() const override { return false; }
  [[nodiscard]] bool WritesBackStylus() const override { return true; }
  // The map and the report both keep a station index: a step between them keeps the station.
  [[nodiscard]] int CarriedSubState(const Target& from, int to) const override;

 private:
  [[nodiscard]] bool HasStations() const;

  // The shell activated the tab (another tab was shown before) and has not built it since.
  bool m_bReturned;
};
