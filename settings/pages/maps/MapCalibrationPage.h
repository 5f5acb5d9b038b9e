// CMapCalibrationPage: the calibration view of a map on the whole page, opened from the map
// properties page for the point chosen there. The keyboard pointer starts on the point, so that
// the point can be placed with the arrow keys and Enter as well as by taps.
#pragma once

#include "nvtexts/TextNames.h"
#include "settings/pages/OptionsPage.h"
#include "settings/pages/maps/MapCalibrationView.h"

class CMapCalibrationPage : public COptionsPage {
 public:
  int GetTabCount() override { return 1; }
  int GetTabTitleId(int) override { return kTextTabCalibrate; }
  int GetControlSlotCount() override { return 1; }
  int GetFirstControlOfTab(int) override { return 0; }
  int GetLastControlOfTab(int) override { return 0; }
  void InitFromParent() override;
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  void OnPaint(HWND window, HDC dc) override;
  bool OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(HWND window, NMHDR* header) override;

  [[nodiscard]] const CMapCalibrationView& GetCalibrationView() const { return m_View; }

 private:
  CMapCalibrationView m_View;
};
