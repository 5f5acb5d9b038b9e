// CStationInfoPage: the details of one weather station of a location (its code, name, position
// and elevation), opened by the station list page for a listed station or a new one. A
// four-letter code typed for a station without a position is looked up in the device's station
// archive, which fills in the position and elevation; a button opens the station's web page.
#pragma once

#include "nvtexts/TextNames.h"
#include "settings/pages/OptionsPage.h"

class CStationListPage;
class CStationRecord;
class CWeatherForecast;

class CStationInfoPage : public COptionsPage {
 public:
  enum {
    kCodeLabel = 0,
    kCodeEdit = 1,
    kNameLabel = 2,
    kNameEdit = 3,
    kLongitudeLabel = 4,
    kLongitudeEdit = 5,
    kLatitudeLabel = 6,
    kLatitudeEdit = 7,
    kElevationLabel = 8,
    kElevationEdit = 9,
    kWebButton = 10,
    kSlots = 11,
  };

  CStationInfoPage();

  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return kSlots - 1; }
  int GetTabTitleId(int) override { return kTextMetarView; }
  int GetControlSlotCount() override { return kSlots; }
  void InitFromParent() override;
  void CreateTabControls(HWND host) override;
  // Stores the boxes into the station and hands it to the station list. A page without a
  // station closes all the same.
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnControlKillFocus(HWND control) override;

  // The code box in capitals and, for a station without a position, the position and elevation
  // of that code from the station archive (the station itself changes only at Apply).
  void LookupStationInArchive();
  // The station's page in the browser, for a code of exactly four characters.
  void OpenStationWebPage();

 private:
  [[nodiscard]] int ElevationUnit() const;

  CStationListPage* m_List;
  CStationRecord* m_Station;
  CWeatherForecast* m_Location;
  // What the number boxes showed at creation: a box still showing it leaves its value alone, so
  // that closing the page does not round the station's position and elevation to what it shows.
  double m_ShownLongitude;
  double m_ShownLatitude;
  double m_ShownElevation;
};
