// Rows of one height under an optional band: the arithmetic of scrolling and hitting them and
// the plain look of a row, kept once for every control that lists rows.
#include "platform/controls/list_core.h"

#include <algorithm>

#include "platform/controls/control_paint.h"
#include "platform/window/scrollbar.h"

namespace nvctl {

// Draws the parts of a row and keeps the scroll position of a list: top_ is the index of the first
// row shown, scrollX_ a pixel offset. Scroll requests and EnsureVisible go through SetTopRow and
// SetScrollX, which clamp the target, store it and let Moved shift the pixels and update the bars.
// While held_ is set, size changes only mark pending_, and Settle later clamps the positions and
// sets the bars. Code that depends on a valid position therefore calls Settle first.
void PaintRowBackground(HDC dc, const RECT& row, const RowLook& look) {
  const bool strong = look.selected && look.active && look.enabled;
  int colour = COLOR_WINDOW;
  if (look.selected) colour = strong ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
  FillRect(dc, &row, GetSysColorBrush(colour));
}

void PaintRowText(HDC dc, const RECT& cell, const std::u16string& text, const RowLook& look,
                  UINT align) {
  if (text.empty()) return;
  // Has to match the test in PaintRowBackground, or highlight text could land on the face colour
  // of an inactive selection.
  const bool strong = look.selected && look.active && look.enabled;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!look.enabled ? COLOR_GRAYTEXT
                               : strong      ? COLOR_HIGHLIGHTTEXT
                                             : COLOR_WINDOWTEXT));
  const int pad = Scaled(dc, 2);
  RECT r{cell.left + pad, cell.top, cell.right - pad, cell.bottom};
  DrawTextW(dc, text.c_str(), (int)text.size(), &r,
            align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void PaintRowFocus(HDC dc, const RECT& row, const RowLook& look) {
  if (!look.focused || !look.active) return;
  DrawFocusRect(dc, &row);
}

// While the drawing is held the new sizes are only noted: keeping the scroll bars and the
// positions in step after every row of a long fill costs more than the fill itself, and letting
// go (or anything that moves the rows meanwhile) brings them in step once.
void ListCore::SetRowHeight(int pixels) {
  // At least 1, because the page and hit arithmetic divides by it.
  rowHeight_ = std::max(1, pixels);
  if (!held_) top_ = std::min(top_, MaxTop());
  SyncScrollBars();
}

void ListCore::SetCount(int count) {
  count_ = std::max(0, count);
  if (!held_) top_ = std::clamp(top_, 0, MaxTop());
  SyncScrollBars();
}

void ListCore::SetContentWidth(int pixels) {
  contentWidth_ = std::max(0, pixels);
  if (!held_) scrollX_ = std::clamp(scrollX_, 0, MaxScrollX());
  SyncScrollBars();
}

void ListCore::Settle() {
  if (!pending_) return;
  pending_ = false;
  // The bars first, since whether they show decides the room the positions are kept within.
  SetBars();
  // If 100 rows shrink to 20 while held, with 8 to a page, a top_ of 50 becomes 12 here. A changed
  // position needs the second SetBars, as the first one sent the old value.
  const int top = std::clamp(top_, 0, MaxTop());
  const int x = std::clamp(scrollX_, 0, MaxScrollX());
  if (top == top_ && x == scrollX_) return;
  top_ = top;
  scrollX_ = x;
  SetBars();
}

int ListCore::ClientWidth() const {
  RECT c{};
  GetClientRect(hwnd_, &c);
  return c.right - c.left;
}

int ListCore::RowsHeight() const {
  RECT c{};
  GetClientRect(hwnd_, &c);
  return std::max(0, (int)(c.bottom - c.top) - band_);
}

// Counts whole rows: a height of 100 with rows of 30 gives 3. The minimum of 1 keeps paging moving
// when not even one row fits.
int ListCore::RowsPerPage() const { return std::max(1, RowsHeight() / rowHeight_); }

int ListCore::MaxTop() const { return std::max(0, count_ - RowsPerPage()); }

int ListCore::MaxScrollX() const { return std::max(0, contentWidth_ - ClientWidth()); }

// With a band of 20, rows of 30 and top_ at 5, row 7 starts at y 80. Rows before top_ get a y
// above the band's lower edge.
RECT ListCore::RowRect(int row) const {
  const int y = band_ + (row - top_) * rowHeight_;
  const int width = std::max(ClientWidth(), contentWidth_);
  return RECT{-scrollX_, y, -scrollX_ + width, y + rowHeight_};
}

int ListCore::RowAt(POINT client) const {
  // The band test must come before the division, which truncates towards zero and would turn a y
  // just above the rows into top_.
  if (client.y < band_ || client.x < 0 || client.x >= ClientWidth()) return -1;
  const int row = top_ + (client.y - band_) / rowHeight_;
  return row >= 0 && row < count_ ? row : -1;
}

// Holds do not nest: a repeated hold is ignored and one release ends it.
void ListCore::HoldRedraw(bool held) {
  if (held == held_) return;
  if (held) {
    held_ = true;
    return;
  }
  // The bars take what changed undrawn, then are drawn once as they end up.
  Settle();
  held_ = false;
  SetBars();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Expects the position to be stored already; dx and dy say how far the pixels move, positive being
// right and down. Going from row 10 to row 7 with rows of 20 gives a dy of 60.
void ListCore::Moved(int dx, int dy) {
  if (held_) {
    SyncScrollBars();
    return;
  }
  RECT c{};
  GetClientRect(hwnd_, &c);
  RECT rows{c.left, c.top + band_, c.right, c.bottom};
  ScrollWindowEx(hwnd_, dx, dy, &rows, &rows, nullptr, nullptr, SW_INVALIDATE);
  // The band (a header) moves sideways with the rows.
  if (dx != 0 && band_ > 0) {
    RECT band{c.left, c.top, c.right, c.top + band_};
    InvalidateRect(hwnd_, &band, FALSE);
  }
  SyncScrollBars();
}

bool ListCore::SetTopRow(int row) {
  Settle();
  row = std::clamp(row, 0, MaxTop());
  if (row == top_) return false;
  const int dy = (top_ - row) * rowHeight_;
  top_ = row;
  Moved(0, dy);
  return true;
}

bool ListCore::SetScrollX(int x) {
  Settle();
  x = std::clamp(x, 0, MaxScrollX());
  if (x == scrollX_) return false;
  const int dx = scrollX_ - x;
  scrollX_ = x;
  Moved(dx, 0);
  return true;
}

bool ListCore::EnsureVisible(int row, bool partlyIsEnough) {
  if (row < 0 || row >= count_) return false;
  Settle();
  const int page = RowsPerPage();
  if (row < top_) return SetTopRow(row);
  const int fullyShown = RowsHeight() / rowHeight_;
  // Rounds up to count a row cut off at the bottom. With a height of 100, rows of 30 and top_ at
  // 0, row 3 counts as shown if partly is enough; otherwise the list scrolls to row 1, making row
  // 3 the last whole one.
  const int shown = partlyIsEnough ? (RowsHeight() + rowHeight_ - 1) / rowHeight_ : fullyShown;
  if (row >= top_ + std::max(1, shown)) return SetTopRow(row - page + 1);
  return false;
}

void ListCore::OnScroll(bool vertical, WPARAM request) {
  Settle();
  const int pos = vertical ? top_ : scrollX_;
  const int line = vertical ? 1 : std::max(1, rowHeight_);
  // A sideways page keeps one line's width of the old view in sight.
  const int page = vertical ? RowsPerPage() : std::max(1, ClientWidth() - line);
  int to = pos;
  switch (LOWORD(request)) {
    case SB_LINEUP:
      to = pos - line;
      break;
    case SB_LINEDOWN:
      to = pos + line;
      break;
    case SB_PAGEUP:
      to = pos - page;
      break;
    case SB_PAGEDOWN:
      to = pos + page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The request carries just 16 bits of the position, so the full track position is asked for
      // and the short one is the fallback.
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      to = GetScrollInfo(hwnd_, vertical ? SB_VERT : SB_HORZ, &si) ? si.nTrackPos
                                                                   : (short)HIWORD(request);
      break;
    }
    case SB_TOP:
      to = 0;
      break;
    case SB_BOTTOM:
      to = vertical ? MaxTop() : MaxScrollX();
      break;
    default:
      return;
  }
  // The target may lie out of range, such as a page up from row 1; the setters clamp it.
  if (vertical) {
    SetTopRow(to);
  } else {
    SetScrollX(to);
  }
}

void ListCore::InvalidateRow(int row) const {
  // Nothing is lost by skipping this while held, since letting go invalidates the whole client
  // area.
  if (row < 0 || row >= count_ || held_) return;
  RECT r = RowRect(row);
  r.left = 0;
  r.right = std::max(ClientWidth(), (int)r.right);
  InvalidateRect(hwnd_, &r, FALSE);
}

void ListCore::SyncScrollBars() {
  if (held_) {
    pending_ = true;
    return;
  }
  SetBars();
}

void ListCore::SetBars() const {
  // A scroll bar's last position is max - page + 1, so 10 rows with 3 to a page give 9 - 3 + 1 =
  // 7, the same as MaxTop.
  SCROLLINFO v{sizeof(SCROLLINFO),
               SIF_RANGE | SIF_PAGE | SIF_POS,
               0,
               std::max(0, count_ - 1),
               (UINT)RowsPerPage(),
               top_,
               0};
  if (allowV_) SetScrollInfo(hwnd_, SB_VERT, &v, held_ ? FALSE : TRUE);
  if (!allowH_) return;
  // Read after the vertical bar is set, because showing or hiding that bar changes the client
  // width.
  const int width = ClientWidth();
  SCROLLINFO h{sizeof(SCROLLINFO),
               SIF_RANGE | SIF_PAGE | SIF_POS,
               0,
               std::max(0, contentWidth_ - 1),
               (UINT)std::max(1, width),
               scrollX_,
               0};
  SetScrollInfo(hwnd_, SB_HORZ, &h, held_ ? FALSE : TRUE);
}

void ListCore::Paint(HDC dc, const RECT& area, const RowPainter& painter) const {
  RECT c{};
  GetClientRect(hwnd_, &c);
  int y = band_;
  for (int row = top_; row < count_ && y < c.bottom; ++row, y += rowHeight_) {
    const RECT r = RowRect(row);
    // Skipped rows still advance y, which must end below the last row for the fill that follows.
    if (r.bottom <= area.top || r.top >= area.bottom) continue;
    painter(dc, row, r);
  }
  RECT rest{c.left, std::max((int)c.top + band_, y), c.right, c.bottom};
  if (rest.bottom > rest.top) FillRect(dc, &rest, GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace nvctl
