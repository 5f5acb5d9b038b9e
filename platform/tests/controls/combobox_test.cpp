// The drop-down list combo box: a tap on its face drops the list, a tap on a row chooses it and a
// tap beside the list closes it unchosen, each step told to the parent (CBN_DROPDOWN,
// CBN_SELENDOK or CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_SELCHANGE); the keys; the CB_ messages of a
// sorted list; the face keeping one row's height; and the look of the dropped list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/tests/controls/list_test_support.h"
#include "platform/tests/dialog/dialog_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

constexpr int kId = 21;

HWND MakeCombo(ControlHost& host, DWORD style, std::initializer_list<const char16_t*> texts, int scale = 1) {
  HWND combo = host.Make(u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | style, 20 * scale, 20 * scale,
                         120 * scale, 160 * scale, kId);
  if (!combo) return nullptr;
  for (const char16_t* t : texts) host.Send(combo, CB_ADDSTRING, 0, (LPARAM)t);
  return combo;
}

std::vector<int> Codes(ControlHost& host) {
  std::vector<int> out;
  for (auto [id, code] : host.Commands()) {
    if (id == kId && code != CBN_SETFOCUS && code != CBN_KILLFOCUS) out.push_back(code);
  }
  return out;
}

// The dropped list: the shown top-level window of the "ComboLBox" class.
HWND DroppedList(ControlHost& host) {
  HWND found = nullptr;
  host.Ui().Run([&] {
    EnumWindows(
        [](HWND w, LPARAM out) {
          char16_t name[32] = {};
          GetClassNameW(w, name, 32);
          if (std::u16string(name) == u"ComboLBox" && IsWindowVisible(w)) *(HWND*)out = w;
          return TRUE;
        },
        (LPARAM)&found);
  });
  return found;
}

POINT RowOfList(ControlHost& host, HWND list, int row) {
  RECT r{};
  host.Send(list, LB_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
  return ctltest::ScreenOf(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST(Combobox, TapOnFaceDropsAndTapOnRowChooses) {
  ControlHost host;
  HWND combo = MakeCombo(host, 0, {u"London", u"New York", u"Sydney"});
  ASSERT_NE(combo, nullptr);
  host.Send(combo, CB_SETCURSEL, 0, 0);
  host.Ui().ClearLog();
  host.Tap(combo);
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_EQ(Codes(host), std::vector<int>{CBN_DROPDOWN});
  HWND list = DroppedList(host);
  ASSERT_NE(list, nullptr);
  RECT face{}, dropped{};
  GetWindowRect(combo, &face);
  GetWindowRect(list, &dropped);
  EXPECT_EQ(dropped.top, face.bottom) << "below the face";
  const POINT p = RowOfList(host, list, 2);
  host.Stylus(StylusAction::Down, p);
  host.Stylus(StylusAction::Up, p);
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(host), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_FALSE(IsWindowVisible(list));
}

// The stylus that drops the list can slide onto a row and choose it where it is lifted.
TEST(Combobox, SlideFromFaceOntoRowChooses) {
  ControlHost host;
  HWND combo = MakeCombo(host, 0, {u"London", u"New York", u"Sydney"});
  ASSERT_NE(combo, nullptr);
  host.Stylus(StylusAction::Down, host.At(combo, 0.5, 0.5));
  HWND list = DroppedList(host);
  ASSERT_NE(list, nullptr);
  const POINT row = RowOfList(host, list, 1);
  host.Stylus(StylusAction::Move, row);
  host.Stylus(StylusAction::Up, row);
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 1);
}

// A tap beside the dropped list closes it and leaves the choice as it was, also after the
// stylus went over other rows.
TEST(Combobox, TapBesideTheListCancels) {
  ControlHost host;
  HWND combo = MakeCombo(host, 0, {u"London", u"New York", u"Sydney"});
  ASSERT_NE(combo, nullptr);
  host.Send(combo, CB_SETCURSEL, 1, 0);
  host.Tap(combo);
  HWND list = DroppedList(host);
  ASSERT_NE(list, nullptr);
  host.Ui().ClearLog();
  host.Stylus(StylusAction::Down, RowOfList(host, list, 0));
  host.Stylus(StylusAction::Move, POINT{230, 300});
  host.Stylus(StylusAction::Up, POINT{230, 300});
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE) << "a lift beside the list leaves it open";
  host.Stylus(StylusAction::Down, POINT{230, 300});
  host.Stylus(StylusAction::Up, POINT{230, 300});
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(host), (std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// Keys: up and down change the choice while closed (told at once); while dropped they move in
// the list, return chooses and escape goes back.
TEST(Combobox, KeysChooseClosedAndDropped) {
  ControlHost host;
  HWND combo = MakeCombo(host, 0, {u"a", u"b", u"c", u"d"});
  ASSERT_NE(combo, nullptr);
  host.Send(combo, CB_SETCURSEL, 0, 0);
  host.Ui().Run([&] { SetFocus(combo); });
  host.Ui().ClearLog();
  host.Key(VK_DOWN, true);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(host), std::vector<int>{CBN_SELCHANGE});
  host.Ui().ClearLog();
  host.Send(combo, CB_SHOWDROPDOWN, TRUE, 0);
  host.Key(VK_DOWN, true);
  host.Key(VK_DOWN, true);
  host.Key(VK_ESCAPE, true);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 1) << "escape goes back";
  host.Send(combo, CB_SHOWDROPDOWN, TRUE, 0);
  host.Key(VK_DOWN, true);
  host.Key(VK_RETURN, true);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Codes(host), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN, CBN_SELENDOK,
                                           CBN_CLOSEUP, CBN_SELCHANGE}));
  host.Ui().ClearLog();
  host.Ui().Run([&] { SendMessageW(combo, WM_CHAR, u'D', 0); });
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 3) << "a typed letter picks the row it begins";
  EXPECT_EQ(Codes(host), std::vector<int>{CBN_SELCHANGE});
}

// The CB_ messages of a sorted list; the program's own choice is not reported; the window
// keeps one row's height and the height asked for is the dropped list's room.
TEST(Combobox, SortedMessagesAndFaceHeight) {
  ControlHost host;
  HWND combo = MakeCombo(host, CBS_SORT, {u"Sydney", u"london", u"New York"});
  ASSERT_NE(combo, nullptr);
  char16_t text[32] = {};
  EXPECT_EQ(host.Send(combo, CB_GETLBTEXT, 0, (LPARAM)text), 6);
  EXPECT_EQ(std::u16string(text), u"london");
  EXPECT_EQ(host.Send(combo, CB_GETLBTEXTLEN, 1, 0), 8);
  EXPECT_EQ(host.Send(combo, CB_GETLBTEXT, 5, (LPARAM)text), CB_ERR);
  EXPECT_EQ(host.Send(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"sydney"), 2);
  EXPECT_EQ(host.Send(combo, CB_SETITEMDATA, 2, 42), 0);
  EXPECT_EQ(host.Send(combo, CB_GETITEMDATA, 2, 0), 42);
  EXPECT_EQ(host.Send(combo, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)u"new"), 1);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(host.Send(combo, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(host.Send(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "a bad index leaves nothing chosen";
  EXPECT_TRUE(Codes(host).empty()) << "the program's own choices are not told";
  RECT face{};
  GetWindowRect(combo, &face);
  EXPECT_LT(face.bottom - face.top, 40);
  RECT room{};
  host.Send(combo, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&room);
  EXPECT_EQ(room.bottom - room.top, 160);
  host.Send(combo, CB_SETCURSEL, 2, 0);
  char16_t shown[32] = {};
  host.Ui().Run([&] { GetWindowTextW(combo, shown, 32); });
  EXPECT_EQ(std::u16string(shown), u"Sydney");
  host.Send(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(host.Send(combo, CB_GETCOUNT, 0, 0), 0);
}

// The room asked for at creation stays the dropped list's, in rows, when the program gives the
// face a smaller font afterwards (as settings pages do); a tap on the list's scroll bar scrolls
// the list and leaves it dropped.
TEST(Combobox, AFontSetAfterCreationKeepsTheListsRoomAndItsScrollBarScrolls) {
  ControlHost host;
  HWND combo = MakeCombo(host, 0, {});
  ASSERT_NE(combo, nullptr);
  for (int i = 0; i < 40; ++i) {
    std::u16string text = u"Country " + std::u16string(1, (char16_t)(u'A' + i % 26)) + (char16_t)(u'0' + i / 26);
    host.Send(combo, CB_ADDSTRING, 0, (LPARAM)text.c_str());
  }
  RECT before{};
  GetWindowRect(combo, &before);
  LOGFONTW lf{};
  lf.lfHeight = -10;
  lf.lfWeight = FW_NORMAL;
  for (int i = 0; u"Tahoma"[i]; ++i) lf.lfFaceName[i] = u"Tahoma"[i];
  HFONT small = CreateFontIndirectW(&lf);
  host.Send(combo, WM_SETFONT, (WPARAM)small, TRUE);
  RECT face{};
  GetWindowRect(combo, &face);
  ASSERT_LT(face.bottom - face.top, before.bottom - before.top) << "the face shrank with its font";
  RECT room{};
  host.Send(combo, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&room);
  EXPECT_EQ(room.bottom - room.top, 160);

  host.Tap(combo);
  HWND list = DroppedList(host);
  ASSERT_NE(list, nullptr);
  RECT dropped{};
  GetWindowRect(list, &dropped);
  const int row = (int)host.Send(list, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_GT(row, 0);
  EXPECT_GE(dropped.bottom - dropped.top, 160 - (face.bottom - face.top) - 2) << "the room asked for";
  EXPECT_GE((dropped.bottom - dropped.top) / row, 5) << "several rows show";

  // The bar's lower arrow, at the list's bottom right corner.
  const POINT arrow{dropped.right - 3, dropped.bottom - 3};
  host.Stylus(StylusAction::Down, arrow);
  host.Stylus(StylusAction::Up, arrow);
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE) << "a tap on the bar leaves the list dropped";
  EXPECT_GT(host.Send(list, LB_GETTOPINDEX, 0, 0), 0) << "and scrolls it";
  // The list still has the stylus: a tap beside it closes it.
  host.Stylus(StylusAction::Down, POINT{230, 310});
  host.Stylus(StylusAction::Up, POINT{230, 310});
  EXPECT_EQ(host.Send(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  host.Ui().Run([&] { DestroyWindow(combo); });
  DeleteObject(small);
}

void CheckDroppedLook(bool vga) {
  if (vga) ctltest::UseVga();
  ControlHost host;
  const int s = vga ? 2 : 1;
  HWND combo = MakeCombo(host, 0, {u"Automatic", u"Every hour", u"Every 3 hours", u"Every 6 hours", u"Daily"}, s);
  ASSERT_NE(combo, nullptr);
  host.Send(combo, CB_SETCURSEL, 1, 0);
  host.Tap(combo);
  HWND list = DroppedList(host);
  ASSERT_NE(list, nullptr);
  host.Ui().SaveScreen(vga ? 2 : 1);
  RECT dropped{};
  GetWindowRect(list, &dropped);
  EXPECT_GE(dropped.bottom - dropped.top, 5 * 14 * s) << "five rows show";
  RECT row{};
  host.Send(list, LB_GETITEMRECT, 1, (LPARAM)&row);
  POINT a{row.left, row.top};
  ClientToScreen(list, &a);
  nvtest::ScreenPixels px;
  const RECT onScreen{a.x, a.y, a.x + (row.right - row.left), a.y + (row.bottom - row.top)};
  const int area = (onScreen.right - onScreen.left) * (onScreen.bottom - onScreen.top);
  EXPECT_GT(px.Count(onScreen, GetSysColor(COLOR_HIGHLIGHT)), area / 2) << "the chosen row is marked";
  RECT face{};
  GetWindowRect(combo, &face);
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  const RECT button{face.right - arrow - 1, face.top + 1, face.right - 1, face.bottom - 1};
  EXPECT_GT(px.Count(button, GetSysColor(COLOR_HIGHLIGHT)), 0) << "the arrow shows the list is dropped";
}

TEST(ComboboxLook, DroppedListOnQvga) { CheckDroppedLook(false); }
TEST(ComboboxLook, DroppedListOnVga) { CheckDroppedLook(true); }

}  // namespace

namespace {

INT_PTR PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Dialog templates name list boxes and combo boxes by their predefined ordinals; the dialog
// gets the real controls.
TEST(Combobox, DialogTemplatesMakeListsAndComboBoxes) {
  ControlHost host;
  dlgtest::TemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 120, 100, u"Lists", 8, u"Tahoma");
  w.ItemOrdinal(WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 4, 4, 100, 30, 1039, DLG_CLASS_LISTBOX, u"");
  w.ItemOrdinal(WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 4, 40, 100, 60, 1040, DLG_CLASS_COMBOBOX, u"");
  HWND dialog = nullptr;
  const DLGTEMPLATE* t = w.Get();
  host.Ui().Run([&] { dialog = CreateDialogIndirectParamW(nullptr, t, host.Ui().Main(), &PlainDialogProc, 0); });
  ASSERT_TRUE(host.Ui().Idle());
  ASSERT_NE(dialog, nullptr);
  char16_t list[32] = {}, combo[32] = {};
  LRESULT added = -1, count = -1;
  host.Ui().Run([&] {
    GetClassNameW(GetDlgItem(dialog, 1039), list, 32);
    GetClassNameW(GetDlgItem(dialog, 1040), combo, 32);
    added = SendDlgItemMessageW(dialog, 1039, LB_ADDSTRING, 0, (LPARAM)u"English");
    SendDlgItemMessageW(dialog, 1040, CB_ADDSTRING, 0, (LPARAM)u"Deutsch");
    count = SendDlgItemMessageW(dialog, 1040, CB_GETCOUNT, 0, 0);
  });
  EXPECT_EQ(std::u16string(list), u"LISTBOX");
  EXPECT_EQ(std::u16string(combo), u"COMBOBOX");
  EXPECT_EQ(added, 0);
  EXPECT_EQ(count, 1);
  host.Ui().Run([&] { DestroyWindow(dialog); });
}

}  // namespace
