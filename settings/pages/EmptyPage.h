// CEmptyPage: a category whose page is not built yet opens this page, one tab without controls,
// so that the shell's page stack, title and Close button work for every category already.
#pragma once

#include "settings/pages/OptionsPage.h"

class CEmptyPage : public COptionsPage {
 public:
  int GetTabCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return -1; }
  int GetTabTitleId(int) override { return 0; }
  int GetControlSlotCount() override { return 0; }
  void CreateTabControls(HWND) override {}
  bool Apply() override { return true; }
};
