// The update options: loading with their defaults and old forms, the kind and connection bits,
// the setters, the daily window, and the next-update decision on a device clock the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/time/Calendar.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/environment_testutil.h"
#include "platform/text/wtext.h"

using namespace envtest;

namespace {

// Settings shared by both connection kinds sit in the first key; rates, windows and provider names
// are kept per connection in the two keys below it.
const char16_t kUpdate[] = NV_REGISTRY_KEY u"\\Update";
const char16_t kCellular[] = NV_REGISTRY_KEY u"\\Update\\Cellular";
const char16_t kOther[] = NV_REGISTRY_KEY u"\\Update\\Other";
const char16_t kEarthquakes[] = NV_REGISTRY_KEY u"\\Earthquakes";

// Leaves the date out, since the windows take today's date and would otherwise compare differently
// each day.
std::string Clock(const SYSTEMTIME& t) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
  return buffer;
}

// Reads the registry rather than the object, which is how the tests tell a setter that saved from
// one that changed memory alone. A failed read is recorded and gives 0; ASSERT_TRUE cannot be used
// in a function that returns a value.
DWORD StoredUpdateType() {
  DWORD value = 0;
  EXPECT_TRUE(RegReadUserDword(nullptr, kUpdate, u"UpdateType", &value));
  return value;
}

using timetest::Plus;
using timetest::Stamp;

// The clock runs on while a test works, so times are compared to within a few seconds.
void ExpectNear(const SYSTEMTIME& actual, const SYSTEMTIME& expected, const std::string& what) {
  // 0.1 minutes is six seconds, in either direction.
  EXPECT_LT(std::fabs(DiffMinutes(&actual, &expected)), 0.1f)
      << what << ": " << Text(actual) << " instead of " << Text(expected);
}

}  // namespace

TEST(UpdateOptions, DefaultsWithoutValues) {
  CNVUpdateOptions options;
  // A new object and a loaded one differ in one bit, 0x40000000, so the constructor's value is not
  // what an empty registry yields.
  EXPECT_EQ(options.m_UpdateType, 0x5F8303EFu);  // before loading
  ASSERT_TRUE(options.Load(nullptr));
  EXPECT_EQ(options.m_UpdateType, 0x1F8303EFu);
  // The argument says whether the connection is cellular. Both sets of defaults are checked, as
  // they mostly differ: 120 minutes over cellular against 60 otherwise.
  EXPECT_EQ(options.GetUpdateRateFor(true), 120);
  EXPECT_EQ(options.GetImageUpdateRateFor(true), 240);
  EXPECT_EQ(options.GetForecastUpdateRateFor(true), 1440);
  EXPECT_EQ(options.GetHistoricalUpdateRateFor(true), 86400);
  EXPECT_EQ(options.GetEarthquakesUpdateRateFor(true), 1440);
  EXPECT_EQ(options.GetUpdateRateFor(false), 60);
  EXPECT_EQ(options.GetImageUpdateRateFor(false), 60);
  EXPECT_EQ(options.GetForecastUpdateRateFor(false), 480);
  EXPECT_EQ(options.GetHistoricalUpdateRateFor(false), 86400);
  EXPECT_EQ(options.GetEarthquakesUpdateRateFor(false), 60);
  EXPECT_EQ(Clock(options.GetWindowStartFor(true)), "07:00:00");
  EXPECT_EQ(Clock(options.GetWindowEndFor(true)), "22:00:00");
  EXPECT_EQ(Clock(options.GetWindowStartFor(false)), "06:00:00");
  EXPECT_EQ(Clock(options.GetWindowEndFor(false)), "23:00:00");
  EXPECT_EQ(options.m_SystemClockCheckUpdateRate, 10080);
  EXPECT_EQ(options.GetFailedUpdateWaitTime(), 5);
  EXPECT_EQ(options.GetExpireCurrentConditions(), 240);
  EXPECT_EQ(options.GetExpireImages(), 360);
  EXPECT_EQ(options.GetExpireEarthquakes(), 7);
  EXPECT_EQ(options.GetNearlyTimeToUpdateWindow(), 300);
  EXPECT_TRUE(options.m_UpdatesCheck);
  EXPECT_EQ(options.m_IfRequiredConnectUsingThisConnection, nullptr);
  EXPECT_EQ(options.m_OnlyConnectUsingThisProvider, nullptr);

  // The window's date is today's.
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Stored windows matter by their time of day; the getter puts the current date on it so that the
  // result can be compared with real times.
  const SYSTEMTIME start = options.GetWindowStart();
  EXPECT_TRUE(IsSameDate(&start, &now));
}

TEST(UpdateOptions, StoredValuesAndTheirOldForms) {
  // None of the manual bits, 0xEC, is set here, so Load adds them all: 0x00010100 becomes
  // 0x000101EC. Otherwise a manual update would have nothing to fetch.
  PutUserDword(kUpdate, u"UpdateType", 0x00010100);  // no manual kind at all
  // A small number is the old form in hours: 3 is read as 3 × 60 = 180 minutes. The 15 stored
  // later is taken as minutes and stays 15.
  PutUserDword(kUpdate, u"ExpireCurrentConditions", 3);
  PutUserDword(kUpdate, u"ExpireEarthquakes", 0);
  PutUserDword(kUpdate, u"UpdatesCheck", 0);
  PutUserDword(kUpdate, u"FailedUpdateWaitTime", 9);
  // Stored as a number where a text is expected, so it counts as missing and the start stays at
  // 07:00.
  PutUserDword(kCellular, u"StartUpdate", 450);
  // The time of day is taken from a full date and time, giving 21:15:30. The bare 05:45 below gets
  // zero seconds.
  PutUserString(kCellular, u"EndUpdate", u"2009/10/14 21:15:30");
  PutUserString(kOther, u"StartUpdate", u"05:45");
  // Text that is no time gives the default end, 23:00.
  PutUserString(kOther, u"EndUpdate", u"not a time");
  PutUserDword(kOther, u"UpdateRate", 15);
  PutUserString(kCellular, u"OnlyConnectUsingThisProvider", u"Carrier One");
  PutUserString(kCellular, u"IfRequiredConnectUsingThisConnection", u"GPRS");

  CNVUpdateOptions options;
  ASSERT_TRUE(options.Load(nullptr));
  EXPECT_EQ(options.m_UpdateType, 0x00010100u | 0xECu);
  // The manual bits added by Load are not written back, so the registry keeps the number as it was
  // stored.
  EXPECT_EQ(StoredUpdateType(), 0x00010100u);  // in memory only
  EXPECT_EQ(options.GetExpireCurrentConditions(), 180);
  EXPECT_EQ(options.GetExpireImages(), 360);
  EXPECT_FALSE(options.m_UpdatesCheck);
  EXPECT_EQ(options.GetFailedUpdateWaitTime(), 9);
  EXPECT_EQ(Clock(options.GetWindowStartFor(true)), "07:00:00");
  EXPECT_EQ(Clock(options.GetWindowEndFor(true)), "21:15:30");
  EXPECT_EQ(Clock(options.GetWindowStartFor(false)), "05:45:00");
  EXPECT_EQ(Clock(options.GetWindowEndFor(false)), "23:00:00");
  EXPECT_EQ(options.GetUpdateRateFor(false), 15);
  EXPECT_EQ(std::u16string(options.m_OnlyConnectUsingThisProvider), u"Carrier One");
  EXPECT_EQ(std::u16string(options.m_IfRequiredConnectUsingThisConnection), u"GPRS");
  // Earthquakes switched off by their expiry.
  EXPECT_FALSE(options.IsEarthquakesEnabledFor(false, false));

  PutUserDword(kUpdate, u"ExpireCurrentConditions", 15);
  PutUserDword(kUpdate, u"UpdateType", 0);  // counts as missing
  // The name was loaded above, so this shows that a second Load drops the old text and returns to
  // null instead of keeping a stale provider.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, kCellular, u"OnlyConnectUsingThisProvider"));
  ASSERT_TRUE(options.Load(nullptr));
  EXPECT_EQ(options.GetExpireCurrentConditions(), 15);
  EXPECT_EQ(options.m_UpdateType, 0x1F8303EFu);
  EXPECT_EQ(options.m_OnlyConnectUsingThisProvider, nullptr);
}

TEST(UpdateOptions, KindsPerConnection) {
  CNVUpdateOptions options;
  // The queries take whether the update is automatic, then whether the connection is cellular. One
  // manual bit covers both connections, while automatic updates have a bit for each, so the
  // forecast is on for three of the four combinations and off for automatic over other
  // connections.
  options.m_UpdateType = NV_UPDATE_FORECAST_MANUAL | NV_UPDATE_FORECAST_AUTO_CELLULAR |
                         NV_UPDATE_CURRENT_AUTO_OTHER | NV_UPDATE_HISTORICAL_AUTO_OTHER;
  EXPECT_TRUE(options.IsForecastEnabledFor(false, false));
  EXPECT_TRUE(options.IsForecastEnabledFor(false, true));
  EXPECT_TRUE(options.IsForecastEnabledFor(true, true));
  EXPECT_FALSE(options.IsForecastEnabledFor(true, false));
  EXPECT_TRUE(options.IsCurrentConditionsEnabledFor(true, false));
  EXPECT_FALSE(options.IsCurrentConditionsEnabledFor(false, false));
  EXPECT_TRUE(options.IsHistoricalEnabledFor(true, false));
  EXPECT_FALSE(options.IsHistoricalEnabledFor(true, true));
  // One kind that is off is enough: the forecast has no automatic bit for other connections.
  EXPECT_FALSE(options.AreAllUpdateKindsEnabled(true, false));

  // Cellular disabled: manual and automatic over cellular; automatic other disabled: only that.
  // Manual over other connections is never disabled.
  options.m_UpdateType |= NV_UPDATE_CELLULAR_DISABLED | NV_UPDATE_OTHER_AUTO_DISABLED;
  EXPECT_TRUE(options.AreUpdatesDisabledFor(false, true));
  EXPECT_TRUE(options.AreUpdatesDisabledFor(true, true));
  EXPECT_TRUE(options.AreUpdatesDisabledFor(true, false));
  EXPECT_FALSE(options.AreUpdatesDisabledFor(false, false));
  EXPECT_TRUE(options.IsForecastEnabledFor(false, false));
  // The forecast's manual bit is still set. The disabling bit outranks it, so both have to be
  // looked at before an update is allowed.
  EXPECT_FALSE(options.IsForecastEnabledFor(false, true));
  EXPECT_FALSE(options.IsCurrentConditionsEnabledFor(true, false));

  // Turns on each bit except the three that disable something, since those would make the answers
  // below false in spite of the kind bits.
  options.m_UpdateType = 0xFFFFFFFFu & ~(NV_UPDATE_CELLULAR_DISABLED | NV_UPDATE_OTHER_AUTO_DISABLED |
                                          NV_UPDATE_CONNECTION_MANAGER_DISABLED);
  EXPECT_TRUE(options.AreAllUpdateKindsEnabled(true, true));
  EXPECT_TRUE(options.AreAllUpdateKindsEnabled(false, false));
  // Home location only is for automatic updates.
  EXPECT_TRUE(options.IsHomeLocationOnlyFor(true, true));
  EXPECT_TRUE(options.IsHomeLocationOnlyFor(true, false));
  EXPECT_FALSE(options.IsHomeLocationOnlyFor(false, false));
  EXPECT_TRUE(options.IsConnectionTypeAllowed(true));
  // With the connection manager off, neither connection type is allowed, whatever their own bits
  // say.
  options.m_UpdateType |= NV_UPDATE_CONNECTION_MANAGER_DISABLED;
  EXPECT_FALSE(options.IsConnectionTypeAllowed(true));
  EXPECT_FALSE(options.IsConnectionTypeAllowed(false));
  EXPECT_FALSE(options.IsConnectionManagerEnabled());
}

// The decision sources are replaceable functions. These capture the test's locals by reference, so
// changing a local changes what the next query sees.
TEST(UpdateOptions, CurrentConnectionKindAndProvider) {
  bool cellular = true;
  bool managerEnabled = true;
  std::u16string provider = u"Carrier One";
  UpdateDecisionSources().usingCellularConnection = [&] { return cellular; };
  UpdateDecisionSources().connectionManagerEnabled = [&](bool on) { managerEnabled = on; };
  UpdateDecisionSources().currentCellularProvider = [&](WCHAR* buffer, int length) {
    if (provider.empty()) return false;
    // wcsncpy adds no terminator when the text fills the room given, so the last character is set
    // by hand.
    wcsncpy(buffer, provider.c_str(), (size_t)length - 1);
    buffer[length - 1] = 0;
    return true;
  };

  // Differs from the 60 minutes of other connections, so the rate shows which settings were
  // picked.
  PutUserDword(kCellular, u"UpdateRate", 30);
  PutUserDword(kUpdate, u"UpdateType", NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_CONNECTION_MANAGER_DISABLED);
  CNVUpdateOptions options;
  options.Load(nullptr);
  // Load itself passes the setting on to the connection manager; no setter was called.
  EXPECT_FALSE(managerEnabled);
  EXPECT_TRUE(options.IsCurrentConnectionCellular());
  EXPECT_EQ(options.GetUpdateRate(), 30);
  // Treating cellular like any other connection.
  options.m_UpdateType |= NV_UPDATE_IGNORE_CELLULAR;
  EXPECT_FALSE(options.IsCurrentConnectionCellular());
  EXPECT_EQ(options.GetUpdateRate(), 60);

  EXPECT_TRUE(options.CanWeUpdateUsingCurrentCellularProvider(true));  // none required
  // Eleven characters and the terminator.
  options.m_OnlyConnectUsingThisProvider = new WCHAR[12];
  wcscpy(options.m_OnlyConnectUsingThisProvider, u"Carrier One");
  EXPECT_TRUE(options.CanWeUpdateUsingCurrentCellularProvider(true));
  // The whole name has to match; starting with the required one is not enough.
  provider = u"Carrier One Roaming";
  EXPECT_FALSE(options.CanWeUpdateUsingCurrentCellularProvider(true));
  // An empty name makes the source report failure. With a provider required, an unknown one is
  // refused.
  provider = u"";
  EXPECT_FALSE(options.CanWeUpdateUsingCurrentCellularProvider(false));
  // Puts the default sources back, because the functions set above refer to locals that end with
  // this test.
  UpdateDecisionSources() = CUpdateDecisionSources();
}

TEST(UpdateOptions, SettersWriteTheUpdateTypeAtOnce) {
  CNVUpdateOptions options;
  options.Load(nullptr);
  // The arguments are the new state, then automatic, then cellular, so this clears the one bit for
  // automatic forecasts over other connections.
  options.SetForecastEnabled(false, true, false);
  EXPECT_EQ(StoredUpdateType(), 0x1F8303EFu & ~NV_UPDATE_FORECAST_AUTO_OTHER);
  // Manual bits are shared, so switching off manual images for cellular switches them off for
  // other connections too.
  options.SetImagesEnabled(false, false, true);
  EXPECT_EQ(StoredUpdateType() & NV_UPDATE_IMAGES_MANUAL, 0u);
  options.SetHomeLocationOnly(true, true);
  EXPECT_TRUE(StoredUpdateType() & NV_UPDATE_CELLULAR_HOME_ONLY);
  options.SetConnectionTypeAllowed(true, true);
  EXPECT_TRUE(options.IsConnectionTypeAllowed(true));

  // Disabling with the kinds clears every automatic kind of that connection; enabling sets them.
  options.SetUpdatesDisabled(true, false, true);
  DWORD stored = StoredUpdateType();
  EXPECT_TRUE(stored & NV_UPDATE_OTHER_AUTO_DISABLED);
  // The mask holds the automatic kinds of other connections, which must all be off now.
  EXPECT_EQ(stored & 0x1F000002u, 0u);
  options.SetUpdatesDisabled(false, false, true);
  stored = StoredUpdateType();
  EXPECT_FALSE(stored & NV_UPDATE_OTHER_AUTO_DISABLED);
  // All of them are on again, including the forecast switched off at the start of this test.
  // Enabling sets the kinds and does not restore an earlier choice.
  EXPECT_EQ(stored & 0x1F000002u, 0x1F000002u);
  // With the last argument false the kinds are left alone, so enabling cellular again would bring
  // back the same choice.
  options.SetUpdatesDisabled(true, true, false);
  EXPECT_TRUE(StoredUpdateType() & NV_UPDATE_CELLULAR_DISABLED);
  // The cellular automatic kinds that were on (current conditions, forecast, historical) stay.
  EXPECT_EQ(StoredUpdateType() & 0x001F0001u, 0x00030001u);
}

// The given time is changed in place, and the result says whether it was moved. The end belongs to
// the closed part: at 22:00 the 7 to 22 window is already over, while 07:00 itself is inside. When
// the start is later than the end, the window is open from the start to midnight and from midnight
// to the end, so for 22 to 6 noon moves to 22:00 the same day.
TEST(UpdateWindow, ClampingIntoTheDailyWindow) {
  CNVUpdateOptions options;
  options.Load(nullptr);
  struct Case {
    int startHour, endHour;
    SYSTEMTIME t;
    bool moved;
    SYSTEMTIME expected;
  } cases[] = {
      {7, 22, Time(2021, 7, 1, 6, 30), true, Time(2021, 7, 1, 7, 0)},
      {7, 22, Time(2021, 7, 1, 12, 0), false, Time(2021, 7, 1, 12, 0)},
      {7, 22, Time(2021, 7, 1, 7, 0), false, Time(2021, 7, 1, 7, 0)},
      // At or after the end: the next day's start, never a start that has passed.
      {7, 22, Time(2021, 7, 1, 23, 0), true, Time(2021, 7, 2, 7, 0)},
      {7, 22, Time(2021, 7, 1, 22, 0), true, Time(2021, 7, 2, 7, 0)},
      {7, 22, Time(2021, 12, 31, 22, 30), true, Time(2022, 1, 1, 7, 0)},
      // Another day is judged by its own window.
      {7, 22, Time(2021, 7, 9, 12, 0), false, Time(2021, 7, 9, 12, 0)},
      // Through midnight.
      {22, 6, Time(2021, 7, 1, 23, 0), false, Time(2021, 7, 1, 23, 0)},
      {22, 6, Time(2021, 7, 1, 3, 0), false, Time(2021, 7, 1, 3, 0)},
      {22, 6, Time(2021, 7, 1, 12, 0), true, Time(2021, 7, 1, 22, 0)},
      {22, 6, Time(2021, 7, 1, 6, 0), true, Time(2021, 7, 1, 22, 0)},
      // Start equal to end: always open.
      {8, 8, Time(2021, 7, 1, 3, 0), false, Time(2021, 7, 1, 3, 0)},
  };
  for (const Case& c : cases) {
    // A zero date will do, as the window is applied to the date of the time being judged. The
    // fields for other connections are used since the connection in this test is not cellular.
    options.m_StartUpdateOther = Time(0, 0, 0, c.startHour);
    options.m_EndUpdateOther = Time(0, 0, 0, c.endHour);
    SYSTEMTIME t = c.t;
    EXPECT_EQ(options.ClampToUpdateWindow(&t), c.moved) << c.startHour << "-" << c.endHour << " " << Text(c.t);
    EXPECT_EQ(Text(t), Text(c.expected)) << c.startHour << "-" << c.endHour << " " << Text(c.t);
  }

  // Without a time, whether now lies outside.
  SetDeviceZone(u"UTC");
  SetClockUtc(Time(2021, 7, 1, 23, 30));
  options.m_StartUpdateOther = Time(0, 0, 0, 7);
  options.m_EndUpdateOther = Time(0, 0, 0, 22);
  EXPECT_TRUE(options.ClampToUpdateWindow());
  SetClockUtc(Time(2021, 7, 1, 12, 0));
  EXPECT_FALSE(options.ClampToUpdateWindow());
}

// Fixture for the next-update decision: it replaces the sources of locations and of the last
// attempt with its own members, so a test sets up a case by filling lists and times. The clock
// starts at noon UTC, inside the default window of 06:00 to 23:00, so the window plays no part
// unless a test moves the clock or the zone.
class NextUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceZone(u"UTC");
    now_ = Time(2021, 7, 1, 12, 0);
    SetClockUtc(now_);
    // Keeps the arguments it was asked with, so a test can check what the decision requested as
    // well as what it made of the answer.
    UpdateDecisionSources().locations = [this](bool homeOnly, bool useLoadedData,
                                               std::vector<CLocationNextUpdate>* out) {
      homeOnlyAsked_ = homeOnly;
      useLoadedDataAsked_ = useLoadedData;
      *out = homeOnly ? home_ : locations_;
    };
    UpdateDecisionSources().lastAutomaticAttempt = [this] { return lastAttempt_; };
  }
  // The functions hold a pointer to this fixture and must be gone before it is destroyed.
  void TearDown() override { UpdateDecisionSources() = CUpdateDecisionSources(); }

  void AddLocation(std::vector<CLocationNextUpdate>* list, LPCWSTR name, const SYSTEMTIME& t) {
    CLocationNextUpdate location;
    location.name.Set(name);
    location.nextUpdate = t;
    list->push_back(location);
  }

  // Earthquakes recorded as downloaded at the time given.
  void EarthquakesDownloadedAt(const SYSTEMTIME& t) {
    // The stamp is written to the registry, where the decision looks for it, so it can be changed
    // between two decisions without loading the options again.
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kEarthquakes,
                                        u"EarthquakeDownloadTimeStamp", Stamp(t).c_str()));
  }

  // The final argument asks for data already loaded;
  // NeverUpdatedLocationIsNotDueButNeverFetchedEarthquakesAre checks that it reaches the locations
  // source. Times come back in UTC.
  SYSTEMTIME Decide(CNVUpdateOptions& options, bool* dueNow, bool* scheduleDue = nullptr,
                    bool skipSchedule = false) {
    SYSTEMTIME t = {};
    options.GetNextUpdateTime(&t, dueNow, scheduleDue, skipSchedule, true);
    return t;
  }

  SYSTEMTIME now_;
  // All zero stands for no attempt so far, which leaves the time unchanged.
  SYSTEMTIME lastAttempt_ = {};
  std::vector<CLocationNextUpdate> locations_;
  std::vector<CLocationNextUpdate> home_;
  bool homeOnlyAsked_ = false;
  bool useLoadedDataAsked_ = false;
};

TEST_F(NextUpdate, ScheduledTimeAheadIsTakenAsItStands) {
  SetDeviceZone(u"Europe/Berlin");
  SetClockUtc(Time(2021, 7, 1, 21, 30));  // 23:30 in Berlin, outside the window
  PutUserDword(kUpdate, u"UpdateType", NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_SCHEDULED_MODE);
  // The schedule is stored in local time: 23:40 in Berlin is 21:40 UTC in July. It lies after the
  // window's end at 23:00 and still is not moved.
  PutUserString(kUpdate, u"NextScheduledUpdateTime", u"2021/07/01 23:40:00");
  CNVUpdateOptions options;
  options.Load(nullptr);
  // Both start as true so that the false results must have been written by the call.
  bool due = true, scheduleDue = true;
  const SYSTEMTIME t = Decide(options, &due, &scheduleDue);
  EXPECT_EQ(Text(t), "2021-07-01 21:40:00");
  EXPECT_FALSE(due);
  EXPECT_FALSE(scheduleDue);

  // Once it has passed, the schedule is due and the usual decision follows.
  SetClockUtc(Time(2021, 7, 1, 21, 45));
  // 21:45 UTC is five minutes past the schedule.
  Decide(options, &due, &scheduleDue);
  EXPECT_TRUE(scheduleDue);
  // Skipping the schedule ignores it.
  Decide(options, &due, &scheduleDue, true);
  EXPECT_FALSE(scheduleDue);
}

TEST_F(NextUpdate, NeverUpdatedLocationIsNotDueButNeverFetchedEarthquakesAre) {
  CNVUpdateOptions options;
  options.Load(nullptr);
  // This date marks a location that was never updated. Though long past, it does not make an
  // update due, unlike the overdue locations in the tests below.
  AddLocation(&locations_, u"New", Time(2007, 12, 31, 0, 0));

  // Earthquakes never downloaded: due now.
  bool due = false;
  SYSTEMTIME t = Decide(options, &due);
  EXPECT_TRUE(due);
  ExpectNear(t, now_, "due now");
  EXPECT_FALSE(homeOnlyAsked_);
  EXPECT_TRUE(useLoadedDataAsked_);

  // Without earthquakes nothing is due: the far future, moved to the window's start.
  PutUserDword(kUpdate, u"ExpireEarthquakes", 0);
  options.Load(nullptr);
  t = Decide(options, &due);
  EXPECT_FALSE(due);
  EXPECT_EQ(Text(t), "5000-01-01 06:00:00");
}

TEST_F(NextUpdate, EarliestOfLocationsAndEarthquakes) {
  CNVUpdateOptions options;
  options.Load(nullptr);
  AddLocation(&locations_, u"Later", Plus(now_, 90));
  AddLocation(&locations_, u"Sooner", Plus(now_, 45));
  // Downloaded at 11:30 with a rate of 60 minutes, so due at 12:30, ahead of the locations at
  // 12:45 and 13:30.
  EarthquakesDownloadedAt(Plus(now_, -30));  // rate 60: due in 30 minutes
  bool due = true;
  SYSTEMTIME t = Decide(options, &due);
  EXPECT_FALSE(due);
  EXPECT_EQ(Text(t), Text(Plus(now_, 30)));

  // Downloaded at 12:00, earthquakes are next due at 13:00, so the location at 12:45 now comes
  // first.
  EarthquakesDownloadedAt(Plus(now_, 0));
  t = Decide(options, &due);
  EXPECT_EQ(Text(t), Text(Plus(now_, 45)));
  EXPECT_FALSE(due);

  // An overdue location makes now the time, due at once.
  AddLocation(&locations_, u"Overdue", Plus(now_, -20));
  t = Decide(options, &due);
  // The answer is the current time, not the 11:40 at which the location was due. It is read from
  // the running clock, hence the tolerance.
  ExpectNear(t, now_, "overdue");
  EXPECT_TRUE(due);
}

TEST_F(NextUpdate, HomeLocationOnly) {
  PutUserDword(kUpdate, u"UpdateType", NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_OTHER_HOME_ONLY);
  // Earthquakes never downloaded would be due at once and hide the result for the locations;
  // switching them off avoids that.
  PutUserDword(kUpdate, u"ExpireEarthquakes", 0);
  CNVUpdateOptions options;
  options.Load(nullptr);
  // At 12:10 this one would win if it were considered. The expected 13:40 shows that the home list
  // alone was used.
  AddLocation(&locations_, u"Other", Plus(now_, 10));
  AddLocation(&home_, u"Home", Plus(now_, 100));
  bool due = true;
  const SYSTEMTIME t = Decide(options, &due);
  EXPECT_TRUE(homeOnlyAsked_);
  EXPECT_EQ(Text(t), Text(Plus(now_, 100)));
  EXPECT_FALSE(due);
}

TEST_F(NextUpdate, RecentAttemptPushesTheTimeBack) {
  PutUserDword(kUpdate, u"ExpireEarthquakes", 0);
  CNVUpdateOptions options;
  options.Load(nullptr);
  AddLocation(&locations_, u"Overdue", Plus(now_, -60));
  // The last attempt at 11:58 plus the default wait of 5 minutes gives 12:03, so even an overdue
  // location has to wait.
  lastAttempt_ = Plus(now_, -2);
  bool due = true;
  SYSTEMTIME t = Decide(options, &due);
  EXPECT_EQ(Text(t), Text(Plus(now_, 3)));
  EXPECT_FALSE(due);

  // 11:54 plus 5 minutes is 11:59, already past, so the wait no longer holds anything back.
  lastAttempt_ = Plus(now_, -6);
  t = Decide(options, &due);
  ExpectNear(t, now_, "attempt long enough ago");
  EXPECT_TRUE(due);
}

TEST_F(NextUpdate, OutsideTheWindowWaitsForTheNextStart) {
  SetDeviceZone(u"Europe/Berlin");
  now_ = Time(2021, 7, 1, 21, 30);  // 23:30 in Berlin; the window closes at 23:00
  SetClockUtc(now_);
  CNVUpdateOptions options;
  options.Load(nullptr);
  // Overdue by an hour, this would be due at once inside the window. Outside it the window
  // decides, and due must come back false.
  AddLocation(&locations_, u"Overdue", Plus(now_, -60));
  bool due = true;
  SYSTEMTIME t = Decide(options, &due);
  EXPECT_FALSE(due);
  // 06:00 in Berlin on July 2nd, in UTC.
  EXPECT_EQ(Text(t), "2021-07-02 04:00:00");

  // Winter: the same local start is an hour later in UTC.
  now_ = Time(2021, 12, 1, 22, 30);
  // 22:30 UTC is 23:30 in Berlin in winter, again half an hour after closing. The next 06:00 there
  // is 05:00 UTC, so the offset has to be the one valid on that date.
  SetClockUtc(now_);
  AddLocation(&locations_, u"Overdue", Plus(now_, -60));
  t = Decide(options, &due);
  EXPECT_EQ(Text(t), "2021-12-02 05:00:00");
}
