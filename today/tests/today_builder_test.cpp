// The panel builder's decisions without its thread: the start-up delay, the requests one pass
// serves, the minute check with a clock the test drives, and the notification options.
#include "today/builder/PanelBuilder.h"

#include <gtest/gtest.h>

#include "today/tests/today_testutil.h"

namespace {

using namespace todaytest;

// Calls the builder's functions directly on the test's thread: a test stores registry values or
// sets request flags, makes one call and checks the result, the flags left behind and the stored
// values. The fixture resets the shared item state around each test. Its clock reads now_ afresh
// on each call, so a test moves time by changing that field, while the tick count stays 0.
class TodayBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetItemState();
    SetBuilderClock(BuilderClock{[this](SYSTEMTIME* t) { *t = now_; }, [] { return 0u; }});
    // SYSTEMTIME puts the weekday before the day, so this is Tuesday, 15 December 2026, 10:30:00.
    now_ = SYSTEMTIME{2026, 12, 2, 15, 10, 30, 0, 0};
  }
  void TearDown() override {
    ResetItemState();
  }
  SYSTEMTIME now_{};
};

TEST(TodayStartupDelay, WaitsWhatIsLeftOfTheDelayOrAllOfItAfterAVeryLongStart) {
  // 5000 of 15000 leaves 10000; 20000 is past the delay and gives 0, not a wrapped unsigned
  // difference. 300000 still counts as elapsed time, 300001 no longer does.
  struct {
    DWORD elapsed, delay, wait;
  } cases[] = {{5000, 15000, 10000}, {15000, 15000, 0}, {20000, 15000, 0}, {300000, 15000, 0}, {300001, 15000, 15000}};
  for (const auto& c : cases) EXPECT_EQ(StartupDelayRemaining(c.elapsed, c.delay), c.wait) << c.elapsed;
}

TEST_F(TodayBuilder, ReloadAndNewDataTogetherAreOneReloadAndTheHomeLocationIsChosenAgain) {
  AddLocation(1, u"AAA");
  AddLocation(2, u"BBB");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 1));
  TodayItem().requests.reloadConfiguration = true;
  TodayItem().requests.newData = true;
  EXPECT_EQ(ServeRequests(), (unsigned)kReloaded);
  EXPECT_FALSE(TodayItem().requests.reloadConfiguration);
  EXPECT_FALSE(TodayItem().requests.newData);
  EXPECT_EQ(GetLocationCount(), 2) << "the reload loaded the list";

  TodayItem().requests.newData = true;
  EXPECT_EQ(ServeRequests(), (unsigned)kDataLoaded);
  EXPECT_TRUE(TodayItem().requests.redraw);

  // Starting from 0 makes the move visible, as HomeCity is 1.
  SetCurrentSelectedCity(0);
  TodayItem().requests.defaultLocationChanged = true;
  EXPECT_EQ(ServeRequests(), (unsigned)kHomeSelected);
  EXPECT_EQ(GetCurrentSelectedCity(), 1);
  EXPECT_EQ(ServeRequests(), 0u) << "nothing asked";
}

TEST_F(TodayBuilder, TheMinuteCheckRunsOncePerMinuteAndTheFirstOnlyNotesTheTime) {
  AddLocation(1, u"AAA");
  today::LoadCityIDs(true);
  SetCurrentSelectedCity(0);
  TodayItem().requests.redraw = false;
  EXPECT_FALSE(HandleDataStateChange()) << "the first check";
  EXPECT_FALSE(TodayItem().requests.redraw);
  now_.wSecond = 59;
  EXPECT_FALSE(HandleDataStateChange()) << "the same minute";
  // Hours later the location's state has changed (day to night, data gone stale): the panel
  // is asked for again.
  now_.wHour = 23;
  // The minute number is still 30, so comparing wMinute alone would miss this change.
  EXPECT_TRUE(HandleDataStateChange());
  EXPECT_TRUE(TodayItem().requests.redraw);
}

TEST_F(TodayBuilder, AMissingNotificationOptionsValueIsWrittenWithItsDefault) {
  EXPECT_EQ(LoadNotificationOptions(), 0x1010Eu);
  DWORD stored = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", &stored));
  EXPECT_EQ(stored, 0x1010Eu);
  // 4 differs from the default, so the next load shows that a stored value wins.
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications", u"Options", 4));
  EXPECT_EQ(LoadNotificationOptions(), 4u);
}

}  // namespace
