// The panel's own lines: the last-update line with its years, results and alignments, and a
// build pass for an item the host has not sized yet.
#include <gtest/gtest.h>

#include "platform/draw/gdi.h"
#include "today/builder/PanelDrawing.h"
#include "today/builder/TodayPanels.h"
#include "today/tests/today_testutil.h"

namespace {

// The texts without a language library (the tests load none).
std::u16string Language(UINT id) {
  switch (id) {
    case 30133: return u"Updated";
    case 30134: return u"Not updated yet";
    case 30135: return u"failed";
    default: return u"no connection";
  }
}

SYSTEMTIME Year(int year) {
  SYSTEMTIME t{};
  t.wYear = (WORD)year;
  t.wMonth = 6;
  t.wDay = 15;
  t.wHour = 10;
  return t;
}

TEST(TodayPanels, TheLastUpdateLineByYearAndDownloadResult) {
  const std::u16string never = Language(30134) + u" ";
  const std::u16string failed = u" - " + Language(30135);
  const std::u16string offline = u" - " + Language(30136);
  struct Case {
    int year;
    int result;
    std::u16string ending;  // empty: no result text
    bool hasTime;
  } cases[] = {
      {2003, 404, u"", false}, {2100, 0, u"", false},     {2004, 0, u"", true},
      {2026, 200, u"", true},  {2026, 12029, offline, true}, {2026, 404, failed, true},
      {2026, 12007, failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + " " + std::to_string(c.result));
    std::u16string line = LastUpdateLine(Year(c.year), c.result);
    if (!c.hasTime) {
      EXPECT_EQ(line, never) << "no time and no result text";
      continue;
    }
    EXPECT_EQ(line.rfind(Language(30133) + u" ", 0), 0u);
    EXPECT_GT(line.size(), Language(30133).size() + 1 + c.ending.size()) << "a time follows the label";
    if (c.ending.empty()) {
      EXPECT_EQ(line.find(u" - "), std::u16string::npos);
    } else {
      EXPECT_EQ(line.substr(line.size() - c.ending.size()), c.ending);
    }
  }
}

TEST(TodayPanels, TheLastUpdateLineIsAlignedByItsOption) {
  EXPECT_EQ(LastUpdateTextFlags(0), 40u);
  EXPECT_EQ(LastUpdateTextFlags(1), 41u);
  EXPECT_EQ(LastUpdateTextFlags(2), 42u);
  EXPECT_EQ(LastUpdateTextFlags(5), 40u) << "any other value aligns left";
}

class TodayPanelPass : public ::testing::Test {
 protected:
  void SetUp() override {
    todaytest::ResetItemState();
    todaytest::AddLocation(1, u"AAA");
    InitializeCriticalSection(&g_PanelLock);
    InitializeCriticalSection(&g_TouchLock);
    InitializeCriticalSection(&g_AlertLock);
  }
  void TearDown() override {
    FreePanels(true);
    g_hwndTodayItem = nullptr;
    if (window_) DestroyWindow(window_);
    DeleteCriticalSection(&g_AlertLock);
    DeleteCriticalSection(&g_TouchLock);
    DeleteCriticalSection(&g_PanelLock);
    todaytest::ResetItemState();
  }
  HWND window_ = nullptr;
};

TEST_F(TodayPanelPass, AnItemTheHostHasNotSizedOnlyAsksForItsHeight) {
  window_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  g_hwndTodayItem = window_;
  (void)g_TodayScreenOptions.Load();
  today::LoadCityIDs(true);
  g_CurrentSelectedCity = 0;
  EXPECT_FALSE(BuildPanels());
  EXPECT_FALSE(HasCachedPanel());
  EXPECT_EQ(NeededItemHeight(), g_TodayScreenOptions.GetItemHeight(0));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, window_, WM_TODAY_PANEL_FINISHED, WM_TODAY_PANEL_FINISHED, PM_REMOVE))
      << "the window thread is asked to set the height";
}

}  // namespace
