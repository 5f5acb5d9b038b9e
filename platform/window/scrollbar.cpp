// A window's own scroll bars live in its frame, beside the client area, so that every window
// (a settings page's scrolling host, a list) gets the same bar without a child window. The bar
// keeps what the program set, draws itself with the frame and turns taps into WM_VSCROLL /
// WM_HSCROLL requests to the window, as the handheld's bars do.
#include <algorithm>
#include <cstdlib>

#include "platform/window/screen.h"
#include "platform/window/scrollbar.h"
#include "platform/window/window_internal.h"

namespace nvwin {
namespace {

// Where the parts of a bar lie along it, in pixels from the bar's start.
struct BarLayout {
  RECT bar{};      // in window coordinates
  int length = 0;  // along the bar
  int arrow = 0;   // each arrow's length
  int thumbStart = 0;
  int thumbLength = 0;
  bool active = false;  // there is something to scroll
};

bool Scrollable(const ScrollBarState& s) {
  const long span = (long)s.max - (long)s.min + 1;
  return s.max > s.min && (s.page == 0 || (long)s.page < span);
}

int MaxPos(const ScrollBarState& s) {
  const int page = s.page > 0 ? (int)s.page : 1;
  return std::max(s.min, s.max - page + 1);
}

BarLayout LayoutLocked(const Window* w, int which) {
  BarLayout l;
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  RECT in = FrameInsetsLocked(w);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  const int cy = GetSystemMetrics(SM_CYHSCROLL);
  const bool vertical = which == SB_VERT;
  if (vertical) {
    const int bottom = height - in.bottom + ((w->style & WS_HSCROLL) ? cy : 0);
    l.bar = RECT{width - in.right, in.top, width - in.right + cx, bottom};
    l.length = bottom - in.top;
  } else {
    const int right = width - in.right + ((w->style & WS_VSCROLL) ? cx : 0);
    l.bar = RECT{in.left, height - in.bottom, right, height - in.bottom + cy};
    l.length = right - in.left;
  }
  const int thick = vertical ? cx : cy;
  l.arrow = std::min(thick, std::max(0, l.length / 2));
  const ScrollBarState& s = w->bars[which];
  const int track = l.length - 2 * l.arrow;
  l.active = Scrollable(s) && track > 0;
  if (!l.active) return l;
  const long span = (long)s.max - (long)s.min + 1;
  const int minThumb = std::min(track, std::max(thick / 2, 6));
  int thumb = s.page == 0 ? thick : (int)((long)track * (long)s.page / span);
  thumb = std::clamp(thumb, minThumb, track);
  const int pos = s.tracking ? s.trackPos : s.pos;
  const long steps = (long)MaxPos(s) - (long)s.min;
  const long offset = steps > 0 ? ((long)(pos - s.min) * (track - thumb) + steps / 2) / steps : 0;
  l.thumbStart = l.arrow + (int)std::clamp<long>(offset, 0, track - thumb);
  l.thumbLength = thumb;
  return l;
}

RECT Along(const BarLayout& l, bool vertical, int from, int to) {
  if (vertical) return RECT{l.bar.left, l.bar.top + from, l.bar.right, l.bar.top + to};
  return RECT{l.bar.left + from, l.bar.top, l.bar.left + to, l.bar.bottom};
}

void Arrow(HDC dc, const RECT& box, bool vertical, bool first, bool enabled) {
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int size = std::max(2, std::min(w, h) / 3);
  const int cx = box.left + w / 2, cy = box.top + h / 2;
  POINT p[3];
  if (vertical) {
    const int tip = first ? cy - size / 2 : cy + size / 2;
    const int base = first ? tip + size : tip - size;
    p[0] = POINT{cx, tip};
    p[1] = POINT{cx - size, base};
    p[2] = POINT{cx + size, base};
  } else {
    const int tip = first ? cx - size / 2 : cx + size / 2;
    const int base = first ? tip + size : tip - size;
    p[0] = POINT{tip, cy};
    p[1] = POINT{base, cy - size};
    p[2] = POINT{base, cy + size};
  }
  const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  HBRUSH brush = CreateSolidBrush(ink);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polygon(dc, p, 3);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void PaintBar(HDC dc, const BarLayout& l, bool vertical) {
  FillRect(dc, &l.bar, GetSysColorBrush(COLOR_SCROLLBAR));
  if (l.length <= 0) return;
  Arrow(dc, Along(l, vertical, 0, l.arrow), vertical, true, l.active);
  Arrow(dc, Along(l, vertical, l.length - l.arrow, l.length), vertical, false, l.active);
  if (!l.active) return;
  RECT thumb = Along(l, vertical, l.thumbStart, l.thumbStart + l.thumbLength);
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNSHADOW));
}

// The request of a tap at a place along the bar.
int PartAt(const BarLayout& l, int along) {
  if (along < l.arrow) return SB_LINEUP;
  if (along >= l.length - l.arrow) return SB_LINEDOWN;
  if (!l.active) return -1;
  if (along < l.thumbStart) return SB_PAGEUP;
  if (along >= l.thumbStart + l.thumbLength) return SB_PAGEDOWN;
  return SB_THUMBTRACK;
}

int AlongBar(const BarLayout& l, bool vertical, POINT windowPoint) {
  return vertical ? windowPoint.y - l.bar.top : windowPoint.x - l.bar.left;
}

void Tell(HWND hwnd, int which, int request, int pos) {
  SendMessageW(hwnd, which == SB_VERT ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(request, (WORD)(short)pos), 0);
}

// The thumb's position for a stylus at a place along the bar, given where on the thumb it went
// down.
int TrackPosLocked(const Window* w, int which, int along, int grip) {
  const BarLayout l = LayoutLocked(w, which);
  const ScrollBarState& s = w->bars[which];
  const int room = l.length - 2 * l.arrow - l.thumbLength;
  if (room <= 0) return s.min;
  const int offset = std::clamp(along - grip - l.arrow, 0, room);
  const long steps = (long)MaxPos(s) - (long)s.min;
  return s.min + (int)(((long)offset * steps + room / 2) / room);
}

void Redraw(HWND hwnd) { DrawFrame(hwnd); }

}  // namespace

int ScrollBarHitLocked(const Window* w, POINT screen) {
  if (!(w->style & (WS_VSCROLL | WS_HSCROLL))) return 0;
  const RECT outer = ScreenRectLocked(w);
  const POINT at{screen.x - outer.left, screen.y - outer.top};
  for (int which : {SB_VERT, SB_HORZ}) {
    if (!(w->style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
    const RECT b = LayoutLocked(w, which).bar;
    if (at.x >= b.left && at.x < b.right && at.y >= b.top && at.y < b.bottom) {
      return which == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
  }
  return 0;
}

void DrawScrollBars(HWND hwnd, HDC windowDc) {
  BarLayout bars[2];
  bool shown[2] = {false, false};
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    for (int which : {SB_HORZ, SB_VERT}) {
      shown[which] = (w->style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
      if (shown[which]) bars[which] = LayoutLocked(w, which);
    }
  }
  SelectClipRgn(windowDc, nullptr);
  for (int which : {SB_HORZ, SB_VERT}) {
    if (shown[which]) PaintBar(windowDc, bars[which], which == SB_VERT);
  }
}

// Follows the stylus on the bar in a loop of its own (the stylus is captured), as the
// handheld's bars do: arrows and the track ask once per tap, the thumb reports where it is
// dragged and, when lifted, where it was let go.
void TrackScrollBar(HWND hwnd, int hit, POINT screen) {
  const int which = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  const bool vertical = which == SB_VERT;
  int part = -1;
  int grip = 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) return;
    const RECT outer = ScreenRectLocked(w);
    const BarLayout l = LayoutLocked(w, which);
    const int along = AlongBar(l, vertical, POINT{screen.x - outer.left, screen.y - outer.top});
    part = PartAt(l, along);
    if (part == SB_THUMBTRACK) {
      grip = along - l.thumbStart;
      w->bars[which].tracking = true;
      w->bars[which].trackPos = w->bars[which].pos;
    }
  }
  if (part < 0) return;
  if (part != SB_THUMBTRACK) Tell(hwnd, which, part, 0);
  // A window that held the stylus before (a dropped list) keeps it after.
  const bool hadCapture = GetCapture() == hwnd;
  SetCapture(hwnd);
  int lastTrack = GetScrollPos(hwnd, which);
  MSG m{};
  while (GetCapture() == hwnd && IsWindow(hwnd)) {
    if (GetMessageW(&m, nullptr, 0, 0) <= 0) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    const bool mine = m.hwnd == hwnd && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP);
    if (!mine) {
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
        continue;  // the bar has the stylus
      TranslateMessage(&m);
      DispatchMessageW(&m);
      continue;
    }
    if (part == SB_THUMBTRACK) {
      int pos = 0;
      {
        std::lock_guard<nvk::OwnedMutex> lk(Lock());
        Window* w = FindLocked(hwnd);
        if (!w) break;
        POINT p{(short)LOWORD(m.lParam), (short)HIWORD(m.lParam)};
        const POINT origin = ClientOriginLocked(w);
        const RECT outer = ScreenRectLocked(w);
        const BarLayout l = LayoutLocked(w, which);
        const POINT inWindow{p.x + origin.x - outer.left, p.y + origin.y - outer.top};
        pos = TrackPosLocked(w, which, AlongBar(l, vertical, inWindow), grip);
        w->bars[which].trackPos = pos;
      }
      if (pos != lastTrack) {
        lastTrack = pos;
        Redraw(hwnd);
        Tell(hwnd, which, SB_THUMBTRACK, pos);
      }
    }
    if (m.message == WM_LBUTTONUP) break;
  }
  if (!hadCapture && GetCapture() == hwnd) ReleaseCapture();
  if (part == SB_THUMBTRACK) {
    {
      std::lock_guard<nvk::OwnedMutex> lk(Lock());
      if (Window* w = FindLocked(hwnd)) w->bars[which].tracking = false;
    }
    if (IsWindow(hwnd)) Tell(hwnd, which, SB_THUMBPOSITION, lastTrack);
  }
  if (IsWindow(hwnd)) {
    Tell(hwnd, which, SB_ENDSCROLL, 0);
    Redraw(hwnd);
  }
}

}  // namespace nvwin

using namespace nvwin;

namespace {

bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Shows or hides the bar as its range asks, so that the client area gives the room back; drawn
// only when the caller asked for a redraw (a list that fills with its drawing held draws its
// frame when it is let go).
void ShowAsNeeded(HWND hwnd, int bar, bool needed, bool keep, bool redraw) {
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const DWORD style = (DWORD)GetWindowLongW(hwnd, GWL_STYLE);
  const bool shown = (style & bit) != 0;
  if (needed == shown || (!needed && keep)) return;
  SetWindowLongW(hwnd, GWL_STYLE, (LONG_PTR)(needed ? (style | bit) : (style & ~bit)));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                   (redraw ? 0 : SWP_NOREDRAW));
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info || !ValidBar(bar) || info->cbSize < sizeof(SCROLLINFO) - sizeof(int)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool needed = false;
  int pos = 0;
  {
    std::lock_guard<nvk::OwnedMutex> lk(Lock());
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ScrollBarState& s = w->bars[bar];
    if (info->fMask & SIF_RANGE) {
      s.min = info->nMin;
      s.max = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) s.page = info->nPage;
    const long span = (long)s.max - (long)s.min + 1;
    if ((long)s.page > span) s.page = (UINT)span;
    if (info->fMask & SIF_POS) s.pos = info->nPos;
    s.pos = std::clamp(s.pos, s.min, MaxPos(s));
    needed = Scrollable(s);
    pos = s.pos;
  }
  ShowAsNeeded(hwnd, bar, needed, (info->fMask & SIF_DISABLENOSCROLL) != 0, redraw != FALSE);
  if (redraw && IsWindowVisible(hwnd)) Redraw(hwnd);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !ValidBar(bar) || info->cbSize < sizeof(SCROLLINFO) - sizeof(int)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<nvk::OwnedMutex> lk(Lock());
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const ScrollBarState& s = w->bars[bar];
  if (info->fMask & SIF_RANGE) {
    info->nMin = s.min;
    info->nMax = s.max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s.page;
  if (info->fMask & SIF_POS) info->nPos = s.pos;
  if ((info->fMask & SIF_TRACKPOS) && info->cbSize >= sizeof(SCROLLINFO)) {
    info->nTrackPos = s.tracking ? s.trackPos : s.pos;
  }
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  const int old = GetScrollPos(hwnd, bar);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}
