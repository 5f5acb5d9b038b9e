// CMapCalibrationView: a map's downloaded image on a page, zoomable, with a crosshair on the
// calibration point being set. A tap gives that point the tapped image pixel (and the position
// the user typed) and doubles the zoom around it, so that further taps refine it, down to a view
// that still shows 20 image pixels across. The map properties page shows it below its controls
// on its calibration tab; the calibration page shows it on the whole page.
#pragma once

#include "core/drawing/MyHdc.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CMapImage;
class COptionsPage;

class CMapCalibrationView {
 public:
  CMapCalibrationView() = default;
  CMapCalibrationView(const CMapCalibrationView&) = delete;
  CMapCalibrationView& operator=(const CMapCalibrationView&) = delete;

  // The record being calibrated; null for none.
  CMapImage* m_Map = nullptr;
  // 1 or 2; 0 or less: none.
  int m_CurrentPoint = 0;
  // What a tap gives the current point.
  double m_PointLatitude = 0.0;
  double m_PointLongitude = 0.0;
  // Screen pixels per image pixel; -1.0: not set.
  double m_Zoom = -1.0;
  double m_FittedZoom = -1.0;
  // Where the view starts in the page's content (before scrolling).
  int m_TopPosition = 0;

  // Draws the view on the page's host. With the keyboard pointer the view enters the page's
  // pointer mode and bounds it to the view; the properties page's view does not.
  void Draw(COptionsPage* page, HDC dc, bool keyboardPointer);
  // The tap rule: true when the tap, at x, y of the host, set the current point (the page then
  // repaints the view).
  bool Tap(int x, int y);
  // What a tap must have repainted: the view's band of the host, from its top down, so that
  // no crosshair of the view as it was is left beside or below the view as it is now.
  void InvalidateBand(HWND host) const;
  // Back to the fitted zoom (a new tab, a new point).
  void ResetZoom();
  void DropZoomedImage();

  [[nodiscard]] bool HasImage() const;
  [[nodiscard]] RECT GetViewRect() const;
  [[nodiscard]] POINT ScreenToImage(int x, int y) const;
  [[nodiscard]] POINT ImageToScreen(int x, int y) const;

 private:
  // Centres the point at hx, hy of the view.
  void CentreOffset(POINT point, int hx, int hy);
  // Builds the zoomed part of the image; false leaves the view blank this time.
  bool BuildZoomedImage(HDC reference, int clientWidth, int clientBottom);
  // A host of another size than the view was laid out for (the input panel came or went): the
  // view is laid out again, the whole picture anew when it showed the whole picture.
  void FollowHostSize(int clientWidth, int clientBottom);
  // The host's background where the view does not lie, from the view's top down.
  void EraseAroundView(HDC dc, const RECT& client) const;
  void DrawCrosshair(HDC dc, int u, int v);

  int m_ViewLeft = 0;
  int m_ViewTop = 0;
  int m_ViewWidth = 0;
  int m_ViewHeight = 0;
  int m_OffsetX = 0;
  int m_OffsetY = 0;
  int m_ShiftX = 0;
  int m_ShiftY = 0;
  // The host's client size the view was laid out for.
  int m_LaidOutWidth = 0;
  int m_LaidOutBottom = 0;
  bool m_HaveZoomed = false;
  TMyHdc m_Zoomed;
  TMyHdc m_Background;
};
