// The METAR tab's third sub-view: one owner-drawn row per weather station of the current
// location with its latest decoded observation in sixteen fixed columns (station, time, present
// weather, cloud, wind, temperature, feels-like, temperature at the location's elevation,
// pressure, visibility, humidity, dew point, longitude, latitude, distance, elevation).
// Activating a row shows that station's report. The list pattern of the console's list views
// keeps the list and its row bitmaps; this class brings the columns and the row painter.
#pragma once

#include <vector>

#include "console/views/lists/NVConsoleListView.h"

class CNVConsoleViewMetarList : public CNVConsoleListView {
 public:
  static constexpr int kColumns = 16;

  CNVConsoleViewMetarList();
  ~CNVConsoleViewMetarList() override;

  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  LRESULT OnMeasureItem(int state, HWND mainWindow, LPARAM lParam) override;
  bool OnAction(HWND window, int* state) override;
  bool IsAvailable(CWeatherForecast* location) override;

  // ---- The list pattern's hooks ----
  void CollectRows(std::vector<LPARAM>& rows) override;
  [[nodiscard]] int LayOutColumns(HDC dc, int mode) override;
  void DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT itemState) override;

  // Paints the station's row into the rectangle, column by column from the widths given, and
  // stops at the first column that starts beyond the rectangle's right edge. The text of a
  // cell that is only text is CellText's.
  void PaintRow(HDC dc, int station, const RECT& rect, bool day, const int widths[kColumns]);
  // The text of one of the plain columns 5 to 15 for the station; empty for other columns.
  [[nodiscard]] SharedString CellText(int station, int column) const;
  // The width of column 0 for the location's stations (code and name measured with the font
  // in the DC): at least Sx(40).
  [[nodiscard]] int MeasureStationColumn(HDC dc) const;

  // Set when the icon is lower than two text lines: the wind column is wider and its text on
  // one line.
  bool m_bCompact;
  int m_nColumnWidths[kColumns];

 private:
  void PostShowStation(HWND window, int station) const;
  // The list has the pattern's ten columns; the six more this list shows are added once.
  void EnsureSixteenColumns();
};
