// The schedule page on a fixture device: its two layouts, the rate and time lists with what they
// select for stored values (a value no item matches is kept until another item is picked), the
// check boxes stored through the update options, and the network-change start of the updater.
#include "category_test_support.h"
#include "settings/pages/categories/SchedulePage.h"

using namespace nvcategories;

namespace {

// These paths are joined by placing string literals side by side, so NV_REGISTRY_KEY has to stay a
// macro for a literal; a variable there would not compile.
#define UPDATE NV_REGISTRY_KEY u"\\Update"
#define CELLULAR NV_REGISTRY_KEY u"\\Update\\Cellular"
#define OTHER NV_REGISTRY_KEY u"\\Update\\Other"

// These are the control numbers the page gives its controls. They don't close up when the cellular
// controls are left out: the first tab then starts at 11 and kOtherRate is still 13. Renumbering
// the page's controls means changing them here too.
enum {
  kCellularRate = 2,
  kOtherRate = 13,
  kOtherHistorical = 19,
  kFailedWait = 24,
  kExpireCurrent = 26,
  kCellularCurrent = 32,
  kCellularDisabled = 39,
  kOtherCurrent = 46,
  kNetworkChange = 55,
  kManualForecast = 61,
  kScheduled = 66,
  kForcePower = 68,
  kOtherStart = 77,
  kOtherEnd = 79,
};

}  // namespace

// Stored values are put in place before Open, which builds the page from them; a test that needs
// another layout writes the value and opens the page again.
class SchedulePageTest : public CategoryPageTest {
 protected:
  // The update options as the program reads them, with the cellular group shown or not.
  void PutUpdateType(DWORD type) { ASSERT_TRUE(WriteSettingDword(nullptr, UPDATE, u"UpdateType", type)); }
  // Gives the number of the first control on a tab, which shows whether the cellular group in
  // front of it was made. The -1 it starts from matches no control number expected here.
  int TabFirst(int tab) {
    int first = -1;
    ui_.Run([&] { first = page_->GetFirstControlOfTab(tab); });
    return first;
  }
};

using ScheduleListTexts = CategoryPageTest;

// Days and hours are turned into minutes, so 3 days is 3 * 24 * 60 = 4320. Text that is empty, has
// no number or has an unknown unit gives 60, which is why "7 weeks" is not multiplied out.
TEST_F(ScheduleListTexts, ReadBackAsMinutes) {
  LoadRecords();
  const struct {
    const char16_t* text;
    int minutes;
  } cases[] = {{u"", 60}, {u"45 minutes", 45}, {u"2 hours", 120}, {u"3 days", 4320}, {u"soon", 60}, {u"7 weeks", 60}};
  for (const auto& c : cases) EXPECT_EQ(CSchedulePage::MinutesOfText(c.text), c.minutes) << nvtext::ToUtf8(c.text);
}

TEST_F(SchedulePageTest, WithCellularTreatedAlikeItsControlsAreNotMade) {
  PutUpdateType(NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_IGNORE_CELLULAR);
  // A value for a list that this layout does not make: Apply has to leave it at 50, not clear it
  // or write a default.
  ASSERT_TRUE(WriteSettingDword(nullptr, CELLULAR, u"UpdateRate", 50));
  Open<CSchedulePage>();
  EXPECT_EQ(TabFirst(0), 11);
  EXPECT_EQ(TabFirst(1), 45);
  EXPECT_EQ(TabFirst(4), 75);
  EXPECT_EQ(page_->GetControl(kCellularRate), nullptr);
  EXPECT_EQ(page_->GetControl(kCellularCurrent), nullptr);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateRate", CELLULAR), 50u);

  // The same page without the ignore flag: the first and last tabs now begin with their cellular
  // controls, at 0 and 70 instead of 11 and 75.
  PutUpdateType(NV_UPDATE_TYPE_DEFAULT);
  Open<CSchedulePage>();
  EXPECT_EQ(TabFirst(0), 0);
  EXPECT_EQ(TabFirst(4), 70);
  EXPECT_NE(page_->GetControl(kCellularRate), nullptr);
}

TEST_F(SchedulePageTest, AStoredValueNoItemMatchesIsKeptUntilAnotherIsPicked) {
  ASSERT_TRUE(WriteSettingDword(nullptr, OTHER, u"UpdateRate", 50));
  ASSERT_TRUE(WriteSettingDword(nullptr, OTHER, u"HistoricalUpdateRate", 60));
  ASSERT_TRUE(WriteSettingDword(nullptr, UPDATE, u"ExpireCurrentConditions", 0));
  ASSERT_TRUE(WriteSettingString(nullptr, OTHER, u"StartUpdate", u"10:07:00"));
  ASSERT_TRUE(WriteSettingString(nullptr, OTHER, u"EndUpdate", u"23:59:00"));
  Open<CSchedulePage>();
  EXPECT_EQ(ItemText(kOtherRate, Selection(kOtherRate)), "60 minutes") << "the next table value";
  EXPECT_EQ(Selection(kOtherHistorical), -1) << "the history lists begin at 12 hours";
  EXPECT_EQ(ItemText(kExpireCurrent, Selection(kExpireCurrent)), "Never");
  EXPECT_EQ(ItemText(kFailedWait, 0), "5 minutes");
  // Items are a quarter of an hour apart from midnight. 10:07 is minute 607, between item 40 (600)
  // and item 41 (615), and the later one is selected.
  EXPECT_EQ(Selection(kOtherStart), 41) << "10:07 is shown as 10:15";
  // Items 0 to 95 are the quarter hours up to 23:45; one more, item 96, stands for 23:59.
  EXPECT_EQ(Selection(kOtherEnd), 96);

  // Nothing was picked, so the stored 50 must survive although the list shows 60, and the history
  // rate must survive with no item selected.
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateRate", OTHER), 50u);
  EXPECT_EQ(StoredDword(u"HistoricalUpdateRate", OTHER), 60u);
  EXPECT_EQ(StoredDword(u"ExpireCurrentConditions", UPDATE), 0u);
  EXPECT_EQ(StoredText(u"StartUpdate", OTHER), "10:07:00");

  Choose(kOtherRate, 5);  // 10, 15, 20, 30, 45, 60: the item shown is no new choice
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateRate", OTHER), 50u);
  // Real changes this time: item 4 of the rates is 45 minutes, item 1 of the history rates is 1440
  // minutes, and start item 8 is 8 * 15 = 120 minutes, stored as 02:00:00.
  Choose(kOtherRate, 4);
  Choose(kOtherHistorical, 1);
  Choose(kOtherStart, 8);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateRate", OTHER), 45u);
  EXPECT_EQ(StoredDword(u"HistoricalUpdateRate", OTHER), 1440u);
  EXPECT_EQ(StoredText(u"StartUpdate", OTHER), "02:00:00");
}

TEST_F(SchedulePageTest, DisablingAGroupBringsItsBoxesBackToTheStoredState) {
  PutUpdateType(NV_UPDATE_TYPE_DEFAULT);
  Open<CSchedulePage>();
  ASSERT_TRUE(Checked(kCellularCurrent));
  // This click is left unapplied on purpose, so that disabling and enabling the group has
  // something to drop.
  Click(kCellularCurrent);
  EXPECT_FALSE(Checked(kCellularCurrent));
  Click(kCellularDisabled);
  EXPECT_FALSE(Enabled(kCellularCurrent));
  EXPECT_TRUE(Checked(kCellularDisabled));
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & NV_UPDATE_CELLULAR_DISABLED, 0u) << "stored at the Close";
  Click(kCellularDisabled);
  EXPECT_TRUE(Enabled(kCellularCurrent));
  EXPECT_TRUE(Checked(kCellularCurrent)) << "the unapplied change is dropped";
  Click(kCellularDisabled);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & NV_UPDATE_CELLULAR_DISABLED, NV_UPDATE_CELLULAR_DISABLED);
}

TEST_F(SchedulePageTest, ApplyStoresChangedBoxes) {
  PutUpdateType(NV_UPDATE_TYPE_DEFAULT);
  Open<CSchedulePage>();
  // The default type has the bits of the first two boxes set, so a click clears them, while the
  // click on kScheduled sets its bit. That click comes before the one on kForcePower, which is
  // expected to be enabled by then.
  Click(kOtherCurrent);
  Click(kManualForecast);
  Click(kScheduled);
  EXPECT_TRUE(Enabled(kForcePower));
  Click(kForcePower);
  ASSERT_TRUE(Apply());
  const DWORD type = StoredDword(u"UpdateType", UPDATE);
  EXPECT_EQ(type & NV_UPDATE_CURRENT_AUTO_OTHER, 0u);
  EXPECT_EQ(type & NV_UPDATE_FORECAST_MANUAL, 0u);
  EXPECT_EQ(type & NV_UPDATE_SCHEDULED_MODE, NV_UPDATE_SCHEDULED_MODE);
  EXPECT_EQ(type & NV_UPDATE_FORCE_POWER, NV_UPDATE_FORCE_POWER);
  // All these switches share one stored number, so Apply must change only the bits of the boxes
  // clicked and carry the others over.
  EXPECT_EQ(type & NV_UPDATE_CURRENT_AUTO_CELLULAR, NV_UPDATE_CURRENT_AUTO_CELLULAR) << "untouched";
}

TEST_F(SchedulePageTest, TheNetworkChangeSwitchStartsTheUpdaterOncePerApply) {
  // The bit is cleared first so that the page opens with the switch off and the first net change
  // is an install.
  PutUpdateType(NV_UPDATE_TYPE_DEFAULT & ~NV_UPDATE_ON_NETWORK_CHANGE);
  Open<CSchedulePage>();
  Click(kNetworkChange);
  // The second click undoes the first, so Apply finds the switch as it was and starts nothing.
  Click(kNetworkChange);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(NextStartAfterNothing(), "/nothing-before-this");
  Click(kNetworkChange);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(UpdaterStartedWith(), "/cmnotificationinstall");
  EXPECT_EQ(StoredDword(u"UpdateType", UPDATE) & NV_UPDATE_ON_NETWORK_CHANGE, NV_UPDATE_ON_NETWORK_CHANGE);
  // The Apply before this made "on" the stored state, so a single click is again a change, now
  // towards uninstall.
  Click(kNetworkChange);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(UpdaterStartedWith(), "/cmnotificationuninstall");
}

// A daily time is no time stamp: the full date that time stamps may show is not put before it.
TEST_F(SchedulePageTest, TheDailyTimesShowAsTimesWhateverTimeStampsShow) {
  std::vector<std::string> shown[2];
  // The option's value is also the index into shown, and the page is opened anew for each value so
  // that its lists are filled under it.
  for (DWORD full : {0u, 1u}) {
    ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"DisplayFullTimeStampDate", full));
    Open<CSchedulePage>();
    ASSERT_EQ(ItemCount(kOtherStart), 97);
    for (int item = 0; item < 97; ++item) shown[full].push_back(ItemText(kOtherStart, item));
  }
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_NE(shown[1][41].find("10:15"), std::string::npos) << shown[1][41];
  // Only the minutes are looked for, so the check holds for a 12-hour and a 24-hour clock alike.
  EXPECT_NE(shown[1][96].find(":59"), std::string::npos) << shown[1][96];
  for (const std::string& text : shown[1]) EXPECT_EQ(text.find('/'), std::string::npos) << text;
}

// The texts that send the user to the menus name the command as the menus show it.
TEST_F(SchedulePageTest, TheTextsThatPointToTheMenusNameItsRefreshCommand) {
  Open<CSchedulePage>();
  const std::string refresh = nvtext::ToUtf8(LoadLanguageString(31400, u"").GetText());
  // The word is checked before it is searched for: an empty string is found in every text, and the
  // checks below would then pass without proving anything.
  ASSERT_EQ(refresh, "Refresh");
  // The Manual tab's explanation under its heading.
  EXPECT_NE(ControlText(59).find(refresh), std::string::npos) << ControlText(59);
  // The console's page for a location without weather.
  const std::string hint = nvtext::ToUtf8(LoadLanguageString(30074, u"").GetText());
  EXPECT_NE(hint.find(refresh), std::string::npos) << hint;
}
