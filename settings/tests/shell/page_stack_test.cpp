// The shell's page stack on a window thread of the test: sub-pages up to five deep, a page whose
// Apply refuses stays open, and opening a category closes the whole stack first.
#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/ui_thread.h"
#include "settings/pages/EmptyPage.h"
#include "settings/shell/PageStack.h"
#include "settings/shell/SettingsShell.h"
#include "settings/shell/SettingsShellState.h"

namespace {

using nvtest::UiThread;

// A page that keeps itself open until it is allowed to close.
class StubbornPage : public CEmptyPage {
 public:
  bool Apply() override { return m_MayClose; }
  bool m_MayClose = false;
};

class PageStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.Run([&] { ASSERT_TRUE(InitInstance(nullptr, SW_SHOW)); });
    main_ = g_SettingsShell.mainWindow;
    ASSERT_NE(main_, nullptr);
    ASSERT_NE(g_SettingsShell.categoryList, nullptr);
  }
  void TearDown() override {
    ui_.Run([&] {
      DestroyAllPages();
      DestroyWindow(main_);
    });
  }
  UiThread ui_;
  HWND main_ = nullptr;
};

}  // namespace

TEST_F(PageStack, SubPagesReachFiveDeepAndCloseInTurn) {
  ui_.Run([&] {
    OpenCategory(main_, 1);
    COptionsPage* category = g_SettingsShell.currentPage.get();
    ASSERT_NE(category, nullptr);
    category->m_ContextValue = 42;
    COptionsPage* pushed[5] = {};
    for (int i = 0; i < 5; ++i) {
      pushed[i] = PushPage(main_, 30400, 30413, 8 + i);
      ASSERT_NE(pushed[i], nullptr) << i;
      EXPECT_EQ(pushed[i]->m_ContextValue, 42) << "a sub-page takes its parent's context";
    }
    EXPECT_EQ(g_SettingsShell.depth, 5);
    EXPECT_EQ(PushPage(main_, 30413, 30414, 9), nullptr) << "a sixth sub-page";
    EXPECT_EQ(g_SettingsShell.currentPage.get(), pushed[4]);
    EXPECT_EQ(GetParentPage(), pushed[3]);
    EXPECT_EQ(PushPage(main_, 30413, 30414, 99), nullptr) << "an unknown page type";

    for (int i = 4; i >= 0; --i) {
      ASSERT_TRUE(PopPage(main_));
      EXPECT_EQ(g_SettingsShell.currentPage.get(), i > 0 ? pushed[i - 1] : category);
    }
    EXPECT_EQ(GetParentPage(), nullptr);
    ASSERT_TRUE(PopPage(main_));
    EXPECT_EQ(g_SettingsShell.currentPage, nullptr);
    EXPECT_FALSE(PopPage(main_)) << "no page is open";
  });
}

TEST_F(PageStack, APageThatRefusesStaysAndKeepsTheStack) {
  ui_.Run([&] {
    OpenCategory(main_, 0);
    ASSERT_NE(PushPage(main_, 30400, 30413, 8), nullptr);
    // The current sub-page is swapped for one that refuses to close.
    auto stubborn = std::make_unique<StubbornPage>();
    ASSERT_TRUE(stubborn->Create(main_, u"Stubborn", nullptr, nullptr, nullptr, 0, 0, 100, 100));
    StubbornPage* page = stubborn.get();
    g_SettingsShell.currentPage = std::move(stubborn);
    EXPECT_FALSE(PopPage(main_));
    EXPECT_EQ(g_SettingsShell.currentPage.get(), page);
    EXPECT_EQ(g_SettingsShell.depth, 1);
    // Another category cannot replace a stack whose page refuses.
    OpenCategory(main_, 3);
    EXPECT_EQ(g_SettingsShell.currentPage.get(), page);
    page->m_MayClose = true;
    OpenCategory(main_, 3);
    EXPECT_EQ(g_SettingsShell.depth, 0) << "the whole stack closed first";
    ASSERT_NE(g_SettingsShell.currentPage, nullptr);
    EXPECT_NE(g_SettingsShell.currentPage.get(), page);
  });
}
