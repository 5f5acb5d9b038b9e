// The tab-bar directives of the item's skins, read from fixture skins: the defaults without any,
// a block cut short, the full block with a digital clock and the current conditions' icon, the
// clock and icon words that hide, and the directives that switch the tab bar off.
#include "today/skin/TodaySkinDirectives.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "platform/draw/gdi.h"
#include "skin/geometry/SkinScale.h"
#include "skin/geometry/SkinTextStyleLine.h"
#include "skin/layout/SkinLayout.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

class TodaySkin : public ::testing::Test {
 protected:
  todaytest::HoldItemOptions options_;
  void SetUp() override {
    ResetItemState();
    InstallTodaySkinDirectives();
  }
  void TearDown() override { ResetItemState(); }
  // Writes the skin (8-bit text) and loads it as the item's skin.
  void Load(const std::string& text) {
    std::string host = nvtest::DeviceRoot() + "/fs/skins/t.nvc";
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
    PutText(NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\t.nvc");
    ASSERT_TRUE(TodayItem().options.Lock()->Load());
    CSkinLayout* layout = TodayItem().options.Lock()->SkinLayout();
    layout->Unload();
    ASSERT_TRUE(layout->LoadSkin(RECT{0, 0, 240, 80}, false, false, false, false));
  }
  // No builder runs in these tests: the options are this thread's alone.
  CTodayItemOptions& O() { return *TodayItem().options.Lock(); }
};

// The size the skin engine makes of a style line's size.
float SizeOf(const std::u16string& line) {
  SkinTextStyle style;
  EXPECT_TRUE(ParseTextStyle(&line, &style));
  return style.size;
}

const char kText[] = ";TEXT\n#CITY#\n6,3,112,16,LVE\nTahoma, 13, BOLD, 24-56-96\n\n";

TEST_F(TodaySkin, WithoutTabDirectivesTheTabBarKeepsTheDefaultsOfTheUsersOptions) {
  PutDword(u"DisplayTabClock", 1);
  Load(std::string(";NODRAWTOPHEADINGBAR\n") + kText);
  EXPECT_TRUE(O().DrawTabs);
  EXPECT_TRUE(O().ShowTabAnalogClock());
  EXPECT_EQ(O().TabLabelAlignment, (DWORD)(DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
  EXPECT_EQ(O().TabFillColour, 0xFFFFFFFFu);
}

TEST_F(TodaySkin, ABlockEndedAtOnceOnlySwitchesTheTabBarOn) {
  Load(std::string(";NODRAWTAB\n;DRAWTAB\n\n") + kText);
  EXPECT_TRUE(O().DrawTabs);
  EXPECT_EQ(O().TabFillOpacity, 0);
  EXPECT_EQ(O().TabFillColour, 0xFFFFFFFFu);
  ASSERT_NE(TodayItem().options.Lock()->SkinLayout()->Object(0), nullptr) << "the lines after the block are the skin's";
}

TEST_F(TodaySkin, AFullBlockStylesTheTabsTheDigitalClockAndTheCurrentConditionsIcon) {
  Load(std::string(";DRAWTAB\n"
                   "Tahoma, 9, BOLD, 200-10-20\n"
                   "40\n"
                   "10-20-300\n"
                   "3,5\n"
                   "LT\n"
                   "DIG,R\n"
                   "Tahoma, 6, NORMAL, 0-0-0\n"
                   "CURRENT,L\n") +
       kText);
  EXPECT_TRUE(O().DrawTabs);
  EXPECT_FLOAT_EQ(O().TabTextStyle.size, SizeOf(u"Tahoma, 9, BOLD, 200-10-20"));
  EXPECT_FALSE(O().TabTextStyle.themeColour) << "the line gives a colour";
  EXPECT_EQ(O().TabFillOpacity, 40);
  EXPECT_EQ(O().TabFillColour, (DWORD)(10 + 20 * 256 + (300 % 256) * 65536));
  EXPECT_EQ(O().TabTextOffsetX, 3);
  EXPECT_EQ(O().TabTextOffsetY, 5);
  EXPECT_TRUE(O().ShowTabDigitalClock());
  EXPECT_FALSE(O().ShowTabAnalogClock());
  EXPECT_EQ(O().DigitalClockAlignment & (DT_RIGHT | DT_CENTER), (DWORD)DT_RIGHT);
  EXPECT_FLOAT_EQ(O().DigitalClockTextStyle.size, SizeOf(u"Tahoma, 6, NORMAL, 0-0-0"));
  EXPECT_LT(O().DigitalClockTextStyle.size, O().TabTextStyle.size);
  EXPECT_TRUE(O().ShowTabCurrentIcon());
  EXPECT_EQ(O().TabIconAlignment & (DT_RIGHT | DT_CENTER), (DWORD)DT_LEFT);
  ASSERT_NE(TodayItem().options.Lock()->SkinLayout()->Object(0), nullptr);
}

// A damaged skin's text offsets are held far beyond any screen, so the tab bar's height, which
// adds the button's room to them, cannot overflow.
TEST_F(TodaySkin, OffsetsOfADamagedBlockAreHeldWithinRange) {
  const struct {
    const char* line;
    int x, y;
  } cases[] = {{"2147483647,-2147483648", kLargestSkinValue, -kLargestSkinValue},
               {"-2147483648", 0, -kLargestSkinValue},
               {"3,5", 3, 5},
               // not 3,5 wrapped
               {"4294967299,-4294967291", kLargestSkinValue, -kLargestSkinValue},
               {"4294967301", 0, kLargestSkinValue}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Load(std::string(";DRAWTAB\nTahoma, 9, BOLD, 200-10-20\n4294967336\n10-20-300\n") + c.line +
         "\nLT\nDIG,R\nTahoma, 6, NORMAL, 0-0-0\nCURRENT,L\n" + kText);
    EXPECT_EQ(O().TabTextOffsetX, c.x);
    EXPECT_EQ(O().TabTextOffsetY, c.y);
    EXPECT_EQ(O().TabFillOpacity, INT_MAX) << "the largest, not 40 wrapped";
    EXPECT_GE(O().GetTabBarHeight(), 0);
  }
}

TEST_F(TodaySkin, ClockAndIconWordsChooseOrHideWhatevertheUserChose) {
  struct {
    const char* clock;
    const char* icon;
    bool analog, digital, icons;
  } cases[] = {{"AN DIG", "FORE", true, false, true}, {"NONE", "OFF", false, false, false}};
  for (const auto& c : cases) {
    PutDword(u"DisplayTabDigitalClock", 1);
    PutDword(u"DisplayTabWeatherIcon", 1);
    Load(std::string(";DRAWTAB\nTahoma, 9, BOLD, 1-2-3\n0\nx\n4\nC\n") + c.clock + "\n" + c.icon + "\n" + kText);
    EXPECT_EQ(O().ShowTabAnalogClock(), c.analog) << c.clock;
    EXPECT_EQ(O().ShowTabDigitalClock(), c.digital) << c.clock;
    EXPECT_EQ(O().ShowTabWeatherIcon(), c.icons) << c.icon;
    EXPECT_EQ(O().TabFillColour, 0xFFFFFFFFu) << "a colour line that does not read changes nothing";
  }
}

TEST_F(TodaySkin, ALocationObjectHidesTheTabBarAndTheNextParseStartsFromTheDefaults) {
  Load(std::string(";LOCATION\n") + kText);
  EXPECT_FALSE(O().DrawTabs);
  EXPECT_TRUE(O().SkinShowsLocation());
  Load(kText);
  EXPECT_TRUE(O().DrawTabs);
}

}  // namespace
