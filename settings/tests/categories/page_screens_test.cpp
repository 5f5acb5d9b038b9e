// The option pages under the stylus at 240 x 320 and 480 x 640: the input panel an edit box
// raised stays up while the tabs are switched, so the page keeps its shape and a tap lands where
// it was aimed; the focus mark shows on one control at a time; what a closed drop-down list
// covered is drawn again whole.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "page_screen_support.h"
#include "settings/pages/categories/GeneralPage.h"
#include "settings/pages/categories/UnitsPage.h"

using namespace nvcategories;

namespace {

enum {
  kGeneralDataEdit = 7,   // Folders tab
  kGeneralBubbles = 13,   // Alerts tab
};
constexpr int kFoldersTab = 1, kAlertsTab = 2;

class PageScreens : public PageAtScreenTest {
 protected:
  bool PanelShown() {
    bool shown = false;
    ui_.Run([&] { shown = IsWindowVisible(FindWindowW(u"SipWndClass", nullptr)) != FALSE; });
    return shown;
  }
  int CurrentTab() {
    int tab = -1;
    ui_.Run([&] { tab = page_->GetCurrentTab(); });
    return tab;
  }
  // Where two takes of a window's pixels differ, for the failure's message.
  std::string Differ(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, HWND window) {
    const RECT r = ScreenRect(window);
    const LONG width = std::max<LONG>(1, r.right - r.left);
    RECT d{r.right, r.bottom, r.left - 1, r.top - 1};
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] == b[i]) continue;
      const LONG x = (LONG)i % width + r.left, y = (LONG)i / width + r.top;
      d = RECT{std::min(d.left, x), std::min(d.top, y), std::max(d.right, x), std::max(d.bottom, y)};
    }
    return " (pixels differ from " + std::to_string(d.left) + "," + std::to_string(d.top) + " to " +
           std::to_string(d.right) + "," + std::to_string(d.bottom) + ")";
  }
  static void RedrawTree(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsWindowVisible(child)) RedrawTree(child);
  }
  // The pixels a window shows now, and after it and every control in it were drawn again from
  // nothing.
  std::pair<std::vector<COLORREF>, std::vector<COLORREF>> ShownAndRedrawn(HWND window) {
    const RECT r = ScreenRect(window);
    auto take = [&] {
      std::vector<COLORREF> px;
      const nvtest::ScreenPixels screen;
      for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) px.push_back(screen.At(x, y));
      return px;
    };
    std::vector<COLORREF> shown;
    ui_.Run([&] { shown = take(); });
    std::vector<COLORREF> redrawn;
    ui_.Run([&] { RedrawTree(window); });
    // What one painting asks of the others is painted too.
    EXPECT_TRUE(ui_.Idle());
    ui_.Run([&] { redrawn = take(); });
    return {shown, redrawn};
  }
};

}  // namespace

TEST_F(PageScreens, TheInputPanelStaysUpAcrossATabSwitchAndTheNextTapLandsOnTheTab) {
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CGeneralPage>(screen);
    ShowTab(kFoldersTab);
    TapAt(ScreenRect(page_->GetControl(kGeneralDataEdit)));
    ASSERT_TRUE(PanelShown()) << "the edit box raised the input panel";
    const RECT page = ScreenRect(page_->GetWindow());
    const RECT firstTab = TabRect(0);
    const bool bubbles = Checked(kGeneralBubbles);

    TapAt(TabRect(kAlertsTab));
    ASSERT_EQ(CurrentTab(), kAlertsTab);
    EXPECT_TRUE(PanelShown()) << "the tab switch took the input panel down";
    const RECT now = ScreenRect(page_->GetWindow());
    EXPECT_EQ(now.bottom, page.bottom) << "the page jumped to another height";
    EXPECT_EQ(TabRect(0).top, firstTab.top) << "the tab strip moved";

    // The next tap, aimed at the first tab where it was seen, shows that tab and ticks nothing.
    TapAt(firstTab);
    EXPECT_EQ(CurrentTab(), 0);
    EXPECT_EQ(Checked(kGeneralBubbles), bubbles);
  }
}

TEST_F(PageScreens, AfterATapOnATabAndOneOnACheckBoxOnlyTheCheckBoxShowsTheFocusMark) {
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CGeneralPage>(screen);
    TapAt(TabRect(kAlertsTab));
    ASSERT_EQ(CurrentTab(), kAlertsTab);
    HWND box = page_->GetControl(kGeneralBubbles);
    TapAt(ScreenRect(box));
    HWND focus = nullptr;
    ui_.Run([&] { focus = GetFocus(); });
    ASSERT_EQ(focus, box);
    // The strip, drawn again without the focus, looks as it does: no mark stayed on it.
    auto [strip, stripRedrawn] = ShownAndRedrawn(page_->GetTabStrip());
    EXPECT_TRUE(strip == stripRedrawn) << "a focus mark stayed on the tab strip"
                                       << Differ(strip, stripRedrawn, page_->GetTabStrip());
    // The check box keeps its mark however often it is drawn: it shows the same before and
    // after, and differs from how it looks without the focus.
    auto [marked, markedRedrawn] = ShownAndRedrawn(box);
    EXPECT_TRUE(marked == markedRedrawn) << "the check box lost its focus mark when drawn again";
    ui_.Run([&] { SetFocus(page_->GetTabStrip()); });
    ASSERT_TRUE(ui_.Idle());
    auto [plain, plainRedrawn] = ShownAndRedrawn(box);
    EXPECT_TRUE(plain == plainRedrawn) << "the check box kept a mark without the focus";
    EXPECT_FALSE(plain == marked) << "the focused check box showed no mark";
  }
}

TEST_F(PageScreens, WhatAClosedDropDownListCoveredIsDrawnAgainWithTheFramesOfTheControls) {
  enum { kSpeed = 11, kDateFormat = 15 };
  for (const ScreenSize& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    OpenAt<CUnitsPage>(screen);
    const RECT speed = ScreenRect(page_->GetControl(kSpeed));
    TapAt(speed);
    bool dropped = false;
    ui_.Run([&] { dropped = SendMessageW(page_->GetControl(kSpeed), CB_GETDROPPEDSTATE, 0, 0) != 0; });
    ASSERT_TRUE(dropped);
    ui_.SaveScreen(screen_ * 10 + 1);
    // A second tap on the box closes the list without a choice.
    TapAt(speed);
    ui_.Run([&] { dropped = SendMessageW(page_->GetControl(kSpeed), CB_GETDROPPEDSTATE, 0, 0) != 0; });
    ASSERT_FALSE(dropped);
    ui_.SaveScreen(screen_ * 10 + 2);
    auto [date, dateRedrawn] = ShownAndRedrawn(page_->GetControl(kDateFormat));
    EXPECT_TRUE(date == dateRedrawn) << "the drop-down list under the closed one was not drawn again whole"
                                     << Differ(date, dateRedrawn, page_->GetControl(kDateFormat));
    auto [page, pageRedrawn] = ShownAndRedrawn(page_->GetWindow());
    EXPECT_TRUE(page == pageRedrawn) << "the page was not drawn again whole"
                                     << Differ(page, pageRedrawn, page_->GetWindow());
  }
}
