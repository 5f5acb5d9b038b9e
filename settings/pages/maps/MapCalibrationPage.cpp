/*
 * Shows the calibration view over a whole page and lets taps, or the keyboard pointer, move one
 * point of the parent's map. InitFromParent copies the map pointer, the point and its degrees into
 * m_View, so a tap writes straight into the parent's record. OnPaint draws, a tap asks for a
 * repaint, and Apply hands control back through the parent's OnRefreshPage.
 */
#include "settings/pages/maps/MapCalibrationPage.h"

#include "nvtexts/TextNames.h"
#include "platform/controls/common_controls.h"
#include "settings/pages/maps/MapPropertiesPage.h"

namespace {

constexpr int kFocusHolderText = kTextCalibrateButton;

}  // namespace

void CMapCalibrationPage::InitFromParent() {
  // A parent of another type leaves m_Map null, and the view then draws nothing and takes no tap.
  if (const auto* parent = dynamic_cast<const CMapPropertiesPage*>(m_ParentPage)) {
    m_View.m_Map = parent->GetMap();
    m_View.m_CurrentPoint = parent->GetCurrentPoint();
    m_View.m_PointLatitude = parent->GetPointLatitude();
    m_View.m_PointLongitude = parent->GetPointLongitude();
  }
  COptionsPage::InitFromParent();
}

void CMapCalibrationPage::CreateTabControls(HWND host) {
  if (!m_View.m_Map) return;
  // The page shows only the view; an invisible check box gives the keys a control to reach.
  (void)AddCheckRow(host, 0, kFocusHolderText, false, 0);
  if (HWND holder = GetControl(0)) MoveWindow(holder, 0, 0, 0, 0, FALSE);
  m_View.m_TopPosition = 0;
}

bool CMapCalibrationPage::Apply() {
  if (m_ParentPage) {
    LeavePointerMode();
    m_ParentPage->OnRefreshPage(0);
  }
  return true;
}

void CMapCalibrationPage::OnPaint(HWND window, HDC dc) {
  if (window != GetHost() || GetCurrentTab() != 0) return;
  m_View.Draw(this, dc, true);
  const RECT view = m_View.GetViewRect();
  // Read after Draw, which bounds the pointer to the view and moves it onto the calibration point.
  const POINT pointer = GetPointerPosition();
  DrawPointerMarker(pointer.x, pointer.y, view.left, view.top, view.right, view.bottom);
}

bool CMapCalibrationPage::OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)COptionsPage::OnLButtonDown(window, message, wParam, lParam);
  (void)OnControlSetFocus(window);
  if (window != GetHost() || GetCurrentTab() != 0) return false;
  if (m_View.Tap((short)LOWORD(lParam), (short)HIWORD(lParam))) m_View.InvalidateBand(GetHost());
  return false;
}

bool CMapCalibrationPage::OnNotify(HWND, NMHDR* header) {
  if (header && header->code == TCN_SELCHANGE) m_View.ResetZoom();
  return false;
}
