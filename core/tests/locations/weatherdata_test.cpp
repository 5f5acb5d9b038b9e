// A location's stored weather: loading and tidying the records, the record that gives the
// current conditions, freshness levels judged against a device clock the tests set, the next
// update, newer data in the registry, and day or night from the sun times.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/LocationList.h"
#include "core/options/NVUpdateOptions.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

// These tests write records, stamps and settings as registry values under the key of this code,
// let a CWeatherForecast read them, and then check its fields, levels and returned record
// pointers. A value stored after the weather has been loaded stays unseen until a forced load, a
// clear followed by a load, or a new location, so the order of storing and loading matters in each
// test. The device clock has to be set before the load as well, because loading already judges
// age.
const char16_t kCode[] = u"XXWD";

std::u16string LocationKey() { return Key(kCode); }

// A station or current record ("MD%03d", "MDC") observed at the time.
void StoreObservation(int number, const SYSTEMTIME& time, double temperature,
                      LPCWSTR taf = nullptr) {
  // The number picks the slot: WEATHER_RECORD_CURRENT fills the location's own record, while 0, 1
  // and so on fill the record of the station at that index. Station records show up only if
  // AddStations has given the location that many stations before the load.
  CWeatherRecord r;
  r.Time = time;
  r.HasTimeOfDay = true;
  r.Temperature.Set(temperature, TEMPERATURE_CELSIUS);
  r.Icon = 3;
  r.SetRawReport(taf);
  r.Valid = true;
  r.Save(LocationKey().c_str(), number);
}

// A forecast day ("WD%03d", from 1).
void StoreForecastDay(int number, const SYSTEMTIME& date, int icon) {
  CWeatherRecord r;
  r.Time = date;
  r.TempHigh.Set(20.0, TEMPERATURE_CELSIUS);
  r.TempLow.Set(10.0, TEMPERATURE_CELSIUS);
  r.Icon = icon;
  // List records are marked FromList and saved with SaveListValue and a prefix, whereas
  // observations go through Save. HasTimeOfDay is not set, since a forecast stands for a whole
  // day.
  r.FromList = true;
  r.Valid = true;
  r.SaveListValue(LocationKey().c_str(), number, u"WD");
}

// A month of historical averages ("HD%03d", from 1).
void StoreHistoricalMonth(int number, int month, double high) {
  CWeatherRecord r;
  // Only the month of the time is filled in, so a lookup has to match on the month alone.
  r.Time.wMonth = (WORD)month;
  r.TempHigh.Set(high, TEMPERATURE_CELSIUS);
  r.FromList = true;
  r.Valid = true;
  r.SaveListValue(LocationKey().c_str(), number, u"HD");
}

void PutStamp(LPCWSTR name, const SYSTEMTIME& t) { PutString(LocationKey(), name, Stamp(t)); }

// The test location, its settings loaded.
void LoadLocation(CWeatherForecast& location) {
  // AddLocation counts from 1 and m_Index from 0, so both name the same location. The location has
  // to exist before Load reads its settings. Fields that a test sets by hand come after this call.
  AddLocation(1, kCode);
  location.m_Index = 0;
  location.Load(nullptr, false);
}

void AddStations(CWeatherForecast& location, int count) {
  // Three codes are available, so count must not exceed 3.
  const char16_t* codes[] = {u"XXS0", u"XXS1", u"XXS2"};
  for (int i = 0; i < count; ++i) {
    CStationRecord s;
    s.SetCode(codes[i]);
    location.AddICAOStation(s, false);
  }
}

void Reload(CWeatherForecast& location) {
  // Without the clear, the load below would return at once, because true means "only if not loaded
  // yet". Load is not called again, so the location goes on with the source fields a test has set
  // by hand.
  location.ClearWeatherData(false);
  location.LoadStoredWeather(nullptr, true);
}

// Noon leaves room for the minute offsets used below: the widest, 600 minutes back, is 02:00 on
// the same day.
const SYSTEMTIME kNow = Time(2009, 10, 14, 12, 0);

}  // namespace

TEST(WeatherData, LoadsOnceUntilCleared) {
  SetClock(kNow);
  StoreObservation(WEATHER_RECORD_CURRENT, Time(2009, 10, 14, 11, 50), 12.0);
  CWeatherForecast location;
  LoadLocation(location);
  location.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  location.LoadStoredWeather(nullptr, true);
  ASSERT_TRUE(location.m_WeatherLoaded);
  EXPECT_DOUBLE_EQ(location.m_CurrentRecord.Temperature.Get(TEMPERATURE_CELSIUS), 12.0);

  // A newer record is stored while the older one is loaded. The load with true keeps 12 degrees,
  // and the one with false reads the registry again and gives 15.
  StoreObservation(WEATHER_RECORD_CURRENT, Time(2009, 10, 14, 11, 55), 15.0);
  location.LoadStoredWeather(nullptr, true);
  EXPECT_DOUBLE_EQ(location.m_CurrentRecord.Temperature.Get(TEMPERATURE_CELSIUS), 12.0);
  location.LoadStoredWeather(nullptr, false);
  EXPECT_DOUBLE_EQ(location.m_CurrentRecord.Temperature.Get(TEMPERATURE_CELSIUS), 15.0);

  StoreObservation(WEATHER_RECORD_CURRENT, Time(2009, 10, 14, 11, 58), 16.0);
  // Clearing drops both the loaded mark and the record itself, so even a load with true then reads
  // the 16 degrees stored just before.
  location.ClearWeatherData(false);
  EXPECT_FALSE(location.m_WeatherLoaded);
  EXPECT_FALSE(location.m_CurrentRecord.Valid);
  location.LoadStoredWeather(nullptr, true);
  EXPECT_DOUBLE_EQ(location.m_CurrentRecord.Temperature.Get(TEMPERATURE_CELSIUS), 16.0);
}

TEST(WeatherData, NothingLoadsForADisabledLocationOrAfterAbort) {
  SetClock(kNow);
  StoreObservation(WEATHER_RECORD_CURRENT, Time(2009, 10, 14, 11, 50), 12.0);
  // The settings must be in the registry before LoadCityIDs, which builds the list that
  // GetLocation reads from. AutoUpdate "0" makes the first location come out disabled.
  PutString(LocationKey(), u"AutoUpdate", u"0");
  AddLocation(1, kCode);
  AddLocation(2, u"XXOT");
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 1);
  LoadCityIDs(nullptr, false);
  CWeatherForecast* location = GetLocation(0);
  ASSERT_NE(location, nullptr);
  location->LoadStoredWeather(nullptr, false);
  EXPECT_FALSE(location->m_WeatherLoaded);
  // A stored record from ten minutes ago makes no difference: a disabled location reports 0, the
  // level for "nothing to update".
  EXPECT_EQ(location->GetCurrentConditionsUpdateState(kNow, false), 0);

  // With the location enabled by hand, the abort flag is the only thing left that can hold the
  // load back. The same call succeeds as soon as the flag is cleared.
  location->m_Enabled = true;
  CStopFlag abort;
  abort.Set();
  SetProgramAbortFlag(&abort);
  location->LoadStoredWeather(nullptr, false);
  EXPECT_FALSE(location->m_WeatherLoaded);
  abort.Clear();
  location->LoadStoredWeather(nullptr, false);
  EXPECT_TRUE(location->m_WeatherLoaded);
  // The program was given the address of a local variable, so it has to be taken back before the
  // test returns and the flag goes out of scope.
  SetProgramAbortFlag(nullptr);
  ExitLocationList();
}

TEST(WeatherData, TimeStampsFollowTheSources) {
  SetClock(kNow);
  // The source is switched off in the registry, before the location reads its settings, so the
  // load itself must skip the current conditions stamp although one is stored.
  PutDword(LocationKey(), u"CurrentConditionsSource", 0);
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, Time(2009, 10, 14, 11, 0));
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, Time(2009, 10, 14, 10, 0));
  PutStamp(LOCATION_VALUE_HISTORICAL_TIMESTAMP, Time(2009, 10, 1, 10, 0));
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  // Current conditions are off: their stamp stays cleared and their state is 0.
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_CurrentConditionsTimeStamp)), "2000/01/01 00:00:00");
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_ForecastTimeStamp)), "2009/10/14 10:00:00");
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_HistoricalTimeStamp)), "2009/10/01 10:00:00");
  // No time zone stamp was stored, and the field then holds the same cleared value, 2000/01/01, as
  // a kind that is switched off.
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_TimezoneTimeStamp)), "2000/01/01 00:00:00");
  EXPECT_EQ(location.GetCurrentConditionsUpdateState(kNow, false), 0);
  EXPECT_EQ(location.GetCurrentConditionsUpdateState(kNow, true), 0);
}

TEST(WeatherData, StaleObservationsAreDroppedOnLoad) {
  SetClock(kNow);
  // Against noon on the 14th the three records are 72, 35 and 37 hours old, and only the one of 35
  // hours stays. Its date is yesterday, while the current record, only two hours older, falls on
  // the day before that. The rule applies to station records and the own record alike.
  StoreObservation(0, Time(2009, 10, 11, 12, 0), 1.0);  // three days ago
  StoreObservation(1, Time(2009, 10, 13, 1, 0), 2.0);   // yesterday
  StoreObservation(WEATHER_RECORD_CURRENT, Time(2009, 10, 12, 23, 0), 3.0);
  CWeatherForecast location;
  LoadLocation(location);
  AddStations(location, 2);
  location.LoadStoredWeather(nullptr, true);
  EXPECT_FALSE(location.GetStationRecord(0)->Valid);
  EXPECT_TRUE(location.GetStationRecord(1)->Valid);
  EXPECT_FALSE(location.m_CurrentRecord.Valid);
}

TEST(WeatherData, ForecastReportsAreKeptForTwoDays) {
  struct Case {
    SYSTEMTIME now;
    LPCWSTR taf;
    bool kept;
  } cases[] = {
      {Time(2009, 10, 14, 12, 0), u"141130Z 1412/1512 24010KT 9999 SCT030", true},
      {Time(2009, 10, 15, 23, 0), u"141130Z 1412/1512 24010KT 9999 SCT030", true},
      {Time(2009, 10, 16, 0, 30), u"141130Z 1412/1512 24010KT 9999 SCT030", false},
      {Time(2009, 10, 16, 23, 30), u"141130Z 1412/1512 24010KT 9999 SCT030", false},
      {Time(2009, 10, 17, 0, 30), u"141130Z 1412/1512 24010KT 9999 SCT030", false},
      {Time(2009, 10, 14, 12, 0), u"TAF AMD 24010KT", false},
  };
  // The report opens with its day and time of issue, 141130Z being the 14th at 11:30. At 23:00 on
  // the 15th it is 35.5 hours old and kept; at 00:30 on the 16th it is 37 hours old and dropped.
  // The last case has no such group, so its age can't be told and it is dropped too.
  for (const Case& c : cases) {
    SetClock(c.now);
    // The observation is always as new as the clock, so the record stays valid in each case and
    // only the report's own age decides about TafText.
    StoreObservation(0, c.now, 10.0, c.taf);
    CWeatherForecast location;
    LoadLocation(location);
    AddStations(location, 1);
    location.LoadStoredWeather(nullptr, true);
    ASSERT_TRUE(location.GetStationRecord(0)->Valid) << nvtext::ToUtf8(Stamp(c.now));
    EXPECT_EQ(location.GetStationRecord(0)->TafText != nullptr, c.kept)
        << nvtext::ToUtf8(Stamp(c.now)) << " " << nvtext::ToUtf8(c.taf);
  }
}

TEST(WeatherData, ACurrentConditionsStampFarAheadBecomesYesterday) {
  SetClock(kNow);
  // Ten days ahead is beyond what is accepted, and the stamp becomes midnight of the day before
  // the clock's date. A stamp ahead of the clock counts as fresh, so left alone it would hold off
  // updates until the clock caught up.
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, Time(2009, 10, 24, 12, 0));
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_CurrentConditionsTimeStamp)), "2009/10/13 00:00:00");

  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, Time(2009, 10, 20, 12, 0));  // six days ahead: kept
  Reload(location);
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_CurrentConditionsTimeStamp)), "2009/10/20 12:00:00");
}

TEST(WeatherData, CurrentConditionsRecordBySource) {
  CWeatherForecast location;
  AddStations(location, 2);
  // The lookup also corrects m_ActiveStation, which is why each case lists its value afterwards.
  // With two stations, source 3 moves -2 up to the first station, 0, and source 2 brings 9 down to
  // the last, 1. Sources 4 and 5 give the own record and leave the field alone, even at 7. Sources
  // 0 and 6 give no record. The -9 is a marker of this table only.
  struct Case {
    int source;
    int active;
    int expected;  // station index, -2 own record, -9 none
    int activeAfter;
  } cases[] = {
      {1, ACTIVE_STATION_OWN_RECORD, -2, -2}, {1, 1, 1, 1},  {4, 7, -2, 7},
      {5, 0, -2, 0},                          {3, -2, 0, 0}, {2, 9, 1, 1},
      {0, 0, -9, 0},                          {6, 0, -9, 0},
  };
  for (const Case& c : cases) {
    location.m_CurrentConditionsSource = c.source;
    location.m_ActiveStation = c.active;
    const CWeatherRecord* record = location.GetCurrentConditions();
    // Addresses are compared, not contents: the result must point at the location's own record or
    // station record.
    const CWeatherRecord* expected =
        c.expected == -9 ? nullptr
        : c.expected == -2 ? &location.m_CurrentRecord
                           : location.GetStationRecord(c.expected);
    EXPECT_EQ(record, expected) << c.source << "/" << c.active;
    EXPECT_EQ(location.m_ActiveStation, c.activeAfter) << c.source << "/" << c.active;
  }
  // Without stations there is no index to correct to, so the result is null and not a record
  // outside the list.
  CWeatherForecast noStations;
  noStations.m_CurrentConditionsSource = 3;
  noStations.m_ActiveStation = -2;
  EXPECT_EQ(noStations.GetCurrentConditions(), nullptr);
}

TEST(WeatherData, CurrentConditionsFreshnessFollowsTheClock) {
  SetUpdateOptions(0x1F8303EF, 60, 180, 480);
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, kNow);
  StoreObservation(WEATHER_RECORD_CURRENT, kNow, 12.0);
  CWeatherForecast location;
  LoadLocation(location);
  location.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  // With a rate of 60 minutes and a maximum age of 180, the levels run from 1 for fresh, 2 for
  // nearly due (56 of 60 minutes) and 3 for due (61) to 4 for too old (181). A stamp five minutes
  // ahead of the clock is still fresh.
  struct Case {
    int minutes;
    int level;
  } cases[] = {{-5, 1}, {50, 1}, {56, 2}, {61, 3}, {181, 4}};
  for (const Case& c : cases) {
    const SYSTEMTIME now = Plus(kNow, c.minutes);
    SetClock(now);
    Reload(location);
    // The flag chooses what is judged: false takes the download stamp, true the time of the
    // record. Both were stored as kNow, so they must agree here.
    EXPECT_EQ(location.GetCurrentConditionsUpdateState(now, false), c.level) << c.minutes;
    EXPECT_EQ(location.GetCurrentConditionsUpdateState(now, true), c.level) << c.minutes;
    // Data that is merely due, level 3, still counts as valid and is shown as current; only level
    // 4 turns it into no data.
    EXPECT_EQ(location.HasNoCurrentConditions(), c.level == 4) << c.minutes;
    EXPECT_EQ(location.HasValidCurrentConditions(), c.level != 4) << c.minutes;
    EXPECT_EQ(location.IsCurrentObservation(&location.m_CurrentRecord), c.level != 4);
  }
  // Judged by the record, a cleared record is no data.
  SetClock(Plus(kNow, 10));
  Reload(location);
  location.m_CurrentRecord.Clear();
  EXPECT_EQ(location.GetCurrentConditionsUpdateState(Plus(kNow, 10), true), 4);
  EXPECT_EQ(location.GetCurrentConditionsUpdateState(Plus(kNow, 10), false), 1);
}

TEST(WeatherData, ForecastWithoutIconsIsTooOldAndAnOverdueOneToo) {
  SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  SetClock(kNow);
  // An icon of -1 means none. The stamp is as new as the clock, so the level 4 below can come only
  // from the missing icons.
  StoreForecastDay(1, Time(2009, 10, 14), -1);
  StoreForecastDay(2, Time(2009, 10, 15), -1);
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, kNow);
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  ASSERT_EQ(location.m_ForecastList.GetCount(), 2);
  EXPECT_EQ(location.GetForecastUpdateState(kNow), 4);

  // One day with an icon is enough: day 1 still has none, yet the forecast is now fresh.
  StoreForecastDay(2, Time(2009, 10, 15), 12);
  Reload(location);
  EXPECT_EQ(location.GetForecastUpdateState(kNow), 1);
  // At 476 of 480 minutes the forecast is nearly due.
  EXPECT_EQ(location.GetForecastUpdateState(Plus(kNow, 476)), 2);
  // The rate is also the maximum age.
  EXPECT_EQ(location.GetForecastUpdateState(Plus(kNow, 481)), 4);
  EXPECT_TRUE(location.HasForecast());
  EXPECT_TRUE(location.IsForecastRecord(location.m_ForecastList.GetRecord(0)));
  EXPECT_FALSE(location.IsForecastRecord(location.GetCurrentConditions()));

  // Switching the source off wins over the loaded records: the list is still filled, but the level
  // is 0 and there is no forecast.
  location.m_ForecastSource = 0;
  EXPECT_EQ(location.GetForecastUpdateState(kNow), 0);
  EXPECT_FALSE(location.HasForecast());
}

TEST(WeatherData, OverallDecisionTakesTheMostUrgentEnabledKind) {
  SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  SetClock(kNow);
  PutDword(LocationKey(), u"CurrentConditionsSource", 0);
  StoreForecastDay(1, Time(2009, 10, 14), 5);
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, Plus(kNow, -477));  // nearly due
  PutStamp(LOCATION_VALUE_HISTORICAL_TIMESTAMP, Plus(kNow, -10));  // fresh
  CWeatherForecast location;
  LoadLocation(location);
  // The weather has not been loaded explicitly here, so the level calls must find the stored
  // stamps after LoadLocation alone.
  EXPECT_EQ(location.GetHistoricalUpdateState(kNow), 1);
  EXPECT_EQ(location.GetForecastUpdateState(kNow), 2);
  EXPECT_EQ(location.GetImagesUpdateState(kNow), 0);  // no maps
  // The kinds stand at 0 for current conditions, 2 for the forecast, 0 for images and 1 for
  // history, and the highest level is the answer.
  EXPECT_EQ(location.CheckUpdateRequired(kNow, true, false), 2);

  // The result tells whether a stored level changed, not whether an update is due. The second call
  // with the same time finds the same levels and returns false.
  EXPECT_TRUE(location.UpdateFreshnessStates(kNow));
  EXPECT_EQ(location.m_UpdateStates[UPDATE_STATE_CURRENT], 0);
  EXPECT_EQ(location.m_UpdateStates[UPDATE_STATE_FORECAST], 2);
  EXPECT_EQ(location.m_UpdateStates[UPDATE_STATE_IMAGES], 0);
  EXPECT_EQ(location.m_UpdateStates[UPDATE_STATE_HISTORICAL], 1);
  EXPECT_FALSE(location.UpdateFreshnessStates(kNow));

  // Overdue: returned at once.
  EXPECT_EQ(location.CheckUpdateRequired(Plus(kNow, 30), false, false), 4);

  // Forecasts switched off for automatic updates: only the historical data counts.
  SetUpdateOptions(0x1D8303EF, 60, 240, 480);
  EXPECT_EQ(location.CheckUpdateRequired(Plus(kNow, 30), false, false), 1);
}

TEST(WeatherData, NextAndLatestDownloadTimes) {
  // Automatic updates of current conditions only (and a manual kind, so that none is added).
  SetUpdateOptions(0x01000004, 30, 240, 480);
  SetClock(kNow);
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, kNow);
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, Plus(kNow, 60));
  PutStamp(LOCATION_VALUE_HISTORICAL_TIMESTAMP, Plus(kNow, -600));
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  SYSTEMTIME next = {};
  // Only current conditions count: their stamp of 12:00 plus the rate of 30 minutes gives 12:30.
  location.GetNextUpdateTime(&next);
  EXPECT_EQ(nvtext::ToUtf8(Stamp(next)), "2009/10/14 12:30:00");
  SYSTEMTIME latest = {};
  // The latest of the stored stamps wins, here the forecast's at 13:00, although forecasts take no
  // part in automatic updates.
  location.GetLatestDownloadTime(&latest);
  EXPECT_EQ(nvtext::ToUtf8(Stamp(latest)), "2009/10/14 13:00:00");

  location.m_CurrentConditionsSource = 0;
  location.GetNextUpdateTime(&next);
  // With the only automatic kind switched off nothing is left to wait for, and a date in the year
  // 5000 stands for "never".
  EXPECT_EQ(next.wYear, 5000);
  location.m_ForecastSource = 0;
  location.GetLatestDownloadTime(&latest);
  // Stamps of kinds that are off are passed over, which leaves the history's: 600 minutes before
  // noon is 02:00.
  EXPECT_EQ(nvtext::ToUtf8(Stamp(latest)), "2009/10/14 02:00:00");
}

TEST(WeatherData, AKindThatFailedWaitsBeforeItIsWantedAgain) {
  // Current conditions every 30 minutes, last stored an hour ago: due since half an hour. A
  // download that failed two minutes ago (a service answering with an error) is tried again
  // only after FailedUpdateWaitTime (5 minutes by default); one that failed ten minutes ago,
  // or a stamp that does not read, holds nothing back.
  SetUpdateOptions(0x01000004, 30, 240, 480);
  SetClock(kNow);
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, Plus(kNow, -60));
  // The normal due time is 11:00 + 30 minutes = 11:30. A failure at 11:58 moves it to 11:58 + 5 =
  // 12:03; one at 11:50 would allow a retry from 11:55, already past, so 11:30 stands. The failure
  // value is a stamp followed by the error text.
  struct Case {
    const char16_t* failure;
    const char* next;
  } cases[] = {
      {nullptr, "2009/10/14 11:30:00"},
      {u"2009/10/14 11:58:00 HTTP 500", "2009/10/14 12:03:00"},
      {u"2009/10/14 11:50:00 HTTP 500", "2009/10/14 11:30:00"},
      {u"yesterday HTTP 500", "2009/10/14 11:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // The case without a failure must stay first: the value remains in the registry, and the later
    // cases only overwrite it.
    if (c.failure) PutString(LocationKey(), LOCATION_VALUE_CC_FAILURE, c.failure);
    CWeatherForecast location;
    LoadLocation(location);
    location.LoadStoredWeather(nullptr, true);
    SYSTEMTIME next = {};
    location.GetNextUpdateTime(&next);
    EXPECT_EQ(nvtext::ToUtf8(Stamp(next)), c.next);
  }
}

TEST(WeatherData, NewerStampsInTheRegistryAreNoticed) {
  SetClock(kNow);
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, kNow);
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, kNow);
  PutStamp(LOCATION_VALUE_TIMEZONE_TIMESTAMP, kNow);
  PutStamp(LOCATION_VALUE_HISTORICAL_TIMESTAMP, kNow);
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  EXPECT_FALSE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  // Five minutes are about 0.08 hour and too little to count, while the ten minutes given to the
  // forecast below are about 0.17 hour.
  PutStamp(LOCATION_VALUE_CC_TIMESTAMP, Plus(kNow, 5));  // under 0.1 hour
  EXPECT_FALSE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  PutStamp(LOCATION_VALUE_FORECAST_TIMESTAMP, Plus(kNow, 10));
  EXPECT_TRUE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  // The newer forecast stamp is still in the registry, but a kind that is switched off is not
  // compared.
  location.m_ForecastSource = 0;
  EXPECT_FALSE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  location.m_CurrentConditionsSource = 0;
  // A newer time zone counts even with current conditions and forecast both off.
  PutStamp(LOCATION_VALUE_TIMEZONE_TIMESTAMP, Plus(kNow, 60));
  EXPECT_TRUE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
}

// A download of the history alone (every other stamp as loaded) is news to an open screen, as
// long as the location takes history at all.
TEST(WeatherData, ANewerHistoryAloneIsNoticed) {
  SetClock(kNow);
  for (LPCWSTR stamp : {LOCATION_VALUE_CC_TIMESTAMP, LOCATION_VALUE_FORECAST_TIMESTAMP,
                        LOCATION_VALUE_TIMEZONE_TIMESTAMP, LOCATION_VALUE_HISTORICAL_TIMESTAMP}) {
    PutStamp(stamp, kNow);
  }
  CWeatherForecast location;
  LoadLocation(location);
  location.LoadStoredWeather(nullptr, true);
  // Any source but the off value will do here; it is set after the load, so the settings can't
  // replace it.
  location.m_HistoricalSource = WEATHER_SOURCE_OFF + 1;
  EXPECT_FALSE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  PutStamp(LOCATION_VALUE_HISTORICAL_TIMESTAMP, Plus(kNow, 10));
  EXPECT_TRUE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
  location.m_HistoricalSource = WEATHER_SOURCE_OFF;
  EXPECT_FALSE(IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(&location));
}

TEST(WeatherData, HistoricalRecordOfTheMonthAndConditionsForATime) {
  SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  SetClock(kNow);
  // The list numbers are not the months: June to August are stored as 1 to 3, so the lookup for
  // July has to search by month and find the second record.
  StoreHistoricalMonth(1, 6, 21.0);
  StoreHistoricalMonth(2, 7, 23.0);
  StoreHistoricalMonth(3, 8, 22.0);
  StoreObservation(WEATHER_RECORD_CURRENT, kNow, 12.0);
  StoreForecastDay(1, Time(2009, 10, 14), 3);
  StoreForecastDay(2, Time(2009, 10, 15), 4);
  CWeatherForecast location;
  LoadLocation(location);
  location.m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  location.LoadStoredWeather(nullptr, true);
  EXPECT_TRUE(location.HasHistorical());
  const SYSTEMTIME july = Time(2009, 7, 14);
  const CWeatherRecord* record = location.FindHistoricalForDate(&july);
  ASSERT_NE(record, nullptr);
  EXPECT_DOUBLE_EQ(record->TempHigh.Get(TEMPERATURE_CELSIUS), 23.0);
  // A null date means the device clock's date.
  EXPECT_EQ(location.FindHistoricalForDate(nullptr), nullptr);  // October: none

  // An hour ahead the current record still answers, although a forecast for the same day is
  // stored. For the next day, the forecast record of that date does.
  EXPECT_EQ(location.GetConditionsForTime(Plus(kNow, 60)), &location.m_CurrentRecord);
  const CWeatherRecord* later = location.GetConditionsForTime(Time(2009, 10, 15));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->Icon, 4);
}

TEST(WeatherData, DayAndNightFromTheSunTimes) {
  CWeatherForecast location;
  location.m_Latitude = 51.5;
  location.m_Sunrise = Time(2009, 7, 14, 6, 0);
  location.m_Sunset = Time(2009, 7, 14, 18, 0);
  location.m_SolarNoon = Time(2009, 7, 14, 12, 0);
  const SYSTEMTIME noon = Time(2009, 7, 14, 12, 0);
  const SYSTEMTIME early = Time(2009, 7, 14, 5, 59);
  const SYSTEMTIME late = Time(2009, 7, 14, 18, 1);
  EXPECT_TRUE(location.IsDaytime(&noon));
  EXPECT_FALSE(location.IsDaytime(&early));
  EXPECT_FALSE(location.IsDaytime(&late));
  // Sun times of another day still give the time of day.
  const SYSTEMTIME otherDay = Time(2009, 7, 20, 12, 0);
  // Only the time of day is compared, so sun times six days old still serve.
  EXPECT_TRUE(location.IsDaytime(&otherDay));

  EXPECT_TRUE(location.m_Daytime);
  // The result says that the state changed: 05:59 is before sunrise and turns day into night.
  // Repeating the same time changes nothing and returns false.
  EXPECT_TRUE(location.UpdateDayNightState(&early));
  EXPECT_FALSE(location.m_Daytime);
  EXPECT_FALSE(location.UpdateDayNightState(&early));
}

TEST(WeatherData, ComputedSunTimesInTheLocationsTime) {
  CWeatherForecast location;
  location.m_Latitude = 51.4775;
  location.m_Longitude = 0.4614;
  location.m_Timezone = 1.0f;
  location.CalculateSunTimes(Time(2009, 6, 21));
  // Sunrise near 03:43 UTC and sunset near 20:21 UTC, an hour later in the location's time.
  EXPECT_EQ(location.m_Sunrise.wDay, 21);
  EXPECT_EQ(location.m_Sunrise.wHour, 4);
  // Comparing minutes apart from the hour works because 39 to 47 and 17 to 25 stay clear of a full
  // hour.
  EXPECT_NEAR(location.m_Sunrise.wMinute, 43, 4);
  EXPECT_EQ(location.m_Sunset.wHour, 21);
  EXPECT_NEAR(location.m_Sunset.wMinute, 21, 4);
  EXPECT_EQ(location.m_SolarNoon.wHour, 13);

  const SYSTEMTIME utcNight = Time(2009, 6, 21, 1, 30);
  const SYSTEMTIME utcDay = Time(2009, 6, 21, 12, 0);
  // Here CalculateSunTimes is never called, so IsDaytime has to obtain the sun times for the given
  // date itself.
  CWeatherForecast fresh;
  fresh.m_Latitude = 51.4775;
  fresh.m_Longitude = 0.4614;
  EXPECT_FALSE(fresh.IsDaytime(&utcNight));
  EXPECT_TRUE(fresh.IsDaytime(&utcDay));
}

TEST(WeatherData, AStoredOffsetThatIsNoTimeZoneCountsAsUtcEverywhere) {
  // Values a tampered or damaged registry can hold; each must act as an offset of 0.
  const char16_t* stored[] = {u"1e30", u"-1e30", u"15", u"-14.5", u"nan", u"inf"};
  // No offset is ever stored for this location, so its sun times are the ones an offset of 0 must
  // give.
  CWeatherForecast reference;
  reference.m_Latitude = 51.4775;
  reference.m_Longitude = 0.4614;
  reference.CalculateSunTimes(Time(2009, 6, 21));
  for (const char16_t* value : stored) {
    AddLocation(1, u"XXTZ");
    PutString(Key(u"XXTZ"), u"Timezone", value);
    PutString(Key(u"XXTZ"), u"Latitude", u"51.4775");
    PutString(Key(u"XXTZ"), u"Longitude", u"0.4614");
    CWeatherForecast location;
    location.m_Index = 0;
    location.Load(nullptr, false);
    EXPECT_EQ(location.GetTimezoneHours(), 0.0f) << nvtext::ToUtf8(value);
    location.CalculateSunTimes(Time(2009, 6, 21));
    EXPECT_EQ(Stamp(location.m_Sunrise), Stamp(reference.m_Sunrise)) << nvtext::ToUtf8(value);
    EXPECT_EQ(Stamp(location.m_Sunset), Stamp(reference.m_Sunset)) << nvtext::ToUtf8(value);
    SYSTEMTIME shifted = Time(2009, 6, 21, 12, 0);
    // Noon must come back unchanged, which shows that the conversion uses the corrected offset and
    // not the stored one.
    location.UTCToLocationTime(&shifted, false);
    EXPECT_EQ(Stamp(shifted), Stamp(Time(2009, 6, 21, 12, 0))) << nvtext::ToUtf8(value);
  }
}

TEST(WeatherData, PolarDaysOnlyWhenTheSunReallyStaysUpOrDown) {
  struct Case {
    double latitude;
    SYSTEMTIME utc;
    bool day;
  } cases[] = {
      // At 70 degrees north the sun rises and sets around the equinox...
      {70.0, Time(2009, 3, 25, 23, 0), false},
      {70.0, Time(2009, 3, 25, 11, 0), true},
      {70.0, Time(2009, 9, 20, 23, 0), false},
      // ...stays up at midsummer and down at midwinter.
      {70.0, Time(2009, 6, 21, 23, 0), true},
      {70.0, Time(2009, 12, 21, 11, 0), false},
      {-70.0, Time(2009, 12, 21, 23, 0), true},
      {-70.0, Time(2009, 6, 21, 11, 0), false},
      {-70.0, Time(2009, 3, 25, 23, 0), false},
      // Refraction keeps the midsummer sun up all night a little south of the polar circle.
      {66.0, Time(2009, 6, 21, 23, 0), true},
  };
  for (const Case& c : cases) {
    // A new location for each case matters, because sun times already present are reused for other
    // dates and would carry one season over into the next case.
    CWeatherForecast location;
    location.m_Latitude = c.latitude;
    // West is positive here. At 15 degrees an hour, 20 degrees east puts solar noon near 10:40 UTC
    // and solar midnight near 22:40, so the 11:00 and 23:00 of the table lie close to the sun's
    // highest and lowest points.
    location.m_Longitude = -20.0;  // 20 degrees East
    EXPECT_EQ(location.IsDaytime(&c.utc), c.day)
        << c.latitude << " " << nvtext::ToUtf8(Stamp(c.utc));
  }
}
