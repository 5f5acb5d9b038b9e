// CUnitsPage: the units category, one tab of drop-down lists for the display units, the layout
// of the high and low temperature pair and the date form, and two switches; all stored as one
// change when the page closes.
#pragma once

#include "nvtexts/TextNames.h"
#include "settings/pages/categories/CategoryPage.h"

class CUnitsPage : public CCategoryPage {
 public:
  ~CUnitsPage() override;
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return 17; }
  int GetTabTitleId(int) override { return kTextTabUnits; }
  int GetControlSlotCount() override { return 18; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillLayoutList();
  void StoreValues();

  // The list positions shown at creation, by list.
  int m_Shown[8] = {};
};
