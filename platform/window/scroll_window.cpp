// ScrollWindowEx: a scrolling window moves what it already shows instead of painting it all
// again, and a page of controls (SW_SCROLLCHILDREN) moves its controls with it, so that the
// settings pages scroll their controls as one.
#include <algorithm>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/window/scrollbar.h"
#include "platform/window/window_internal.h"

namespace {

RECT Meet(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Copies the pixels through a bitmap of their own, so that overlapping source and target agree.
void MovePixels(HWND hwnd, const RECT& from, int dx, int dy, const RECT& clip) {
  const RECT to =
      Meet(RECT{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy}, clip);
  if (Empty(to)) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  const int w = to.right - to.left, h = to.bottom - to.top;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bits);
  BitBlt(mem, 0, 0, w, h, dc, to.left - dx, to.top - dy, SRCCOPY);
  BitBlt(dc, to.left, to.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bits);
  DeleteDC(mem);
  ReleaseDC(hwnd, dc);
}

// What the move uncovers: a strip for a move along one axis, the whole area for a slant.
RECT Uncovered(const RECT& area, int dx, int dy) {
  if (dx != 0 && dy != 0) return area;
  RECT r = area;
  if (dy > 0) r.bottom = std::min(area.bottom, area.top + dy);
  if (dy < 0) r.top = std::max(area.top, area.bottom + dy);
  if (dx > 0) r.right = std::min(area.right, area.left + dx);
  if (dx < 0) r.left = std::max(area.left, area.right + dx);
  if (dx == 0 && dy == 0) r = RECT{area.left, area.top, area.left, area.top};
  return r;
}

void MoveChildren(HWND hwnd, int dx, int dy, const RECT* scroll) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) {
    RECT r{};
    GetWindowRect(c, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(hwnd, &corner);
    const RECT inParent{corner.x, corner.y, corner.x + (r.right - r.left),
                        corner.y + (r.bottom - r.top)};
    if (scroll && Empty(Meet(inParent, *scroll))) continue;
    SetWindowPos(c, nullptr, corner.x + dx, corner.y + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                   LPRECT updateRect, UINT flags) {
  RECT client{};
  if (!GetClientRect(hwnd, &client)) return RGN_ERROR;
  const RECT area = Meet(scroll ? *scroll : client, client);
  const RECT limit = clip ? Meet(*clip, client) : client;
  const RECT moved = Meet(area, limit);
  // What waits to be painted was not drawn yet: the pixels moved from there are stale, so their
  // new place is painted too.
  RECT pending{};
  const bool stale = GetUpdateRect(hwnd, &pending, FALSE) != FALSE;
  if (IsWindowVisible(hwnd) && !Empty(moved)) MovePixels(hwnd, moved, dx, dy, moved);
  if (stale) {
    const RECT from = Meet(pending, moved);
    const RECT to =
        Meet(RECT{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy}, moved);
    if (!Empty(to)) InvalidateRect(hwnd, &to, FALSE);
  }
  const RECT update = Meet(Uncovered(area, dx, dy), limit);
  if (updateRect) *updateRect = update;
  if (flags & SW_SCROLLCHILDREN) MoveChildren(hwnd, dx, dy, scroll);
  if ((flags & SW_INVALIDATE) && !Empty(update))
    InvalidateRect(hwnd, &update, (flags & SW_ERASE) ? TRUE : FALSE);
  return Empty(update) ? NULLREGION : SIMPLEREGION;
}
