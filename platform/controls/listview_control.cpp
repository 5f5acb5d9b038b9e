// The list view's messages and notifications. Every index a program passes is checked against
// the items and columns; a bad one fails the call (FALSE or -1) and changes nothing. While the
// program's compare function runs inside LVM_SORTITEMS the items cannot be added or removed, so
// a compare function that calls back into the list cannot pull the items from under the sort.
#include "platform/controls/listview_control.h"
#include "platform/controls/control_window.h"

#include <algorithm>
#include <memory>

#include "platform/controls/control_paint.h"
#include "platform/controls/controls.h"
#include "platform/text/wtext.h"

namespace nvctl {
namespace {

// Answers the LVM_ messages, keeps items and columns in model_ and scrolling in core_, and tells
// the parent of changes. OnMessage sorts the window's messages, passes the LVM_ range to
// OnListMessage, and that hands what it does not know to OnColumnMessage. Selection and focus
// changes meet in SetState, whether a message, a tap or a key caused them. Notifications are sent
// synchronously, so the parent's handler can change the list before they return; code that goes on
// to use an index after one checks it again first. A change that can move rows is followed by
// Layout or MeasureRows and a repaint.
void CopyOut(const std::u16string& text, LPWSTR out, int size) {
  if (!out || size <= 0 || out == LPSTR_TEXTCALLBACKW) return;
  const size_t n = std::min(text.size(), (size_t)size - 1);
  std::copy(text.begin(), text.begin() + (ptrdiff_t)n, out);
  out[n] = 0;
}

// LPSTR_TEXTCALLBACKW is a marker value, not an address, so it has to be ruled out before the
// pointer is read as a string.
bool RealText(LPCWSTR text) { return text && text != LPSTR_TEXTCALLBACKW; }

}  // namespace

// CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK; without it the second tap would
// arrive as a plain WM_LBUTTONDOWN.
void ListviewControl::Register() {
  RegisterControlClass(kClassName, &ListviewControl::Proc, CS_GLOBALCLASS | CS_DBLCLKS);
}

LRESULT ListviewControl::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlWindowProc<ListviewControl>(hwnd, msg, wParam, lParam);
}

// Read from the window at each call, so a style changed with SetWindowLongW counts from the next
// call on.
DWORD ListviewControl::Style() const { return (DWORD)GetWindowLongW(hwnd_, GWL_STYLE); }
// The view type is a number within LVS_TYPEMASK, not a flag of its own: LVS_LIST (3) contains the
// bit of LVS_REPORT (1), so a plain bit test would take a list view for a report.
bool ListviewControl::Report() const { return (Style() & LVS_TYPEMASK) == LVS_REPORT; }
bool ListviewControl::HasHeader() const { return Report() && !(Style() & LVS_NOCOLUMNHEADER); }

// ---- notifications

LRESULT ListviewControl::Notify(NMHDR* hdr, UINT code) const {
  // hdr has to be the first member of the larger structure the parent expects, because the parent
  // casts the same address back. The parent's answer is returned; without a parent it is 0, which
  // the callers read as consent.
  HWND parent = GetParent(hwnd_);
  if (!parent) return 0;
  hdr->hwndFrom = hwnd_;
  hdr->idFrom = (UINT_PTR)GetDlgCtrlID(hwnd_);
  hdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, (WPARAM)hdr->idFrom, (LPARAM)hdr);
}

LRESULT ListviewControl::NotifyItem(UINT code, int item, int subItem, UINT newState, UINT oldState,
                                    UINT changed, POINT at) const {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.ptAction = at;
  // The program's own value goes along so that the parent can find its object; with item -1, as
  // for a column click, it is 0.
  nm.lParam = model_.Valid(item) ? model_.Item(item).data : 0;
  return Notify(&nm.hdr, code);
}

std::u16string ListviewControl::ItemText(int item, int subItem) const {
  // textsAsked stands for the whole row: once it is set, the text of each sub-item comes from the
  // parent, whatever the model holds.
  if (!model_.Valid(item) || !model_.Item(item).textsAsked) return model_.Text(item, subItem);
  char16_t buffer[260] = {0};
  NMLVDISPINFOW nm{};
  nm.item.mask = LVIF_TEXT;
  nm.item.iItem = item;
  nm.item.iSubItem = subItem;
  nm.item.pszText = buffer;
  nm.item.cchTextMax = 260;
  nm.item.lParam = model_.Item(item).data;
  Notify(&nm.hdr, LVN_GETDISPINFOW);
  // Ends the text inside the buffer even if the parent filled all 260 characters. A parent that
  // writes nothing leaves the zeroed buffer, which gives an empty text.
  buffer[259] = 0;
  return buffer;
}

void ListviewControl::NotifyActivate(UINT code, int item, int subItem, POINT at) const {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = at;
  nm.lParam = model_.Valid(item) ? model_.Item(item).data : 0;
  // Nothing changes with a click or an activation, so old and new state are both the present one.
  // A tap beside the rows comes here with item -1 and leaves them 0.
  if (model_.Valid(item)) nm.uNewState = nm.uOldState = model_.Item(item).state;
  Notify(&nm.hdr, code);
}

// ---- items

bool ListviewControl::SetState(int item, UINT state, UINT mask) {
  if (item == -1) {
    bool all = true;
    // SetState stands before "&& all" so that a refusal by one item does not keep the later ones
    // from being tried. The result is true only if none refused.
    for (int i = 0; i < model_.Count(); ++i) all = SetState(i, state, mask) && all;
    return all;
  }
  if (!model_.Valid(item)) return false;
  // One focused item, and one selected item in a single-selection list.
  if ((mask & state & LVIS_FOCUSED)) ClearOthers(item, LVIS_FOCUSED, focusedHint_);
  // Only turning the flag on takes it from others. ClearOthers calls back with state 0, which
  // fails this test, so the recursion ends there.
  if ((mask & state & LVIS_SELECTED) && (Style() & LVS_SINGLESEL))
    ClearOthers(item, LVIS_SELECTED, selectedHint_);
  if (!model_.Valid(item)) return false;  // the parent may have changed the list meanwhile
  const UINT old = model_.Item(item).state;
  // Bits outside the mask are kept. With old 0x1003 (selected, focused, image 1), state 0x2000 and
  // mask 0xF000, now is 0x0003 | 0x2000 = 0x2003: the image changes, the selection and focus stay.
  const UINT now = (old & ~mask) | (state & mask);
  // The hints are set before the parent is asked, so a refusal can leave one naming an item
  // without the flag. ClearOthers tests the flag before it relies on a hint.
  if (now & LVIS_FOCUSED) focusedHint_ = item;
  if (now & LVIS_SELECTED) selectedHint_ = item;
  if (now == old) return true;
  const POINT none{0, 0};
  // A non-zero answer refuses the change, and the item keeps its old state with no LVN_ITEMCHANGED
  // sent.
  if (NotifyItem(LVN_ITEMCHANGING, item, 0, now, old, LVIF_STATE, none)) return false;
  if (!model_.Valid(item)) return false;
  model_.Item(item).state = now;
  InvalidateItem(item);
  NotifyItem(LVN_ITEMCHANGED, item, 0, now, old, LVIF_STATE, none);
  return true;
}

void ListviewControl::ClearOthers(int item, UINT flag, int hint) {
  // No item is inserted with the flag and giving it to one takes it from the others, so the item
  // the hint names, when it holds the flag, is the only one that does: a list that gains a
  // selected row at a time (a log's lines) is not walked whole for each. A hint gone stale
  // (items inserted, deleted or sorted before it), or an item whose parent refused to give the
  // flag up, sends the search over every item.
  if (model_.Valid(hint) && (model_.Item(hint).state & flag)) {
    // When the hint is the item itself, there is no other holder to clear. Otherwise success ends
    // the work, and false falls through to the search.
    if (hint == item || SetState(hint, 0, flag)) return;
  }
  // The count is read again on each turn because SetState notifies the parent, which may remove
  // items.
  for (int i = 0; i < model_.Count(); ++i) {
    if (i != item && (model_.Item(i).state & flag)) SetState(i, 0, flag);
  }
}

void ListviewControl::SelectOnly(int item) {
  // A single-selection list skips this loop, as SetState below takes the selection from the other
  // item itself.
  if (!(Style() & LVS_SINGLESEL)) {
    for (int i = 0; i < model_.Count(); ++i) {
      if (i != item && (model_.Item(i).state & LVIS_SELECTED)) SetState(i, 0, LVIS_SELECTED);
    }
  }
  // A tap that hits no row passes a negative index: the selection is cleared, while the focus and
  // the selection mark stay where they were.
  if (item < 0) {
    SetState(-1, 0, LVIS_SELECTED);
    return;
  }
  SetState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  mark_ = item;
  EnsureVisible(item, false);
}

LRESULT ListviewControl::GetItem(LVITEMW* info) const {
  if (!info || !model_.Valid(info->iItem)) return FALSE;
  const ListviewItem& item = model_.Item(info->iItem);
  if (info->mask & LVIF_TEXT)
    CopyOut(ItemText(info->iItem, info->iSubItem), info->pszText, info->cchTextMax);
  // Image, data, state and indent belong to the row, so for another sub-item only the text is
  // answered and those fields are left as the caller had them.
  if (info->iSubItem != 0) return TRUE;
  if (info->mask & LVIF_IMAGE) info->iImage = item.image;
  if (info->mask & LVIF_PARAM) info->lParam = item.data;
  if (info->mask & LVIF_STATE) info->state = item.state & info->stateMask;
  if (info->mask & LVIF_INDENT) info->iIndent = item.indent;
  return TRUE;
}

LRESULT ListviewControl::SetItem(const LVITEMW* info) {
  if (!info || !model_.Valid(info->iItem) || info->iSubItem < 0) return FALSE;
  // A null text or the callback marker stores an empty string; the marker's meaning is kept in
  // textsAsked.
  if (info->mask & LVIF_TEXT)
    model_.SetText(info->iItem, info->iSubItem, RealText(info->pszText) ? info->pszText : u"");
  // Only sub-item 0 switches asking on or off for the row, and giving it a real text switches it
  // off again.
  if ((info->mask & LVIF_TEXT) && info->iSubItem == 0)
    model_.Item(info->iItem).textsAsked = info->pszText == LPSTR_TEXTCALLBACKW;
  if (info->iSubItem == 0) {
    ListviewItem& item = model_.Item(info->iItem);
    if (info->mask & LVIF_IMAGE) item.image = info->iImage;
    if (info->mask & LVIF_PARAM) item.data = info->lParam;
    if (info->mask & LVIF_INDENT) item.indent = info->iIndent;
    // The state comes last because SetState calls the parent, whose handler may alter the list;
    // the reference item must not be used after it. A refusal does not make the call fail.
    if (info->mask & LVIF_STATE) SetState(info->iItem, info->state, info->stateMask);
  }
  InvalidateItem(info->iItem);
  return TRUE;
}

LRESULT ListviewControl::InsertItem(const LVITEMW* info) {
  if (!info || info->iSubItem != 0 || sorting_) return -1;
  ListviewItem item;
  // Ids start at 1 and are not reused, which lets Sort follow an item through a new order and use
  // 0 for "no mark".
  item.id = nextId_++;
  item.texts.emplace_back(((info->mask & LVIF_TEXT) && RealText(info->pszText)) ? info->pszText
                                                                                : u"");
  item.textsAsked = (info->mask & LVIF_TEXT) && info->pszText == LPSTR_TEXTCALLBACKW;
  if (info->mask & LVIF_IMAGE) item.image = info->iImage;
  if (info->mask & LVIF_PARAM) item.data = info->lParam;
  if (info->mask & LVIF_INDENT) item.indent = info->iIndent;
  const UINT given = (info->mask & LVIF_STATE) ? (info->state & info->stateMask) : 0;
  // Selection and focus are held back here and given through SetState once the item is in the
  // list, so the earlier holder loses them and the parent is told.
  item.state = given & ~(UINT)(LVIS_SELECTED | LVIS_FOCUSED);
  // State image 1 is the empty check box and 2 the ticked one; an image given by the program is
  // kept.
  if (Checkboxes() && !(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
  int at = info->iItem;
  const DWORD order = Style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING);
  // With a sort style the index the program gave is ignored.
  if (order) {
    at = 0;
    while (at < model_.Count()) {
      const int c = lstrcmpiW(item.texts[0].c_str(), model_.Text(at, 0).c_str());
      // Stops at the first item that must come after the new one, so equal texts keep their order
      // of arrival: "b" put into a, b, c ascending passes the old "b" and lands at index 2.
      if ((order & LVS_SORTASCENDING) ? c < 0 : c > 0) break;
      ++at;
    }
  }
  at = model_.Insert(at, std::move(item));
  // Keeps the mark on the same item: with the mark at 3, an insertion at 2 moves it to 4.
  if (mark_ >= at) ++mark_;
  Layout();
  InvalidateAll();
  NotifyItem(LVN_INSERTITEM, at, 0, 0, 0, 0, POINT{0, 0});
  if (given & (LVIS_SELECTED | LVIS_FOCUSED)) SetState(at, given, LVIS_SELECTED | LVIS_FOCUSED);
  return at;
}

LRESULT ListviewControl::DeleteItem(int item) {
  if (!model_.Valid(item) || sorting_) return FALSE;
  // Sent while the item still exists, so the notification carries its data and the parent can
  // release what belongs to it.
  NotifyItem(LVN_DELETEITEM, item, 0, 0, 0, 0, POINT{0, 0});
  if (!model_.Valid(item)) return FALSE;
  model_.Erase(item);
  // The mark is lost with its own item and moves down when an earlier one goes: mark 5 becomes 4
  // after item 2 is deleted.
  if (mark_ == item) {
    mark_ = -1;
  } else if (mark_ > item) {
    --mark_;
  }
  if (tapItem_ >= model_.Count()) tapItem_ = -1;
  Layout();
  InvalidateAll();
  return TRUE;
}

void ListviewControl::DeleteAll() {
  if (sorting_) return;
  // One notification covers the whole list, with no LVN_DELETEITEM for each item. It goes out
  // before the clearing, while the parent can still read the items' data.
  NotifyItem(LVN_DELETEALLITEMS, -1, 0, 0, 0, 0, POINT{0, 0});
  model_.Clear();
  mark_ = -1;
  tapItem_ = -1;
  Layout();
  core_.SetTopRow(0);
  InvalidateAll();
}

int ListviewControl::NextItem(int start, UINT flags) const {
  const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
  // All wanted bits must be set. With neither LVNI_SELECTED nor LVNI_FOCUSED asked for, want is 0
  // and every item fits, so the neighbour itself is returned.
  auto fits = [&](int i) { return (model_.Item(i).state & want) == want; };
  if (flags & (LVNI_ABOVE | LVNI_TOLEFT)) {
    // In the icon view "above" is a whole row back: from item 7 with 4 icons per row the search
    // looks at 3 and then stops.
    const int stride = (flags & LVNI_ABOVE) && !Report() ? IconsPerRow() : 1;
    for (int i = start - stride; i >= 0; i -= stride) {
      if (model_.Valid(i) && fits(i)) return i;
    }
    return -1;
  }
  const int stride = (flags & LVNI_BELOW) && !Report() ? IconsPerRow() : 1;
  // The start item is not examined itself; -1 begins at the first item. With LVNI_BELOW and 4
  // icons per row, a start of 2 goes on to 6, 10 and so on.
  for (int i = start < 0 ? 0 : start + stride; i < model_.Count(); i += stride) {
    if (fits(i)) return i;
  }
  return -1;
}

int ListviewControl::FindItem(int start, const LVFINDINFOW* info) const {
  if (!info) return -1;
  const int n = model_.Count();
  const int from = start < 0 ? 0 : start + 1;
  // With 5 items and start 3, wrapping looks at 4, 0, 1, 2, 3, the start item last; without it
  // only item 4 is looked at.
  const int span = (info->flags & LVFI_WRAP) ? n : n - from;
  for (int k = 0; k < span; ++k) {
    const int i = (from + k) % std::max(1, n);
    if (!model_.Valid(i)) break;
    // A search by data takes precedence over the text flags and leaves the text unread.
    if (info->flags & LVFI_PARAM) {
      if (model_.Item(i).data == info->lParam) return i;
      continue;
    }
    if (!(info->flags & (LVFI_STRING | LVFI_PARTIAL)) || !info->psz) continue;
    const std::u16string text = ItemText(i, 0);
    const size_t len = std::char_traits<char16_t>::length(info->psz);
    // Both comparisons ignore case. LVFI_PARTIAL matches the beginning of the text, even without
    // LVFI_STRING, and an empty search string then matches the first item looked at.
    const bool hit = (info->flags & LVFI_PARTIAL)
                         ? (len <= text.size() && _wcsnicmp(text.c_str(), info->psz, len) == 0)
                         : lstrcmpiW(text.c_str(), info->psz) == 0;
    if (hit) return i;
  }
  return -1;
}

void ListviewControl::Sort(PFNLVCOMPARE compare, LPARAM param) {
  if (!compare || sorting_) return;
  // Sorting changes the indexes, so the marked item is remembered by its id and looked up again
  // afterwards.
  const uint64_t markId = model_.Valid(mark_) ? model_.Item(mark_).id : 0;
  // While this is set, InsertItem, DeleteItem, DeleteAll and a nested Sort turn the call away; it
  // has to be cleared before any of them can work again.
  sorting_ = true;
  model_.Sort(compare, param);
  sorting_ = false;
  if (markId) {
    for (int i = 0; i < model_.Count(); ++i) {
      if (model_.Item(i).id == markId) mark_ = i;
    }
  }
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// ---- columns

LRESULT ListviewControl::GetColumn(int column, LVCOLUMNW* info) const {
  if (!info || !model_.ValidColumn(column)) return FALSE;
  const ListviewColumn& c = model_.Column(column);
  if (info->mask & LVCF_FMT) info->fmt = c.fmt;
  if (info->mask & LVCF_WIDTH) info->cx = c.width;
  if (info->mask & LVCF_TEXT) CopyOut(c.text, info->pszText, info->cchTextMax);
  if (info->mask & LVCF_SUBITEM) info->iSubItem = c.subItem;
  // Columns are shown in the order of their indexes, so the order reported is the index itself.
  if (info->mask & LVCF_ORDER) info->iOrder = column;
  return TRUE;
}

LRESULT ListviewControl::SetColumn(int column, const LVCOLUMNW* info) {
  if (!info || !model_.ValidColumn(column)) return FALSE;
  ListviewColumn& c = model_.Column(column);
  if (info->mask & LVCF_FMT) c.fmt = info->fmt & LVCFMT_JUSTIFYMASK;
  // A null text leaves the title as it is, unlike an item's text, which a null clears.
  if ((info->mask & LVCF_TEXT) && RealText(info->pszText)) c.text = info->pszText;
  if (info->mask & LVCF_SUBITEM) c.subItem = info->iSubItem;
  // Comes after the other fields because it notifies the parent, which could delete columns; c
  // must not be used beyond this point.
  if (info->mask & LVCF_WIDTH) ChangeColumnWidth(column, info->cx);
  InvalidateRect(hwnd_, nullptr, FALSE);
  return TRUE;
}

bool ListviewControl::ChangeColumnWidth(int column, int width) {
  if (!model_.ValidColumn(column)) return false;
  // A divider dragged past the column's left edge asks for a negative width: a start width of 50
  // and a move of -80 give -30, which becomes 0.
  width = std::max(0, width);
  // An unchanged width succeeds without a notification, so stylus moves that leave the width alone
  // do not reach the parent.
  if (model_.Column(column).width == width) return true;
  HDITEMW hd{};
  hd.mask = HDI_WIDTH;
  hd.cxy = width;
  NMHEADERW nm{};
  nm.iItem = column;
  nm.pitem = &hd;
  if (Notify(&nm.hdr, HDN_ITEMCHANGINGW)) return false;
  if (!model_.ValidColumn(column)) return false;
  model_.Column(column).width = width;
  Layout();
  InvalidateRect(hwnd_, nullptr, FALSE);
  // Cleared because the first Notify filled in the header and the parent had access to the
  // structure.
  nm = NMHEADERW{};
  nm.iItem = column;
  nm.pitem = &hd;
  Notify(&nm.hdr, HDN_ITEMCHANGEDW);
  return true;
}

// The column must already be valid, which LVM_SETCOLUMNWIDTH checks. Rows whose texts are asked
// cost one notification each.
int ListviewControl::AutoWidth(int column, bool useHeader) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font_));
  const int pad = Scaled(dc, 12);
  int widest = 0;
  auto measure = [&](const std::u16string& text) {
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), (int)text.size(), &size);
    widest = std::max(widest, (int)size.cx);
  };
  const int subItem = model_.Column(column).subItem;
  for (int i = 0; i < model_.Count(); ++i) measure(ItemText(i, subItem));
  if (useHeader) measure(model_.Column(column).text);
  // The earlier font goes back before the device context is released, so font_ does not stay
  // selected in it.
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // The first column also holds the check box: with a widest text of 80, a pad of 12 and a box of
  // 16, the width is 80 + 12 + 16 + 6 = 114.
  const int extra = (column == 0 && Checkboxes()) ? CheckBoxSize() + pad / 2 : 0;
  return widest + pad + extra;
}

LRESULT ListviewControl::OnColumnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int column = (int)wParam;
  switch (msg) {
    case LVM_INSERTCOLUMNW: {
      const auto* info = (const LVCOLUMNW*)lParam;
      if (!info) return -1;
      ListviewColumn c;
      if (info->mask & LVCF_FMT) c.fmt = info->fmt & LVCFMT_JUSTIFYMASK;
      if (info->mask & LVCF_WIDTH) c.width = std::max(0, info->cx);
      if ((info->mask & LVCF_TEXT) && RealText(info->pszText)) c.text = info->pszText;
      // The column's place and the sub-item it shows are separate; without LVCF_SUBITEM the index
      // asked for serves as both.
      c.subItem = (info->mask & LVCF_SUBITEM) ? info->iSubItem : column;
      const int at = model_.InsertColumn(column, std::move(c));
      Layout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return at;
    }
    case LVM_DELETECOLUMN:
      if (!model_.ValidColumn(column)) return FALSE;
      model_.EraseColumn(column);
      Layout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    case LVM_GETCOLUMNW:
      return GetColumn(column, (LVCOLUMNW*)lParam);
    case LVM_SETCOLUMNW:
      return SetColumn(column, (const LVCOLUMNW*)lParam);
    case LVM_GETCOLUMNWIDTH:
      if (!Report()) return Spacing().cx;
      return model_.ValidColumn(column) ? model_.Column(column).width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (!model_.ValidColumn(column)) return FALSE;
      // The width is a signed 16-bit number. Without the cast to short, LVSCW_AUTOSIZE (-1) would
      // arrive as 65535 and not be recognised.
      int width = (int)(short)LOWORD(lParam);
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        width = AutoWidth(column, width == LVSCW_AUTOSIZE_USEHEADER);
      }
      ChangeColumnWidth(column, width);
      return TRUE;
    }
    default:
      return 0;
  }
}

// ---- messages

LRESULT ListviewControl::OnListMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The cast brings back negative indexes such as the -1 that means "every item" or "from the
  // start".
  const int item = (int)wParam;
  switch (msg) {
    case LVM_SETBKCOLOR:
      background_ = (COLORREF)lParam;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    case LVM_GETIMAGELIST:
      return wParam < 3 ? (LRESULT)images_[wParam] : 0;
    case LVM_SETIMAGELIST: {
      if (wParam >= 3) return 0;
      // The previous list goes back to the caller and nothing is destroyed here, so freeing it is
      // the caller's concern.
      HIMAGELIST old = images_[wParam];
      images_[wParam] = (HIMAGELIST)lParam;
      MeasureRows();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return (LRESULT)old;
    }
    case LVM_GETITEMCOUNT:
      return model_.Count();
    case LVM_SETITEMCOUNT:
      return TRUE;
    case LVM_GETITEMW:
      return GetItem((LVITEMW*)lParam);
    case LVM_SETITEMW:
      return SetItem((const LVITEMW*)lParam);
    case LVM_INSERTITEMW:
      return InsertItem((const LVITEMW*)lParam);
    case LVM_DELETEITEM:
      return DeleteItem(item);
    case LVM_DELETEALLITEMS:
      DeleteAll();
      return TRUE;
    case LVM_GETNEXTITEM:
      return NextItem(item, (UINT)LOWORD(lParam));
    case LVM_FINDITEMW:
      return FindItem(item, (const LVFINDINFOW*)lParam);
    case LVM_GETITEMRECT: {
      // The rectangle is input as well as output: on entry its left field names the part wanted,
      // which is read before the result overwrites it.
      auto* r = (RECT*)lParam;
      if (!r || !model_.Valid(item)) return FALSE;
      *r = ItemRect(item, (int)r->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = (RECT*)lParam;
      if (!r || !model_.Valid(item) || !Report()) return FALSE;
      // Here top carries the sub-item and left the part. Sub-item 0 is accepted even when the list
      // has no columns.
      const int sub = (int)r->top;
      if (sub != 0 && !model_.ValidColumn(sub)) return FALSE;
      *r = SubItemRect(item, sub, (int)r->left);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = (LVHITTESTINFO*)lParam;
      if (!info) return -1;
      int sub = 0;
      info->iItem = HitTest(info->pt, &info->flags, &sub);
      // A plain LVM_HITTEST leaves iSubItem untouched.
      if (msg == LVM_SUBITEMHITTEST) info->iSubItem = sub;
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
      if (!model_.Valid(item)) return FALSE;
      EnsureVisible(item, lParam != 0);
      return TRUE;
    case LVM_SCROLL: {
      const int dx = (int)wParam, dy = (int)lParam;
      const int rowStep = Report() ? rowHeight_ : Spacing().cy;
      // dy is in pixels but the list scrolls by whole rows: with rows of 16, a dy of 40 moves 2
      // rows and one of 10 moves none. The lower bound of 1 prevents a division by zero.
      if (dy != 0) core_.SetTopRow(core_.TopRow() + dy / std::max(1, rowStep));
      if (dx != 0) core_.SetScrollX(core_.ScrollX() + dx);
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      for (int i = std::max(0, (int)wParam); i <= (int)lParam && i < model_.Count(); ++i)
        InvalidateItem(i);
      return TRUE;
    case LVM_UPDATE:
      InvalidateItem(item);
      return TRUE;
    case LVM_ARRANGE:
      Layout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return TRUE;
    case LVM_GETHEADER:
      return 0;
    case LVM_GETTOPINDEX:
      // The core counts rows, so the icon view converts: top row 3 with 4 icons per row is item
      // 12.
      return Report() ? core_.TopRow() : core_.TopRow() * IconsPerRow();
    case LVM_GETCOUNTPERPAGE:
      return Report() ? core_.RowsPerPage() : core_.RowsPerPage() * IconsPerRow();
    case LVM_SETITEMSTATE: {
      const auto* info = (const LVITEMW*)lParam;
      if (!info || (item != -1 && !model_.Valid(item))) return FALSE;
      return SetState(item, info->state, info->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      return model_.Valid(item) ? (LRESULT)(model_.Item(item).state & (UINT)lParam) : 0;
    case LVM_GETITEMTEXTW: {
      auto* info = (LVITEMW*)lParam;
      if (!info || !model_.Valid(item)) return 0;
      const std::u16string text = ItemText(item, info->iSubItem);
      CopyOut(text, info->pszText, info->cchTextMax);
      // The length returned is that of the text as cut for the buffer: 10 characters and a
      // cchTextMax of 5 give 4, leaving room for the ending zero.
      return info->cchTextMax > 0 ? (LRESULT)std::min(text.size(), (size_t)info->cchTextMax - 1)
                                  : 0;
    }
    case LVM_SETITEMTEXTW: {
      const auto* info = (const LVITEMW*)lParam;
      if (!info || !model_.Valid(item) || info->iSubItem < 0) return FALSE;
      model_.SetText(item, info->iSubItem, RealText(info->pszText) ? info->pszText : u"");
      InvalidateItem(item);
      return TRUE;
    }
    case LVM_SORTITEMS:
      Sort((PFNLVCOMPARE)lParam, (LPARAM)wParam);
      return TRUE;
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      // Counted afresh at each call; no running total has to be kept in step with SetState and
      // deletions.
      for (int i = 0; i < model_.Count(); ++i) n += (model_.Item(i).state & LVIS_SELECTED) ? 1 : 0;
      return n;
    }
    case LVM_SETICONSPACING: {
      const SIZE old = Spacing();
      const int cx = (short)LOWORD(lParam), cy = (short)HIWORD(lParam);
      // A negative value becomes 0, which stands for the system's spacing, so sending -1 for both
      // restores the default.
      spacing_ = SIZE{cx < 0 ? 0 : cx, cy < 0 ? 0 : cy};
      Layout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return MAKELONG(old.cx, old.cy);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = exStyle_;
      // A mask of 0 means that all the bits are replaced; otherwise only the masked ones change.
      const DWORD mask = wParam ? (DWORD)wParam : 0xFFFFFFFFu;
      exStyle_ = (exStyle_ & ~mask) | ((DWORD)lParam & mask);
      // Items inserted before the boxes were turned on have no state image yet and get the empty
      // box. This is written straight to the model, without notifications.
      if (Checkboxes() && !(old & LVS_EX_CHECKBOXES)) {
        for (int i = 0; i < model_.Count(); ++i) {
          if (!(model_.Item(i).state & LVIS_STATEIMAGEMASK))
            model_.Item(i).state |= INDEXTOSTATEIMAGEMASK(1);
        }
      }
      MeasureRows();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return exStyle_;
    case LVM_GETSELECTIONMARK:
      return mark_;
    case LVM_SETSELECTIONMARK: {
      const int old = mark_;
      mark_ = model_.Valid((int)lParam) ? (int)lParam : -1;
      return old;
    }
    default:
      return OnColumnMessage(msg, wParam, lParam);
  }
}

// Keeps a dialog from using the arrow keys to move between its controls, so that they reach OnKey.
LRESULT ListviewControl::DialogCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT ListviewControl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) return OnListMessage(msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      core_.AllowScrollBars(!(Style() & LVS_NOSCROLL), !(Style() & LVS_NOSCROLL));
      MeasureRows();
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // The owner is asked again how high owner-drawn rows are; not when only the frame changed
      // (a scroll bar the rows brought), which changes no row.
      const auto* position = (const WINDOWPOS*)lParam;
      const UINT frameOnly = SWP_NOSIZE | SWP_FRAMECHANGED;
      if (!position || (position->flags & frameOnly) != frameOnly) MeasureRows();
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
    case WM_SIZE:
      Layout();
      InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (!IsWindowEnabled(hwnd_)) return 0;
      return OnStylus(msg, wParam, lParam);
    case WM_CAPTURECHANGED:
      // tapItem_ is deliberately not reset: OnStylusUp releases the capture first, which brings
      // this message, and reads the tapped row afterwards.
      if ((HWND)lParam != hwnd_) {
        tracking_ = false;
        dragColumn_ = -1;
        // Has to come before the reset below, since only a column still marked as pressed calls
        // for the repaint.
        if (pressedColumn_ >= 0) InvalidateRect(hwnd_, nullptr, FALSE);
        pressedColumn_ = -1;
      }
      return 0;
    case WM_KEYDOWN:
      return OnKey(wParam);
    case WM_VSCROLL:
    case WM_HSCROLL:
      core_.OnScroll(msg == WM_VSCROLL, wParam);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      focused_ = msg == WM_SETFOCUS;
      InvalidateRect(hwnd_, nullptr, FALSE);
      NMHDR hdr{};
      Notify(&hdr, focused_ ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_SETREDRAW:
      core_.HoldRedraw(wParam == FALSE);
      return 0;
    case WM_PAINT:
      // What changes while the drawing is held is painted once when it is let go.
      if (core_.RedrawHeld()) {
        // Without validating, the window would stay marked as dirty and WM_PAINT would keep coming
        // for as long as drawing is held.
        ValidateRect(hwnd_, nullptr);
        return 0;
      }
      Paint();
      return 0;
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace nvctl
