// The METAR tab's second sub-view: one station's latest observation as a strip of decoded
// values and symbols (temperature, humidity, dew point, visibility, pressure, the weather
// symbol, the wind and up to four cloud layers) above a scrollable table of the station's
// identity and its raw METAR and TAF texts. The view state is the station's index.
#pragma once

#include <memory>
#include <vector>

#include "console/views/ShownLocation.h"
#include "console/views/NVConsoleView.h"
#include "console/views/metar/MetarReportTexts.h"
#include "core/drawing/MyHdc.h"

class CNVConsoleViewMetarStation : public CNVConsoleView {
 public:
  CNVConsoleViewMetarStation();
  ~CNVConsoleViewMetarStation() override;

  void ResetCache(int reason) override;
  void ReleaseCache() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void Deactivate(int state) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnKeyLeft(int* state, int key) override;
  bool OnKeyRight(int* state, int key) override;
  bool OnAction(HWND window, int* state) override;
  bool OnNext(int* state) override;
  bool OnHeadingTap(HWND window, int menuX, int menuY, int state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // The number of cloud columns the strip has room for beside its fixed cells.
  [[nodiscard]] static int CloudColumnCount(int areaWidth);
  // The cloud groups the strip's columns show, in the report's order: those before any change
  // group, at most the number of columns.
  [[nodiscard]] static std::vector<MetarGroup> CloudLayers(LPCWSTR report, int columns);

  std::unique_ptr<TMyHdc> m_pComposite;
  std::unique_ptr<TMyHdc> m_pTable;
  std::unique_ptr<TMyHdc> m_pStrip;
  int m_nScrollOffset;
  int m_nMetarRowHeight;
  int m_nTafRowHeight;
  bool m_bStripDay;
  CShownLocation m_pLocation;  // by code: found again under the list's lock
  int m_nSelectedStation;

 private:
  void BuildTable(HDC reference, bool grey);
  void BuildStrip(HDC reference, bool grey, bool day);
  void DrawWeatherSymbol(HDC dc, const RECT& cell, bool day);
  void DrawWindCell(HDC dc, const RECT& cell);
  void DrawCloudColumns(HDC dc, const RECT& area, bool day);
  [[nodiscard]] int MeasureTextRow(HDC dc, LPCWSTR text) const;
  [[nodiscard]] int StripHeight() const;
};
