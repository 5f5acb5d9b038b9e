// The panel's own lines: the last-update line with its years, results and alignments, where it
// goes under the skin, and a build pass for an item the host has not sized yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/tests/support/forecast_testutil.h"
#include "core/drawing/TouchTarget.h"
#include "platform/draw/gdi.h"
#include "platform/draw/screen.h"
#include "skin/layout/SkinLayout.h"
#include "today/builder/PanelDrawing.h"
#include "today/builder/TodayPanels.h"
#include "today/skin/TodaySkinDirectives.h"
#include "today/tests/today_pictures.h"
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
  todaytest::HoldItemOptions options_;
  void SetUp() override {
    todaytest::ResetItemState();
    todaytest::AddLocation(1, u"AAA");
  }
  void TearDown() override {
    FreePanels();
    TodayItem().windows.item = nullptr;
    if (window_) DestroyWindow(window_);
    todaytest::ResetItemState();
  }
  // Shows the skin as the item's and draws the first location's panel into the whole picture.
  static void PaintPanel(const std::string& skin, todaytest::Picture* picture) {
    const std::string host = nvtest::DeviceRoot() + "/fs/skins/panel.nvc";
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << skin;
    todaytest::PutText(NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\panel.nvc");
    ASSERT_TRUE(TodayItem().options.Lock()->Load());
    today::LoadCityIDs(true);
    const RECT rect{0, 0, picture->width(), picture->height()};
    CSkinLayout* layout = TodayItem().options.Lock()->SkinLayout();
    ASSERT_NE(layout, nullptr);
    layout->Unload();
    ASSERT_TRUE(layout->LoadSkin(rect, false, false, false, false));
    CTouchTargetList targets;
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(0);
    ASSERT_NE(location, nullptr);
    (void)DisplaySinglePanelTodayScreen(location, picture->dc(), rect, &targets);
  }
  HWND window_ = nullptr;
};

TEST_F(TodayPanelPass, AnItemTheHostHasNotSizedOnlyAsksForItsHeight) {
  window_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  TodayItem().windows.item = window_;
  (void)TodayItem().options.Lock()->Load();
  today::LoadCityIDs(true);
  SetCurrentSelectedCity(0);
  EXPECT_FALSE(BuildPanels());
  EXPECT_FALSE(HasCachedPanel());
  EXPECT_EQ(NeededItemHeight(), TodayItem().options.Lock()->GetItemHeight(0));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, window_, WM_TODAY_PANEL_FINISHED, WM_TODAY_PANEL_FINISHED, PM_REMOVE))
      << "the window thread is asked to set the height";
}

// The last-update line goes under what the skin drew: at the skin's height where it gives one,
// else under the lowest row it drew (the console's default skin has no height line), and never
// over it. The skin's text is red, the line black.
TEST_F(TodayPanelPass, TheLastUpdateLineGoesUnderWhatTheSkinDrew) {
  const char kRedCity[] = ";TEXT\n#CITY#\n4,2,W-8,30,LV\nTahoma, 20, BOLD, 255-0-0\n\n";
  struct Case {
    const char* name;
    std::string skin;
    int lineTop;  // at least; -1: under the red text
  } cases[] = {
      {"without-height", kRedCity, -1},
      {"with-height", std::string(";HEIGHT\n70\n\n") + kRedCity, 70},
  };
  todaytest::UseScreen(false);
  InstallTodaySkinDirectives();
  forecasttest::WriteForecast(u"AAA", 51.5, 0.1, 0.0f, 3, 6, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    todaytest::PutDword(u"DisplayLastUpdateTime", 1);
    todaytest::Picture picture(240, 120, RGB(255, 255, 255));
    ASSERT_NO_FATAL_FAILURE(PaintPanel(c.skin, &picture));
    ASSERT_TRUE(TodayItem().options.Lock()->DisplayLastUpdateTime);
    picture.Keep(std::string("today-last-update-") + c.name);
    int redBottom = -1, darkTop = picture.height();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const COLORREF p = picture.Pixel(x, y);
        const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
        if (r > 150 && g < 110 && b < 110) redBottom = std::max(redBottom, y);
        if (r < 90 && g < 90 && b < 90) darkTop = std::min(darkTop, y);
      }
    }
    ASSERT_GE(redBottom, 0) << "the skin's text";
    ASSERT_LT(darkTop, picture.height()) << "the last-update line";
    EXPECT_GT(darkTop, redBottom) << "the line starts under the skin's text";
    if (c.lineTop >= 0) {
      EXPECT_GE(darkTop, c.lineTop);
    }
  }
  todaytest::ForgetScreen();
}

// A skin without a height of its own is drawn whole, on rows the item does not show yet, and
// the panel is as high as the lowest row it drew, up to the screen's height less the rows under
// the skin; a skin's own height stays its height. Before, such a skin was drawn into the item as
// it was and the panel stayed 65 pixels high whatever it drew.
TEST_F(TodayPanelPass, ASkinWithoutAHeightIsAsHighAsItDraws) {
  auto box = [](const char* colour, const char* geometry) {
    return std::string(";DRAW\nRECT BRUSHCOLOR-") + colour + " PENCOLOR-" + colour + "\n" + geometry + "\n\n";
  };
  const std::string shown = box("0-0-255", "0,10,9,9");
  const int screen = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* name;
    std::string skin;
    int panel;  // -1: the screen less the rows under the skin
  } cases[] = {
      {"a box under the rows shown", shown + box("255-0-0", "0,150,239,9"), 160},
      {"a skin as high as its view", shown + box("255-0-0", "0,30,W-1,H-1"), -1},
      {"a skin with its own height", ";HEIGHT\n70\n\n" + shown + box("255-0-0", "0,150,239,9"), 70},
  };
  todaytest::UseScreen(false);
  InstallTodaySkinDirectives();
  forecasttest::WriteForecast(u"AAA", 51.5, 0.1, 0.0f, 3, 6, false);
  todaytest::PutDword(u"DisplayLastUpdateTime", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The item as high as the host first made it.
    todaytest::Picture picture(240, 120, RGB(255, 255, 255));
    ASSERT_NO_FATAL_FAILURE(PaintPanel(c.skin, &picture));
    picture.Keep(std::string("today-skin-height-") + c.name);
    const int rowsBelow = TodayItem().options.Lock()->GetRowsBelowSkin(0);
    EXPECT_GT(rowsBelow, 0) << "the last-update line's row";
    EXPECT_EQ(TodayItem().options.Lock()->GetPanelHeight(), c.panel >= 0 ? c.panel : screen - rowsBelow);
    EXPECT_EQ(TodayItem().options.Lock()->GetItemHeight(0),
              TodayItem().options.Lock()->GetPanelHeight() + rowsBelow + TodayItem().options.Lock()->GetTabBarHeight());
    // What the item shows now is the skin's top.
    EXPECT_EQ(picture.Count(RGB(0, 0, 255), RECT{0, 10, 10, 20}), 100);
  }
  todaytest::ForgetScreen();
}

}  // namespace
