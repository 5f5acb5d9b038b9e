// The Earthquakes tab's list: every stored earthquake as one row of a plain report list with
// seven text columns (date, time, magnitude, place, depth, longitude, latitude), sortable by
// any column. Its view state is the selected quake's index in the earthquake list; Enter or a
// tap on a row shows that quake on the world map.
#pragma once

#include "console/views/NVConsoleView.h"
#include "console/views/lists/NVListSubclass.h"
#include "platform/base/types.h"
#include "platform/controls/listview.h"

class CEarthquake;

class CNVConsoleViewEarthquakeList : public CNVConsoleView {
 public:
  static constexpr int kColumns = 7;

  CNVConsoleViewEarthquakeList();
  ~CNVConsoleViewEarthquakeList() override;

  void ResetCache(int reason) override;
  void ReleaseCache() override;
  void SetDirty(bool dirty, int locationIndex) override;
  bool GetHeading(int state, CNVConsoleHeading& heading) override;
  bool GetTitle(SharedString& title) override;
  bool GetIconIndex(int& icon) override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void Deactivate(int state) override;
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int* state,
                     bool landscape, CWeatherForecast** locations, int count,
                     CTouchTargetList* targets) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;
  bool OnAction(HWND window, int* state) override;
  bool IsLocationIndependent() override;
  bool ShowsLocationMenu() override;
  bool IsAvailable(CWeatherForecast* location) override;

  // The text of a column for the quake, as its row shows it.
  [[nodiscard]] static SharedString CellText(const CEarthquake& quake, int column);
  // The sort order of two rows' quakes (their indexes) by the key (column + 1, negated for
  // descending): 1 when A is greater, -1 when it is less, 0 when they are equal, negated for a
  // negative key; 0 when either index names no quake or the key names no column.
  static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM key);

 private:
  void CreateList(HWND parent, HDC dc, const RECT& view);
  void SetUpColumns(HDC dc);
  void FillRows(int selected);
  // The text of a row's cell that the list asks for as it shows or reads it.
  static void SupplyRowText(NMLVDISPINFOW* info);
  void SelectRow(int row);
  [[nodiscard]] bool ReadRowData(int row, LPARAM* data) const;
  void PressListKey(int key);
  void PostShowOnMap(HWND window, LPARAM quake);

  CNVListSubclass m_Subclass;
};
