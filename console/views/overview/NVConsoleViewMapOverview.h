// The map overview (view type 5): one list row per enabled location with its name, the time of
// its last image download and a small thumbnail of each of its enabled map pictures. A tap on a
// thumbnail opens the Maps tab of that location at that picture; a tap on a location without
// maps opens its first custom view.
#pragma once

#include <vector>

#include "console/views/lists/NVConsoleListView.h"

class CNVConsoleViewMapOverview : public CNVConsoleListView {
 public:
  CNVConsoleViewMapOverview();
  ~CNVConsoleViewMapOverview() override;

  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  bool OnAction(HWND window, int* state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // ---- The list pattern's hooks ----
  void CollectRows(std::vector<LPARAM>& rows) override;
  [[nodiscard]] int LayOutColumns(HDC dc, int mode) override;
  void DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT itemState) override;
  [[nodiscard]] int AdjustRowHeight(int height) override;
  [[nodiscard]] DWORD GetListStyle() const override;
  [[nodiscard]] DWORD GetListExStyle() const override;

  // The most enabled map pictures of any enabled location of the location list.
  [[nodiscard]] static int MaxEnabledMaps();
  // Whether the location at the index counts (enabled, or the home location).
  [[nodiscard]] static bool CountsAsEnabled(int index);
  // The row's text: the name, with the last image download when the location has maps.
  [[nodiscard]] static SharedString RowText(CWeatherForecast& location);

 private:
  void PostShow(HWND window, int location, int column);
  [[nodiscard]] int LastColumnWidth(int thumb) const;

  int m_nTextColumnWidth;
  int m_nMapColumns;
};
