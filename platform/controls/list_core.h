// The one drawing-and-scrolling core of the controls that show rows: the list box, the combo
// box's dropped list and the list view's report rows. It knows the rows' height and count, which
// row is at the top, how far the rows are moved sideways, where a row lies and which row a
// point hits, keeps the window's scroll bars in step and paints the rows it is asked for, so
// that the three controls scroll, hit and look alike.
#pragma once

#include <functional>
#include <string>

#include "platform/draw/gdi.h"
#include "platform/window/window.h"

namespace nvctl {

// How one row is shown by the plain look: a text, selected or not, with the focus or not.
struct RowLook {
  bool selected = false;
  bool focused = false;   // the row has the focus mark
  bool enabled = true;
  bool active = true;     // the control has the focus (selection shown in full colour)
};

// The plain look of a row's background and of a text in a cell of it.
void PaintRowBackground(HDC dc, const RECT& row, const RowLook& look);
void PaintRowText(HDC dc, const RECT& cell, const std::u16string& text, const RowLook& look, UINT align);
void PaintRowFocus(HDC dc, const RECT& row, const RowLook& look);

class ListCore {
 public:
  using RowPainter = std::function<void(HDC dc, int row, const RECT& rowRect)>;

  explicit ListCore(HWND hwnd) : hwnd_(hwnd) {}

  // Which scroll bars the rows may show when they overflow: the list box those of its creation
  // style, the list view both.
  void AllowScrollBars(bool vertical, bool horizontal) {
    allowV_ = vertical;
    allowH_ = horizontal;
  }

  // The rows start below a band of the client area (the list view's header).
  void SetBandHeight(int pixels) { band_ = pixels; }
  [[nodiscard]] int BandHeight() const { return band_; }
  void SetRowHeight(int pixels);
  [[nodiscard]] int RowHeight() const { return rowHeight_; }
  // A new number of rows; the top row stays where it can.
  void SetCount(int count);
  [[nodiscard]] int Count() const { return count_; }
  // The width of the rows' content, for sideways scrolling; 0 when rows never scroll sideways.
  void SetContentWidth(int pixels);
  [[nodiscard]] int ScrollX() const { return scrollX_; }

  [[nodiscard]] int TopRow() const { return top_; }
  // Moves the rows so that the row is at the top (kept within the rows); true when it moved.
  bool SetTopRow(int row);
  bool SetScrollX(int x);
  // Whole rows that fit below the band (at least 1).
  [[nodiscard]] int RowsPerPage() const;
  // The row's rectangle in client coordinates (may lie outside the client area).
  [[nodiscard]] RECT RowRect(int row) const;
  // The row under a client point, or -1.
  [[nodiscard]] int RowAt(POINT client) const;
  // Scrolls as little as needed so that the row shows (whole, unless partly is enough).
  bool EnsureVisible(int row, bool partlyIsEnough);
  // A WM_VSCROLL / WM_HSCROLL request.
  void OnScroll(bool vertical, WPARAM request);
  void InvalidateRow(int row) const;
  // While held (WM_SETREDRAW FALSE) the rows change without a stroke on the screen: the scroll
  // bars take their new ranges (undrawn) only when the rows are moved or let go, rows invalidate
  // nothing and scrolling moves no pixels. Letting go draws the scroll bars and invalidates the
  // window once.
  void HoldRedraw(bool held);
  [[nodiscard]] bool RedrawHeld() const { return held_; }
  // Brings the window's scroll bars in step with the rows (while held: when let go).
  void SyncScrollBars();
  // Paints the rows that meet the area (client coordinates) and fills the rest with the
  // window's colour.
  void Paint(HDC dc, const RECT& area, const RowPainter& painter) const;

 private:
  [[nodiscard]] int ClientWidth() const;
  [[nodiscard]] int RowsHeight() const;
  [[nodiscard]] int MaxTop() const;
  [[nodiscard]] int MaxScrollX() const;
  void Moved(int dx, int dy);
  // The scroll bars set from the rows as they are now.
  void SetBars() const;
  // Scroll bars and positions brought in step with what changed while the drawing was held.
  void Settle();

  HWND hwnd_;
  int band_ = 0;
  int rowHeight_ = 16;
  int count_ = 0;
  int top_ = 0;
  int contentWidth_ = 0;
  int scrollX_ = 0;
  bool allowV_ = true;
  bool allowH_ = true;
  bool held_ = false;
  bool pending_ = false;  // sizes changed while held, not yet in the scroll bars
};

}  // namespace nvctl
