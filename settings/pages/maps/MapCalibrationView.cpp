/*
 * Scales a map picture into an off-screen bitmap, paints it with a crosshair and turns taps into
 * image pixels. Draw calls BuildZoomedImage only while m_HaveZoomed is false, so whoever changes
 * the zoom, the point or the picture must call DropZoomedImage, or the old bitmap is painted
 * again. BuildZoomedImage sets the view's size, the zoom and the offsets that ScreenToImage and
 * ImageToScreen share; neither conversion means anything before a first successful build. Tap
 * doubles the zoom, and the next Draw rebuilds around the new point.
 */
#include "settings/pages/maps/MapCalibrationView.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/signalling/Verify.h"
#include "platform/nvimg/cx_image.h"
#include "settings/pages/OptionsPage.h"
#include "settings/pages/WaitCursor.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
// The view never shows fewer image pixels than twice this across (or down).
constexpr int kMinimumHalfSpan = 10;

}  // namespace

bool CMapCalibrationView::HasImage() const {
  return m_Map && m_Map->m_Image && m_Map->m_Image->IsValid() && m_Map->m_Image->GetWidth() > 0 &&
         m_Map->m_Image->GetHeight() > 0;
}

RECT CMapCalibrationView::GetViewRect() const {
  return RECT{m_ViewLeft, m_ViewTop, m_ViewLeft + m_ViewWidth, m_ViewTop + m_ViewHeight};
}

POINT CMapCalibrationView::ScreenToImage(int x, int y) const {
  if (m_Zoom == 0.0) return POINT{0, 0};
  return POINT{(LONG)((m_OffsetX + x - m_ViewLeft) * (1.0 / m_Zoom)),
               (LONG)((m_OffsetY + y - m_ViewTop) * (1.0 / m_Zoom))};
}

POINT CMapCalibrationView::ImageToScreen(int x, int y) const {
  return POINT{(LONG)(x * m_Zoom - m_OffsetX + m_ViewLeft), (LONG)(y * m_Zoom - m_OffsetY + m_ViewTop)};
}

void CMapCalibrationView::CentreOffset(POINT point, int hx, int hy) {
  // Solves ImageToScreen for the offset that puts the point at hx, hy of the view: with the point
  // at 300, a zoom of 2 and hx 120 the offset is 480, and 300 * 2 - 480 gives 120 again.
  m_OffsetX = (int)(point.x * m_Zoom - hx);
  m_OffsetY = (int)(point.y * m_Zoom - hy);
}

void CMapCalibrationView::ResetZoom() {
  // Any zoom not above 0 makes BuildZoomedImage take the fitted one.
  m_Zoom = -1.0;
  m_FittedZoom = -1.0;
  DropZoomedImage();
}

void CMapCalibrationView::DropZoomedImage() {
  m_Zoomed.Destroy();
  m_HaveZoomed = false;
}

void CMapCalibrationView::Draw(COptionsPage* page, HDC dc, bool keyboardPointer) {
  NV_VERIFY(page != nullptr && dc != nullptr);
  if (!HasImage()) return;
  if (keyboardPointer && !page->IsPointerOn()) page->EnterPointerMode();
  RECT client{};
  GetClientRect(page->GetHost(), &client);
  // Scrolling only moves the view: the bitmap stays, and taps read the new top from m_ViewTop.
  m_ViewTop = m_TopPosition - page->GetScrollPosition() + client.top;
  FollowHostSize(client.right - client.left, client.bottom);
  if (!m_HaveZoomed) {
    CWaitCursor wait;
    m_HaveZoomed = BuildZoomedImage(dc, client.right - client.left, client.bottom);
    if (!m_HaveZoomed) return;
    m_LaidOutWidth = client.right - client.left;
    m_LaidOutBottom = client.bottom;
  }
  // The backdrop has the view's size and is kept between paints; FollowHostSize destroys it when
  // the host's size changes.
  if (!m_Background.GetDC() && !m_Background.Init(dc, m_ViewWidth, m_ViewHeight, true, kWhite)) return;
  const RECT view = GetViewRect();
  EraseAroundView(dc, client);
  BitBlt(dc, view.left, view.top, m_ViewWidth, m_ViewHeight, m_Background.GetDC(), 0, 0, SRCCOPY);
  page->SetPointerBounds(view.left, view.top, m_ViewWidth, m_ViewHeight);
  // The picture starts m_ShiftX, m_ShiftY into the view when the point lies near the left or top
  // edge; the backdrop shows in the strip before it.
  BitBlt(dc, view.left + m_ShiftX, view.top + m_ShiftY, m_ViewWidth - m_ShiftX, m_ViewHeight - m_ShiftY,
         m_Zoomed.GetDC(), 0, 0, SRCCOPY);
  if (m_CurrentPoint <= 0 || m_CurrentPoint > 2) return;
  const CMapCalibrationPoint& point = m_Map->m_Calibration[m_CurrentPoint - 1];
  const POINT at = ImageToScreen(point.x, point.y);
  page->SetPointerPosition(at.x, at.y);
  DrawCrosshair(dc, at.x, at.y);
}

void CMapCalibrationView::FollowHostSize(int clientWidth, int clientBottom) {
  if (!m_HaveZoomed || (clientWidth == m_LaidOutWidth && clientBottom == m_LaidOutBottom)) return;
  // The comparison is exact because a fitted m_Zoom is a copy of m_FittedZoom. A zoom reached by
  // taps is kept for the new size.
  if (m_Zoom == m_FittedZoom) m_Zoom = -1.0;
  DropZoomedImage();
  m_Background.Destroy();
}

void CMapCalibrationView::EraseAroundView(HDC dc, const RECT& client) const {
  const RECT view = GetViewRect();
  // The host's class paints it white.
  HBRUSH background = (HBRUSH)GetStockObject(WHITE_BRUSH);
  const RECT right{view.right, view.top, client.right, view.bottom};
  const RECT below{client.left, view.bottom, client.right, client.bottom};
  for (const RECT& r : {right, below})
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, background);
}

void CMapCalibrationView::InvalidateBand(HWND host) const {
  RECT band{};
  GetClientRect(host, &band);
  band.top = std::max(band.top, (LONG)m_ViewTop);
  InvalidateRect(host, &band, FALSE);
}

// Steps of the zoom: the view's size from the host's width and the image's shape, the fitted
// zoom, the part of the image around the current point, and that part scaled to the view.
bool CMapCalibrationView::BuildZoomedImage(HDC reference, int clientWidth, int clientBottom) {
  CxImage& image = *m_Map->m_Image;
  const int imageWidth = (int)image.GetWidth();
  const int imageHeight = (int)image.GetHeight();
  const double aspect = m_Map->GetAspect() > 0.0f ? m_Map->GetAspect() : (double)imageHeight / imageWidth;
  m_ViewLeft = 0;
  m_ViewWidth = clientWidth;
  m_ViewHeight = (int)(m_ViewWidth * aspect);
  // Too tall for the room: the height is cut and the width follows. A host 240 wide and 300 high,
  // with the view's top at 100 and an aspect of 1.0, gives 240 by 240 first and then 200 by 200.
  if (clientBottom - m_ViewHeight < m_TopPosition) {
    m_ViewHeight = clientBottom - m_TopPosition;
    m_ViewWidth = (int)(m_ViewHeight / aspect);
  }
  if (m_ViewWidth <= 0 || m_ViewHeight <= 0) return false;
  m_FittedZoom = std::min((double)clientWidth / imageWidth, (double)(clientBottom - m_TopPosition) / imageHeight);
  if (!(m_Zoom > 0.0)) m_Zoom = m_FittedZoom;
  const bool havePoint = m_CurrentPoint > 0 && m_CurrentPoint <= 2;
  const POINT point = havePoint ? POINT{m_Map->m_Calibration[m_CurrentPoint - 1].x, m_Map->m_Calibration[m_CurrentPoint - 1].y}
                                : POINT{0, 0};
  if (m_Zoom != m_FittedZoom && havePoint)
    CentreOffset(point, m_ViewWidth / 2, m_ViewHeight / 2);
  else if (m_Zoom == m_FittedZoom)
    m_OffsetX = m_OffsetY = 0;
  int halfWidth = (int)(m_ViewWidth / m_Zoom * 0.5);
  int halfHeight = (int)(m_ViewHeight / m_Zoom * 0.5);
  bool limited = true;
  // At a view width of 240 the zoom stops at 240 / 10 / 2 = 12, which shows 240 / 12 = 20 image
  // pixels. The division is in whole numbers, so a width under 20 gives 0 and the build fails
  // below.
  if (halfWidth < kMinimumHalfSpan)
    m_Zoom = (double)((m_ViewWidth / kMinimumHalfSpan) / 2);
  else if (halfHeight < kMinimumHalfSpan)
    m_Zoom = (double)((m_ViewHeight / kMinimumHalfSpan) / 2);
  else
    limited = false;
  if (limited) {
    if (m_Zoom <= 0.0) return false;
    halfWidth = (int)(m_ViewWidth / m_Zoom * 0.5);
    halfHeight = (int)(m_ViewHeight / m_Zoom * 0.5);
    CentreOffset(point, m_ViewWidth / 2, m_ViewHeight / 2);
  }
  m_ShiftX = m_ShiftY = 0;
  // Cut or scaled straight from the map's picture: a copy of a large map first would hold it twice.
  auto part = std::make_unique<CxImage>();
  if (m_Zoom != m_FittedZoom) {
    int left = point.x - halfWidth, right = point.x + halfWidth;
    int top = point.y - halfHeight, bottom = point.y + halfHeight;
    // A cut-out reaching past an edge is trimmed and the overhang kept in the shift: positive at
    // the left, negative at the right. With a half width of 10, a point at x 5 gives left -5 and a
    // shift of 5; in a picture 400 wide, a point at 395 gives right 405 and a shift of -5.
    if (left < 0) m_ShiftX = -left, left = 0;
    else if (right > imageWidth) m_ShiftX = imageWidth - right, right = imageWidth;
    if (top < 0) m_ShiftY = -top, top = 0;
    else if (bottom > imageHeight) m_ShiftY = imageHeight - bottom, bottom = imageHeight;
    if (!image.Crop(left, top, right, bottom, part.get())) return false;
    (void)part->Resample(m_ViewWidth - (int)(std::abs(m_ShiftX) * m_Zoom),
                         m_ViewHeight - (int)(std::abs(m_ShiftY) * m_Zoom), 0);
    // Only now, after either sign has shrunk the scaled size, does the shift become screen pixels:
    // 5 at a zoom of 12 starts the picture 60 pixels in, while -5 becomes 0 and leaves 60 blank
    // pixels at the right.
    m_ShiftX = m_ShiftX < 0 ? 0 : (int)(m_ShiftX * m_Zoom);
    m_ShiftY = m_ShiftY < 0 ? 0 : (int)(m_ShiftY * m_Zoom);
  } else if (!image.Resample((int)(imageWidth * m_Zoom), (int)(imageHeight * m_Zoom), 0, part.get())) {
    // A size the picture cannot be scaled to leaves it drawn as it is.
    part.reset();
  }
  if (!m_Zoomed.Init(reference, m_ViewWidth, m_ViewHeight, true, kWhite)) return false;
  (void)(part ? part.get() : &image)->Blt(m_Zoomed.GetDC(), 0, 0);
  return true;
}

// Red lines on either side of white ones across the whole view, and not past it: a wide pen's
// ends reach beyond the view, where a later paint of the view would not take them away.
void CMapCalibrationView::DrawCrosshair(HDC dc, int u, int v) {
  const RECT view = GetViewRect();
  IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
  auto lines = [&](COLORREF colour, std::initializer_list<int> offsets) {
    HPEN pen = CreatePen(PS_SOLID, ScaleX(1), colour);
    HGDIOBJ old = SelectObject(dc, pen);
    for (int d : offsets) {
      MoveToEx(dc, view.left, v + d, nullptr);
      LineTo(dc, view.right, v + d);
      MoveToEx(dc, u + d, view.top, nullptr);
      LineTo(dc, u + d, view.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  // White goes last so that wide red pens do not cover the middle line.
  lines(RGB(255, 0, 0), {-1, 1});
  lines(kWhite, {0});
  // The paint's own area is kept apart from this clip: it stays.
  SelectClipRgn(dc, nullptr);
}

bool CMapCalibrationView::Tap(int x, int y) {
  if (!HasImage() || m_CurrentPoint <= 0 || m_CurrentPoint > 2) return false;
  if (x < m_ViewLeft || x >= m_ViewLeft + m_ViewWidth || y < m_ViewTop || y >= m_ViewTop + m_ViewHeight)
    return false;
  CMapCalibrationPoint& point = m_Map->m_Calibration[m_CurrentPoint - 1];
  point.latitude = m_PointLatitude;
  point.longitude = m_PointLongitude;
  // Converted with the zoom the tap was seen at, so it must come before the doubling. At a zoom of
  // 0.5 with no offset, a tap 100 pixels into the view is image pixel 200.
  const POINT pixel = ScreenToImage(x, y);
  point.x = pixel.x;
  point.y = pixel.y;
  m_Zoom *= 2.0;
  DropZoomedImage();
  return true;
}
