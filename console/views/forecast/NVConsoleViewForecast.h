// The Forecast tab (view type 2): the current location's forecast as an owner-drawn list, one
// row per day or per hour, in four display modes that the view state selects (summary, details,
// sun and moon, hourly). The list pattern of the console's list views does the list's life and
// caching; this class brings the rows, the columns per mode, the row painter, its menus and the
// keys that step through the modes.
#pragma once

#include <memory>
#include <vector>

#include "console/views/forecast/ForecastColumns.h"
#include "console/views/forecast/ForecastRowPainter.h"
#include "console/views/lists/NVConsoleListView.h"
#include "nvtexts/TextNames.h"

// The mode items of the view's menus and the details option.
#define NV_FORECAST_CMD_SUMMARY kTextForecastSummary
#define NV_FORECAST_CMD_DETAILS kTextDetails
#define NV_FORECAST_CMD_HOURLY kTextHourly
#define NV_FORECAST_CMD_SUN_AND_MOON kTextSunMoon
#define NV_FORECAST_CMD_DETAILS_MENU kTextDetailsOptions
#define NV_FORECAST_CMD_DETAILS_WIDE kTextConditionsTemperatures
// The "SLViewSettings" bit of the wide details layout.
#define SLVIEW_FORECAST_DETAILS_WIDE 0x00200000u

class CNVConsoleViewForecast : public CNVConsoleListView {
 public:
  CNVConsoleViewForecast();
  ~CNVConsoleViewForecast() override;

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
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnNext(int* state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool IsAvailable(CWeatherForecast* location) override;

  // ---- The list pattern's hooks ----
  [[nodiscard]] int GetDisplayMode() const override { return m_nMode; }
  void SetDisplayMode(int mode) override { m_nMode = mode; }
  void CollectRows(std::vector<LPARAM>& rows) override;
  [[nodiscard]] int LayOutColumns(HDC dc, int mode) override;
  void DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT itemState) override;
  [[nodiscard]] int AdjustRowHeight(int height) override;
  // The shown location's: its weather was cleared, or its last download failed.
  [[nodiscard]] std::u16string NoDataReason() const override;

  // The row painter's view of this list: mode, option, columns, font and icons.
  [[nodiscard]] ForecastRowContext GetRowContext() const;

  // The single instance, for the list's subclass procedure.
  static CNVConsoleViewForecast* s_pView;

  int m_nMode;
  int m_nRows;
  bool m_bHasPressure;
  bool m_bDetailsWide;
  // The widths of the last layout, which the row painter places its cells by.
  int m_nColumnWidths[kForecastListColumns];

 private:
  // Copies of the records the rows show, which the rows' data points at. The data worker frees
  // the location's records when it reloads them, and a row may still be painted before the list
  // is filled again; the copies live until the next fill, after the list's items are gone.
  std::vector<std::unique_ptr<CWeatherRecord>> m_RowRecords;

  // Appends the mode items, checked for the mode; hourly only when the location has hours.
  void AppendModeItems(HMENU menu, int checked);
};
