// Where the list view's parts lie: the header band and the report rows (handed to the rows'
// core, so that they scroll and hit as the list box's rows do), the icon grid, the parts of an
// item that LVM_GETITEMRECT and LVM_HITTEST name, and the row height, which the owner of an
// owner-drawn list decides through WM_MEASUREITEM.
#include <algorithm>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview_control.h"
#include "platform/window/screen.h"

namespace nvctl {
namespace {

// Turns fonts, image lists, styles and columns into the rectangles that painting, hit testing and
// scrolling share. MeasureRows settles the row and header heights, then calls Layout, which hands
// core_ the band height, row height, content width and row count. ItemRect and HitTest ask core_
// where a row lies, so Layout has to run after items, columns or view change and before they are
// used. In report view a core row is one item; in the icon view it is a line of IconsPerRow()
// cells, reached by dividing the item index.
int Dpi(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(hwnd, dc);
  return dpi > 0 ? dpi : 96;
}

// Adding 48, half of 96, rounds to the nearest pixel: 13 at 144 dpi gives (1872 + 48) / 96 = 20.
int ScaledFor(HWND hwnd, int pixelsAt96) { return (pixelsAt96 * Dpi(hwnd) + 48) / 96; }

// A missing list counts as 0 by 0, so callers can add the size or take a maximum without a check
// of their own.
SIZE ImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

}  // namespace

int ListviewControl::CheckBoxSize() const { return ScaledFor(hwnd_, 13); }

SIZE ListviewControl::Spacing() const {
  return SIZE{spacing_.cx > 0 ? spacing_.cx : GetSystemMetrics(SM_CXICONSPACING),
              spacing_.cy > 0 ? spacing_.cy : GetSystemMetrics(SM_CYICONSPACING)};
}

// Never below 1, because Layout, ItemRect and EnsureVisible divide by it. A client 240 wide with a
// spacing of 75 holds 3.
int ListviewControl::IconsPerRow() const {
  RECT c{};
  GetClientRect(hwnd_, &c);
  return std::max(1, (int)(c.right - c.left) / std::max(1, (int)Spacing().cx));
}

// The row takes the tallest of text, check box and small icon. It ends with Layout and a repaint,
// so the new heights reach core_ at once.
void ListviewControl::MeasureRows() {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font_));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  int row = tm.tmHeight + Scaled(dc, 4);
  headerHeight_ = tm.tmHeight + Scaled(dc, 6);
  ReleaseDC(hwnd_, dc);
  if (Checkboxes()) row = std::max(row, CheckBoxSize() + ScaledFor(hwnd_, 3));
  row = std::max(row, (int)ImageSize(images_[LVSIL_SMALL]).cy + 1);
  // The height found so far goes out as the default: a parent that leaves itemHeight alone keeps
  // it, and an answer of 0 or of 0x10000 and above is ignored.
  if ((Style() & LVS_OWNERDRAWFIXED) && Report()) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_LISTVIEW;
    mis.CtlID = (UINT)GetDlgCtrlID(hwnd_);
    mis.itemHeight = (UINT)row;
    HWND parent = GetParent(hwnd_);
    if (parent) SendMessageW(parent, WM_MEASUREITEM, (WPARAM)mis.CtlID, (LPARAM)&mis);
    if (mis.itemHeight > 0 && mis.itemHeight < 0x10000) row = (int)mis.itemHeight;
    measuredHeight_ = row;
  }
  rowHeight_ = std::max(1, row);
  Layout();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListviewControl::Layout() {
  if (Report()) {
    core_.SetBandHeight(HasHeader() ? headerHeight_ : 0);
    core_.SetRowHeight(rowHeight_);
    core_.SetContentWidth(model_.ColumnsWidth());
    core_.SetCount(model_.Count());
    return;
  }
  const int perRow = IconsPerRow();
  core_.SetBandHeight(0);
  core_.SetRowHeight(Spacing().cy);
  core_.SetContentWidth(0);
  // Rounds up so that a part-filled last line counts: 7 items at 3 per row give (7 + 2) / 3 = 3
  // lines, and no items give 0.
  core_.SetCount((model_.Count() + perRow - 1) / perRow);
}

RECT ListviewControl::ItemRect(int item, int part) const {
  if (!Report()) {
    const SIZE s = Spacing();
    const int perRow = IconsPerRow();
    const RECT line = core_.RowRect(item / perRow);
    const int left = (item % perRow) * s.cx;
    const RECT cell{left, line.top, left + s.cx, line.bottom};
    SIZE icon = ImageSize(images_[LVSIL_NORMAL]);
    // Without a normal image list the system icon size still keeps the room above the label.
    if (icon.cx <= 0) icon = SIZE{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    const int gap = ScaledFor(hwnd_, 2);
    const RECT iconRect{cell.left + (s.cx - icon.cx) / 2, cell.top + gap,
                        cell.left + (s.cx - icon.cx) / 2 + icon.cx, cell.top + gap + icon.cy};
    const RECT label{cell.left + gap, iconRect.bottom + gap, cell.right - gap, cell.bottom};
    if (part == LVIR_ICON) return iconRect;
    if (part == LVIR_LABEL) return label;
    return cell;
  }
  RECT row = core_.RowRect(item);
  // With no columns the row acts as a single cell as wide as core_ makes it.
  const int width = model_.ColumnCount() > 0 ? model_.ColumnsWidth() : (int)(row.right - row.left);
  row.right = row.left + width;
  if (part == LVIR_BOUNDS || (part == LVIR_SELECTBOUNDS && (exStyle_ & LVS_EX_FULLROWSELECT)))
    return row;
  const int first = model_.ColumnCount() > 0 ? model_.Column(0).width : width;
  int x = row.left;
  if (Checkboxes()) x += CheckBoxSize() + ScaledFor(hwnd_, 4);
  const RECT icon{x, row.top, x + (int)ImageSize(images_[LVSIL_SMALL]).cx, row.bottom};
  if (part == LVIR_ICON) return icon;
  // The maximum keeps the label from turning inside out. At 96 dpi a check box and a 16-pixel icon
  // end at 33, so a first column of 20 gives an empty label at 33.
  const RECT label{icon.right, row.top, std::max((int)icon.right, (int)row.left + first),
                   row.bottom};
  if (part == LVIR_LABEL) return label;
  return RECT{icon.left, row.top, label.right, row.bottom};  // LVIR_SELECTBOUNDS
}

// For sub-item 0 every part except the label gives the whole row. Otherwise subItem is used as a
// column index and has to exist, as Column() does not check it.
RECT ListviewControl::SubItemRect(int item, int subItem, int part) const {
  if (subItem == 0) return ItemRect(item, part == LVIR_LABEL ? LVIR_LABEL : LVIR_BOUNDS);
  const RECT row = core_.RowRect(item);
  const int left = row.left + model_.ColumnLeft(subItem);
  return RECT{left, row.top, left + model_.Column(subItem).width, row.bottom};
}

// Returns the item or -1. Both out pointers may be null, and subItem receives 0 when no column is
// under the point.
int ListviewControl::HitTest(POINT p, UINT* flags, int* subItem) const {
  UINT f = LVHT_NOWHERE;
  int item = -1;
  int sub = 0;
  RECT c{};
  GetClientRect(hwnd_, &c);
  if (p.y < c.top || p.y < core_.BandHeight()) {
    f = LVHT_ABOVE;
  } else if (p.y >= c.bottom) {
    f = LVHT_BELOW;
  } else if (Report()) {
    const int row = core_.RowAt(p);
    // Column edges are counted from the start of the content, so the scroll offset is added before
    // comparing with them.
    const int x = p.x + core_.ScrollX();
    for (int col = 0; col < model_.ColumnCount(); ++col) {
      if (x >= model_.ColumnLeft(col) && x < model_.ColumnLeft(col + 1)) sub = col;
    }
    if (row >= 0 && (x < model_.ColumnsWidth() || model_.ColumnCount() == 0)) {
      item = row;
      const RECT icon = ItemRect(row, LVIR_ICON);
      if (Checkboxes() && p.x < icon.left) {
        f = LVHT_ONITEMSTATEICON;
      } else if (p.x < icon.right) {
        f = LVHT_ONITEMICON;
      } else {
        f = LVHT_ONITEMLABEL;
      }
    }
  } else {
    const SIZE s = Spacing();
    const int column = p.x / std::max(1, (int)s.cx);
    const int row = core_.RowAt(p);
    const int candidate = row * IconsPerRow() + column;
    // The column check keeps the strip right of the last full cell from naming an item of the next
    // line: with 3 cells of 75, x = 230 gives column 3, and candidate 3 is the first cell below.
    if (row >= 0 && column < IconsPerRow() && model_.Valid(candidate)) {
      const RECT icon = ItemRect(candidate, LVIR_ICON);
      const RECT label = ItemRect(candidate, LVIR_LABEL);
      if (p.x >= icon.left && p.x < icon.right && p.y >= icon.top && p.y < icon.bottom) {
        f = LVHT_ONITEMICON;
        item = candidate;
      } else if (p.x >= label.left && p.x < label.right && p.y >= label.top && p.y < label.bottom) {
        f = LVHT_ONITEMLABEL;
        item = candidate;
      }
    }
  }
  if (flags) *flags = f;
  if (subItem) *subItem = sub;
  return item;
}

int ListviewControl::HeaderColumnAt(int x) const {
  const int at = x + core_.ScrollX();
  for (int col = 0; col < model_.ColumnCount(); ++col) {
    if (at >= model_.ColumnLeft(col) && at < model_.ColumnLeft(col + 1)) return col;
  }
  return -1;
}

// The column whose right edge the stylus took: the first of the columns ending there, so that
// hidden columns of no width behind a shown one are not the ones pulled open.
int ListviewControl::DividerAt(int x) const {
  const int at = x + core_.ScrollX();
  const int reach = ScaledFor(hwnd_, 4);
  for (int col = 0; col < model_.ColumnCount(); ++col) {
    // ColumnLeft(col + 1) is the right edge of col. Widths 50, 0 and 60 end at 50, 50 and 110, so
    // at 96 dpi a tap at 52 takes column 0.
    if (std::abs(model_.ColumnLeft(col + 1) - at) <= reach) return col;
  }
  return -1;
}

void ListviewControl::EnsureVisible(int item, bool partlyIsEnough) {
  if (!model_.Valid(item)) return;
  // core_ scrolls by its own rows, so in the icon view the item index becomes a line index first.
  core_.EnsureVisible(Report() ? item : item / IconsPerRow(), partlyIsEnough);
}

void ListviewControl::InvalidateAll() const {
  if (!core_.RedrawHeld()) InvalidateRect(hwnd_, nullptr, FALSE);
}

void ListviewControl::InvalidateItem(int item) const {
  if (!model_.Valid(item) || core_.RedrawHeld()) return;
  if (Report()) {
    core_.InvalidateRow(item);
    return;
  }
  const RECT r = ItemRect(item, LVIR_BOUNDS);
  InvalidateRect(hwnd_, &r, FALSE);
}

}  // namespace nvctl
