// The reader behind the weather library: which location it reports, when it loads again, and
// day and night at that location.
#include <gtest/gtest.h>

#include "apilib/HomeWeatherReader.h"
#include "apilib/tests/api_testutil.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "platform/registry/key_reads.h"

namespace {

using namespace apitest;

SYSTEMTIME Utc(int year, int month, int day, int hour, int minute = 0) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)year;
  t.wMonth = (WORD)month;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  return t;
}

class HomeWeatherReader : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tool = "'" + nvtest::BuildDir() + "/bin/nvdevice'";
    ASSERT_EQ(nvtest::RunCommand(tool + " init"), 0);
    // Whatever an earlier test of this process stored.
    (void)nvtest::RunCommand(tool + " reg del 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' 2>/dev/null");
  }
};

TEST_F(HomeWeatherReader, ReportsTheHomeLocationOrElseTheFirstUpdatedOne) {
  // HomeCity 2 names "CityCode3", which is not updated; numbers 0 and 1 are tried next.
  WriteLocation(1, u"ONE", 1);
  WriteLocation(3, u"THREE", 0);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 2));
  WriteStation(u"ONE", UtcPlusMinutes(-10), 11.0);
  WriteStation(u"THREE", UtcPlusMinutes(-10), 33.0);
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  EXPECT_NEAR(reader.GetStationRecord().Temperature.Get(TEMPERATURE_CELSIUS), 11.0, 0.01);
}

TEST_F(HomeWeatherReader, LoadsAgainOnlyWhenTheUpdaterStoredNewerData) {
  WriteLocation(1, u"ONE", 1);
  WriteStation(u"ONE", UtcPlusMinutes(-10), 11.0);
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  WriteStation(u"ONE", UtcPlusMinutes(-5), 12.0);
  reader.Refresh();
  EXPECT_NEAR(reader.GetStationRecord().Temperature.Get(TEMPERATURE_CELSIUS), 11.0, 0.01);
  // A forecast stored a minute after the load.
  const std::u16string stamp = Stamp(UtcPlusMinutes(1));
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, LocationKey(u"ONE").c_str(),
                             u"ForecastDownloadTimeStamp", stamp.c_str()));
  reader.Refresh();
  EXPECT_NEAR(reader.GetStationRecord().Temperature.Get(TEMPERATURE_CELSIUS), 12.0, 0.01);
}

// How many keys' values a new reader's first load reads from the store.
uint64_t KeysReadByFirstLoad(double* celsius, int* forecastRecords) {
  // A change elsewhere empties this process's cache of what the writes before it left there.
  EXPECT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, u"SOFTWARE\\Elsewhere", u"Touched", 1));
  CHomeWeatherReader reader(u"\\nowhere");
  const uint64_t before = nvreg::KeyValueLoads();
  reader.Refresh();
  *celsius = reader.GetStationRecord().Temperature.Get(TEMPERATURE_CELSIUS);
  *forecastRecords = reader.GetForecastList().GetCount();
  return nvreg::KeyValueLoads() - before;
}

TEST_F(HomeWeatherReader, FirstLoadReadsNoOtherLocationsKey) {
  WriteLocation(1, u"HOME", 1);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 0));
  // The updater's options, another key beside the locations that the first call reads before
  // the home location's, as on every device.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update",
                                     u"FailedUpdateWaitTime", 5));
  WriteStation(u"HOME", UtcPlusMinutes(-10), 21.0);
  WriteForecast(u"HOME", 3);
  WriteStamps(u"HOME", 10);
  double aloneCelsius = 0.0;
  int aloneRecords = 0;
  const uint64_t alone = KeysReadByFirstLoad(&aloneCelsius, &aloneRecords);
  EXPECT_NEAR(aloneCelsius, 21.0, 0.01);
  EXPECT_GT(aloneRecords, 3);

  // Many more locations, each with its weather and a sub-key as the updater stores them: the
  // home location's first load reads no more keys than before, and gives the same answer.
  const int others = 40;
  for (int i = 0; i < others; ++i) {
    const std::u16string code = u"OTHER" + nvtext::FromUtf8(std::to_string(i));
    WriteLocation(i + 2, code, 1);
    WriteStation(code, UtcPlusMinutes(-10), 5.0);
    WriteForecast(code, 2);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, (LocationKey(code) + u"\\Map0").c_str(),
                                        u"RadarImageURL", u"http://radar.example/a.gif"));
  }
  double celsius = 0.0;
  int records = 0;
  const uint64_t among = KeysReadByFirstLoad(&celsius, &records);
  EXPECT_LE(among, alone);
  EXPECT_LT(among, (uint64_t)others);
  EXPECT_NEAR(celsius, 21.0, 0.01);
  EXPECT_EQ(records, aloneRecords);
}

TEST_F(HomeWeatherReader, MovesTimesByTheCurrentLocationsTimeZone) {
  WriteLocation(1, u"ONE", 1, u"51.5", u"0.1", u"5.5");
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  const SYSTEMTIME noon = Utc(2026, 6, 1, 12);
  // The location's offset changes: each test of daylight reads it again. Fourteen hours is a
  // zone's (Kiritimati's), as for the locations; beyond it no zone lies.
  struct Case {
    const char16_t* offset;
    int day, hour, minute;
  } cases[] = {{u"5.5", 1, 17, 30}, {u"14", 2, 2, 0}, {u"14.5", 1, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.offset));
    WriteLocation(1, u"ONE", 1, u"51.5", u"0.1", c.offset);
    (void)reader.IsDaytime(&noon);
    SYSTEMTIME moved = noon;
    reader.ShiftByTimezone(&moved);
    EXPECT_EQ(moved.wDay, c.day);
    EXPECT_EQ(moved.wHour, c.hour);
    EXPECT_EQ(moved.wMinute, c.minute);
  }
}

TEST_F(HomeWeatherReader, ReadsTimesByTheHomeLocationsZoneAsTheLocationsDo) {
  // New York's offset stored before its clocks went forward (zone 35 of the device's table):
  // noon UTC that day is 08:00 there; a zone set by hand keeps the stored offset.
  const SYSTEMTIME clock = Utc(2027, 3, 14, 6);
  ASSERT_TRUE(SetSystemTime(&clock));
  WriteLocation(1, u"ONE", 1, u"40.67", u"73.94", u"-5");
  const std::u16string key = LocationKey(u"ONE");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"TimeZoneID", u"35"));
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  for (const bool byHand : {false, true}) {
    SCOPED_TRACE(byHand ? "set by hand" : "the zone's rules");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ManualTimezone",
                                        byHand ? u"1" : u"0"));
    SYSTEMTIME noon = Utc(2027, 3, 14, 12);
    (void)reader.IsDaytime(&noon);
    SYSTEMTIME moved = noon;
    reader.ShiftByTimezone(&moved);
    EXPECT_EQ(moved.wHour, byHand ? 7 : 8);
  }
}

TEST_F(HomeWeatherReader, PositionsTimeZonesAndHomeIndexesOutsideTheirRangesReadAsDefaults) {
  // As a settings file once stored them: a 301-digit longitude, an infinite offset, and a home
  // index whose successor does not fit an int.
  WriteLocation(1, u"ONE", 1, u"51.5", u"1e300", u"inf");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 0x7FFFFFFF));
  WriteStation(u"ONE", UtcPlusMinutes(-10), 11.0);
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  EXPECT_NEAR(reader.GetStationRecord().Temperature.Get(TEMPERATURE_CELSIUS), 11.0, 0.01);
  // Taken as longitude 0 and UTC: noon in June is day, midnight night, and times stay.
  SYSTEMTIME noon = Utc(2026, 6, 1, 12);
  EXPECT_TRUE(reader.IsDaytime(&noon));
  SYSTEMTIME midnight = Utc(2026, 6, 1, 0);
  EXPECT_FALSE(reader.IsDaytime(&midnight));
  SYSTEMTIME moved = noon;
  reader.ShiftByTimezone(&moved);
  EXPECT_EQ(moved.wHour, 12);
  WriteLocation(1, u"ONE", 1, u"-1e300", u"0.1", u"1e300");
  EXPECT_TRUE(reader.IsDaytime(&noon));
}

// The library reads a location's numbers as the location record does: one beyond a LONG is no
// number, where "%ld" wrapped it into another (an AutoUpdate of 2^32 + 1 into 1, a time zone of
// 2^32 + 35 into New York's zone 35).
TEST_F(HomeWeatherReader, NumbersBeyondALongReadAsTheLocationsDoNotWrapped) {
  const SYSTEMTIME clock = Utc(2027, 3, 14, 6);
  ASSERT_TRUE(SetSystemTime(&clock));
  WriteLocation(1, u"ONE", 1, u"40.67", u"73.94", u"-5");
  const std::u16string key = LocationKey(u"ONE");
  const struct {
    const char16_t* number;  // AutoUpdate
    const char16_t* zone;
    bool updated;
    int hourAtNoon;  // 08:00 by zone 35's rules, 07:00 by the stored offset
  } cases[] = {{u"1", u"35", true, 8},
               {u"4294967297", u"4294967331", false, 7},
               {u"-4294967295", u"-4294967261", false, 7},
               {u"0", u"-1", false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.number) + " " + nvtext::ToUtf8(c.zone));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"AutoUpdate", c.number));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"TimeZoneID", c.zone));
    CHomeWeatherReader reader(u"\\nowhere");
    EXPECT_EQ(reader.GetLocationKey(1), c.updated);
    SYSTEMTIME noon = Utc(2027, 3, 14, 12);
    (void)reader.IsDaytime(&noon);
    SYSTEMTIME moved = noon;
    reader.ShiftByTimezone(&moved);
    EXPECT_EQ(moved.wHour, c.hourAtNoon);
  }
}

TEST_F(HomeWeatherReader, TellsDayFromNightByTheSunOfTheDateAndPlaceAsked) {
  struct Case {
    const char16_t* latitude;
    SYSTEMTIME utc;
    bool day;
  } cases[] = {
      {u"51.5", Utc(2026, 6, 1, 12), true},
      {u"51.5", Utc(2026, 6, 1, 23), false},
      {u"51.5", Utc(2026, 12, 21, 12), true},
      {u"51.5", Utc(2026, 12, 21, 17), false},  // the December sun sets before 16:00
      {u"70", Utc(2026, 6, 29, 0), true},       // midnight sun (day 180)
      {u"70", Utc(2026, 1, 10, 12), false},     // polar night (day 10)
      {u"51.5", Utc(2026, 6, 2, 1), false},
  };
  // One reader for all: neither the place nor the date of an earlier question may stick.
  CHomeWeatherReader reader(u"\\nowhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nvtext::ToUtf8(c.latitude) << " " << c.utc.wMonth << "/"
                                    << c.utc.wDay << " " << c.utc.wHour);
    WriteLocation(1, u"ONE", 1, c.latitude, u"0.1", u"0");
    reader.Refresh();
    EXPECT_EQ(reader.IsDaytime(&c.utc), c.day);
  }
}

// Far north in summer the sun sets after local midnight: midday is day, and so are the small
// hours before that sunset; the short night after it is night.
TEST_F(HomeWeatherReader, MiddayIsDayWhereTheSunSetsAfterMidnight) {
  const struct {
    const char16_t* latitude;
    const char16_t* longitude;
    const char16_t* timezone;
    SYSTEMTIME utc;
    bool day;
  } cases[] = {
      {u"64.84", u"147.72", u"-8", Utc(2026, 6, 21, 20), true},     // Fairbanks 12:00
      {u"64.84", u"147.72", u"-8", Utc(2026, 6, 22, 8, 20), true},  // 00:20, before the sunset
      {u"64.84", u"147.72", u"-8", Utc(2026, 6, 22, 9, 45), false}, // 01:45
      {u"69.65", u"-18.96", u"2", Utc(2026, 7, 28, 10), true},      // Tromso 12:00
      {u"64.18", u"51.72", u"-1", Utc(2026, 6, 21, 13), true},      // Nuuk 12:00
  };
  CHomeWeatherReader reader(u"\\nowhere");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << nvtext::ToUtf8(c.latitude) << " " << c.utc.wMonth << "/"
                                    << c.utc.wDay << " " << c.utc.wHour << ":" << c.utc.wMinute);
    WriteLocation(1, u"ONE", 1, c.latitude, c.longitude, c.timezone);
    reader.Refresh();
    EXPECT_EQ(reader.IsDaytime(&c.utc), c.day);
  }
}

TEST_F(HomeWeatherReader, AnswersDayOrNightAsTheProgramsDo) {
  struct Case {
    double latitude;
    SYSTEMTIME utc;
    bool day;
  } cases[] = {
      // Refraction keeps the midsummer sun up all night a little south of the polar circle.
      {66.0, Utc(2026, 6, 21, 1, 41), true},
      {66.0, Utc(2026, 12, 21, 12), true},
      {66.0, Utc(2026, 12, 21, 0), false},
      {60.0, Utc(2026, 6, 21, 1, 41), false},
      {51.5, Utc(2026, 6, 21, 12), true},
      {70.0, Utc(2026, 6, 21, 1, 41), true},
      {-70.0, Utc(2026, 6, 21, 12), false},
  };
  CHomeWeatherReader reader(u"\\nowhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.latitude << " " << c.utc.wMonth << "/" << c.utc.wDay << " "
                                    << c.utc.wHour << ":" << c.utc.wMinute);
    WCHAR latitude[32];
    swprintf(latitude, 32, u"%.1f", c.latitude);
    WriteLocation(1, u"ONE", 1, latitude, u"0.1", u"0");
    reader.Refresh();
    CWeatherForecast location;
    location.m_Latitude = c.latitude;
    location.m_Longitude = 0.1;
    EXPECT_EQ(reader.IsDaytime(&c.utc), c.day);
    EXPECT_EQ(location.IsDaytime(&c.utc), c.day);
  }
}

}  // namespace

namespace {

using namespace apitest;

TEST_F(HomeWeatherReader, ChoosesTheIconSetAgainWhenEitherDimensionOfTheRequestChanges) {
  std::string out;
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' install --files-only '" +
                                   nvtest::BuildDir() + "' 2>&1",
                               &out),
            0)
      << out;
  CHomeWeatherReader reader(u"\\nowhere");
  reader.Refresh();
  SIZE size = {40, 40};
  reader.SelectIconSet(&size);
  ASSERT_TRUE(reader.GetFoundIconSet());
  EXPECT_EQ(reader.GetFoundIconSet()->GetSize(), 32);
  // The same height with another width is another request.
  size = {64, 40};
  reader.SelectIconSet(&size);
  ASSERT_TRUE(reader.GetFoundIconSet());
  EXPECT_EQ(reader.GetFoundIconSet()->GetSize(), 64);
  // Without a size the choice stands.
  reader.SelectIconSet(nullptr);
  EXPECT_EQ(reader.GetFoundIconSet()->GetSize(), 64);
}

}  // namespace
