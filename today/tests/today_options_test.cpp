// The home-screen item's options record: the registry's values with their defaults, reading
// rules and clamps, the tab-bar defaults that follow the user's tab options, the setters, the
// skin file choice and the item's geometry.
#include "today/options/TodayItemOptions.h"

#include <gtest/gtest.h>

#include "core/drawing/ScreenDpi.h"
#include "platform/draw/gdi.h"
#include "skin/layout/SkinLayout.h"
#include "today/tests/today_testutil.h"

namespace {

using todaytest::PutDword;

// A stored size up to 10 counts as whole points and a larger one as tenths: 10 gives 10.0, 11
// gives 1.1 and 75 gives 7.5. The range is applied after that, so 0 ends at kMinFontSize and 5000,
// read as 500 points, at kMaxFontSize.
TEST(TodayOptions, FontSizesAreTenthsOrWholePointsWithinTheRangeOffered) {
  struct {
    bool stored;
    DWORD value;
    float points;
  } cases[] = {{false, 0, 7.0f}, {true, 10, 10.0f}, {true, 11, 1.1f}, {true, 75, 7.5f},
               {true, 0, CNimbovaTodayScreenOptions::kMinFontSize}, {true, 5000, CNimbovaTodayScreenOptions::kMaxFontSize}};
  for (const auto& c : cases) {
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"ForecastFontSize");
    // The first row leaves the value absent, which gives the default of 7 points; a stored 0 is a
    // different case and gives the minimum.
    if (c.stored) PutDword(u"ForecastFontSize", c.value);
    // The tab font follows the same tenths rule from its own value, so it stays at 9.0 whatever
    // the forecast size is.
    PutDword(u"DefaultTabFontSize", 90);
    CTodayItemOptions options;
    ASSERT_TRUE(options.Load());
    EXPECT_FLOAT_EQ(options.ForecastFontSize, c.points) << c.stored << " " << c.value;
    EXPECT_FLOAT_EQ(options.DefaultTabFontSize, 9.0f);
  }
}

// A missing value gives the default, while a stored one is moved to the nearest limit: a startup
// delay of 0 becomes 5000, not 15000. The value 0xFFFFFFFF must be compared unsigned; taken as -1
// it would end at the lower limit of 1000 instead of 3600000.
TEST(TodayOptions, DelaysAreClampedToTheSettingsPagesRanges) {
  struct {
    const char16_t* name;
    bool stored;
    DWORD value;
    DWORD expected;
  } cases[] = {
      {u"TodayStartupDelay", false, 0, 15000}, {u"TodayStartupDelay", true, 0, 5000},
      {u"TodayStartupDelay", true, 8000, 8000}, {u"TodayStartupDelay", true, 999999, 120000},
      {u"AutoRotateDelay", false, 0, 10000},   {u"AutoRotateDelay", true, 10, 1000},
      {u"AutoRotateDelay", true, 0xFFFFFFFF, 3600000},
  };
  for (const auto& c : cases) {
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, c.name);
    if (c.stored) PutDword(c.name, c.value);
    CTodayItemOptions options;
    ASSERT_TRUE(options.Load());
    // Every name but TodayStartupDelay is checked against AutoRotateDelay, so a row for a third
    // value needs a branch of its own here.
    DWORD got = std::u16string(c.name) == u"TodayStartupDelay" ? options.TodayStartupDelay : options.AutoRotateDelay;
    EXPECT_EQ(got, c.expected) << nvtext::ToUtf8(c.name) << " " << c.value;
  }
}

// The first Load must find none of these flags stored, or it would report the stored values
// instead of the defaults.
TEST(TodayOptions, MissingFlagsTakeTheirDefaultsAndBothClocksMeanTheAnalogOne) {
  CTodayItemOptions defaults;
  ASSERT_TRUE(defaults.Load());
  EXPECT_TRUE(defaults.DisplayCurrentConditions);
  EXPECT_TRUE(defaults.DisplaySettingsButton);
  EXPECT_TRUE(defaults.EnableTodayScreenTouchHandling);
  EXPECT_FALSE(defaults.DisplayDewPoint);
  EXPECT_FALSE(defaults.AutoRotateCities);
  EXPECT_EQ(defaults.SelectedIcons, 1);

  PutDword(u"DisplayCurrentConditions", 0);
  PutDword(u"DisplayTabClock", 1);
  // With both clock flags stored as 1, Load keeps DisplayTabClock and clears
  // DisplayTabDigitalClock, so at most one clock is drawn on a tab.
  PutDword(u"DisplayTabDigitalClock", 1);
  PutDword(u"DisplayTabWeatherIcon", 1);
  CTodayItemOptions options;
  ASSERT_TRUE(options.Load());
  EXPECT_FALSE(options.DisplayCurrentConditions);
  EXPECT_TRUE(options.DisplayTabClock);
  EXPECT_FALSE(options.DisplayTabDigitalClock);
  // SetDefaults works from the tab flags already in the record, so it has to follow Load: the
  // weather icon read above is what moves the text by ScaleX(14).
  options.SetDefaults();
  EXPECT_TRUE(options.ShowTabAnalogClock());
  EXPECT_FALSE(options.ShowTabDigitalClock());
  EXPECT_EQ(options.TabLabelAlignment, (DWORD)(DT_RIGHT | DT_VCENTER | DT_SINGLELINE));
  EXPECT_EQ(options.TabTextOffsetX, ScaleX(14)) << "room for the tab's weather icon";
  EXPECT_TRUE(options.TabTextStyle.themeColour);
  EXPECT_EQ(options.TabTextStyle.face, u"Tahoma");
}

TEST(TodayOptions, ASetterWritesItsOwnValueAtOnce) {
  CTodayItemOptions options;
  options.SetDefaultTabFontSize(7.5f);
  options.SetDisplaySettingsButton(false);
  DWORD value = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DefaultTabFontSize", &value));
  EXPECT_EQ(value, 75u);
  // This read has to fail: a setter that saved the whole record would have created
  // ForecastFontSize as well.
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"ForecastFontSize", &value));
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DisplaySettingsButton", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FLOAT_EQ(options.DefaultTabFontSize, 7.5f);
}

TEST(TodayOptions, TheLocationsSkinWinsOverTheGlobalOneWhichWinsOverTheDefault) {
  CTodayItemOptions options;
  ASSERT_TRUE(options.Load());
  EXPECT_NE(options.SkinLayout()->GetName().find(u"\\Skins\\47001\\47102.nvc"), std::u16string::npos)
      << nvtext::ToUtf8(options.SkinLayout()->GetName());
  // Only the value is written here; the file it names does not exist yet, so the default skin
  // stays.
  todaytest::PutText(NV_REGISTRY_KEY, u"SkinFilename", u"\\skins\\global.nvc");
  ASSERT_TRUE(options.Load());
  EXPECT_NE(options.SkinLayout()->GetName().find(u"\\Skins\\47001\\47102.nvc"), std::u16string::npos)
      << "a global skin file that is not there";
  // The registry still holds the path from above. Creating the file is enough for the next Load to
  // take it, so the file's existence is checked on each Load.
  const std::u16string global = todaytest::MakeSkin("global.nvc");
  ASSERT_TRUE(options.Load());
  EXPECT_EQ(options.SkinLayout()->GetName(), global);
  ASSERT_TRUE(options.Load(u"\\skins\\mine.nvc"));
  EXPECT_EQ(options.SkinLayout()->GetName(), global) << "a location's own skin file that is not there";
  const std::u16string mine = todaytest::MakeSkin("mine.nvc");
  ASSERT_TRUE(options.Load(mine));
  EXPECT_EQ(options.SkinLayout()->GetName(), mine);
}

// The panel hangs from the bottom of the tab bar. With DrawTabs off the bar's height is 0, and the
// panel moves up to the top passed in, here 10, keeping its own height.
TEST(TodayOptions, WithoutTheTabBarThePanelStartsAtTheTop) {
  CTodayItemOptions options;
  RECT tabs{}, panel{};
  options.GetPanelRects(0, 10, 240, RECT{0, 0, 16, 16}, &tabs, &panel);
  EXPECT_GT(options.GetTabBarHeight(), 0);
  EXPECT_EQ(panel.top, tabs.bottom);
  options.DrawTabs = false;
  EXPECT_EQ(options.GetTabBarHeight(), 0);
  options.GetPanelRects(0, 10, 240, RECT{0, 0, 16, 16}, &tabs, &panel);
  EXPECT_EQ(panel.top, 10);
  EXPECT_EQ(panel.bottom - panel.top, options.GetPanelHeight());
}

}  // namespace
