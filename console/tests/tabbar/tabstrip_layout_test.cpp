// The console tab strip: adding tabs, tab widths, the scroll position, touch targets, when the
// cache is kept and when rebuilt, and where each kind of tab picture comes from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/icons/NimbovaOptionsIcons.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "console/tests/support/tabstrip_testutil.h"
#include "platform/draw/recording.h"

using namespace striptest;

namespace {

// Counts the cache's pixels of a colour inside columns [left, right).
int CountInColumns(HDC dc, int left, int right, int height, COLORREF colour) {
  int n = 0;
  for (int x = left; x < right; ++x) {
    for (int y = 0; y < height; ++y) n += GetPixel(dc, x, y) == colour;
  }
  return n;
}

class TabStrip : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    ConsoleSettings().m_dwViewSettings = 0;
    m_screen = std::make_unique<drawtest::Dib>(240, 26, RGB(0, 0, 0));
  }

  // Tabs of 25 pixels each (QVGA, no labels).
  void AddPlainTabs(int count) {
    for (int i = 0; i < count; ++i) {
      m_views.push_back(std::make_unique<TestView>(u"Tab"));
      ASSERT_TRUE(TabStripAddTab(&m_bar, m_views.back().get()));
    }
  }

  // Draws and returns the BitBlt calls made on the screen.
  std::vector<std::string> Draw(const RECT& strip, int current, CWeatherForecast* location,
                                CTouchTargetList* targets = nullptr) {
    nvgdi::StartRecording(m_screen->dc());
    DrawConsoleTabs(&m_bar, nullptr, m_screen->dc(), &strip, current, location, targets);
    std::vector<std::string> blits;
    for (const std::string& call : nvgdi::TakeRecording(m_screen->dc())) {
      if (call.rfind("BitBlt", 0) == 0) blits.push_back(call);
    }
    return blits;
  }

  CConsoleTabBar m_bar;
  std::vector<std::unique_ptr<TestView>> m_views;
  std::unique_ptr<drawtest::Dib> m_screen;
};

TEST_F(TabStrip, AtMostSixteenTabs) {
  CConsoleTabBar fresh;
  EXPECT_EQ(fresh.m_pStripCache, nullptr);
  EXPECT_EQ(fresh.m_nTabCount, 0);
  EXPECT_EQ(fresh.m_nLeftMargin, 0);
  EXPECT_EQ(fresh.m_pViews[15], nullptr);
  EXPECT_EQ(fresh.m_nTabWidths[15], 0);

  AddPlainTabs(16);
  EXPECT_EQ(m_bar.m_nTabCount, 16);
  TestView extra(u"Extra");
  EXPECT_FALSE(TabStripAddTab(&m_bar, &extra));
  EXPECT_EQ(m_bar.m_nTabCount, 16);
  EXPECT_EQ(m_bar.m_pViews[15], m_views[15].get());
  EXPECT_FALSE(TabStripAddTab(nullptr, &extra));
}

TEST_F(TabStrip, TabWidthsTable) {
  struct Case {
    int dpi;
    DWORD settings;
    const char16_t* label;
    // expected = textFactor * (label width) + constant; textFactor 0 or 1
    int textFactor;
    int constant;
  };
  const DWORD labels = SLVIEW_TAB_LABELS, below = SLVIEW_TAB_LABELS_BELOW;
  const Case cases[] = {
      {96, 0, u"Forecast", 0, 2 + 23},               // no labels: 2 + the icon cell
      {192, 0, u"Forecast", 0, 4 + 34},              // scaled padding, VGA cell
      {96, labels, u"Forecast", 1, 4 + 23},          // label beside the icon
      {192, labels, u"Forecast", 1, 8 + 34},
      {96, below, u"Forecast", 0, 46},               // double cell, no labels
      {96, labels | below, u"Sun", 0, 46},           // short label under a double cell
      {96, labels | below, u"Forecast details", 1, 4 + 4},  // long label: text part + 4
      {192, labels | below, u"Forecast details", 1, 8 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << " settings " << c.settings);
    drawtest::SetScreenDpi(c.dpi);
    ConsoleSettings().m_dwViewSettings = c.settings;
    CConsoleTabBar bar;
    TestView view(c.label);
    ASSERT_TRUE(TabStripAddTab(&bar, &view));
    CFontHolder font(m_screen->dc(), c.dpi > 139 ? -7 : -8, FW_NORMAL, nullptr, 0, false, false);
    RECT measured = {0, 0, 200, 26};
    DrawText(m_screen->dc(), c.label, -1, &measured, DT_CALCRECT);
    const int expected = c.textFactor * (int)measured.right + c.constant;
    EXPECT_EQ(GetTabWidth(&bar, m_screen->dc(), 0, c.label, c.dpi > 139), expected);
    // Kept: another label (or none) no longer matters.
    EXPECT_EQ(GetTabWidth(&bar, m_screen->dc(), 0, u"Something much longer", c.dpi > 139),
              expected);
    EXPECT_EQ(bar.m_nTabWidths[0], expected);
  }
}

TEST_F(TabStrip, ScrollKeepsTheCurrentTabInSight) {
  LoadOneLocation();
  CWeatherForecast* location = GetLocation(0);
  AddPlainTabs(8);  // 8 x 25 = 200 pixels in a 100-pixel strip
  const RECT strip = {0, 0, 100, 26};
  const struct {
    int current;
    int scroll;
  } cases[] = {
      {0, 0},   // first tab: no scroll
      {1, 0},   // the tab before it starts in the left half
      {3, 50},  // whole tabs scroll out until the current one is in the left half
      {6, 98},  // never past the strip's end (200 - 100 - 2)
      {7, 98},  // the last tab sits at the right end: 175 + 25 - 100 - 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    std::vector<std::string> blits = Draw(strip, c.current, location);
    EXPECT_EQ(m_bar.m_nScroll, c.scroll);
    EXPECT_EQ(m_bar.m_nLastDrawnScroll, c.scroll);
    ASSERT_EQ(blits.size(), 1u);  // no left margin
    EXPECT_EQ(blits[0], "BitBlt(0,0,100,26, src " + std::to_string(c.scroll) + ",0, SRCCOPY)");
  }

  // A strip that fits never scrolls, even for its last tab.
  CConsoleTabBar small;
  TestView a(u"A"), b(u"B"), d(u"C");
  TabStripAddTab(&small, &a);
  TabStripAddTab(&small, &b);
  TabStripAddTab(&small, &d);
  DrawConsoleTabs(&small, nullptr, m_screen->dc(), &strip, 2, location, nullptr);
  EXPECT_EQ(small.m_nScroll, 0);
  EXPECT_EQ(small.m_pStripCache->GetWidth(), 100);  // as wide as the strip at least
}

TEST_F(TabStrip, LeftMarginIsCopiedApartAndTabsStartBehindIt) {
  LoadOneLocation();
  AddPlainTabs(8);
  m_bar.m_nLeftMargin = 26;
  const RECT strip = {0, 0, 100, 26};
  std::vector<std::string> blits = Draw(strip, 7, GetLocation(0));
  // Last tab: 175 + 26 + 25 - 100 - 2.
  EXPECT_EQ(m_bar.m_nScroll, 124);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0], "BitBlt(0,0,26,26, src 0,0, SRCCOPY)");
  EXPECT_EQ(blits[1], "BitBlt(26,0,100,26, src 150,0, SRCCOPY)");
  // The margin's line and the tabs' first separator in the cache.
  HDC cache = m_bar.m_pStripCache->GetDC();
  EXPECT_EQ(m_bar.m_pStripCache->GetWidth(), 26 + 200);
  EXPECT_EQ(GetPixel(cache, 25, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(cache, 10, 10), RGB(192, 192, 192));
  EXPECT_EQ(GetPixel(cache, 25 + 25, 10), RGB(0, 0, 0));  // tab 0 spans 25 ... 50
}

TEST_F(TabStrip, TouchTargetsForEveryOtherTabWithItsNumber) {
  LoadOneLocation();
  AddPlainTabs(8);
  m_views[4]->m_available = false;  // not shown: no tab, no target, no room
  m_bar.m_nFirstTab = 10;           // tab numbers are 10 ... 17
  const RECT strip = {0, 200, 100, 226};
  CTouchTargetList targets;
  Draw(strip, 13, GetLocation(0), &targets);
  EXPECT_EQ(m_bar.m_nScroll, 50);  // index 3, as with first tab 0
  ASSERT_EQ(targets.GetCount(), 6);  // 7 shown, the current one left out
  const struct {
    int left, right, number;
  } expected[] = {{-50, -25, 10}, {-25, 0, 11}, {0, 25, 12},
                  {50, 75, 15},   {75, 100, 16}, {100, 125, 17}};
  for (int i = 0; i < 6; ++i) {
    const CTouchTarget* t = targets.GetItem(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(t->m_Rect.left, expected[i].left);
    EXPECT_EQ(t->m_Rect.right, expected[i].right);
    EXPECT_EQ(t->m_Rect.top, 200);
    EXPECT_EQ(t->m_Rect.bottom, 226);
    EXPECT_EQ(t->m_nCommand, 0);
    EXPECT_EQ(t->m_nParam1, -1);
    EXPECT_EQ(t->m_nParam2, expected[i].number);
    EXPECT_EQ(t->m_nParam3, 0);
    EXPECT_EQ(t->m_nParam4, 0);
    EXPECT_TRUE(t->m_bFirstPass);
    EXPECT_TRUE(t->m_bSecondPass);
    EXPECT_TRUE(t->m_Text.IsEmpty());
  }
  // The white current tab is index 3 of the cache (the tab numbered 13).
  HDC cache = m_bar.m_pStripCache->GetDC();
  EXPECT_EQ(GetPixel(cache, 75 - 1 + 10, 10), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(cache, 50 - 1 + 10, 10), RGB(192, 192, 192));

  // A tap selects the tab under it.
  int command = -1, p2 = -1;
  ASSERT_NE(targets.HitTest(60, 210, &command, nullptr, &p2, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(p2, 15);
  EXPECT_EQ(targets.HitTest(30, 210, &command, nullptr, &p2, nullptr, nullptr, nullptr, nullptr),
            nullptr);  // the current tab
}

TEST_F(TabStrip, CacheIsKeptUntilSizeCurrentTabOrShownTabsChange) {
  LoadOneLocation(u"XXTS");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode2", u"XXAA"));
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  CWeatherForecast* plain = GetLocation(0);
  CWeatherForecast* special = GetLocation(1);
  AddPlainTabs(6);
  m_views[1]->m_onlyFor = u"XXAA";  // shown only for the second location

  const RECT strip = {0, 0, 100, 26};
  Draw(strip, 3, plain);
  TMyHdc* cache = m_bar.m_pStripCache;
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetWidth(), 125);  // five tabs shown
  // White from tab index 3's left edge: tabs 0, 2 before it (index 1 hidden).
  EXPECT_EQ(CountInColumns(cache->GetDC(), 50, 74, 26, RGB(255, 255, 255)), 24 * 26);

  Draw(strip, 3, plain);
  EXPECT_EQ(m_bar.m_pStripCache, cache);  // same everything: kept
  RECT narrower = {0, 0, 90, 26};
  Draw(narrower, 3, plain);
  EXPECT_EQ(m_bar.m_pStripCache, cache);  // a narrower strip still fits the cache

  // Another location shows one more tab: the strip is rebuilt and the current tab moves right.
  Draw(strip, 3, special);
  ASSERT_NE(m_bar.m_pStripCache, nullptr);
  EXPECT_EQ(m_bar.m_pStripCache->GetWidth(), 150);
  EXPECT_EQ(CountInColumns(m_bar.m_pStripCache->GetDC(), 75, 99, 26, RGB(255, 255, 255)), 24 * 26);
  cache = m_bar.m_pStripCache;

  // A new current tab moves the white background.
  Draw(strip, 0, special);
  ASSERT_NE(m_bar.m_pStripCache, nullptr);
  EXPECT_EQ(m_bar.m_nCacheCurrentTab, 0);
  HDC dc = m_bar.m_pStripCache->GetDC();
  EXPECT_EQ(CountInColumns(dc, 0, 24, 26, RGB(255, 255, 255)), 24 * 26);
  EXPECT_EQ(CountInColumns(dc, 75, 99, 26, RGB(255, 255, 255)), 0);

  // A wider or a taller strip needs a new cache.
  cache = m_bar.m_pStripCache;
  RECT wider = {0, 0, 200, 26};
  Draw(wider, 0, special);
  EXPECT_EQ(m_bar.m_pStripCache->GetWidth(), 200);
  RECT taller = {0, 0, 200, 39};
  Draw(taller, 0, special);
  EXPECT_EQ(m_bar.m_pStripCache->GetHeight(), 39);
}

TEST_F(TabStrip, NothingWithoutALocationList) {
  AddPlainTabs(3);
  const RECT strip = {0, 0, 100, 26};
  CTouchTargetList targets;
  EXPECT_TRUE(Draw(strip, 1, nullptr, &targets).empty());
  EXPECT_EQ(m_bar.m_pStripCache, nullptr);
  EXPECT_EQ(targets.GetCount(), 0);
  EXPECT_EQ(m_views[0]->m_availabilityQuestions, 0);
}

TEST_F(TabStrip, NoCacheNoDrawing) {
  LoadOneLocation();
  AddPlainTabs(3);
  // A strip far beyond what a bitmap can be: the memory DC fails, nothing is drawn or added.
  const RECT huge = {0, 0, 100, 100000};
  CTouchTargetList targets;
  EXPECT_TRUE(Draw(huge, 1, GetLocation(0), &targets).empty());
  EXPECT_EQ(m_bar.m_pStripCache, nullptr);
  EXPECT_EQ(targets.GetCount(), 0);
  // The next paint of a sane size draws again.
  const RECT strip = {0, 0, 100, 26};
  EXPECT_EQ(Draw(strip, 1, GetLocation(0), &targets).size(), 1u);
  EXPECT_EQ(targets.GetCount(), 2);
}

TEST_F(TabStrip, PicturesComeFromFilesTheIconSetAndTheLibrary) {
  InstallTestArt();
  LoadOneLocation();
  // Tab pictures, each in a 25-pixel tab: the centre is x + 12 (x = tab start), 13 down.
  m_views.push_back(std::make_unique<TestView>(u"Own", 0, u"\\program files\\quelmor\\nimbova\\skins\\custom_tab.png"));
  m_views.push_back(std::make_unique<TestView>(u"Default", 0, u"Forecast_tab"));
  m_views.push_back(std::make_unique<TestView>(u"Png", kPngPicture));
  m_views.push_back(std::make_unique<TestView>(u"Bitmap", kBitmapPicture));
  m_views.push_back(std::make_unique<TestView>(u"Missing", 0, u"No_such_tab"));
  m_views.push_back(std::make_unique<TestView>(u"Fallback", kPngPicture, u"No_such_tab"));
  for (auto& v : m_views) ASSERT_TRUE(TabStripAddTab(&m_bar, v.get()));

  const RECT strip = {0, 0, 240, 26};
  Draw(strip, 5, GetLocation(0));
  ASSERT_NE(m_bar.m_pStripCache, nullptr);
  HDC cache = m_bar.m_pStripCache->GetDC();
  auto tab = [](int i) { return -1 + 25 * i; };
  auto count = [&](int i, auto test) {
    int n = 0;
    for (int x = tab(i) + 1; x < tab(i) + 25; ++x) {
      for (int y = 1; y < 26; ++y) n += test(GetPixel(cache, x, y));
    }
    return n;
  };
  auto purple = [](COLORREF c) { return GetRValue(c) > 100 && GetGValue(c) < 80 && GetBValue(c) > 120; };
  auto orange = [](COLORREF c) { return c == RGB(0xE0, 0x80, 0x00); };
  auto blue = [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 100; };
  auto red = [](COLORREF c) { return c == RGB(0xD0, 0x20, 0x20); };
  auto green = [](COLORREF c) { return c == RGB(0, 255, 0); };

  EXPECT_GT(count(0, purple), 40);  // the view's own file, centred
  EXPECT_GT(count(1, orange), 40);  // IconPath\default\Forecast_tab.BMP, keyed
  EXPECT_GT(count(2, blue), 80);    // library picture
  EXPECT_GT(count(3, red), 40);     // library bitmap, keyed
  for (int i = 0; i < 6; ++i) EXPECT_EQ(count(i, green), 0) << i;  // the key never shows
  // A named picture that exists nowhere, without a library number: nothing but the tab.
  EXPECT_EQ(count(4, [](COLORREF c) { return c != RGB(192, 192, 192) && c != RGB(0, 0, 0); }), 0);
  // With a library number the library stands in.
  EXPECT_GT(count(5, blue), 80);

  // The keyed bitmap sits at the icon corner (x + 4, 3): the diamond's top point.
  EXPECT_TRUE(red(GetPixel(cache, tab(3) + 4 + 8, 3 + 1)));
  EXPECT_FALSE(red(GetPixel(cache, tab(3) + 4 + 8, 3)));
}

TEST_F(TabStrip, NamedPictureFromTheSelectedIconSet) {
  InstallTestArt();
  LoadOneLocation();
  // An icon set for normal icons whose folder holds the picture under its bare name.
  NimbovaOptionsIcons().m_SelectedIcons[NV_ICON_SIZE_NORMAL].Set(u"TestSet");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Icons", u"TestSet",
                                      u"\\iconsets\\test"));
  WriteFile(HostPath(u"\\iconsets\\test\\Forecast_tab"),
            EncodeBmp(18, 18, KeyedTriangle(18, 0x00C0C0)));
  m_views.push_back(std::make_unique<TestView>(u"Set", 0, u"Forecast_tab"));
  ASSERT_TRUE(TabStripAddTab(&m_bar, m_views[0].get()));
  const RECT strip = {0, 0, 100, 26};
  Draw(strip, 0, GetLocation(0));
  HDC cache = m_bar.m_pStripCache->GetDC();
  EXPECT_GT(CountInColumns(cache, 0, 24, 26, RGB(0x00, 0xC0, 0xC0)), 40);  // the set's, not
  EXPECT_EQ(CountInColumns(cache, 0, 24, 26, RGB(0xE0, 0x80, 0x00)), 0);   // the default
}

TEST_F(TabStrip, LabelsAreDrawnInTheLabelRectangle) {
  InstallTestArt();
  LoadOneLocation();
  ConsoleSettings().m_dwViewSettings = SLVIEW_TAB_LABELS;
  m_views.push_back(std::make_unique<TestView>(u"Forecast", kPngPicture));
  m_views.push_back(std::make_unique<TestView>(u"Maps"));
  for (auto& v : m_views) ASSERT_TRUE(TabStripAddTab(&m_bar, v.get()));
  const RECT strip = {0, 0, 240, 26};
  Draw(strip, 0, GetLocation(0));
  HDC cache = m_bar.m_pStripCache->GetDC();
  const int w0 = m_bar.m_nTabWidths[0];
  EXPECT_GT(w0, 25 + 20);
  // Dark label pixels only right of the icon area (x + 21 + 1) and inside the tab.
  auto darkIn = [&](int left, int right) {
    int n = 0;
    for (int x = left; x < right; ++x) {
      for (int y = 2; y < 26; ++y) {
        COLORREF c = GetPixel(cache, x, y);
        n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
      }
    }
    return n;
  };
  EXPECT_GT(darkIn(-1 + 21 + 1, -1 + w0), 30);
  EXPECT_EQ(darkIn(0, -1 + 21 + 1), 0);

  // Labels below: the label starts at y 20, under the icon.
  CConsoleTabBar below;
  ConsoleSettings().m_dwViewSettings = SLVIEW_TAB_LABELS | SLVIEW_TAB_LABELS_BELOW;
  TabStripAddTab(&below, m_views[1].get());
  RECT tall = {0, 0, 100, 39};
  DrawConsoleTabs(&below, nullptr, m_screen->dc(), &tall, 0, GetLocation(0), nullptr);
  HDC c = below.m_pStripCache->GetDC();
  int top = 39;
  for (int y = 1; y < 39; ++y) {
    for (int x = 0; x < below.m_nTabWidths[0] - 1; ++x) {
      COLORREF p = GetPixel(c, x, y);
      if (GetRValue(p) < 100 && y < top) top = y;
    }
  }
  EXPECT_GE(top, 20);
}

}  // namespace
