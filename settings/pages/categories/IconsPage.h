// CIconsPage: the icons category, the weather icon set chosen for each of the four icon sizes
// and the button that has the updater search for icon sets and install them.
#pragma once

#include "nvtexts/TextNames.h"
#include "settings/pages/categories/CategoryPage.h"

class CIconsPage : public CCategoryPage {
 public:
  CIconsPage();
  ~CIconsPage() override;
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return 8; }
  int GetTabTitleId(int) override { return kTextTabIcons; }
  int GetControlSlotCount() override { return 9; }
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void FillIconLists();
  // Asks where to search and starts the search; false when nothing was started.
  bool ProcessCommand();

  // The position each size's list showed at creation (-1: none).
  int m_Shown[4] = {-1, -1, -1, -1};
  int m_ItemCount = 0;
};
