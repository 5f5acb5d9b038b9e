// The Forecasts tab (view type 4): every shown location side by side, one list row each, in one
// of ten display modes that the view state selects (today's forecast, current conditions and
// their details, twelve days of temperatures, precipitation, humidity, wind or sun times, an
// icon timeline, a temperature graph). The day-chart modes put a chart row first that compares
// the locations' days as bars. Rows sort by any column. The list pattern of the console's list
// views does the list's life and caching; this class brings the rows, the columns per mode, the
// row painter, its menus, keys and the hand-over of an activated row.
#pragma once

#include <vector>

#include "console/views/forecasts/ForecastsCompare.h"
#include "console/views/forecasts/ForecastsModes.h"
#include "console/views/forecasts/ForecastsRowPainter.h"
#include "console/views/lists/NVConsoleListView.h"

class CNVConsoleViewForecasts : public CNVConsoleListView {
 public:
  CNVConsoleViewForecasts();
  ~CNVConsoleViewForecasts() override;

  void ResetCache(int reason) override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool GetTabImageName(SharedString& name) override;
  bool AddMenuItems(int state, HMENU menu) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool AddOptionsMenuItems(int state, HMENU menu) override;
  bool OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  bool HasTextSizes(int state) override;
  int GetTextSize(int state) override;
  void SetTextSize(int state, int size) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  LRESULT OnMeasureItem(int state, HWND mainWindow, LPARAM lParam) override;
  void OnMinuteChanged() override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnNext(int* state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // ---- The list pattern's hooks ----
  [[nodiscard]] int GetDisplayMode() const override { return m_nMode; }
  void SetDisplayMode(int mode) override { m_nMode = mode; }
  void CollectRows(std::vector<LPARAM>& rows) override;
  [[nodiscard]] int LayOutColumns(HDC dc, int mode) override;
  void DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT itemState) override;
  [[nodiscard]] PFNLVCOMPARE GetCompareFunction() override { return &CompareRows; }
  [[nodiscard]] int GetColumnCount() const override { return kForecastsListColumns; }
  [[nodiscard]] DWORD GetListStyle() const override;

  // The row height of the mode for the icon size and the text height of the list's bold font.
  [[nodiscard]] static int RowHeight(int mode, int iconSize, int textHeight);
  // The list's compare function, through the single instance.
  static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM key);
  // The painter's view of a row: mode, reference date, column widths, font, icons, chart series.
  [[nodiscard]] ForecastsRowContext GetRowContext(int item, bool focused) const;

  static CNVConsoleViewForecasts* s_pView;

  int m_nMode;
  int m_nRows;
  SYSTEMTIME m_Reference;
  int m_nColumnWidths[kForecastsListColumns];

 private:
  // The shown locations: every enabled one, the home location always. List lock held.
  [[nodiscard]] std::vector<CWeatherForecast*> ShownLocations() const;
  // The location of a row's data (0, the chart row: none), as the list holds it now; null for
  // one that has left the list. List lock held.
  [[nodiscard]] CWeatherForecast* LocationOfRow(LPARAM data) const;

  // A row's data is its place here plus one: the rows outlive a reload of the list, which frees
  // the location objects, so they name their locations by code.
  std::vector<CShownLocation> m_RowLocations;
  void AppendModeItems(HMENU menu, int checked);
  void PostActivation(HWND window, int row);
};
