// CMapPropertiesPage: the page of one map or radar image of a location, opened from the location
// editor's maps tab. Five tabs: the image address (copied and pasted through the clipboard) and
// whether it is a static picture; the map's icon cut from the image around a tapped centre; the
// animation; the resizing of downloads; and the two calibration points, set by typing a
// position and tapping where it lies in the image. It works on the location's own map record;
// OK stores what changed, tells the editor, and has the updater download this image at once.
#pragma once

#include <string>

#include "settings/pages/OptionsPage.h"
#include "core/locations/MapImageStore.h"
#include "settings/pages/maps/MapCalibrationView.h"

class CMapImage;
class CWeatherForecast;

class CMapPropertiesPage : public COptionsPage {
 public:
  int GetTabCount() override { return 5; }
  int GetTabTitleId(int tab) override;
  int GetControlSlotCount() override { return 24; }
  int GetFirstControlOfTab(int tab) override;
  int GetLastControlOfTab(int tab) override;
  void InitFromParent() override;
  void CreateTabControls(HWND host) override;
  bool Apply() override;
  void OnPaint(HWND window, HDC dc) override;
  bool OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(HWND window, NMHDR* header) override;
  bool OnControlKillFocus(HWND control) override;
  void OnRefreshPage(int item) override;

  void CopyURLToClipboard();
  void PasteURLFromClipboard();
  void ApplyIconCheckBox();
  void ApplyIconZoom();
  void ApplyAnimateCheckBox();
  void ApplyResizeCheckBox();
  void SelectPoint(int point);
  void ApplyPointEdits();
  void OpenCalibrationPage();

  // For the calibration page, which works on the same record and point.
  [[nodiscard]] CMapImage* GetMap() const { return m_Map; }
  [[nodiscard]] int GetCurrentPoint() const { return m_View.m_CurrentPoint; }
  [[nodiscard]] double GetPointLatitude() const { return m_View.m_PointLatitude; }
  [[nodiscard]] double GetPointLongitude() const { return m_View.m_PointLongitude; }
  [[nodiscard]] const CMapCalibrationView& GetCalibrationView() const { return m_View; }
  [[nodiscard]] RECT GetPreviewRect() const { return m_Preview; }
  [[nodiscard]] const std::u16string& GetAddress() const { return m_Address; }

 private:
  void CreateAddressTab(HWND host, int y);
  int CreateIconTab(HWND host, int y);
  void CreateAnimationTab(HWND host, int y);
  void CreateResizeTab(HWND host, int y);
  int CreateCalibrationTab(HWND host, int y);
  // Stores a new address and forgets the image of the old one.
  void TakeAddress(const std::u16string& address);
  // The address box's text, taken when it changed and is an address a map may have; otherwise
  // the box shows the map's address again and the person is told why.
  void TakeTypedAddress();
  void TellAddressRefused();
  void ShowPoint();
  void DrawPreview(HDC dc);
  void DrawPreviewWithIcon(HDC dc);
  void DrawCalibrationView(HDC dc);
  void TapIconPreview(int x, int y);
  // Remakes the icon from the image and repaints the host.
  void RemakeIcon();
  void StartDownload(int location, int map);
  // The map's download, for a location listed (by its code) and updated; nothing otherwise.
  void StartDownloadOfListed(CWeatherForecast* owner, const std::u16string& address);
  // What the person changed on the page so far, stored under the map with the address it had:
  // nothing for a map the editor keeps until its location is stored (no key).
  void StoreChanges();

  CMapImage* m_Map = nullptr;
  // The map's values as last stored by the page (as opened, at first).
  CMapValues m_Stored;
  std::u16string m_Address;
  int m_IconZoom = 1;
  bool m_IconFromImage = false;
  bool m_Animate = false;
  int m_FrameCount = 0;
  bool m_RestartAnimation = false;
  bool m_Resize = false;
  int m_ResizeWidth = 0;
  int m_ControlsBottom = 0;
  RECT m_Preview{};
  CMapCalibrationView m_View;
};
