// The home-screen item's build of the location list: loading with the tab labels, selection
// that skips locations without a code, stepping, the index check, and the per-location skin.
#include "today/list/TodayLocationList.h"

#include <gtest/gtest.h>

#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

class TodayList : public ::testing::Test {
 protected:
  void SetUp() override { ResetItemState(); }
  void TearDown() override { ResetItemState(); }
  // Loads the options (which make the skin layout) and the list.
  void Load() {
    ASSERT_TRUE(TodayItem().options.Lock()->Load());
    today::LoadCityIDs(true);
  }
  std::u16string Skin() { return TodayItem().options.Lock()->SkinLayout()->GetName(); }
};

TEST_F(TodayList, TheListEndsAtTheFirstMissingCodeAndTabsShowEnabledLocationsByName) {
  AddLocation(1, u"AAA");
  AddLocation(2, u"BBB", false);
  AddLocation(3, u"CCC");
  AddLocation(5, u"EEE");
  Load();
  EXPECT_EQ(GetLocationCount(), 3);
  std::vector<today::TabLabel> tabs = today::TabLabels();
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].location, 0);
  EXPECT_EQ(tabs[0].text, u"AAA town");
  EXPECT_EQ(tabs[1].location, 2);
}

TEST_F(TodayList, AtMostSixteenTabs) {
  for (int i = 1; i <= 9; ++i) AddLocation(i, u"L" + std::u16string(1, (char16_t)(u'0' + i)));
  // Numbers above 9 in the value name.
  for (int i = 10; i <= 17; ++i) {
    std::u16string n = u"CityCode" + nvtext::FromUtf8(std::to_string(i));
    PutText(NV_REGISTRY_KEY, n.c_str(), u"M" + nvtext::FromUtf8(std::to_string(i)));
  }
  Load();
  EXPECT_EQ(GetLocationCount(), 17);
  EXPECT_EQ(today::TabLabels().size(), (size_t)today::kMaxTabs);
}

TEST_F(TodayList, ALocationEnabledOnlyBecauseNoneWasGetsNoTabUntilItIsEnabledItself) {
  // The home slot's code was refused, so nothing counts as enabled.
  AddLocation(1, u"AAA", false);
  PutText(NV_REGISTRY_KEY, u"CityCode2", u"bad/code");
  PutDword(u"HomeCity", 1);
  Load();
  EXPECT_EQ(GetEnabledLocationCount(), 1);
  EXPECT_TRUE(IsLocationEnabled(0, false));
  std::u16string autoUpdate;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, LocationKey(u"AAA").c_str(), u"AutoUpdate", &autoUpdate));
  EXPECT_EQ(autoUpdate, u"1");
  EXPECT_TRUE(today::TabLabels().empty());
  // The next load finds it enabled by its own value.
  today::LoadCityIDs(true);
  ASSERT_EQ(today::TabLabels().size(), 1u);
  EXPECT_EQ(today::TabLabels()[0].location, 0);
}

TEST_F(TodayList, SelectionSkipsALocationWithoutCodeAndStepsOnlyBetweenEnabledOnes) {
  AddLocation(1, u"AAA");
  AddLocation(2, u"");
  AddLocation(3, u"CCC");
  Load();
  EXPECT_EQ(today::SelectLocation(1), 2) << "no code at 1: the next location that has one";

  PutText(LocationKey(u"CCC"), u"AutoUpdate", u"0");
  Load();
  SetCurrentSelectedCity(0);
  EXPECT_FALSE(today::GetNextCity(false)) << "a single enabled location";
  EXPECT_EQ(GetCurrentSelectedCity(), 0);
  int index = 7;
  today::ValidateLocationIndex(&index);
  EXPECT_EQ(index, 0) << "out of the list";
  index = 2;
  today::ValidateLocationIndex(&index);
  EXPECT_EQ(index, 0) << "switched off: the next enabled one, wrapping";
}

TEST_F(TodayList, ALocationsOwnSkinIsUsedWhileItIsSelectedAndTheGlobalOneAfter) {
  std::u16string global = MakeSkin("global.nvc");
  std::u16string own = MakeSkin("own.nvc");
  PutText(NV_REGISTRY_KEY, u"SkinFilename", global);
  AddLocation(1, u"AAA");
  AddLocation(2, u"BBB");
  PutText(LocationKey(u"BBB"), u"SkinFilename", own);
  PutText(LocationKey(u"AAA"), u"SkinFilename", u"\\skins\\missing.nvc");
  Load();
  SetCurrentSelectedCity(0);
  EXPECT_EQ(Skin(), global);
  ASSERT_TRUE(today::GetNextCity(false));
  EXPECT_EQ(GetCurrentSelectedCity(), 1);
  EXPECT_EQ(Skin(), own);
  ASSERT_TRUE(today::GetNextCity(false));
  EXPECT_EQ(Skin(), global) << "back to the global skin; AAA's own file does not exist";

}

// A location without a skin of its own shows the global skin, or the default one when none is
// set, whichever location was shown before it and however the selection moved.
TEST_F(TodayList, ALocationWithoutItsOwnSkinLooksTheSameHoweverItWasReached) {
  const std::u16string own = MakeSkin("sydney.nvc");
  AddLocation(1, u"LON");
  AddLocation(2, u"SYD");
  AddLocation(3, u"NYC");
  PutText(LocationKey(u"SYD"), u"SkinFilename", own);
  for (bool global : {false, true}) {
    SCOPED_TRACE(global ? "with a global skin" : "without a global skin");
    const std::u16string expected = global ? MakeSkin("global.nvc") : std::u16string();
    if (global) PutText(NV_REGISTRY_KEY, u"SkinFilename", expected);
    Load();
    SetCurrentSelectedCity(0);
    EXPECT_EQ(today::SelectLocation(2), 2) << "straight to New York";
    const std::u16string direct = Skin();
    if (global) EXPECT_EQ(direct, expected);
    else EXPECT_NE(direct.find(u"\\Skins\\47001\\47102.nvc"), std::u16string::npos);
    // By a tap on Sydney and then on New York; by stepping through Sydney; by the home location.
    EXPECT_EQ(today::SelectLocation(1), 1);
    EXPECT_EQ(Skin(), own);
    EXPECT_EQ(today::SelectLocation(2), 2);
    EXPECT_EQ(Skin(), direct) << "tapped from Sydney";
    ASSERT_TRUE(today::GetNextCity(true));
    EXPECT_EQ(Skin(), own);
    ASSERT_TRUE(today::GetNextCity(false));
    EXPECT_EQ(Skin(), direct) << "stepped from Sydney";
    SetCurrentSelectedCity(1);
    today::ShowSelectedLocationSkin();
    EXPECT_EQ(Skin(), own);
    SetCurrentSelectedCity(0);
    today::ShowSelectedLocationSkin();
    EXPECT_EQ(Skin(), direct) << "London, the home location, chosen again";
  }
}

TEST_F(TodayList, MapsShownOnTheHomeScreenAreCountedPerLocation) {
  AddLocation(1, u"AAA");
  PutText(LocationKey(u"AAA"), u"NumberOfMaps", u"3");
  struct {
    const char16_t* key;
    int enable;  // -1: no value
    DWORD display;
  } maps[] = {{NV_REGISTRY_KEY u"\\AAA\\Map0", -1, 1}, {NV_REGISTRY_KEY u"\\AAA\\Map1", 0, 1},
              {NV_REGISTRY_KEY u"\\AAA\\Map2", 1, 0}};
  for (const auto& m : maps) {
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, m.key, u"DisplayRadarImage", m.display));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, m.key, u"RadarImageURL", u"http://127.0.0.1/m.png"));
    if (m.enable >= 0) {
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, m.key, u"Enable", (DWORD)m.enable));
    }
  }
  Load();
  EXPECT_EQ(TodayMapsShown(0), 1) << "enabled without a value; map 1 is off, map 2 not shown";
}

}  // namespace
