// A dialog's controls addressed by id, its dialog units in pixels, the tab order and groups,
// and the keys IsDialogMessageW acts on (given as the messages a key press would bring).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/draw/gdi.h"
#include "platform/tests/dialog/dialog_test_support.h"

namespace {

using dlgtest::TemplateWriter;

std::vector<int> g_commands;
INT_PTR CommandProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND) g_commands.push_back(LOWORD(wParam));
  return msg == WM_INITDIALOG || msg == WM_COMMAND;
}

// A modeless dialog of the kinds of controls the tests move between:
//   20 label (no tab stop), 21 edit-like (tab stop), 22 disabled (tab stop), 23 hidden (tab stop),
//   30, 31, 32 a radio group, 40 wants the arrows, 41 push, 42 default push.
class DialogItems : public ::testing::Test {
 protected:
  void SetUp() override {
    dlgtest::RegisterTestControl();
    g_commands.clear();
    TemplateWriter w(WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 120, 160, u"Items", 8, u"Tahoma");
    const auto* c = dlgtest::kControlClass;
    const DWORD v = WS_CHILD | WS_VISIBLE;
    w.Item(v | 0x5, 4, 4, 50, 10, 20, c, u"Label")
        .Item(v | WS_TABSTOP | 0x5, 4, 16, 50, 12, 21, c, u"12", {7, 8, 9})
        .Item(v | WS_TABSTOP | WS_DISABLED, 4, 30, 50, 12, 22, c)
        .Item(WS_CHILD | WS_TABSTOP, 4, 44, 50, 12, 23, c)
        .Item(v | WS_TABSTOP | WS_GROUP | dlgtest::kRadio, 4, 58, 50, 12, 30, c)
        .Item(v | dlgtest::kRadio, 4, 72, 50, 12, 31, c)
        .Item(v | dlgtest::kRadio, 4, 86, 50, 12, 32, c)
        .Item(v | WS_TABSTOP | WS_GROUP | dlgtest::kArrows, 4, 100, 50, 12, 40, c)
        .Item(v | WS_TABSTOP | WS_GROUP | dlgtest::kPush, 4, 114, 50, 12, 41, c)
        .Item(v | WS_TABSTOP | dlgtest::kDefPush, 60, 114, 50, 12, 42, c);
    dlg_ = CreateDialogIndirectParamW(nullptr, w.Get(), nullptr, &CommandProc, 0);
    ASSERT_NE(dlg_, nullptr);
  }
  void TearDown() override {
    if (dlg_) DestroyWindow(dlg_);
  }
  HWND Item(int id) { return GetDlgItem(dlg_, id); }
  // A key as the message loop would get it, for the control with the focus.
  void Key(UINT key) {
    MSG msg{GetFocus(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(dlg_, &msg));
  }
  HWND dlg_ = nullptr;
};

TEST_F(DialogItems, ControlsByIdTheirTextsAndNumbers) {
  EXPECT_EQ(GetDlgCtrlID(Item(21)), 21);
  EXPECT_EQ(GetParent(Item(21)), dlg_);
  EXPECT_EQ(GetDlgItem(dlg_, 999), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)1421);  // ERROR_CONTROL_ID_NOT_FOUND
  EXPECT_FALSE(SetDlgItemTextW(dlg_, 999, u"x"));

  char16_t text[16] = {u'?'};
  EXPECT_EQ(GetDlgItemTextW(dlg_, 20, text, 16), 5u);
  EXPECT_EQ(std::u16string(text), u"Label");
  EXPECT_EQ(GetDlgItemTextW(dlg_, 999, text, 16), 0u);
  EXPECT_EQ(text[0], 0);

  struct Case {
    const char16_t* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  } cases[] = {
      {u"12", TRUE, TRUE, 12},           {u"  -42 ", TRUE, TRUE, (UINT)-42}, {u"-42", FALSE, FALSE, 0},
      {u"4294967295", FALSE, TRUE, 4294967295u}, {u"4294967296", FALSE, FALSE, 0}, {u"2147483648", TRUE, FALSE, 0},
      {u"-2147483648", TRUE, TRUE, 0x80000000u}, {u"12a", TRUE, FALSE, 0},   {u"", TRUE, FALSE, 0},
      {u"-", TRUE, FALSE, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetDlgItemTextW(dlg_, 21, c.text));
    BOOL translated = 2;
    EXPECT_EQ(GetDlgItemInt(dlg_, 21, &translated, c.isSigned), c.value) << (&c - cases);
    EXPECT_EQ(translated, c.translated) << (&c - cases);
  }
  ASSERT_TRUE(SetDlgItemInt(dlg_, 21, (UINT)-7, TRUE));
  EXPECT_EQ(GetDlgItemTextW(dlg_, 21, text, 16), 2u);
  EXPECT_EQ(std::u16string(text), u"-7");
  ASSERT_TRUE(SetDlgItemInt(dlg_, 21, (UINT)-7, FALSE));
  GetDlgItemTextW(dlg_, 21, text, 16);
  EXPECT_EQ(std::u16string(text), u"4294967289");
}

TEST_F(DialogItems, ButtonMessagesReachTheControls) {
  EXPECT_TRUE(CheckDlgButton(dlg_, 31, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 31), (UINT)BST_CHECKED);
  EXPECT_TRUE(CheckRadioButton(dlg_, 30, 32, 32));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 30), (UINT)BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 31), (UINT)BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 32), (UINT)BST_CHECKED);
  EXPECT_FALSE(CheckDlgButton(dlg_, 999, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 999), 0u);
  EXPECT_EQ(SendDlgItemMessageW(dlg_, 31, BM_SETCHECK, BST_INDETERMINATE, 0), 0);
  EXPECT_EQ(SendDlgItemMessageW(dlg_, 31, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  // The template's creation bytes reached the control.
  auto* data = reinterpret_cast<dlgtest::ControlData*>(GetWindowLongW(Item(21), GWL_USERDATA));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->creation, (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(DialogItems, DialogUnitsFollowTheDialogFont) {
  HFONT font = (HFONT)SendMessageW(dlg_, WM_GETFONT, 0, 0);
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  SIZE size{};
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
  DeleteDC(dc);
  const int baseX = (size.cx / 26 + 1) / 2;
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg_, &r));
  EXPECT_EQ(r.right, baseX);
  EXPECT_EQ(r.bottom, tm.tmHeight);
  EXPECT_GT(tm.tmHeight, 8);  // an 8-point face at 96 DPI is about 11 pixels high

  // Every control sits where its dialog units say, in the dialog's client area.
  struct Case {
    int id;
    RECT units;
  } cases[] = {{20, {4, 4, 54, 14}}, {42, {60, 114, 110, 126}}};
  for (const Case& c : cases) {
    RECT want = c.units;
    MapDialogRect(dlg_, &want);
    RECT got{};
    GetWindowRect(Item(c.id), &got);
    MapWindowPoints(nullptr, dlg_, reinterpret_cast<POINT*>(&got), 2);
    EXPECT_EQ(got.left, want.left) << c.id;
    EXPECT_EQ(got.top, want.top) << c.id;
    EXPECT_EQ(got.right, want.right) << c.id;
    EXPECT_EQ(got.bottom, want.bottom) << c.id;
  }
  RECT client{};
  GetClientRect(dlg_, &client);
  RECT whole{0, 0, 120, 160};
  MapDialogRect(dlg_, &whole);
  EXPECT_EQ(client.right, whole.right);
  EXPECT_EQ(client.bottom, whole.bottom);
  EXPECT_FALSE(MapDialogRect(Item(20), &whole));  // a control is no dialog
}

TEST_F(DialogItems, TabOrderSkipsWhatCannotTakeTheFocusAndWraps) {
  struct Case {
    int from;  // 0: no control
    BOOL previous;
    int to;
  } cases[] = {
      {0, FALSE, 21},  {21, FALSE, 30}, {30, FALSE, 40}, {40, FALSE, 41},
      {42, FALSE, 21}, {21, TRUE, 42},  {0, TRUE, 42},   {20, FALSE, 21},
  };
  for (const Case& c : cases) {
    HWND from = c.from ? Item(c.from) : nullptr;
    EXPECT_EQ(GetNextDlgTabItem(dlg_, from, c.previous), Item(c.to)) << c.from << " " << c.previous;
  }
  EXPECT_EQ(GetNextDlgGroupItem(dlg_, Item(30), FALSE), Item(31));
  EXPECT_EQ(GetNextDlgGroupItem(dlg_, Item(32), FALSE), Item(30));  // wraps inside the group
  EXPECT_EQ(GetNextDlgGroupItem(dlg_, Item(30), TRUE), Item(32));
  EXPECT_EQ(GetNextDlgGroupItem(dlg_, Item(41), FALSE), Item(42));
}

TEST_F(DialogItems, KeysMoveTheFocusAndPressButtons) {
  SetFocus(Item(21));
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(30));
  Key(VK_DOWN);  // within the radio group: moves and selects
  EXPECT_EQ(GetFocus(), Item(31));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, 31), (UINT)BST_CHECKED);
  EXPECT_EQ(g_commands, std::vector<int>{31});
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(40));
  Key(VK_DOWN);  // a control that wants the arrows keeps them
  EXPECT_EQ(GetFocus(), Item(40));

  g_commands.clear();
  Key(VK_RETURN);  // not a button: the default button
  SetFocus(Item(41));
  Key(VK_RETURN);  // a push button with the focus: itself
  Key(VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<int>{42, 41, IDCANCEL}));

  // Without a default button Return is IDOK; DM_SETDEFID names another.
  g_commands.clear();
  SetFocus(Item(21));
  EXPECT_TRUE(SendMessageW(dlg_, DM_SETDEFID, 41, 0));
  Key(VK_RETURN);
  EXPECT_EQ(g_commands, std::vector<int>{41});

  // A message of another window is not the dialog's.
  MSG other{nullptr, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(IsDialogMessageW(dlg_, &other));
}

}  // namespace

namespace {

static INT_PTR InitOnly(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The dialog font is given in points, so dialog units grow with the screen's resolution.
TEST(DialogUnits, GrowWithTheScreensResolution) {
  RECT units[2];
  const DWORD dpis[2] = {96, 192};
  for (int i = 0; i < 2; ++i) {
    nvtest::SetDeviceDword(u"DpiX", dpis[i]);
    nvtest::SetDeviceDword(u"DpiY", dpis[i]);
    TemplateWriter w(WS_POPUP | DS_SETFONT, 0, 0, 100, 100, u"Units", 8, u"Tahoma");
    HWND dlg = CreateDialogIndirectParamW(nullptr, w.Get(), nullptr, &InitOnly, 0);
    ASSERT_NE(dlg, nullptr);
    units[i] = RECT{0, 0, 100, 100};
    ASSERT_TRUE(MapDialogRect(dlg, &units[i]));
    DestroyWindow(dlg);
  }
  double x = (double)units[1].right / units[0].right;
  double y = (double)units[1].bottom / units[0].bottom;
  EXPECT_GT(x, 1.7);
  EXPECT_LT(x, 2.3);
  EXPECT_GT(y, 1.7);
  EXPECT_LT(y, 2.3);
}

}  // namespace
