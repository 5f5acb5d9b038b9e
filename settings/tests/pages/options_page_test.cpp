// The page framework on a window thread of the test: focus cycling within a tab and to the tab
// strip, scrolling back to the top when the focus wraps, Enter on a check box, and the input
// panel that an edit box raises with the page shrinking above it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/edit.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/ui_thread.h"
#include "settings/pages/OptionsPage.h"

namespace {

using nvtest::UiThread;

enum Kind { kLabel, kCheck, kEdit, kButton };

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
  std::vector<std::pair<WPARAM, LPARAM>> m_Commands;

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

  void Open(std::vector<std::vector<Spec>> tabs) {
    ui_.Run([&] {
      page_ = std::make_unique<TestPage>(std::move(tabs));
      ASSERT_TRUE(page_->Create(ui_.Main(), u"Test Page", nullptr, nullptr, nullptr, 0, 0, 240, 200));
    });
    ASSERT_TRUE(ui_.Idle());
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
  Open({{{kCheck, 4}, {kEdit, 30}}});
  auto height = [&] {
    RECT r{};
    ui_.Run([&] { GetWindowRect(page_->GetWindow(), &r); });
    return (int)(r.bottom - r.top);
  };
  EXPECT_EQ(height(), 200);
  EXPECT_FALSE(page_->IsInputPanelShown());
  Press(VK_DOWN);
  ASSERT_EQ(FocusedSlot(), 1);
  EXPECT_TRUE(page_->IsInputPanelShown());
  RECT panel{};
  ui_.Run([&] { GetClientRect(FindWindowW(u"SipWndClass", nullptr), &panel); });
  EXPECT_GT(panel.bottom, 0);
  EXPECT_EQ(height(), 200 - panel.bottom);
  Press(VK_DOWN);
  ASSERT_EQ(FocusedSlot(), 0);
  EXPECT_FALSE(page_->IsInputPanelShown());
  EXPECT_EQ(height(), 200);
}
