// The controls a page makes in the common layout, and reading their values back.
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/text/TextHelpers.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/combobox.h"
#include "platform/controls/controls.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"
#include "platform/window/msgbox.h"
#include "settings/pages/OptionsPage.h"

namespace {

// Size in characters of the buffers that take text from controls, terminator included, so at most
// 1023 characters are read.
constexpr int kTextMax = 1024;

// The text is copied into a string of its own, so it outlives the shared one loaded here. A text
// that yields a null pointer becomes an empty string, and callers can use c_str() without a check.
std::u16string PageText(int id) {
  const SharedString text = LoadLanguageString((UINT)id, u"");
  return text.GetText() ? text.GetText() : u"";
}

HWND Make(LPCWSTR className, LPCWSTR text, DWORD style, int x, int y, int width, int height, HWND parent) {
  return CreateWindowExW(0, className, text ? text : u"", style, x, y, width, height, parent, nullptr,
                         nullptr, nullptr);
}

// round(value × 10^decimals) as the pages compare numbers: add 0.5 and drop the fraction.
long long Rounded(double value, int decimals) {
  // For 1.2346 with 3 decimals: 1234.6 + 0.5 = 1235.1, which gives 1235.
  return (long long)(value * std::pow(10.0, decimals) + 0.5);
}

}  // namespace

// A client rectangle starts at 0, so its right edge is the width. Without a window the rectangle
// stays zeroed and the width is 0.
int COptionsPage::GetPageWidth() const {
  RECT client{};
  if (m_Window) GetClientRect(m_Window, &client);
  return client.right;
}

// Height the text takes when wrapped at the given width, in the page's own fonts. Empty text needs
// 0, so callers apply their minimum height themselves.
int COptionsPage::MeasureTextHeight(HWND control, int width, LPCWSTR text, bool bold) {
  if (!text || !*text) return 0;
  HDC dc = GetDC(control);
  if (!dc) return ScaleY(1000);
  // A device context from GetDC starts with the system font, so the page's font must be selected
  // or the height would be that of another font. The old font goes back in before the release.
  HGDIOBJ old = SelectObject(dc, bold ? m_BoldFont : m_NormalFont);
  RECT r{0, 0, width, 0};
  // With DT_CALCRECT nothing is drawn: the call only moves the rectangle's bottom down to where
  // the wrapped text ends.
  DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r.bottom - r.top;
}

// ---- Creation ---------------------------------------------------------------------------------

int COptionsPage::AddLabel(HWND parent, int slot, int textId, int x, int y, int width, int minHeight,
                           DWORD style, bool bold) {
  const std::u16string text = PageText(textId);
  // The label is created without WS_VISIBLE because its final height is known only after
  // measuring. It is shown once it has been moved to its real size.
  HWND label = Make(u"static", text.c_str(), WS_CHILD | style, x, y, width, minHeight, parent);
  // A label that could not be made still takes its minimum row, so the rows below keep their
  // places.
  if (!label) return minHeight + ScaleX(2);
  (void)SetControl(slot, label);
  if (bold) SendMessageW(label, WM_SETFONT, (WPARAM)m_BoldFont, 0);
  // The wrapping width is the label's width less ScaleX(2). FitWrappedLabels measures with the
  // same allowance; if one changes, the other must follow, or labels would grow at a mere change
  // of width.
  const int height = std::max(minHeight, MeasureTextHeight(label, width - ScaleX(2), text.c_str(), bold));
  MoveWindow(label, x, y, width, height, FALSE);
  ShowWindow(label, SW_SHOW);
  // The result is the distance to the next control, not the bare height: callers add it to their
  // y.
  return height + ScaleX(2);
}

// The row labels sit 3 pixels below the row's top but their spacing counts only 2: the row
// below would lie a pixel over the label's last line and cut its descenders, so the row takes
// that pixel and one more, which keeps the descenders off the next row's frame.
int COptionsPage::AddFieldLabel(HWND parent, int slot, int textId, int y, DWORD style, bool bold, int fieldWidth) {
  // The label starts at 5 and ends 10 before the field, whose right edge keeps 20 from the page's
  // edge. Unscaled, with a page 400 wide and a field of 80, the label runs from 5 to 290 and the
  // field from 300 to 380.
  return AddLabel(parent, slot, textId, ScaleX(5), y + ScaleY(3),
                  GetPageWidth() - ScaleX(10 + 20 + 5 + fieldWidth), ScaleY(16), style, bold) +
         ScaleY(2);
}

int COptionsPage::AddRowLabel(HWND parent, int slot, int textId, int y, DWORD style, bool bold) {
  // With no field beside it the label spans the row, from 5 to 20 short of the page's right edge.
  return AddLabel(parent, slot, textId, ScaleX(5), y + ScaleY(3), GetPageWidth() - ScaleX(20 + 5),
                  ScaleY(16), style, bold) +
         ScaleY(2);
}

int COptionsPage::AddUnitLabel(HWND parent, int slot, int textId, int y, DWORD style, bool bold) {
  // The unit takes the last 40 before the right margin of 20, so a field in the same row has to
  // end before that.
  return AddLabel(parent, slot, textId, GetPageWidth() - ScaleX(20 + 40), y + ScaleY(3), ScaleX(40),
                  ScaleY(16), style, bold) +
         ScaleY(2);
}

int COptionsPage::AddEdit(HWND parent, int slot, LPCWSTR text, int x, int y, int width, int height, int kind) {
  // Kind 1 differs from all other kinds by the one style bit 0x2000.
  const DWORD style = kind == 1 ? 0x40812080 : 0x40810080;
  HWND edit = Make(u"edit", text, style | WS_VISIBLE, x, y, width, height, parent);
  (void)SetControl(slot, edit);
  // Unlike the label and button helpers, the gap added here is not scaled. AddEditRow ignores this
  // result and works out its own row height.
  return height + 8;
}

int COptionsPage::AddEditRow(HWND parent, int labelSlot, int editSlot, int labelId, LPCWSTR text, int y, int kind,
                            int fieldWidth) {
  // The label is right-aligned, so its text ends close to the field whatever its length.
  const int label = AddFieldLabel(parent, labelSlot, labelId, y, SS_RIGHT, false, fieldWidth);
  (void)AddEdit(parent, editSlot, text, GetPageWidth() - ScaleX(20 + fieldWidth), y, ScaleX(fieldWidth), ScaleY(18),
                kind);
  return std::max(label, ScaleY(18)) + ScaleX(2);
}

// Works as AddLabel does: created hidden, measured, resized and then shown, with the minimum row
// returned if creation fails.
int COptionsPage::AddButton(HWND parent, int slot, int textId, int x, int y, int width, int minHeight) {
  const std::u16string text = PageText(textId);
  HWND button = Make(u"button", text.c_str(), 0x40012000, x, y, width, minHeight, parent);
  if (!button) return minHeight + ScaleX(2);
  (void)SetControl(slot, button);
  // The caption wraps inside the button less ScaleX(4) and gets ScaleY(2) of extra height. The
  // button is never lower than ScaleY(18) or the caller's minimum, whichever is greater.
  int height = std::max(MeasureTextHeight(button, width - ScaleX(4), text.c_str(), false) + ScaleY(2), ScaleY(18));
  height = std::max(height, minHeight);
  MoveWindow(button, x, y, width, height, FALSE);
  ShowWindow(button, SW_SHOW);
  return height + ScaleX(2);
}

// Shared by check boxes and radio buttons, which differ here only in the button type and in the
// extra style their wrappers pass.
int COptionsPage::AddCheckButton(HWND parent, int slot, int textId, bool checked, int x, int y, int width,
                                 int height, bool checkBox, DWORD extraStyle, bool bold) {
  const std::u16string text = PageText(textId);
  const DWORD style = 0x40012020 | (checkBox ? 3u : 9u) | extraStyle;
  HWND button = Make(u"BUTTON", text.c_str(), style, x, y, width, height, parent);
  if (!button) return height + ScaleX(2);
  (void)SetControl(slot, button);
  if (bold) SendMessageW(button, WM_SETFONT, (WPARAM)m_BoldFont, 0);
  // The caption has less room than the control, as the box or circle stands beside it. Unscaled, a
  // control 300 wide wraps its text at 262.
  const int measured = MeasureTextHeight(button, width - ScaleX(20) - ScaleY(18), text.c_str(), bold);
  // A caption no taller than ScaleY(18) keeps the caller's height. A taller one replaces that
  // height and is not compared with it.
  const int used = measured > ScaleY(18) ? measured : height;
  MoveWindow(button, x, y, width, used, FALSE);
  ShowWindow(button, SW_SHOW);
  if (checked) SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
  return used + ScaleX(2);
}

int COptionsPage::AddRadioButton(HWND parent, int slot, int textId, bool checked, int x, int y, int width, int height) {
  return AddCheckButton(parent, slot, textId, checked, x, y, width, height, false, 0x200, false);
}

int COptionsPage::AddCheckRow(HWND parent, int slot, int textId, bool checked, int y, DWORD extraStyle, bool bold) {
  return AddCheckButton(parent, slot, textId, checked, ScaleX(5), y, GetPageWidth() - ScaleX(20 + 5),
                        ScaleY(18), true, extraStyle, bold);
}

int COptionsPage::AddCheckBox(HWND parent, int slot, int textId, bool checked, int x, int y, int width,
                              int height, DWORD extraStyle, bool bold) {
  return AddCheckButton(parent, slot, textId, checked, x, y, width, height, true, extraStyle, bold);
}

void COptionsPage::AddListView(HWND parent, int slot, const int* rowIds, int count, bool header,
                               bool checkBoxes, bool horizontalBar, int x, int y, int width, int height,
                               int columnWidth) {
  // The bit 0x4000 takes the column header away, so it is set when no header is wanted.
  DWORD style = 0x40A10100 | 0xD | (header ? 0u : 0x4000u) | 0x8000u;
  if (horizontalBar) style |= 0x100000;
  HWND list = Make(WC_LISTVIEWW, u"", style | WS_VISIBLE, x, y, width, height, parent);
  if (!list) return;
  (void)SetControl(slot, list);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | (checkBoxes ? LVS_EX_CHECKBOXES : 0));
  RECT client{};
  GetClientRect(list, &client);
  // A negative columnWidth makes the column fill the list. The client width is read after
  // creation, so the list's border is already left out.
  InsertListColumn(slot, 0, columnWidth < 0 ? (int)client.right : columnWidth, u"List Column");
  // The rows come after the column, which is where their text shows. A null rowIds leaves the list
  // empty for the caller to fill.
  for (int i = 0; rowIds && i < count; ++i) (void)AddListItem(slot, PageText(rowIds[i]).c_str(), false, false);
}

int COptionsPage::AddCombo(HWND parent, int slot, const int* itemIds, int count, int selection, int width,
                           int y, bool sorted) {
  RECT page{};
  if (m_Window) GetClientRect(m_Window, &page);
  const DWORD style = 0x40210003 | (sorted ? 0x100u : 0u) | WS_VISIBLE;
  // The height given to a drop-down list at creation includes its opened part, hence half the
  // page. The closed field stays one row high, which is why the method returns only ScaleY(20).
  HWND combo = Make(u"combobox", u"", style, GetPageWidth() - ScaleX(20) - width, y, width,
                    page.bottom / 2, parent);
  if (combo) {
    (void)SetControl(slot, combo);
    for (int i = 0; itemIds && i < count; ++i) (void)AddComboItem(slot, PageText(itemIds[i]).c_str(), nullptr);
    // The selection is applied after all items are in, so in a sorted list it counts in the sorted
    // order and not in that of itemIds. A value outside the range selects nothing.
    if (selection >= 0 && selection < count) SetComboSel(slot, selection);
  }
  return ScaleY(18 + 2);
}

int COptionsPage::AddComboRow(HWND parent, int labelSlot, int listSlot, int labelId, const int* itemIds,
                              int count, int selection, int y) {
  int label = 0;
  // A labelId of 0 means a row without a label. Otherwise the label ends 10 before the list:
  // unscaled, on a page 400 wide, it runs from 5 to 290 and the list from 300 to 380.
  if (labelId != 0)
    label = AddLabel(parent, labelSlot, labelId, ScaleX(5), y + ScaleY(3),
                     GetPageWidth() - ScaleX(20 + 5 + 10 + 80), ScaleY(18), SS_RIGHT, false);
  (void)AddCombo(parent, listSlot, itemIds, count, selection, ScaleX(80), y, false);
  return std::max(label, ScaleY(18)) + ScaleY(2);
}

// ---- Lists --------------------------------------------------------------------------------------

int COptionsPage::AddListItem(int slot, LPCWSTR text, bool checked, bool select) {
  HWND list = GetControl(slot);
  if (!list) return -1;
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  // Using the current count as the index appends the row at the end.
  item.iItem = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  item.pszText = const_cast<LPWSTR>(text ? text : u"");
  const int row = (int)SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
  if (row < 0) return row;
  LVITEMW state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  // State image 2 is a ticked box and 1 an empty one. This is sent after the insertion because a
  // list with check boxes ignores the state image given with a new item.
  state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
  if (select) {
    // A list of single selection gives its selected row up as the new one is selected. Clearing
    // every row first made a long list (the template test's output, a line at a time) square in
    // its rows; only a list that may hold several selected rows is cleared.
    if (!(GetWindowLongW(list, GWL_STYLE) & LVS_SINGLESEL)) {
      LVITEMW none{};
      none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      // Row -1 addresses every row at once.
      SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
    }
    SelectListItem(slot, row);
    // Scrolls down by a fixed distance, so that a row just added at the end comes into view.
    SendMessageW(list, LVM_SCROLL, 0, ScaleY(50));
  }
  return row;
}

// The mask names only selection and focus, so the row's check mark stays as it is. Other rows are
// not cleared here; AddListItem does that itself where the list may hold several selected rows.
void COptionsPage::SelectListItem(int slot, int row) {
  HWND list = GetControl(slot);
  if (!list) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&state);
}

int COptionsPage::GetListSelection(int slot) const {
  HWND list = GetControl(slot);
  // Starting from -1 searches from the first row on, so with several rows selected the topmost is
  // returned, and -1 if there is none.
  return list ? (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED) : -1;
}

// Moves the selected row by exchanging its contents with its neighbour's; no row is deleted or
// inserted. At either end of the list, or with nothing selected, nothing happens.
void COptionsPage::MoveListItem(int slot, bool up) {
  HWND list = GetControl(slot);
  const int row = GetListSelection(slot);
  if (!list || row < 0) return;
  const int rows = (int)SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  const int other = up ? row - 1 : row + 1;
  if (other < 0 || other >= rows) return;
  // Both rows are read in full before either is written, since the first write overwrites one of
  // them. Each needs its own text buffer for that reason.
  WCHAR texts[2][kTextMax] = {};
  LVITEMW items[2] = {};
  const int rowsOf[2] = {row, other};
  for (int i = 0; i < 2; ++i) {
    items[i].mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    items[i].iItem = rowsOf[i];
    items[i].stateMask = LVIS_STATEIMAGEMASK;
    items[i].pszText = texts[i];
    items[i].cchTextMax = kTextMax;
    SendMessageW(list, LVM_GETITEMW, 0, (LPARAM)&items[i]);
  }
  for (int i = 0; i < 2; ++i) {
    // Each place receives the other row's text, parameter and check mark. Moving row 2 up, the
    // first pass writes old row 1 into row 2 and the second writes old row 2 into row 1.
    LVITEMW moved = items[1 - i];
    moved.iItem = rowsOf[i];
    moved.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    moved.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED | LVIS_FOCUSED;
    // The second pass writes the neighbour's place, where the moved row now lies, so selection and
    // focus go there and leave the old place. Repeated calls thus carry the same entry further.
    moved.state = (items[1 - i].state & LVIS_STATEIMAGEMASK) | (i == 1 ? LVIS_SELECTED | LVIS_FOCUSED : 0);
    SendMessageW(list, LVM_SETITEMW, 0, (LPARAM)&moved);
  }
  SetFocus(list);
}

void COptionsPage::DeleteSelectedListItem(HWND owner, int slot) {
  HWND list = GetControl(slot);
  if (!list) return;
  const int row = GetListSelection(slot);
  // Without a selection the person is told to choose an entry first, and the list is left alone.
  if (row < 0) {
    (void)MessageBoxW(owner, PageText(kTextChooseEntryFirst).c_str(), PageText(kTextNothingChosen).c_str(), MB_OK);
    return;
  }
  SendMessageW(list, LVM_DELETEITEM, (WPARAM)row, 0);
}

void COptionsPage::ClearList(int slot) {
  if (HWND list = GetControl(slot)) SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
}

void COptionsPage::InsertListColumn(int slot, int column, int width, LPCWSTR text) {
  HWND list = GetControl(slot);
  if (!list) return;
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.cx = width;
  c.pszText = const_cast<LPWSTR>(text ? text : u"");
  SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)column, (LPARAM)&c);
}

// ---- Drop-down lists ----------------------------------------------------------------------------

int COptionsPage::AddComboItem(int slot, LPCWSTR text, LPCWSTR data) {
  HWND combo = GetControl(slot);
  if (!combo) return -1;
  const int item = (int)SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)(text ? text : u""));
  // An item without data keeps 0 as its item data, for which GetComboItemData returns an empty
  // text.
  if (item < 0 || !data) return item;
  // The control keeps only an address, so the page owns the string. Each one is allocated
  // separately because the vector may move its elements as it grows, while the strings themselves
  // stay where they are.
  std::vector<std::unique_ptr<std::u16string>>& owned = m_ComboData[slot];
  owned.push_back(std::make_unique<std::u16string>(data));
  SendMessageW(combo, CB_SETITEMDATA, (WPARAM)item, (LPARAM)owned.back().get());
  return item;
}

// The items go first and their strings after, so no item is left holding the address of a freed
// string.
void COptionsPage::ClearCombo(int slot) {
  if (HWND combo = GetControl(slot)) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  m_ComboData.erase(slot);
}

int COptionsPage::GetComboCount(int slot) const {
  HWND combo = GetControl(slot);
  return combo ? (int)SendMessageW(combo, CB_GETCOUNT, 0, 0) : 0;
}

// Gives -1 both for a missing control and for a list with nothing selected.
int COptionsPage::GetComboSel(int slot) const {
  HWND combo = GetControl(slot);
  return combo ? (int)SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
}

void COptionsPage::SetComboSel(int slot, int item) {
  if (HWND combo = GetControl(slot)) SendMessageW(combo, CB_SETCURSEL, (WPARAM)item, 0);
}

void COptionsPage::GetComboItemText(int slot, int item, LPWSTR text, int size) const {
  if (!text || size <= 0) return;
  text[0] = 0;
  HWND combo = GetControl(slot);
  if (!combo) return;
  const int length = (int)SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)item, 0);
  // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand, with room for the
  // terminator. A text that does not fit is left empty and not cut, and an invalid item, whose
  // length is negative, is left empty too.
  if (length >= 1 && length < size) SendMessageW(combo, CB_GETLBTEXT, (WPARAM)item, (LPARAM)text);
}

// The pointer leads into m_Scratch, which GetComboItemData uses as well. It holds until the next
// call of either, so a caller who needs both texts must copy the first.
LPCWSTR COptionsPage::GetComboSelText(int slot) {
  WCHAR text[kTextMax] = {};
  GetComboItemText(slot, GetComboSel(slot), text, kTextMax);
  m_Scratch = text;
  return m_Scratch.c_str();
}

LPCWSTR COptionsPage::GetComboItemData(int slot, int item) {
  m_Scratch.clear();
  HWND combo = GetControl(slot);
  const LRESULT data = combo ? SendMessageW(combo, CB_GETITEMDATA, (WPARAM)item, 0) : 0;
  auto owned = m_ComboData.find(slot);
  // Only an address this page stored is read.
  if (data && data != (LRESULT)-1 && owned != m_ComboData.end()) {
    // The item's data is compared with the addresses of the slot's strings and never followed as a
    // pointer itself. The match is copied, so the result does not depend on the string still being
    // owned later.
    for (const auto& text : owned->second)
      if ((LRESULT)text.get() == data) m_Scratch = *text;
  }
  return m_Scratch.c_str();
}

// ---- Plain accessors ----------------------------------------------------------------------------

void COptionsPage::SetControlText(int slot, LPCWSTR text) {
  if (HWND control = GetControl(slot)) SetWindowTextW(control, text ? text : u"");
}

// A longer text is cut to 1023 characters. The number readers take that length as a sign of a cut
// text and leave their value alone.
std::u16string COptionsPage::GetControlText(int slot) const {
  HWND control = GetControl(slot);
  if (!control) return u"";
  WCHAR text[kTextMax] = {};
  GetWindowTextW(control, text, kTextMax);
  return text;
}

void COptionsPage::EnableControl(int slot, bool enable) {
  if (HWND control = GetControl(slot)) EnableWindow(control, enable);
}

void COptionsPage::SetCheck(int slot, bool checked) {
  if (HWND control = GetControl(slot)) SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool COptionsPage::GetCheck(int slot) const {
  HWND control = GetControl(slot);
  // A missing control reads as not checked; ReadCheck therefore tests for the control itself.
  return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// ---- Readers ------------------------------------------------------------------------------------

bool COptionsPage::ReadCheck(int slot, int* value) {
  // Without this test a page that lacks the control would turn a setting that is on into 0.
  if (!value || !GetControl(slot)) return false;
  const int checked = GetCheck(slot) ? 1 : 0;
  if (checked == *value) return false;
  *value = checked;
  return true;
}

// Tells the caller whether the value changed, stayed, or lay outside the limits. An empty box, or
// one without a number, counts as unchanged and never as zero.
COptionsPage::EditNumber COptionsPage::ReadEditInt(int slot, int* value, int lowest, int highest) {
  const std::u16string text = GetControlText(slot);
  if (!value || text.empty() || text.size() >= kTextMax - 1) return EditNumber::kUnchanged;
  int read = *value;
  switch (ScanWholeNumber(text.c_str(), lowest, highest, &read)) {
    case WholeNumber::kNone:
      return EditNumber::kUnchanged;
    case WholeNumber::kInRange:
      if (read == *value) return EditNumber::kUnchanged;
      *value = read;
      return EditNumber::kChanged;
    default:
      *value = read;
      // The value has been written here too, so a caller that wants to keep the old one must hold
      // a copy, as ReadEditDegrees does.
      return EditNumber::kOutside;
  }
}

COptionsPage::EditNumber COptionsPage::ReadEditFloat(int slot, float* value, int decimals,
                                                     double lowest, double highest) {
  double wide = value ? *value : 0.0;
  if (!value) return EditNumber::kUnchanged;
  // The work is done on a double copy, so the float follows the same rules, including being
  // written when the number lies outside.
  const EditNumber read = ReadEditDouble(slot, &wide, decimals, lowest, highest);
  if (read != EditNumber::kUnchanged) *value = (float)wide;
  return read;
}

COptionsPage::EditNumber COptionsPage::ReadEditDouble(int slot, double* value, int decimals,
                                                      double lowest, double highest) {
  const std::u16string text = GetControlText(slot);
  if (!value || text.empty() || text.size() >= kTextMax - 1) return EditNumber::kUnchanged;
  // Read with single precision, as the boxes always were: a double would tell 0.1 typed from the
  // float 0.1 stored and count every untouched box as changed.
  float read = 0.0f;
  switch (ScanRealNumber(text.c_str(), lowest, highest, &read)) {
    case NumberRead::kNone:
      return EditNumber::kUnchanged;
    case NumberRead::kInRange:
      // Compared at the precision the page uses, so a value finer than the box shows is not lost.
      // With 2 decimals, a stored 1.234 and a box reading 1.23 both give 123 and the stored value
      // stays; typing 1.24 gives 124 and counts as a change.
      if (Rounded(*value, decimals) == Rounded(read, decimals)) return EditNumber::kUnchanged;
      *value = read;
      return EditNumber::kChanged;
    default:
      *value = read;
      return EditNumber::kOutside;
  }
}

// The box gets its kept text back before the message opens, so the refused number is already gone
// while the person reads the allowed range.
void COptionsPage::RefuseNumber(int slot, LPCWSTR kept, int textId, LPCWSTR fallback) {
  SetControlText(slot, kept);
  const SharedString range = LoadLanguageString(textId, fallback);
  (void)MessageBoxW(GetWindow(), range.GetText() ? range.GetText() : fallback, u"Nimbova", MB_OK);
}

bool COptionsPage::ReadEditDegrees(int slot, double* value, double limit, LPCWSTR kept,
                                   int textId, LPCWSTR fallback) {
  // ReadEditDouble writes a number outside the limits as well, so it works on a copy. The caller's
  // value is touched only when the number was accepted.
  double read = value ? *value : 0.0;
  // The limits are symmetric and the comparison uses 3 decimals, so a difference such as 0.0001
  // from a stored 12 is no change.
  switch (ReadEditDouble(slot, &read, 3, -limit, limit)) {
    case EditNumber::kChanged:
      *value = read;
      return true;
    case EditNumber::kOutside:
      RefuseNumber(slot, kept, textId, fallback);
      return false;
    default:
      return false;
  }
}

// The caller's buffer must hold kTextMax characters, since up to 1023 and a terminator are copied
// without its size being known here. An emptied box counts as a change, unlike in the number
// readers.
bool COptionsPage::ReadEditText(int slot, LPWSTR text) {
  if (!text || !GetControl(slot)) return false;
  const std::u16string current = GetControlText(slot);
  if (current.size() >= kTextMax || current == text) return false;
  wcscpy(text, current.c_str());
  return true;
}

bool COptionsPage::ReadComboSel(int slot, int* value) {
  const int selection = GetComboSel(slot);
  // A list with nothing selected gives -1, which is never stored: the old value stays.
  if (!value || selection < 0 || selection == *value) return false;
  *value = selection;
  return true;
}

std::u16string FormatByteSize(long bytes) {
  WCHAR text[64];
  // The unit changes above 102400 and above 1048576, with both limits still in the smaller unit:
  // 102400 gives "102400 bytes", 1048576 gives "1024.000 Kb" and 1572864 gives "1.500 Mb".
  if (bytes <= 102400) swprintf(text, 64, u"%ld bytes", bytes);
  else if (bytes <= 1048576) swprintf(text, 64, u"%1.3lf Kb", (double)bytes / 1024.0);
  else swprintf(text, 64, u"%1.3lf Mb", (double)bytes / 1048576.0);
  return text;
}
