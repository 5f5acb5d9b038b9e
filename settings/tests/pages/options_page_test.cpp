// The page framework on a window thread of the test: focus cycling within a tab and to the tab
// strip, scrolling back to the top when the focus wraps, Enter on a check box and a list's check
// marks, the input panel that an edit box raises with the page shrinking above it, type-ahead in
// a drop-down list and the keyboard pointer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/controls/combobox.h"
#include "platform/controls/common_controls.h"
#include "platform/controls/controls.h"
#include "platform/controls/listview.h"
#include "platform/controls/edit.h"
#include "platform/controls/tab.h"
#include "platform/draw/screen.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/ui_thread.h"
#include "settings/pages/OptionsPage.h"

namespace {

using nvtest::UiThread;

enum Kind { kLabel, kCheck, kEdit, kButton, kCombo, kCheckList };

struct Spec {
  Kind kind;
  int y;  // top in the host, at 96 DPI
};

// A page of tabs, each a list of controls; it records the commands it gets.
class TestPage : public COptionsPage {
 public:
  explicit TestPage(std::vector<std::vector<Spec>> tabs) : m_Tabs(std::move(tabs)) {
    for (const auto& tab : m_Tabs) {
      m_First.push_back(m_Slots);
      m_Slots += (int)tab.size();
    }
  }
  int GetTabCount() override { return (int)m_Tabs.size(); }
  int GetFirstControlOfTab(int tab) override { return m_First[(size_t)tab]; }
  int GetLastControlOfTab(int tab) override { return m_First[(size_t)tab] + (int)m_Tabs[(size_t)tab].size() - 1; }
  int GetTabTitleId(int) override { return 0; }
  int GetControlSlotCount() override { return m_Slots; }
  void CreateTabControls(HWND host) override {
    int slot = 0;
    for (const auto& tab : m_Tabs) {
      for (const Spec& spec : tab) {
        if (spec.kind == kCombo) {
          static const int kNone[] = {0};
          (void)AddCombo(host, slot, kNone, 0, 0, 100, spec.y, false);
          for (LPCWSTR city : {u"London", u"New York", u"Sydney"}) (void)AddComboItem(slot, city, nullptr);
          SetComboSel(slot++, 0);
          continue;
        }
        if (spec.kind == kCheckList) {
          AddListView(host, slot, nullptr, 0, false, true, false, 4, spec.y, 150, 80, -1);
          for (LPCWSTR row : {u"one", u"two"}) (void)AddListItem(slot, row, false, true);
          ++slot;
          continue;
        }
        static const LPCWSTR kClasses[] = {u"static", u"button", u"edit", u"button"};
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        if (spec.kind == kCheck) style |= BS_AUTOCHECKBOX;
        HWND control = CreateWindowExW(0, kClasses[spec.kind], u"x", style, 4, spec.y, 100, 20,
                                       host, nullptr, nullptr, nullptr);
        (void)SetControl(slot++, control);
      }
    }
  }
  bool Apply() override { return true; }
  bool OnCommand(HWND, UINT, WPARAM wParam, LPARAM lParam) override {
    m_Commands.emplace_back(wParam, lParam);
    return true;
  }
  bool OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    (void)COptionsPage::OnLButtonDown(window, message, wParam, lParam);
    if (window == GetHost()) m_Taps.push_back(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
    return false;
  }
  std::vector<std::pair<WPARAM, LPARAM>> m_Commands;
  std::vector<POINT> m_Taps;

 private:
  std::vector<std::vector<Spec>> m_Tabs;
  std::vector<int> m_First;
  int m_Slots = 0;
};

class OptionsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu bar brings the input panel with it.
    ui_.Run([&] {
      SHMENUBARINFO info{};
      info.cbSize = sizeof info;
      info.hwndParent = ui_.Main();
      info.dwFlags = SHCMBF_EMPTYBAR;
      ASSERT_TRUE(SHCreateMenuBar(&info));
    });
  }
  void TearDown() override {
    ui_.Run([&] { page_.reset(); });
  }

  // Over the given height; by default as the shell lays a page, down to the work area's bottom
  // (the menu bar's top), where the input panel's bottom lies too.
  // A top other than the screen's lays the page lower, as under a strip across the screen's top.
  void Open(std::vector<std::vector<Spec>> tabs, int height = 0, int top = 0) {
    ui_.Run([&] {
      if (height == 0) {
        // Down, whatever an earlier page left.
        ShowWindow(FindWindowW(u"SipWndClass", nullptr), SW_HIDE);
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        height = work.bottom - top;
      }
      page_ = std::make_unique<TestPage>(std::move(tabs));
      ASSERT_TRUE(
          page_->Create(ui_.Main(), u"Test Page", nullptr, nullptr, nullptr, 0, top, 240, height));
    });
    ASSERT_TRUE(ui_.Idle());
  }

  RECT PageRect() {
    RECT r{};
    ui_.Run([&] { GetWindowRect(page_->GetWindow(), &r); });
    return r;
  }

  RECT PanelRect() {
    RECT r{};
    ui_.Run([&] { GetWindowRect(FindWindowW(u"SipWndClass", nullptr), &r); });
    return r;
  }

  // The tab strip on the screen, and the page's client bottom there.
  RECT StripRect(int* clientBottom) {
    RECT r{};
    ui_.Run([&] {
      GetWindowRect(page_->GetTabStrip(), &r);
      RECT client{};
      GetClientRect(page_->GetWindow(), &client);
      POINT bottom{0, client.bottom};
      ClientToScreen(page_->GetWindow(), &bottom);
      *clientBottom = bottom.y;
    });
    return r;
  }

  void TapTab(int tab) {
    RECT item{};
    ui_.Run([&] {
      SendMessageW(page_->GetTabStrip(), TCM_GETITEMRECT, (WPARAM)tab, (LPARAM)&item);
      MapWindowPoints(page_->GetTabStrip(), nullptr, reinterpret_cast<POINT*>(&item), 2);
    });
    ui_.Tap((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ASSERT_TRUE(ui_.Idle());
    ASSERT_EQ(page_->GetCurrentTab(), tab);
  }

  // The slot of the focused control in the current tab (-1 none, -2 the tab strip).
  int FocusedSlot() {
    int slot = -1;
    ui_.Run([&] {
      HWND focus = GetFocus();
      slot = focus && focus == page_->GetTabStrip() ? -2 : page_->FindControlInTab(focus);
    });
    return slot;
  }

  void Press(UINT key) {
    ui_.Key(key);
    ASSERT_TRUE(ui_.Idle());
  }

  UiThread ui_;
  std::unique_ptr<TestPage> page_;
};

}  // namespace

TEST_F(OptionsPageTest, OneTabCyclesAndWrapsToTheTop) {
  // A control far down makes the page scroll.
  Open({{{kLabel, 4}, {kCheck, 30}, {kButton, 60}, {kButton, 600}}});
  RECT strip{};
  ui_.Run([&] { GetWindowRect(page_->GetTabStrip(), &strip); });
  EXPECT_LE(strip.bottom - strip.top, 0) << "one tab shows no tab strip";
  EXPECT_EQ(FocusedSlot(), 1) << "the label takes no focus";
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), 2);
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), 3);
  EXPECT_GT(page_->GetScrollPosition(), 0) << "the last control was scrolled into view";
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), 1) << "past the last control comes the first";
  EXPECT_EQ(page_->GetScrollPosition(), 0);
  Press(VK_UP);
  EXPECT_EQ(FocusedSlot(), 3) << "and before the first the last";
}

TEST_F(OptionsPageTest, SeveralTabsPassTheFocusThroughTheTabStrip) {
  Open({{{kCheck, 4}, {kButton, 30}}, {{kButton, 4}}, {{kCheck, 4}}});
  ASSERT_NE(page_->GetTabStrip(), nullptr);
  EXPECT_EQ(FocusedSlot(), 0);
  Press(VK_UP);
  EXPECT_EQ(FocusedSlot(), -2) << "before the first control lies the tab strip";
  ui_.Run([&] { page_->MoveFocus(page_->GetTabStrip(), true); });
  EXPECT_EQ(FocusedSlot(), 0);
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), -2) << "after the last control too";
}

TEST_F(OptionsPageTest, EnterInvertsACheckBoxAndReportsIt) {
  Open({{{kCheck, 4}}});
  HWND box = page_->GetControl(0);
  Press(VK_RETURN);
  LRESULT state = 0;
  ui_.Run([&] { state = SendMessageW(box, BM_GETCHECK, 0, 0); });
  EXPECT_EQ(state, BST_CHECKED);
  ASSERT_EQ(page_->m_Commands.size(), 1u);
  EXPECT_EQ(page_->m_Commands[0].first, (WPARAM)13);
  EXPECT_EQ(page_->m_Commands[0].second, (LPARAM)box);
  Press(VK_RETURN);
  ui_.Run([&] { state = SendMessageW(box, BM_GETCHECK, 0, 0); });
  EXPECT_EQ(state, BST_UNCHECKED);
}

TEST_F(OptionsPageTest, AnEditBoxRaisesTheInputPanelAndThePageShrinksAboveIt) {
  Open({{{kCheck, 4}, {kEdit, 30}}, {{kButton, 4}}});
  const RECT full = PageRect();
  int clientBottom = 0;
  const RECT strip = StripRect(&clientBottom);
  ASSERT_GT(strip.bottom - strip.top, 0);
  EXPECT_FALSE(page_->IsInputPanelShown());
  Press(VK_DOWN);
  ASSERT_EQ(FocusedSlot(), 1);
  EXPECT_TRUE(page_->IsInputPanelShown());
  const RECT panel = PanelRect();
  EXPECT_EQ(panel.bottom, full.bottom) << "the panel lies over the page's lower part";
  EXPECT_EQ(PageRect().bottom, panel.top) << "the page ends where the panel begins";

  // The shell's window follows the panel too and lays the page over its shorter list: nothing
  // of the list may show between the page and the panel.
  ui_.Run([&] { page_->MoveOver(RECT{full.left, full.top, full.right, panel.top}); });
  EXPECT_EQ(PageRect().bottom, panel.top);

  // The panel goes down and the shell's window grows back: the page has its whole room again,
  // with its tab strip at its bottom.
  Press(VK_UP);
  ASSERT_EQ(FocusedSlot(), 0);
  EXPECT_FALSE(page_->IsInputPanelShown());
  ui_.Run([&] { page_->MoveOver(full); });
  EXPECT_EQ(PageRect().bottom, full.bottom);
  const RECT after = StripRect(&clientBottom);
  EXPECT_EQ(after.bottom - after.top, strip.bottom - strip.top);
  EXPECT_EQ(after.top, strip.top) << "the tab strip is back at the page's bottom";
}

TEST_F(OptionsPageTest, APageUnderASubPageGetsItsRoomBackWhenThePanelGoes) {
  Open({{{kEdit, 4}, {kCheck, 30}}, {{kButton, 4}}});
  const RECT full = PageRect();
  ASSERT_TRUE(page_->IsInputPanelShown());
  // A sub-page's control took the keys: the panel went down while this page was not current,
  // and the shell lays every page of its stack over the list again.
  ui_.Run([&] {
    ShowWindow(FindWindowW(u"SipWndClass", nullptr), SW_HIDE);
    page_->MoveOver(full);
  });
  EXPECT_EQ(PageRect().bottom, full.bottom) << "the page does not stay shrunk";
}

TEST_F(OptionsPageTest, EachTabKeepsItsOwnScrollPosition) {
  // Both tabs are taller than the page.
  Open({{{kCheck, 4}, {kButton, 30}, {kButton, 600}}, {{kButton, 4}, {kCheck, 700}}});
  Press(VK_DOWN);
  Press(VK_DOWN);
  ASSERT_EQ(FocusedSlot(), 2);
  const int first = page_->GetScrollPosition();
  ASSERT_GT(first, 0);
  auto top = [&](int slot) {
    RECT r{}, host{};
    ui_.Run([&] {
      GetWindowRect(page_->GetControl(slot), &r);
      GetWindowRect(page_->GetHost(), &host);
    });
    return (int)(r.top - host.top);
  };

  TapTab(1);
  EXPECT_EQ(page_->GetScrollPosition(), 0) << "the second tab starts at its top";
  EXPECT_EQ(top(3), 4) << "its first control shows where it was made";

  TapTab(0);
  EXPECT_EQ(page_->GetScrollPosition(), first) << "the first tab is where it was left";
  EXPECT_EQ(top(2), 600 - first);
}

// The first focus is scrolled into view while the page is being made, before the host has
// learnt its size: a first control below the fold still ends whole in sight, and every control
// stands where the scroll bar says, so that a later scroll back shows the page's top row whole.
TEST_F(OptionsPageTest, AFirstFocusBelowTheFoldIsShownWholeAndAgreesWithTheScrollBar) {
  RECT work{};
  ui_.Run([&] { SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0); });
  const int visible = (int)work.bottom;
  const struct {
    int top;      // of the page on the screen
    int focused;  // of the first control that takes the focus, in the host
  } kCases[] = {{0, 600}, {0, visible - 10}, {26, 600}, {26, visible - 40}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "page at " << c.top << ", focus at " << c.focused);
    Open({{{kLabel, 4}, {kLabel, 30}, {kCheck, c.focused}, {kButton, c.focused + 30}}}, 0, c.top);
    ASSERT_EQ(FocusedSlot(), 2);
    RECT host{}, box{}, label{};
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_POS | SIF_RANGE;
    ui_.Run([&] {
      GetWindowRect(page_->GetHost(), &host);
      RECT client{};
      GetClientRect(page_->GetHost(), &client);
      host.bottom = host.top + client.bottom;
      GetWindowRect(page_->GetControl(2), &box);
      GetWindowRect(page_->GetControl(0), &label);
      GetScrollInfo(page_->GetHost(), SB_VERT, &bar);
    });
    const int position = page_->GetScrollPosition();
    EXPECT_GE(box.top, host.top) << "the focused box is below the host's top";
    EXPECT_LE(box.bottom, host.bottom) << "the focused box is above the host's bottom";
    EXPECT_GE(position, 0);
    EXPECT_LE(position, bar.nMax);
    EXPECT_EQ(label.top - host.top, 4 - position) << "the top row stands where the position says";
    // Up to the top by the scroll bar: the first row shows where it was made.
    ui_.Run([&] {
      for (int i = 0; i < 10; ++i) SendMessageW(page_->GetHost(), WM_VSCROLL, SB_PAGEUP, 0);
      GetWindowRect(page_->GetControl(0), &label);
    });
    EXPECT_EQ(page_->GetScrollPosition(), 0);
    EXPECT_EQ(label.top - host.top, 4) << "the top row is whole at the top";
    ui_.Run([&] { page_.reset(); });
  }
}

TEST_F(OptionsPageTest, TypingChoosesTheFirstItemThatBeginsSoAndLeavingReportsIt) {
  Open({{{kCombo, 4}, {kCheck, 40}}});
  HWND list = page_->GetControl(0);
  ASSERT_EQ(FocusedSlot(), 0);
  auto type = [&](WCHAR c) {
    ui_.Run([&] { PostMessageW(list, WM_CHAR, c, 0); });
    ASSERT_TRUE(ui_.Idle());
  };
  auto selection = [&] {
    int sel = -1;
    ui_.Run([&] { sel = page_->GetComboSel(0); });
    return sel;
  };
  type(u'n');
  EXPECT_EQ(selection(), 1) << "n chose New York";
  type(u'e');
  EXPECT_EQ(selection(), 1);
  EXPECT_EQ(page_->GetTypeAheadPrefix(), u"ne");
  type(u'q');
  EXPECT_EQ(selection(), 1) << "a prefix nothing begins with leaves the choice";
  type(VK_BACK);
  type(VK_BACK);
  type(VK_BACK);
  type(u'S');
  EXPECT_EQ(selection(), 2) << "case is ignored";
  // The list's own focus notifications (codes 3 and 4) are not choices.
  auto choices = [&] {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const auto& c : page_->m_Commands)
      if (HIWORD(c.first) != 3 && HIWORD(c.first) != 4) out.push_back(c);
    return out;
  };
  EXPECT_TRUE(choices().empty()) << "nothing is reported while the list has the focus";
  Press(VK_DOWN);
  ASSERT_EQ(FocusedSlot(), 1);
  ASSERT_EQ(choices().size(), 1u);
  EXPECT_EQ(choices()[0].first, (WPARAM)0x10000);
  EXPECT_EQ(choices()[0].second, (LPARAM)list);
}

TEST_F(OptionsPageTest, EnterInvertsTheCheckOfTheSelectedListRow) {
  Open({{{kCheckList, 4}}});
  HWND list = page_->GetControl(0);
  ASSERT_EQ(FocusedSlot(), 0);
  auto checks = [&] {
    std::vector<UINT> states;
    ui_.Run([&] {
      for (int row = 0; row < 2; ++row)
        states.push_back((UINT)SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12);
    });
    return states;
  };
  EXPECT_EQ(checks(), (std::vector<UINT>{1, 1}));
  Press(VK_RETURN);
  EXPECT_EQ(checks(), (std::vector<UINT>{1, 2})) << "the selected (last added) row is checked";
  ASSERT_EQ(page_->m_Commands.size(), 1u);
  EXPECT_EQ(page_->m_Commands[0].first, (WPARAM)13);
  Press(VK_RETURN);
  EXPECT_EQ(checks(), (std::vector<UINT>{1, 1}));
}

TEST_F(OptionsPageTest, TheKeyboardPointerMovesWithinItsBoundsAndEnterTapsThere) {
  Open({{{kCheck, 4}}});
  ui_.Run([&] {
    page_->SetPointerBounds(10, 10, 4, 3);
    page_->EnterPointerMode();
    page_->SetPointerPosition(12, 11);
    page_->SetPointerPosition(0, 0);  // only the first position counts
  });
  ASSERT_TRUE(page_->IsPointerOn());
  EXPECT_EQ(page_->GetPointerPosition().x, 12);
  EXPECT_EQ(page_->GetPointerPosition().y, 11);
  for (int i = 0; i < 4; ++i) Press(VK_RIGHT);
  for (int i = 0; i < 4; ++i) Press(VK_UP);
  EXPECT_EQ(page_->GetPointerPosition().x, 14) << "stopped at the right bound";
  EXPECT_EQ(page_->GetPointerPosition().y, 10) << "stopped at the top bound";
  Press(VK_LEFT);
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), 0) << "the arrows moved the pointer, not the focus";
  POINT cursor{};
  POINT origin{0, 0};
  ui_.Run([&] {
    GetCursorPos(&cursor);
    ClientToScreen(page_->GetWindow(), &origin);
  });
  EXPECT_EQ(cursor.x, origin.x + 13);
  EXPECT_EQ(cursor.y, origin.y + 11);
  Press(VK_RETURN);
  EXPECT_FALSE(page_->IsPointerOn());
  ASSERT_EQ(page_->m_Taps.size(), 1u);
  EXPECT_EQ(page_->m_Taps[0].x, 13);
  EXPECT_EQ(page_->m_Taps[0].y, 11);
  LRESULT state = 0;
  ui_.Run([&] { state = SendMessageW(page_->GetControl(0), BM_GETCHECK, 0, 0); });
  EXPECT_EQ(state, BST_UNCHECKED) << "Enter in pointer mode is a tap, not the check box's";
  Press(VK_DOWN);
  EXPECT_EQ(FocusedSlot(), 0);
}
