// The list box: its messages (sorted and unsorted insertion, deletion that keeps the selection
// on its item, bad indexes, searches), the taps and keys that change the selection and what the
// parent hears of them, its scroll bar, and the look of the selected row at QVGA and VGA.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/controls.h"
#include "platform/tests/controls/list_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

// Exercises real LISTBOX windows with messages, taps and keys, and reads back row texts, indexes,
// notifications and pixels. MakeList adds the strings one by one in the order given, so with
// LBS_SORT the box picks each row's place and without it the given order stands. Its boxes have id
// 12, which the count of notifications filters on. Row indexes start at 0, and LB_ERR marks a
// failed call or the lack of a selection.
HWND MakeList(ControlHost& host, DWORD style, std::initializer_list<const char16_t*> texts, int height = 100) {
  HWND list = host.Make(u"LISTBOX", u"", style, 10, 10, 150, height, 12);
  if (!list) return nullptr;
  for (const char16_t* t : texts) host.Send(list, LB_ADDSTRING, 0, (LPARAM)t);
  return list;
}

// LB_GETTEXT is given no buffer size, so row texts used here must stay under 64 characters. A
// failed read gives "<err>", which keeps it apart from an empty row.
std::u16string TextOf(ControlHost& host, HWND list, int row) {
  char16_t buffer[64] = {};
  LRESULT n = host.Send(list, LB_GETTEXT, (WPARAM)row, (LPARAM)buffer);
  return n == LB_ERR ? u"<err>" : std::u16string(buffer);
}

// LB_GETITEMRECT answers in client coordinates while the stylus needs screen ones. The row must be
// scrolled into view for the point to hit it.
POINT RowPoint(ControlHost& host, HWND list, int row) {
  RECT r{};
  host.Send(list, LB_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
  return ctltest::ScreenOf(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST(Listbox, SortedAndUnsortedInsertionAndSearch) {
  ControlHost host;
  HWND sorted = MakeList(host, LBS_SORT, {u"Sydney", u"london", u"New York", u"Berlin"});
  HWND plain = MakeList(host, 0, {u"Sydney", u"london", u"New York"});
  ASSERT_TRUE(sorted && plain);
  // The sorted order is Berlin, london, New York, Sydney. Compared by character code, the small l
  // would come after S and put london last.
  EXPECT_EQ(TextOf(host, sorted, 0), u"Berlin");
  EXPECT_EQ(TextOf(host, sorted, 1), u"london") << "without regard to case";
  EXPECT_EQ(TextOf(host, sorted, 3), u"Sydney");
  EXPECT_EQ(TextOf(host, plain, 1), u"london");
  EXPECT_EQ(host.Send(plain, LB_INSERTSTRING, 1, (LPARAM)u"Oslo"), 1);
  // Oslo made four rows, 0 to 3, so -1 appends at 4. Index 9 is then beyond the end of five rows
  // and is refused instead of being moved to the end.
  EXPECT_EQ(host.Send(plain, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)u"Rome"), 4);
  EXPECT_EQ(host.Send(plain, LB_INSERTSTRING, 9, (LPARAM)u"Nowhere"), LB_ERR);
  struct Find {
    UINT msg;
    // The row after which the search starts; -1 searches from the top. Starting after row 2, "N"
    // passes Sydney, wraps round to the top and comes back to New York at row 2.
    int after;
    const char16_t* text;
    int found;
  } finds[] = {
      {LB_FINDSTRING, -1, u"n", 2},      {LB_FINDSTRING, 2, u"N", 2},   {LB_FINDSTRING, -1, u"LON", 1},
      {LB_FINDSTRINGEXACT, -1, u"new", LB_ERR}, {LB_FINDSTRINGEXACT, -1, u"NEW YORK", 2}, {LB_FINDSTRING, -1, u"x", LB_ERR},
  };
  // LB_FINDSTRING matches the start of a row, LB_FINDSTRINGEXACT the whole of it, both without
  // regard to case. That is why "new" fails as an exact search and "NEW YORK" succeeds.
  for (const Find& f : finds) {
    SCOPED_TRACE(std::string(f.text, f.text + std::char_traits<char16_t>::length(f.text)));
    EXPECT_EQ(host.Send(sorted, f.msg, (WPARAM)f.after, (LPARAM)f.text), f.found);
  }
}

// Deleting and inserting before the selected row keeps the selection on its item; bad indexes
// fail and change nothing.
TEST(Listbox, SelectionFollowsItsItemAndBadIndexesFail) {
  ControlHost host;
  HWND list = MakeList(host, 0, {u"a", u"b", u"c", u"d"});
  ASSERT_NE(list, nullptr);
  // The value 777 marks "c", so that the checks below can tell the item itself has moved and not
  // just the index.
  host.Send(list, LB_SETITEMDATA, 2, 777);
  EXPECT_EQ(host.Send(list, LB_SETCURSEL, 2, 0), 2);
  // Removing "a" shifts "c" from row 2 to row 1; inserting "z" at the top shifts it back to 2.
  host.Send(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(host.Send(list, LB_GETITEMDATA, 1, 0), 777);
  host.Send(list, LB_INSERTSTRING, 0, (LPARAM)u"z");
  EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 2);
  host.Send(list, LB_DELETESTRING, 2, 0);
  EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), LB_ERR) << "its item went";
  const UINT bad[] = {LB_GETTEXTLEN, LB_GETITEMDATA, LB_DELETESTRING, LB_SETITEMDATA};
  for (UINT m : bad) EXPECT_EQ(host.Send(list, m, 99, 0), LB_ERR) << m;
  EXPECT_EQ(host.Send(list, LB_SETCURSEL, 99, 0), LB_ERR);
  // Four rows, less "a", plus "z", less "c" leaves three, so the failed LB_DELETESTRING removed
  // nothing.
  EXPECT_EQ(host.Send(list, LB_GETCOUNT, 0, 0), 3);
  host.Send(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(host.Send(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

// A tap and the keys change the selection and the parent hears LBN_SELCHANGE (only with
// LBS_NOTIFY); the program's own LB_SETCURSEL is not reported.
TEST(Listbox, UserSelectionIsReportedWithNotify) {
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify);
    ControlHost host;
    HWND list = MakeList(host, notify ? LBS_NOTIFY : 0, {u"one", u"two", u"three", u"four"});
    ASSERT_NE(list, nullptr);
    host.Send(list, LB_SETCURSEL, 0, 0);
    // Clearing the log makes the count below start with the tap.
    host.Ui().ClearLog();
    const POINT p = RowPoint(host, list, 2);
    host.Stylus(StylusAction::Down, p);
    host.Stylus(StylusAction::Up, p);
    EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 2);
    // No SetFocus is needed here: the tap has already given the list the focus, so the keys reach
    // it.
    host.Key(VK_DOWN, true);
    host.Key(VK_DOWN, false);
    EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 3);
    host.Key(VK_DOWN, true);
    EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 3) << "stays at the end";
    host.Key(VK_HOME, true);
    EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 0);
    size_t changes = 0;
    for (auto [id, code] : host.Commands()) changes += (id == 12 && code == LBN_SELCHANGE) ? 1 : 0;
    // The three changes are the tap (0 to 2), the first Down (2 to 3) and Home (3 to 0). The
    // second Down finds the last row already selected and reports nothing.
    EXPECT_EQ(changes, notify ? 3u : 0u);
  }
}

// More rows than fit: the bar shows, the keys scroll the selection into view, the bar's arrow
// scrolls one row.
TEST(Listbox, ScrollsTheSelectionIntoViewAndByItsBar) {
  ControlHost host;
  // Twelve rows do not fit in a box 60 pixels high, so End has to scroll.
  HWND list = MakeList(host, WS_VSCROLL | LBS_NOTIFY, {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11"}, 60);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  host.Ui().Run([&] { SetFocus(list); });
  host.Key(VK_END, true);
  const int top = (int)host.Send(list, LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(top, 0);
  RECT last{};
  host.Send(list, LB_GETITEMRECT, 11, (LPARAM)&last);
  RECT client{};
  GetClientRect(list, &client);
  // Both values are in client coordinates. A last row cut off at the lower edge would have a
  // bottom greater than the client area's.
  EXPECT_LE(last.bottom, client.bottom) << "the last row shows whole";
  // Home brings the top row back to 0, so that a single tap on the arrow must give exactly 1.
  host.Key(VK_HOME, true);
  EXPECT_EQ(host.Send(list, LB_GETTOPINDEX, 0, 0), 0);
  RECT w{};
  GetWindowRect(list, &w);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  // Half a bar width in from the right and bottom edges is inside the lower arrow, taking that
  // arrow to be about as tall as the bar is wide.
  const POINT down{w.right - cx / 2 - 1, w.bottom - cx / 2 - 1};
  host.Stylus(StylusAction::Down, down);
  host.Stylus(StylusAction::Up, down);
  EXPECT_EQ(host.Send(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(host.Send(list, LB_GETCURSEL, 0, 0), 0) << "scrolling leaves the selection";
}

// The selected row is drawn in the highlight colour across its width, rows grow with the DPI.
void CheckLook(bool vga) {
  // The screen size and DPI are set before the host makes its window.
  if (vga) ctltest::UseVga();
  ControlHost host;
  const int s = vga ? 2 : 1;
  HWND list = host.Make(u"LISTBOX", u"", WS_BORDER | WS_VSCROLL, 10 * s, 10 * s, 150 * s, 90 * s, 12);
  ASSERT_NE(list, nullptr);
  for (const char16_t* t : {u"Celsius", u"Fahrenheit", u"Kelvin", u"Rankine", u"Reaumur", u"Delisle", u"Newton", u"Romer"}) {
    host.Send(list, LB_ADDSTRING, 0, (LPARAM)t);
  }
  host.Ui().Run([&] { SetFocus(list); });
  host.Send(list, LB_SETCURSEL, 1, 0);
  const int height = (int)host.Send(list, LB_GETITEMHEIGHT, 0, 0);
  // At least 14 pixels at QVGA and 28 at VGA.
  EXPECT_GE(height, 14 * s);
  host.Ui().SaveScreen(vga ? 2 : 1);
  RECT row{};
  host.Send(list, LB_GETITEMRECT, 1, (LPARAM)&row);
  POINT a{row.left, row.top};
  ClientToScreen(list, &a);
  // Only the corner needs converting; going from client to screen coordinates shifts the row
  // without changing its size.
  const RECT onScreen{a.x, a.y, a.x + (row.right - row.left), a.y + (row.bottom - row.top)};
  nvtest::ScreenPixels px;
  const int area = (onScreen.right - onScreen.left) * (onScreen.bottom - onScreen.top);
  EXPECT_GT(px.Count(onScreen, GetSysColor(COLOR_HIGHLIGHT)), area / 2);
  // The pixels of the row that are not highlight colour stand for the text. A row filled with
  // plain highlight would pass the check above but fail this one.
  EXPECT_GT(area - px.Count(onScreen, GetSysColor(COLOR_HIGHLIGHT)), 10 * s) << "its text";
  RECT w{};
  GetWindowRect(list, &w);
  // The strip is one bar width wide at the right edge, drawn in by a pixel at the top, right and
  // bottom to leave out the border.
  const RECT bar{w.right - GetSystemMetrics(SM_CXVSCROLL), w.top + 1, w.right - 1, w.bottom - 1};
  EXPECT_GT(px.Count(bar, GetSysColor(COLOR_BTNSHADOW)), 0) << "the thumb";
}

TEST(ListboxLook, SelectedRowOnQvga) { CheckLook(false); }
TEST(ListboxLook, SelectedRowOnVga) { CheckLook(true); }

}  // namespace
