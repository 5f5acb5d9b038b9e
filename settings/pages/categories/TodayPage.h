// CTodayPage: the home-screen item's category: taps and the start-up delay, the extras the item
// shows, the clocks and weather icon of its tabs, its fonts and colour, and the rotation through
// the locations. Everything the page changed is stored when it closes, as one change.
#pragma once

#include <optional>

#include "settings/pages/categories/CategoryPage.h"

class CTodayPage : public CCategoryPage {
 public:
  CTodayPage();
  int GetTabCount() override { return 4; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return 25; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void StoreValues();
  void StoreSwitches();
  void ApplyAlignment();
  void ChooseFontColour();

  int m_StartupSeconds = 0;
  int m_ForecastTenths = 0;
  int m_TabTenths = 0;
  int m_RotateSeconds = 0;
  bool m_RotateChecked = false;
  int m_ShownAlignment = 0;
  // The colour picked in the colour dialog, stored when the page closes.
  std::optional<COLORREF> m_ChosenColour;
  // The colour dialog's custom colours, kept while the page lives.
  COLORREF m_CustomColours[16] = {};
};
