// CStationListPage: the weather stations of the location being edited, whose reports can give
// its current conditions. The user adds, shows, edits and deletes stations (each on the station
// info page), picks the station that gives the current conditions and sets how many stations
// the updater keeps for the location. The columns shown depend on the location's
// current-conditions source: a source that takes no station shows only the location's own
// ("Custom") row or nothing.
#pragma once

#include <memory>

#include "core/weather/StationRecord.h"
#include "nvtexts/TextNames.h"
#include "settings/pages/OptionsPage.h"

class CWeatherForecast;

// Row parameter bit of the "Custom" row (the location's own record) beside station rows, whose
// parameter is the station's index.
#define STATION_ROW_CUSTOM 0x2000
#define STATION_ROW_KIND_MASK 0xF000

class CStationListPage : public COptionsPage {
 public:
  enum {
    kDefaultButton = 0,
    kMaximumLabel = 1,
    kMaximumEdit = 2,
    kAddButton = 3,
    kShowButton = 4,
    kDeleteButton = 5,
    kList = 6,
    kSlots = 7,
  };

  CStationListPage();
  ~CStationListPage() override;

  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return kSlots - 1; }
  int GetTabTitleId(int) override { return kTextMetarView; }
  int GetControlSlotCount() override { return kSlots; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(HWND window, NMHDR* header) override;
  bool OnEnterKey(HWND control, LPARAM lParam) override;

  // The station info page's Apply: the station it edited (null when it had none). A new
  // station is added unless it has no code or one already listed; a listed one's row is shown
  // again. The host, disabled while a listed station was shown, is enabled again.
  void OnStationApplied(CStationRecord* station);

  // What the station info page edits: the location and the station handed over.
  [[nodiscard]] CWeatherForecast* GetLocation() const { return m_Location; }
  [[nodiscard]] CStationRecord* GetHandedStation() const { return m_HandedStation; }
  [[nodiscard]] int GetMaximum() const { return m_Maximum; }
  [[nodiscard]] bool IsAdding() const { return m_Adding; }

  void FillStationList(int selectRow);
  void SetDefaultStation();
  void AddStation();
  void ShowStation();
  void DeleteStation();

 private:
  void OpenStationInfo(CStationRecord* station);
  // The selected row's parameter, or -1 without a selection.
  [[nodiscard]] int SelectedRowParameter() const;
  void AddStationRow(int index, int selectRow);
  void SetRowText(int row, int column, LPCWSTR text);
  void PostShowCommand();

  CWeatherForecast* m_Location;
  int m_Maximum;
  bool m_Adding;
  // The record handed to the station info page: a listed station or m_NewStation.
  CStationRecord* m_HandedStation;
  std::unique_ptr<CStationRecord> m_NewStation;
};
