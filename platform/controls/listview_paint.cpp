// How the list view looks: the header in the button colour with the pressed title inverted,
// report rows in the rows' plain look (the whole row or the first cell selected), check boxes as
// plain boxes with a tick, owner-drawn rows left to the owner through WM_DRAWITEM, and the icon
// view's icons with their labels below.
#include <algorithm>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview_control.h"

namespace nvctl {
namespace {

// Draws the list view when WM_PAINT asks for it, taking its places from ItemRect, the columns and
// core_. Paint selects the font before any text is drawn, then either lets core_.Paint call back
// for the report rows and draws the header after them, or walks the icons itself. Report rows wipe
// their own background across the client width, while the icon view is wiped once as a whole.
// Selection and focus come from each item's state bits, combined with focused_ and the window's
// style.
UINT Align(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT:
      return DT_RIGHT;
    case LVCFMT_CENTER:
      return DT_CENTER;
    default:
      return DT_LEFT;
  }
}

// Fills a thin rectangle instead of using a pen. The + 1 takes in both end points, so x1 = x2 = 40
// gives a line from 40 to 41, one pixel wide.
void Line(HDC dc, int x1, int y1, int x2, int y2, int colour) {
  RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  FillRect(dc, &r, GetSysColorBrush(colour));
}

}  // namespace

// The frame is a full fill with a smaller one on top. Its edge grows with the box: 1 pixel at a
// width of 13, 2 at 26.
void ListviewControl::PaintCheckBox(HDC dc, const RECT& box, bool checked) const {
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
  const int edge = std::max(1, (int)(box.right - box.left) / 13);
  RECT inner{box.left + edge, box.top + edge, box.right - edge, box.bottom - edge};
  FillRect(dc, &inner, GetSysColorBrush(COLOR_WINDOW));
  if (!checked) return;
  const int w = box.right - box.left;
  HPEN pen = CreatePen(PS_SOLID, std::max(2, w / 6), GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // The points are fractions of the width, so the tick scales too: a box of 13 at the origin gives
  // (2, 6), (5, 9) and (10, 3).
  POINT tick[3] = {{box.left + w / 5, box.top + w / 2},
                   {box.left + w * 2 / 5, box.top + w * 3 / 4},
                   {box.left + w * 4 / 5, box.top + w / 4}};
  Polyline(dc, tick, 3);
  // The pen has to leave the device context before DeleteObject, which cannot free a selected pen.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void ListviewControl::PaintHeader(HDC dc) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT band{client.left, 0, client.right, headerHeight_};
  FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  for (int col = 0; col < model_.ColumnCount(); ++col) {
    const ListviewColumn& c = model_.Column(col);
    // A hidden column would otherwise draw its divider one pixel inside the column before it.
    if (c.width <= 0) continue;
    // Titles follow the sideways scroll of the rows, while the band itself stays at the top.
    const int left = model_.ColumnLeft(col) - core_.ScrollX();
    RECT cell{left, 0, left + c.width, headerHeight_ - 1};
    if (cell.left >= client.right || cell.right <= 0) continue;
    const bool pressed = col == pressedColumn_;
    if (pressed) FillRect(dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(pressed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    RECT text{cell.left + Scaled(dc, 3), cell.top, cell.right - Scaled(dc, 3), cell.bottom};
    if (!c.text.empty()) {
      DrawTextW(dc, c.text.c_str(), (int)c.text.size(), &text,
                Align(c.fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    Line(dc, cell.right - 1, 0, cell.right - 1, headerHeight_ - 1, COLOR_BTNSHADOW);
  }
  Line(dc, client.left, headerHeight_ - 1, client.right, headerHeight_ - 1, COLOR_BTNSHADOW);
}

// The wipe spans the client because the owner is given only the width of the columns, which may be
// narrower. The selected bit is sent even when the control lacks the focus; the focus bit is not.
void ListviewControl::PaintOwnerDrawnRow(HDC dc, int item, const RECT& row) const {
  const ListviewItem& it = model_.Item(item);
  RECT bounds = ItemRect(item, LVIR_BOUNDS);
  // Columns that are all of no width would give the owner an empty rectangle, so the row's own
  // right edge is used.
  if (model_.ColumnsWidth() <= 0) bounds.right = row.right;
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT wipe{client.left, row.top, client.right, row.bottom};
  FillRect(dc, &wipe, GetSysColorBrush(COLOR_WINDOW));
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTVIEW;
  dis.CtlID = (UINT)GetDlgCtrlID(hwnd_);
  dis.itemID = (UINT)item;
  dis.itemAction = ODA_DRAWENTIRE;
  if (it.state & LVIS_SELECTED) dis.itemState |= ODS_SELECTED;
  if ((it.state & LVIS_FOCUSED) && focused_) dis.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(hwnd_)) dis.itemState |= ODS_DISABLED;
  dis.hwndItem = hwnd_;
  dis.hDC = dc;
  dis.rcItem = bounds;
  dis.itemData = (ULONG_PTR)it.data;
  HWND parent = GetParent(hwnd_);
  if (parent) SendMessageW(parent, WM_DRAWITEM, (WPARAM)dis.CtlID, (LPARAM)&dis);
}

// Goes through the cells from left to right, and marked gathers the area that the focus rectangle
// will later surround.
void ListviewControl::PaintReportRow(HDC dc, int item, const RECT& row) const {
  const ListviewItem& it = model_.Item(item);
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT wipe{client.left, row.top, client.right, row.bottom};
  FillRect(dc, &wipe, GetSysColorBrush(COLOR_WINDOW));
  const bool fullRow = (exStyle_ & LVS_EX_FULLROWSELECT) != 0;
  RowLook look;
  // Without the focus a selection shows only under LVS_SHOWSELALWAYS.
  look.selected = (it.state & LVIS_SELECTED) && (focused_ || (Style() & LVS_SHOWSELALWAYS));
  look.focused = (it.state & LVIS_FOCUSED) != 0;
  look.enabled = IsWindowEnabled(hwnd_) != FALSE;
  look.active = focused_;
  // The same look without the selection, for cells outside the mark when only the first cell is
  // selected.
  RowLook plain = look;
  plain.selected = false;
  // With no columns the loop still runs once, drawing sub-item 0 left aligned across the row.
  const int columns = std::max(1, model_.ColumnCount());
  RECT marked{0, 0, 0, 0};
  for (int col = 0; col < columns; ++col) {
    const bool real = model_.ColumnCount() > 0;
    const int width = real ? model_.Column(col).width : (int)(row.right - row.left);
    const int left = row.left + (real ? model_.ColumnLeft(col) : 0);
    RECT cell{left, row.top, left + width, row.bottom};
    if (width <= 0 || cell.left >= client.right || cell.right <= client.left) continue;
    if (col == 0) {
      if (Checkboxes()) {
        const int size = CheckBoxSize();
        const int x = cell.left + Scaled(dc, 2), y = cell.top + (cell.bottom - cell.top - size) / 2;
        // The state image number sits in the bits from 12 up, and 2 means checked: a state of
        // 0x2000 shifts down to 2.
        PaintCheckBox(dc, RECT{x, y, x + size, y + size},
                      ((it.state & LVIS_STATEIMAGEMASK) >> 12) == 2);
      }
      const RECT icon = ItemRect(item, LVIR_ICON);
      if (images_[LVSIL_SMALL] && icon.right > icon.left) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(images_[LVSIL_SMALL], &cx, &cy);
        ImageList_Draw(images_[LVSIL_SMALL], it.image, dc, icon.left,
                       icon.top + (icon.bottom - icon.top - cy) / 2,
                       ILD_TRANSPARENT | (look.selected ? ILD_SELECTED : 0));
      }
      // Text starts after the icon but never beyond the cell: with the icon ending at 33 and the
      // cell at 20, the cell becomes empty instead of inverted.
      cell.left = std::min((int)cell.right, (int)icon.right);
    }
    const bool marks = look.selected && (fullRow || col == 0);
    if (marks) {
      PaintRowBackground(dc, cell, look);
      // The first marked cell sets the left edge; later ones only move the right edge.
      if (marked.right == marked.left) marked = cell;
      marked.right = cell.right;
    }
    // The column names its sub-item, so the order of the columns need not match the order of the
    // texts.
    const int subItem = real ? model_.Column(col).subItem : 0;
    PaintRowText(dc, cell, ItemText(item, subItem), marks ? look : plain,
                 real ? Align(model_.Column(col).fmt) : DT_LEFT);
    // In an unselected row the focus falls on the first cell.
    if (col == 0 && marked.right == marked.left) marked = cell;
  }
  if (look.focused && focused_) {
    // Under full row select the focus reaches the end of the columns. With no columns
    // ColumnsWidth() is 0, and marked.right supplies the edge.
    RECT focus =
        fullRow
            ? RECT{row.left, row.top,
                   std::max((int)marked.right, (int)(row.left + model_.ColumnsWidth())), row.bottom}
            : marked;
    if (focus.right > focus.left) DrawFocusRect(dc, &focus);
  }
}

void ListviewControl::PaintIcon(HDC dc, int item, const RECT&) const {
  const ListviewItem& it = model_.Item(item);
  RowLook look;
  look.selected = (it.state & LVIS_SELECTED) && (focused_ || (Style() & LVS_SHOWSELALWAYS));
  look.focused = (it.state & LVIS_FOCUSED) != 0;
  look.enabled = IsWindowEnabled(hwnd_) != FALSE;
  look.active = focused_;
  const RECT icon = ItemRect(item, LVIR_ICON);
  if (images_[LVSIL_NORMAL]) {
    ImageList_Draw(images_[LVSIL_NORMAL], it.image, dc, icon.left, icon.top,
                   ILD_TRANSPARENT | (look.selected ? ILD_SELECTED : 0));
  }
  RECT label = ItemRect(item, LVIR_LABEL);
  const std::u16string text = ItemText(item, 0);
  // DT_CALCRECT rewrites the rectangle it is given and draws nothing, so a copy is measured and
  // label keeps its full width for the real drawing.
  RECT measured = label;
  if (!text.empty())
    DrawTextW(dc, text.c_str(), (int)text.size(), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  const int textWidth = std::min((int)(label.right - label.left),
                                 (int)(measured.right - measured.left) + Scaled(dc, 4));
  const int mid = (label.left + label.right) / 2;
  // The right half rounds up so that odd widths are kept: 31 around 50 runs from 35 to 66.
  RECT mark{mid - textWidth / 2, label.top, mid + (textWidth + 1) / 2,
            std::min(label.bottom, measured.bottom + Scaled(dc, 1))};
  if (look.selected) PaintRowBackground(dc, mark, look);
  SetBkMode(dc, TRANSPARENT);
  // Highlight text needs selection, focus and an enabled window together; a disabled window is
  // grey even when selected.
  const bool strong = look.selected && look.active && look.enabled;
  SetTextColor(dc, GetSysColor(!look.enabled ? COLOR_GRAYTEXT
                               : strong      ? COLOR_HIGHLIGHTTEXT
                                             : COLOR_WINDOWTEXT));
  if (!text.empty())
    DrawTextW(dc, text.c_str(), (int)text.size(), &label, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  if (look.focused && focused_) DrawFocusRect(dc, &mark);
}

// BeginPaint and EndPaint have to pair up, and the old font goes back before EndPaint gives up the
// device context.
void ListviewControl::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  HGDIOBJ oldFont = SelectObject(dc, FontOrSystem(font_));
  if (Report()) {
    const bool ownerDrawn = (Style() & LVS_OWNERDRAWFIXED) != 0;
    core_.Paint(dc, ps.rcPaint, [&](HDC d, int item, const RECT& row) {
      if (ownerDrawn) {
        PaintOwnerDrawnRow(d, item, row);
      } else {
        PaintReportRow(d, item, row);
      }
    });
    // Drawn after the rows so that the header lies on top of them.
    if (HasHeader()) PaintHeader(dc);
  } else {
    RECT client{};
    GetClientRect(hwnd_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    for (int i = 0; i < model_.Count(); ++i) {
      const RECT cell = ItemRect(i, LVIR_BOUNDS);
      if (cell.bottom <= client.top || cell.top >= client.bottom) continue;
      PaintIcon(dc, i, cell);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(hwnd_, &ps);
}

}  // namespace nvctl
