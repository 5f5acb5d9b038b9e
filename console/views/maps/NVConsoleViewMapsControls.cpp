// The Maps view's controls: the zoom and turn buttons in their panel, the animation control
// with the frame's time and progress, and the thumbnail strip with its two scroll buttons.
#include <algorithm>
#include <cmath>

#include <tuple>

#include "console/views/ConsoleViewDrawing.h"
#include "console/views/maps/NVConsoleViewMaps.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/time/Calendar.h"
#include "platform/locale/locale.h"

namespace {

// Builds the map view's controls as off-screen bitmaps, places them, and copies the thumbnail
// strip to the screen. LoadButtons supplies the faces, BuildControls turns two of them into the
// play and stop controls, and LayOutControls needs the sizes of all these to set the rectangles.
// PaintStrip starts from those rectangles and records the strip's corner in m_ptStrip, which
// ScrollStripToCurrent reads. A bitmap that could not be made stays null, and the later steps
// check for that.
constexpr COLORREF kPanelColour = RGB(242, 231, 187);
constexpr int kZoomIn = 108, kZoomOut = 109, kRotate = 110, kPlayFace = 111, kStopFace = 112;
constexpr int kStripBack = 113, kStripForward = 114;

// One thumbnail plus the gap to the next. Drawing, the red marker and scrolling share this step,
// and LButtonDown repeats the same sum, so the two must change together.
int ThumbStep() { return BaseOptions().m_ThumbnailSize + ScaleX(1); }

void Outline(HDC dc, int width, int height) {
  // A wider pen is centred on the rectangle's edge, so on high-resolution screens the outline
  // moves in by a pixel to lose less of itself at the bitmap's border.
  const int inset = ScreenDpi().highRes ? 1 : 0;
  HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, inset, inset, width - inset, height - inset);
  // The old objects go back first, because a pen must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace

void CNVConsoleViewMaps::LoadButtons(HDC dc) {
  TMyHdc* raw = nullptr;
  auto load = [dc, &raw](std::unique_ptr<TMyHdc>& button, int id) {
    // A loaded button is kept, and one whose load failed is tried again on the next call.
    if (button) return;
    raw = nullptr;
    (void)LoadBitmapResourceToDc(dc, &raw, id);
    button.reset(raw);
  };
  load(m_pZoomInButton, kZoomIn);
  load(m_pZoomOutButton, kZoomOut);
  load(m_pRotateButton, kRotate);
  load(m_pPlayBitmap, kPlayFace);
  load(m_pStopBitmap, kStopFace);
}

std::unique_ptr<TMyHdc> CNVConsoleViewMaps::MakeControl(HDC dc, const TMyHdc* face, const CMapImage& map) {
  if (!face) return nullptr;
  const int faceWidth = face->GetWidth(), faceHeight = face->GetHeight();
  const int width = faceWidth + ScaleX(2) + m_nTimeLabelWidth, height = faceHeight + ScaleY(2);
  auto control = std::make_unique<TMyHdc>();
  if (!control->Init(dc, width, height, true, kPanelColour)) return nullptr;
  HDC out = control->GetDC();
  // The face's left edge fills the label area, and the face itself ends at the right.
  StretchBlt(out, ScaleX(1), ScaleY(1), m_nTimeLabelWidth, faceHeight, face->GetDC(), 0, 0, 1, faceHeight, SRCCOPY);
  BitBlt(out, m_nTimeLabelWidth + ScaleX(1), ScaleY(1), faceWidth, faceHeight, face->GetDC(), 0, 0, SRCCOPY);
  Outline(out, width, height);
  // The progress of the frame counted from the oldest one.
  const int count = FrameCount(map);
  // With 12 frames and the newest at 4, frame 5 gives 0 / 12 and an empty bar, while frame 4 gives
  // -1, wrapped to 11, and 11 / 12 of the bar. The cast prevents an integer division.
  const double p = (double)WrapFrame(s_nFrame - map.GetAnimateCurrent() - 1, count) / count;
  RECT bar{ScaleX(1), ScaleY(1), ScaleX(1) + (int)(p * m_nTimeLabelWidth), ScaleY(4)};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(out, &bar, red);
  DeleteObject(red);
  // The frame's time: of day, with the day of the month when it is not today's.
  WCHAR time[33] = {0};
  SYSTEMTIME local = map.GetImageTime(), today{};
  (void)UtcToLocalTime(&local);
  (void)GetTimeFormatW(GetLanguageId(), TIME_NOSECONDS, &local, nullptr, time, 32);
  // Both dates are in local time here, as the image's time was converted from UTC above.
  GetLocalTime(&today);
  SharedString text;
  if (BaseOptions().m_DisplayFullTimeStampDate || !IsSameDate(&local, &today)) {
    text.Format(u"%d %s", local.wDay, time);
  } else {
    text.Set(time);
  }
  CFontHolder font(out, -8.0f, 400, nullptr, 0, false, false);
  SetBkMode(out, TRANSPARENT);
  SetTextColor(out, RGB(0, 0, 0));
  RECT label{0, 0, m_nTimeLabelWidth - ScaleX(2), height};
  // The text comes after the bar, so the bar cannot cover it.
  DrawTextW(out, text.GetText(), -1, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  return control;
}

void CNVConsoleViewMaps::BuildControls(HDC dc, const CMapImage& map) {
  // Measured only while the width is 0, so the control does not change size from frame to frame.
  // The font arguments must match those in MakeControl, or the width would not fit the text drawn
  // there.
  if (m_nTimeLabelWidth == 0) {
    CFontHolder font(dc, -8.0f, 400, nullptr, 0, false, false);
    // The widest label: day 30 at 23:59:59 in the user's time format.
    SYSTEMTIME sample{};
    GetLocalTime(&sample);
    sample.wDay = 30, sample.wHour = 23, sample.wMinute = 59, sample.wSecond = 59;
    WCHAR time[33] = {0};
    (void)GetTimeFormatW(GetLanguageId(), TIME_NOSECONDS, &sample, nullptr, time, 32);
    SharedString text;
    text.Format(u" %d %s ", 30, time);
    RECT measured{0, 0, 0, 0};
    // DrawTextW returns 0 on failure, and a fixed width is then used.
    m_nTimeLabelWidth = DrawTextW(dc, text.GetText(), -1, &measured, DT_CALCRECT | DT_SINGLELINE) > 0
                            ? measured.right - measured.left + ScaleX(6)
                            : ScaleX(80);
  }
  // Both are drawn anew on each call, since the bar and the time depend on the current frame.
  m_pPlayControl = MakeControl(dc, m_pPlayBitmap.get(), map);
  m_pStopControl = MakeControl(dc, m_pStopBitmap.get(), map);
}

void CNVConsoleViewMaps::LayOutControls() {
  const int H = m_rcView.bottom - m_rcView.top;
  const bool control = IsAnimated() && m_pPlayControl && m_pStopControl;
  const int controlWidth = control ? m_pPlayControl->GetWidth() : 0;
  const int controlHeight = control ? m_pPlayControl->GetHeight() : 0;
  // Full screen places only the animation control. The button rectangles keep their old values,
  // which LButtonDown does not test in this mode.
  if (m_bFullScreen) {
    m_rcControl = control ? RECT{-ScaleX(1), H + ScaleY(1) - controlHeight, controlWidth - ScaleX(1), H + ScaleY(1)}
                          : RECT{};
    return;
  }
  const int buttonHeight = m_pZoomInButton ? m_pZoomInButton->GetHeight() : ScaleY(24);
  int bottom = H + ScaleY(2);
  if (control) {
    m_rcControl = RECT{-ScaleX(1), H + ScaleY(1) - controlHeight, controlWidth - ScaleX(1), H};
    bottom -= controlHeight;
  } else {
    m_rcControl = RECT{};
  }
  // Unscaled, with a view 300 high, a control 26 high and buttons 24 high, bottom is 302 - 26 =
  // 276 and top is 252. Without a control they are 302 and 278.
  const int top = bottom - buttonHeight;
  int x = ScaleX(4);
  for (auto [button, rect] : {std::pair{m_pZoomInButton.get(), &m_rcZoomIn}, std::pair{m_pZoomOutButton.get(), &m_rcZoomOut},
                              std::pair{m_pRotateButton.get(), &m_rcRotate}}) {
    // A missing button still takes a default width, so the others keep their places.
    const int width = button ? button->GetWidth() : ScaleX(24);
    *rect = RECT{x, top, x + width, bottom};
    x += width;
  }
  m_rcPanel = RECT{-ScaleX(1), top + ScaleY(3) - ScaleX(4), m_rcRotate.right + ScaleX(4), bottom};
}

void CNVConsoleViewMaps::BuildStrip(HDC dc) {
  CLocationListLock listLock;
  m_pThumbStrip.reset();
  if (m_pLocation && m_nEnabledMaps > 1) {
    const int size = BaseOptions().m_ThumbnailSize;
    SharedString file;
    m_pLocation->GetThumbnailFileName(file, DataPaths().m_CachePath.GetText());
    // An empty name or a failed load leaves this null, and the thumbnails are then drawn one by
    // one.
    std::unique_ptr<TMyHdc> picture(file.IsEmpty() ? nullptr : LoadImageFile(dc, file.GetText()));
    if (!picture) {
      picture = std::make_unique<TMyHdc>();
      if (!picture->Init(dc, ThumbStep() * m_nEnabledMaps, size, true, RGB(255, 255, 255))) picture.reset();
      for (int k = 0; picture && k < m_nEnabledMaps; ++k) {
        if (CMapImage* map = m_pLocation->GetMap(m_pLocation->GetEnabledMapIndex(k))) {
          (void)map->DrawThumbnail(picture->GetDC(), k * ThumbStep(), 0, DataPaths().m_CachePath.GetText());
        }
      }
    }
    if (picture) {
      m_pThumbStrip = std::make_unique<TMyHdc>();
      if (m_pThumbStrip->Init(dc, picture->GetWidth() + ScaleX(2), picture->GetHeight() + ScaleY(2), true, RGB(0, 0, 0))) {
        BitBlt(m_pThumbStrip->GetDC(), ScaleX(1), ScaleY(1), picture->GetWidth(), picture->GetHeight(), picture->GetDC(),
               0, 0, SRCCOPY);
        int k = 0;
        while (k < m_nEnabledMaps && m_pLocation->GetEnabledMapIndex(k) != m_nMap) ++k;
        // If k has reached m_nEnabledMaps, the shown map is not among the enabled ones and gets no
        // marker.
        if (k < m_nEnabledMaps) {
          HDC out = m_pThumbStrip->GetDC();
          HPEN pen = CreatePen(PS_SOLID, ScaleX(2), RGB(255, 0, 0));
          HGDIOBJ oldPen = SelectObject(out, pen);
          HGDIOBJ oldBrush = SelectObject(out, GetStockObject(NULL_BRUSH));
          // Unscaled, a 40 pixel thumbnail makes the step 41, so the marker for k = 2 runs from 83
          // to 123.
          Rectangle(out, ScaleX(1) + k * ThumbStep(), ScaleY(1), (k + 1) * ThumbStep(), picture->GetHeight() + ScaleY(1));
          SelectObject(out, oldBrush);
          SelectObject(out, oldPen);
          DeleteObject(pen);
        }
      } else {
        m_pThumbStrip.reset();
      }
    }
  }
  // Runs with or without a strip, but after it, because new buttons take their height from it.
  BuildScrollButtons(dc);
}

void CNVConsoleViewMaps::BuildScrollButtons(HDC dc) {
  const int height = m_pThumbStrip ? m_pThumbStrip->GetHeight() : ScaleY(22) + ScaleY(2);
  const int width = ScaleX(11) + ScaleX(4);
  for (auto [button, id, x] : {std::tuple{&m_pForwardButton, kStripForward, ScaleX(3)},
                               std::tuple{&m_pBackButton, kStripBack, ScaleX(2)}}) {
    if (*button) continue;
    auto made = std::make_unique<TMyHdc>();
    if (!made->Init(dc, width, height, true, kPanelColour)) continue;
    (void)DrawResourceBitmap(made->GetDC(), x, height / 2 - ScaleY(5), id, true, RGB(255, 0, 0));
    Outline(made->GetDC(), width, height);
    *button = std::move(made);
  }
}

void CNVConsoleViewMaps::ScrollStripToCurrent() {
  CLocationListLock listLock;
  m_nStripScroll = 0;
  if (!m_pThumbStrip || !m_pLocation) return;
  const int W = m_rcView.right - m_rcView.left;
  // m_ptStrip.x dates from the last PaintStrip call, so the room is reckoned from where the strip
  // was last painted.
  const int visible = W - (m_pBackButton ? m_pBackButton->GetWidth() : 0) -
                      (m_pForwardButton ? m_pForwardButton->GetWidth() : 0) - m_ptStrip.x;
  int k = 0;
  while (k < m_nEnabledMaps && m_pLocation->GetEnabledMapIndex(k) != m_nMap) ++k;
  const int step = ThumbStep();
  if (visible < m_pThumbStrip->GetWidth() && k > 0 && k < m_nEnabledMaps && k * step > visible / 2) {
    // Aims to bring the current thumbnail near the middle: with a step of 41, 200 visible pixels
    // and k = 5, (205 - 100) / 41 is 2.56, so three thumbnails are skipped.
    int first = (int)std::lround((double)(k * step - visible / 2) / step);
    // Stopping at the last but one leaves at least two thumbnails after the scrolled part.
    if (first >= m_nEnabledMaps - 1) first = m_nEnabledMaps - 2;
    m_nStripScroll = std::max(0, first);
  }
}

void CNVConsoleViewMaps::PaintStrip(HDC out, int W, int H) {
  if (m_bFullScreen) return;
  const int back = m_pBackButton ? m_pBackButton->GetWidth() : 0;
  if (m_pThumbStrip) {
    int x = m_rcPanel.right;
    // The strip begins after the panel or the animation control, whichever reaches further right,
    // with room for the back button before it.
    if (m_rcControl.right - ScaleX(1) >= x) x = m_rcControl.right - ScaleX(1);
    x += back;
    const int y = ScaleY(1) + H - m_pThumbStrip->GetHeight();
    m_ptStrip = POINT{x, y};
    // Scrolling skips whole thumbnails: with a step of 41 and a scroll of 2, copying starts at
    // column 82. The copied width shrinks by the same amount, so it does not read past the strip's
    // end.
    const int source = m_nStripScroll * ThumbStep();
    BitBlt(out, x, y, m_pThumbStrip->GetWidth() - source, m_pThumbStrip->GetHeight(), m_pThumbStrip->GetDC(), source, 0,
           SRCCOPY);
    HPEN pen = CreatePen(PS_SOLID, ScaleX(1), RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(out, pen);
    const POINT line[2] = {{x, y}, {x, H + ScaleY(1)}};
    Polyline(out, line, 2);
    SelectObject(out, oldPen);
    DeleteObject(pen);
  }
  // Comes after the strip, so that the button covers the strip's right end where they overlap.
  if (m_pForwardButton && m_pThumbStrip) {
    BitBlt(out, W - m_pForwardButton->GetWidth(), ScaleY(1) + H - m_pForwardButton->GetHeight(),
           m_pForwardButton->GetWidth(), m_pForwardButton->GetHeight(), m_pForwardButton->GetDC(), 0, 0, SRCCOPY);
  }
  if (m_pBackButton && m_pThumbStrip) {
    BitBlt(out, m_ptStrip.x - back, ScaleY(1) + H - m_pBackButton->GetHeight(), back, m_pBackButton->GetHeight(),
           m_pBackButton->GetDC(), 0, 0, SRCCOPY);
  }
}
