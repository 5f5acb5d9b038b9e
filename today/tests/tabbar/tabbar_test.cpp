// The item's tab bar: how measured tabs fill or scroll the strip, the strip drawn over a panel
// at QVGA and VGA with its theme-coloured lines and highlighted tab, hits on tab borders, the
// clock face at times the test sets, and the theme colour read from the device's colour scheme.
#include "today/tabbar/TodayTabBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "today/tabbar/AnalogClock.h"
#include "today/tabbar/ThemeColour.h"
#include "today/tests/today_pictures.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

constexpr COLORREF kPanel = RGB(200, 220, 240);
constexpr COLORREF kTheme = RGB(0, 128, 0);
constexpr COLORREF kHighlight = RGB(0, 0, 160);

void PutTheme(COLORREF colour) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Color", u"6", colour));
}

class TodayTabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetItemState();
    UseScreen(false);
    TodayItem().options.Lock()->SetDefaults();
    CTodayTabBar::SetClock([this](SYSTEMTIME* t) { *t = now_; });
  }
  void TearDown() override {
    CTodayTabBar::SetClock(nullptr);
    TodayItem().options.Lock()->EnableCustomFontColour = false;
    TodayItem().options.Lock()->FontColour = 0;
    TodayItem().options.Lock()->DisplayTabClock = false;
    TodayItem().options.Lock()->DisplayTabDigitalClock = false;
    TodayItem().options.Lock()->SetDefaults();
    ResetItemState();
    ForgetScreen();
  }
  // n enabled locations, loaded into the list and the tab bar.
  void Locations(int n) {
    static const char16_t* codes[] = {u"AAA", u"BBB", u"CCC", u"DDD", u"EEE", u"FFF", u"GGG", u"HHH", u"III", u"JJJ"};
    for (int i = 0; i < n; ++i) AddLocation(i + 1, codes[i]);
    today::LoadCityIDs(true);
    bar_.SetTabs(today::TabLabels());
  }
  void Render(const Picture& panel, const RECT& tabs, int location, bool selected) {
    auto o = TodayItem().options.Lock();
    bar_.Render(panel.dc(), RECT{0, 0, panel.width(), panel.height()}, tabs, location, selected, o->TabTextStyle,
                o->DigitalClockTextStyle, o->TabFillOpacity, o->TabFillColour, &colours_);
  }
  CTodayTabBar bar_;
  TodayTabColours colours_{RGB(0, 0, 0), kHighlight, RGB(255, 255, 255), false};
  SYSTEMTIME now_{2026, 12, 2, 15, 10, 30, 0, 0};
};

TEST(TodayTabLayout, ShortTabsAreWidenedAPixelAtATimeAndLongOnesScrollTheSelectedTabIntoView) {
  UseScreen(false);
  // Three tabs short of 240 px: 150 becomes 149, then 91 pixels go round from the first tab.
  int widths[3] = {40, 50, 60};
  int total = 150;
  EXPECT_EQ(CTodayTabBar::ArrangeTabs(widths, 3, &total, 240, 1), 0);
  EXPECT_EQ(std::vector<int>(widths, widths + 3), (std::vector<int>{71, 80, 90}));
  EXPECT_EQ(total, 240);
  EXPECT_EQ(widths[0] + widths[1] + widths[2], 241) << "the last tab ends just past the strip, its separator outside";

  struct Case {
    int selected;
    int scroll;
    const char* why;
  } cases[] = {
      {9, 360, "the last tab selected: the strip starts with the first whole tab that lets it end in sight"},
      {-1, 360, "no tab selected: as the last"},
      {0, 0, "the first tab needs no scroll"},
      {4, 180, "tabs before it scroll by until it lies in the left half"},
      {8, 360, "never past the strip's end, and never within a tab"},
  };
  for (const Case& c : cases) {
    std::vector<int> ten(10, 60);
    int sum = 600;
    EXPECT_EQ(CTodayTabBar::ArrangeTabs(ten.data(), 10, &sum, 240, c.selected), c.scroll) << c.why;
    EXPECT_EQ(sum, 600) << "scrolling keeps the widths";
  }
  // Tabs of their own widths: the strip begins where a tab begins (beside the status icon no
  // tab is cut), and a selected tab wider than the strip still starts in sight.
  struct Uneven {
    std::vector<int> widths;
    int selected;
    int scroll;
  } uneven[] = {
      {{70, 90, 55, 80, 75}, 4, 160},  // needs 129: the first two tabs go, the third starts the strip
      {{70, 90, 55, 80, 75}, -1, 160},
      {{50, 300}, 1, 50},  // the end of the strip would lie within the wide selected tab
  };
  for (const Uneven& u : uneven) {
    std::vector<int> tabs = u.widths;
    int sum = 0;
    for (int w : tabs) sum += w;
    EXPECT_EQ(CTodayTabBar::ArrangeTabs(tabs.data(), (int)tabs.size(), &sum, 240, u.selected), u.scroll)
        << "selected " << u.selected;
  }
  ForgetScreen();
}

TEST_F(TodayTabBarTest, AddTabStopsAtSixteenAndKeepsTheLabelsAsTheyWere) {
  for (int i = 0; i < CTodayTabBar::kMaxTabs; ++i) EXPECT_TRUE(bar_.AddTab(u"T", i));
  EXPECT_FALSE(bar_.AddTab(u"seventeenth", 16));
  EXPECT_EQ(bar_.Count(), 16);
  EXPECT_EQ(bar_.Label(15), u" T ");
  bar_.Reset();
  EXPECT_EQ(bar_.Count(), 0);
  EXPECT_TRUE(bar_.IsDirty());
}

TEST_F(TodayTabBarTest, WithoutTabsTheStripIsThePanelAlone) {
  PutTheme(kTheme);
  Picture panel(240, 60, kPanel);
  Render(panel, RECT{0, 0, 240, 20}, 0, true);
  ASSERT_NE(bar_.StripDc(), nullptr);
  Picture out(240, 20, RGB(255, 255, 255));
  bar_.Draw(out.dc(), RECT{0, 0, 240, 20}, 0);
  EXPECT_EQ(out.Count(kPanel, RECT{0, 0, 240, 20}), 240 * 20);
}

// The strip over a panel with three tabs, the second selected, at both resolutions: the other
// tabs get a theme-coloured bottom line, every tab a separator, the selected one the highlight.
TEST_F(TodayTabBarTest, TheStripShowsTheSelectedTabHighlightedAndTheOthersUnderlined) {
  PutTheme(kTheme);
  for (bool vga : {false, true}) {
    SCOPED_TRACE(vga ? "VGA" : "QVGA");
    UseScreen(vga);
    ResetItemState();
    Locations(3);
    int width = vga ? 480 : 240;
    int height = TodayItem().options.Lock()->GetTabBarHeight();
    Picture panel(width, height * 3, kPanel);
    RECT tabs{0, 0, width, height};
    Render(panel, tabs, 1, true);
    Picture out(width, height, RGB(255, 255, 255));
    bar_.Draw(out.dc(), tabs, 1);
    out.Keep(vga ? "today_tabbar_vga" : "today_tabbar_qvga");

    int first = bar_.Width(0);
    int second = bar_.Width(1);
    int total = first + second + bar_.Width(2);
    EXPECT_EQ(total, width + ScaleX(1)) << "the tabs fill the strip, the last separator just outside";
    EXPECT_EQ(bar_.Scroll(), 0);
    int line = height - ScaleY(1);
    EXPECT_EQ(out.Pixel(first / 2, line), kTheme) << "an unselected tab is underlined";
    EXPECT_EQ(out.Pixel(first + second + 5, line), kTheme);
    EXPECT_NE(out.Pixel(first + second / 2, line), kTheme) << "the selected tab is open below";
    EXPECT_EQ(out.Pixel(first, height / 2), kTheme) << "separator after the first tab";
    EXPECT_GT(out.Count(kHighlight, RECT{first + 1, 0, first + second, height - 1}), second * (height - 1) / 2)
        << "the selected tab is filled with the host's highlight";
    EXPECT_EQ(out.Count(kHighlight, RECT{0, 0, first, height}), 0);
    EXPECT_FALSE(bar_.IsDirty());

    // The same location again needs no render; another one does.
    HDC before = bar_.StripDc();
    Render(panel, tabs, 1, true);
    EXPECT_EQ(bar_.StripDc(), before);
    Render(panel, tabs, 2, true);
    EXPECT_NE(bar_.StripDc(), before);
    bar_.FreeBitmaps();
  }
}

TEST_F(TodayTabBarTest, AnUnselectedItemLeavesTheSelectedTabUnfilledAndUsesTheUsersFontColour) {
  PutTheme(kTheme);
  TodayItem().options.Lock()->EnableCustomFontColour = true;
  TodayItem().options.Lock()->FontColour = RGB(200, 0, 0);
  Locations(2);
  Picture panel(240, 40, kPanel);
  Render(panel, RECT{0, 0, 240, 20}, 0, false);
  Picture out(240, 20, RGB(255, 255, 255));
  bar_.Draw(out.dc(), RECT{0, 0, 240, 20}, 0);
  EXPECT_EQ(out.Count(kHighlight, RECT{0, 0, 240, 20}), 0);
  EXPECT_EQ(out.Pixel(bar_.Width(0) + 5, 19), RGB(200, 0, 0)) << "lines in the user's colour";
  EXPECT_EQ(colours_.text, RGB(200, 0, 0)) << "the panel's text follows it";
}

TEST_F(TodayTabBarTest, ATapOnTheBorderOfTwoTabsSelectsTheLeftOneAndOutsideTheBarNothing) {
  Locations(3);
  Picture panel(240, 60, kPanel);
  RECT tabs{0, 30, 240, 50};
  Render(panel, tabs, 0, false);
  int location = -1;
  int border = bar_.Width(0);
  ASSERT_TRUE(bar_.HitTest(tabs, border, 40, &location));
  EXPECT_EQ(location, 0);
  ASSERT_TRUE(bar_.HitTest(tabs, border + 1, 40, &location));
  EXPECT_EQ(location, 1);
  ASSERT_TRUE(bar_.HitTest(tabs, 239, 50, &location));
  EXPECT_EQ(location, 2);
  EXPECT_FALSE(bar_.HitTest(tabs, 10, 29, &location));
  EXPECT_FALSE(bar_.HitTest(tabs, 10, 51, &location));
}

TEST_F(TodayTabBarTest, TabsWithAnAnalogClockMakeRoomForItAndShowTheLocationsTime) {
  TodayItem().options.Lock()->DisplayTabClock = true;
  Locations(2);
  PutText(LocationKey(u"AAA"), u"Latitude", u"48.1");
  PutText(LocationKey(u"AAA"), u"Longitude", u"11.6");
  PutText(LocationKey(u"AAA"), u"TimeZoneID", u"5");
  PutText(LocationKey(u"AAA"), u"Timezone", u"1");
  today::LoadCityIDs(true);
  bar_.SetTabs(today::TabLabels());
  int height = 24;
  // 14:00 UTC is 15:00 at the location: the minute hand up, the hour hand to the right.
  now_.wHour = 14;
  now_.wMinute = 0;
  Picture panel(480, height, RGB(255, 255, 255));
  Render(panel, RECT{0, 0, 480, height}, 1, false);
  Picture out(480, height, RGB(255, 255, 255));
  bar_.Draw(out.dc(), RECT{0, 0, 480, height}, 1);
  out.Keep("today_tabbar_clock");
  // The face sits in the square from x 1 over the inner height (0 to height - 1).
  int side = height - 1;
  POINT centre{1 + side / 2, side / 2};
  EXPECT_EQ(out.Pixel(centre.x, centre.y - side / 4), RGB(0, 0, 0)) << "minute hand up";
  // Its end is truncated to just above the centre line.
  EXPECT_EQ(out.Pixel(centre.x + side / 5, centre.y - 1), RGB(0, 0, 0)) << "hour hand right";
  EXPECT_EQ(out.Pixel(centre.x - side / 5, centre.y), RGB(255, 255, 255));
  // The second location has no position: its tab has room for a clock but draws none.
  int second = bar_.Width(0);
  EXPECT_EQ(out.Count(RGB(0, 0, 0), RECT{second + 2, 2, second + height - 2, height - 3}), 0);
}

TEST_F(TodayTabBarTest, ADigitalClockWidensATabToItsTimeAndIsDrawnInTheLabelsColour) {
  Locations(2);
  Picture panel(240, 30, RGB(255, 255, 255));
  Render(panel, RECT{0, 0, 240, 30}, 0, false);
  int plain = bar_.Width(0) + bar_.Width(1);
  Picture before(240, 30, RGB(255, 255, 255));
  bar_.Draw(before.dc(), RECT{0, 0, 240, 30}, 0);

  TodayItem().options.Lock()->DisplayTabDigitalClock = true;
  TodayItem().options.Lock()->DigitalClockAlignment = DT_LEFT | DT_TOP | DT_SINGLELINE;
  TodayItem().options.Lock()->TabLabelAlignment = DT_LEFT | DT_BOTTOM | DT_SINGLELINE;
  bar_.FreeBitmaps();
  Render(panel, RECT{0, 0, 240, 30}, 0, false);
  Picture after(240, 30, RGB(255, 255, 255));
  bar_.Draw(after.dc(), RECT{0, 0, 240, 30}, 0);
  after.Keep("today_tabbar_digital");
  EXPECT_EQ(bar_.Width(0) + bar_.Width(1), plain) << "two tabs still fill the strip";
  // The time sits above the label at the tab's left: dark pixels there that were not before.
  RECT time{2, 0, 60, 12};
  EXPECT_GT(after.Count(RGB(0, 0, 0), time) + after.Count(RGB(64, 64, 64), time), 0);
  EXPECT_NE(after.Count(RGB(255, 255, 255), time), before.Count(RGB(255, 255, 255), time));
}

TEST(TodayAnalogClock, HandsPointAtTheTimeAndTheFaceIsTheLargestSquareAtTheTopLeft) {
  // Hand ends: 3:00 has the minute hand up, the hour hand right; 6:30 has the hour hand between
  // 6 and 7 (195 degrees).
  POINT c{20, 20};
  POINT up = ClockHandEnd(c, 10, 0.0);
  EXPECT_EQ(up.x, 20);
  EXPECT_EQ(up.y, 10);
  POINT right = ClockHandEnd(c, 7, 3 / 12.0);
  EXPECT_EQ(right.x, 27);
  EXPECT_EQ(right.y, 20);
  POINT half = ClockHandEnd(c, 10, 6.5 / 12.0);
  EXPECT_EQ(half.x, 17) << "a little left of straight down";
  EXPECT_EQ(half.y, 29);

  // A 30 x 40 rectangle: a 30 px face at its top (radius 15, 2 px hands), nothing below it.
  Picture p(30, 40, RGB(255, 255, 255));
  DrawAnalogClock(p.dc(), RECT{0, 0, 30, 40}, 3, 0, RGB(0, 0, 0));
  p.Keep("today_clock_3_00");
  EXPECT_EQ(p.Count(RGB(0, 0, 0), RECT{0, 31, 30, 40}), 0);
  EXPECT_EQ(p.Pixel(15, 0), RGB(0, 0, 0)) << "the face's top";
  EXPECT_EQ(p.Pixel(15, 5), RGB(0, 0, 0)) << "minute hand up";
  EXPECT_EQ(p.Pixel(22, 15), RGB(0, 0, 0)) << "hour hand right";
  EXPECT_EQ(p.Pixel(8, 15), RGB(255, 255, 255));
  EXPECT_EQ(p.Pixel(15, 25), RGB(255, 255, 255));
  int wide = p.Count(RGB(0, 0, 0), RECT{13, 4, 18, 5});
  EXPECT_EQ(wide, 2) << "hands 2 px wide";

  Picture half_past(30, 30, RGB(255, 255, 255));
  DrawAnalogClock(half_past.dc(), RECT{0, 0, 30, 30}, 6, 30, RGB(0, 0, 0));
  half_past.Keep("today_clock_6_30");
  EXPECT_EQ(half_past.Pixel(15, 25), RGB(0, 0, 0)) << "minute hand down";
  EXPECT_EQ(half_past.Pixel(13, 22), RGB(0, 0, 0)) << "hour hand between 6 and 7";
  EXPECT_EQ(half_past.Pixel(18, 22), RGB(255, 255, 255));

  // A small face keeps 1 px hands.
  Picture small(16, 16, RGB(255, 255, 255));
  DrawAnalogClock(small.dc(), RECT{0, 0, 16, 16}, 0, 0, RGB(0, 0, 0));
  EXPECT_EQ(small.Count(RGB(0, 0, 0), RECT{4, 4, 12, 5}), 1);
}

TEST(TodayThemeColour, TheEntrySixWinsThenTheSchemesSeventhColourElseBlack) {
  EXPECT_EQ(GetThemeColour(), 0u) << "no colour key";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Color", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(GetThemeColour(), 0u) << "neither value";
  BYTE scheme[29] = {};
  scheme[24] = 0x11;
  scheme[25] = 0x22;
  scheme[26] = 0x33;
  ASSERT_EQ(RegSetValueExW(key, u"SHColor", 0, REG_BINARY, scheme, 28), ERROR_SUCCESS);
  EXPECT_EQ(GetThemeColour(), 0u) << "28 bytes are too short";
  ASSERT_EQ(RegSetValueExW(key, u"SHColor", 0, REG_BINARY, scheme, 29), ERROR_SUCCESS);
  EXPECT_EQ(GetThemeColour(), RGB(0x11, 0x22, 0x33));
  DWORD six = 0xAA445566;
  ASSERT_EQ(RegSetValueExW(key, u"6", 0, REG_DWORD, reinterpret_cast<BYTE*>(&six), 4), ERROR_SUCCESS);
  EXPECT_EQ(GetThemeColour(), 0x445566u) << "its low three bytes";
  RegCloseKey(key);
}

}  // namespace
