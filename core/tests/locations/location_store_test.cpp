// What the updater writes into a location's key: its settings, stations, weather and download
// time stamps, clearing and resetting, the update and time-zone decisions, the custom templates
// and their checks at load, and the upkeep of the location's maps; with the value descriptors,
// the station text and the map settings these rest on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/tests/support/location_testutil.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

// The code most tests store under. Some expectations below spell it out instead of using this
// constant, such as the key path ending in XXST\Map3 and the thumbnail XXST-thumb.jpg, so a change
// here has to be made there too.
const char16_t kCode[] = u"XXST";

std::u16string LocationKey() { return Key(kCode); }

// The index becomes a single character, so it holds for 0 to 9 only: 3 gives Map3, while 10 would
// give the character after '9' instead of two digits.
std::u16string MapKey(const std::u16string& code, int index) {
  return Key(code) + u"\\Map" + std::u16string(1, (char16_t)(u'0' + index));
}

// The result of the read is dropped, so a missing value shows up as a mismatch in the calling
// assertion. Where absence itself is the expected outcome, the tests ask Exists instead.
DWORD GetDword(const std::u16string& key, LPCWSTR name) {
  DWORD value = 0xdeadbeef;
  // A missing value reads as the marker, which no assertion expects.
  (void)RegReadDword(HKEY_CURRENT_USER, key.c_str(), name, &value);
  return value;
}

// The test location as the list's first one, its settings loaded.
void LoadLocation(CWeatherForecast& location, const std::u16string& code = kCode) {
  // List entries count from 1 and m_Index from 0, so entry 1 is index 0. Values the load should
  // see must be in the key before this call.
  AddLocation(1, code);
  location.m_Index = 0;
  location.Load(nullptr, false);
}

// The fixed position and elevation reappear in the expected station texts as
// 1.500000|50.250000|12.000000. Without a name m_Name stays unset, which gives the text that ends
// with the separator.
void AddStation(CWeatherForecast& location, LPCWSTR code, LPCWSTR name = nullptr) {
  CStationRecord s;
  s.SetCode(code);
  s.m_Longitude = 1.5f;
  s.m_Latitude = 50.25f;
  s.m_Elevation = 12.0f;
  if (name) s.m_Name.Set(name);
  location.AddICAOStation(s, false);
}

// A file of the device, with its folders.
void PutDeviceFile(const std::string& devicePath) {
  // Maps a device path to the host by putting it under the fs folder and turning the backslashes
  // round: \temp\a.jpg becomes fs/temp/a.jpg. Nothing is put between fs and the path, so it must
  // start with a backslash.
  std::string host = nvtest::DeviceRoot() + "/fs";
  for (char c : devicePath) host.push_back(c == '\\' ? '/' : c);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::ofstream(host) << "<template/>";
}

// Uses the same mapping as PutDeviceFile; the two must stay alike, or a file put there would never
// be found here.
bool DeviceFileExists(const std::string& devicePath) {
  std::string host = nvtest::DeviceRoot() + "/fs";
  for (char c : devicePath) host.push_back(c == '\\' ? '/' : c);
  return std::filesystem::exists(host);
}

// Writes a forecast day straight into the key without going through a location, so a test can
// prepare stored weather before a load. The clearing test looks for the day numbered 1 as WD001.
void StoreForecastDay(int number, const SYSTEMTIME& date) {
  CWeatherRecord r;
  r.Time = date;
  r.TempHigh.Set(20.0, TEMPERATURE_CELSIUS);
  r.TempLow.Set(10.0, TEMPERATURE_CELSIUS);
  r.Icon = 5;
  r.FromList = true;
  r.Valid = true;
  r.SaveListValue(LocationKey().c_str(), number, u"WD");
}

// The number is a station's place or WEATHER_RECORD_CURRENT. The tests look for the results as
// MD000 and onwards for stations, and as MDC for the current record.
void StoreObservation(int number, const SYSTEMTIME& time) {
  CWeatherRecord r;
  r.Time = time;
  r.HasTimeOfDay = true;
  r.Temperature.Set(11.0, TEMPERATURE_CELSIUS);
  r.Icon = 3;
  r.Valid = true;
  r.Save(LocationKey().c_str(), number);
}

const SYSTEMTIME kNow = Time(2009, 10, 14, 12, 0);  // a Wednesday

}  // namespace

// ---- Value descriptors and station texts ----------------------------------------------------

TEST(LocationStore, ValueDescriptorsDeleteTheirDefaultUnlessForced) {
  const std::u16string key = LocationKey();
  CRegDwordValue number;
  number.SetName(u"Number");
  number.SetDefault(4);
  EXPECT_TRUE(number.Save(false, key.c_str(), 2));  // creates the key
  EXPECT_EQ(GetDword(key, u"Number"), 2u);
  // Saving the default without force turns into a delete, so true means here that the stored 2 was
  // removed, not that 4 was written. The same call repeated has nothing to do and returns false.
  EXPECT_TRUE(number.Save(false, key.c_str(), 4));
  EXPECT_FALSE(Exists(key, u"Number"));
  EXPECT_FALSE(number.Save(false, key.c_str(), 4));  // nothing left to delete
  EXPECT_TRUE(number.Save(true, key.c_str(), 4));
  EXPECT_EQ(GetDword(key, u"Number"), 4u);

  CRegStringValue text;
  text.SetName(u"Text");
  // Without a default nothing is saved.
  EXPECT_FALSE(text.Save(true, key.c_str(), u"a"));
  // With neither a stored value nor a default, Load has no text to give and returns nullopt, yet
  // still sets the flag. A caller must therefore test the optional before using it; the flag alone
  // does not promise a text.
  bool defaultUsed = false;
  EXPECT_EQ(text.Load(key.c_str(), &defaultUsed), std::nullopt);
  EXPECT_TRUE(defaultUsed);

  text.SetDefault(u"");
  // A null text is refused even though a default is set. It is not the same as the empty text
  // further down, which equals this default and so deletes the stored value.
  EXPECT_FALSE(text.Save(false, key.c_str(), nullptr));
  EXPECT_TRUE(text.Save(false, key.c_str(), u"stored"));
  std::optional<std::u16string> read = text.Load(key.c_str(), &defaultUsed);
  ASSERT_NE(read, std::nullopt);
  EXPECT_EQ(nvtext::ToUtf8(read->c_str()), "stored");
  EXPECT_FALSE(defaultUsed);

  EXPECT_TRUE(text.Save(false, key.c_str(), u""));
  EXPECT_FALSE(Exists(key, u"Text"));
  // After the delete the default comes back as an empty text. Only the flag tells it from a stored
  // empty one, which the forced save below can make.
  read = text.Load(key.c_str(), &defaultUsed);
  ASSERT_NE(read, std::nullopt);
  EXPECT_EQ(nvtext::ToUtf8(read->c_str()), "");
  EXPECT_TRUE(defaultUsed);
  EXPECT_TRUE(text.Save(true, key.c_str(), u""));
  EXPECT_EQ(GetString(key, u"Text"), u"");

  text.Free();
  EXPECT_EQ(text.GetName(), nullptr);
  EXPECT_EQ(text.GetDefault(), nullptr);
}

TEST(LocationStore, StationTextsReadBackAsTheyWereWritten) {
  struct Case {
    const char16_t* code;
    const char16_t* second;
    const char16_t* name;
    const char* expected;
  } cases[] = {
      {u"EGLL", u"03772", u"London Heathrow",
       "EGLL:03772|1.500000|50.250000|12.000000|London Heathrow"},
      {u"EGLL", nullptr, nullptr, "EGLL:     |1.500000|50.250000|12.000000|"},
      {nullptr, u"03772", u"No code", ""},
  };
  // Each case goes through Format and, if that gives a text, back through Parse. A missing second
  // code is padded to five blanks, so the first separator stays in place. Without the first code
  // the whole text is empty, even though a second code and a name are set.
  for (const Case& c : cases) {
    CStationRecord station;
    station.SetCode(c.code);
    station.SetSecondCode(c.second);
    // The three numbers are exact in binary, so printing them with six decimals and reading them
    // back loses nothing.
    station.m_Longitude = 1.5f;
    station.m_Latitude = 50.25f;
    station.m_Elevation = 12.0f;
    if (c.name) station.m_Name.Set(c.name);
    SharedString text;
    station.Format(text);
    EXPECT_EQ(nvtext::ToUtf8(text.IsEmpty() ? u"" : text.GetText()), c.expected);
    if (text.IsEmpty()) continue;

    CStationRecord back;
    ASSERT_TRUE(back.Parse(text));
    EXPECT_EQ(nvtext::ToUtf8(back.m_Code), nvtext::ToUtf8(station.m_Code));
    // In the second case the text holds five blanks where the code would be. Parse must give back
    // the same m_SecondCode that SetSecondCode(nullptr) left, not a code made of something else.
    EXPECT_EQ(nvtext::ToUtf8(back.m_SecondCode), nvtext::ToUtf8(station.m_SecondCode));
    EXPECT_FLOAT_EQ(back.m_Longitude, 1.5f);
    EXPECT_FLOAT_EQ(back.m_Latitude, 50.25f);
    EXPECT_FLOAT_EQ(back.m_Elevation, 12.0f);
    EXPECT_EQ(nvtext::ToUtf8(back.m_Name.IsEmpty() ? u"" : back.m_Name.GetText()),
              nvtext::ToUtf8(c.name ? c.name : u""));
  }
}

// ---- Saving the settings --------------------------------------------------------------------

TEST(LocationStore, APlaceholderOrALocationWithoutCodeIsNeverSaved) {
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(u"<New>");
  location.SetCityName(u"<New>");
  // Both ways into the registry have to refuse the placeholder: the list edit, which would make
  // the entry and key, and StorePatch, which would write single values.
  EXPECT_NE(AddListedLocation(&location, false), ListEditResult::kDone);
  LocationPatch renamed;
  renamed.name = u"Named";
  EXPECT_FALSE(location.StorePatch(renamed));
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY, u"CityCode1"));
  // The key is opened directly because Exists asks about a value: a missing value would not prove
  // that no empty key was made.
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, Key(u"<New>").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);

  // Neither code nor name is set here, unlike the placeholder above. Besides the list entry, the
  // Dummy key is checked, so that values without a code do not end up there.
  CWeatherForecast anonymous;
  anonymous.m_Index = 0;
  EXPECT_NE(AddListedLocation(&anonymous, false), ListEditResult::kDone);
  EXPECT_FALSE(anonymous.StorePatch(renamed));
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY, u"CityCode1"));
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY u"\\Dummy", u"AutoUpdate"));
}

TEST(LocationStore, SaveWritesEveryValueAndLeavesDefaultsOut) {
  const std::u16string key = LocationKey();
  // Values of an earlier save that the defaults now remove.
  PutDword(key, u"CurrentConditionsSource", 3);
  PutDword(key, u"ForecastSource", 3);
  PutDword(key, u"HistoricalSource", 0);
  PutDword(key, u"MaxICAOStations", 6);
  PutString(key, u"CWFFFilename", u"\\old.xml");
  CWeatherForecast location;
  // The index disagrees with the list, where this code is entry 1 and so has index 0. A save that
  // went by m_Index would write CityCode2, which is checked below.
  location.m_Index = 1;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  location.SetCityName(u"Store Town");
  location.SetCityCountry(u"Testland");
  location.m_Enabled = true;
  location.m_AutoUpdate = true;
  location.m_Longitude = -1.25;
  location.m_Latitude = 52.5;
  location.m_Elevation = 30.5f;
  location.m_Timezone = 5.5f;
  location.m_TimeZoneID = 190;
  location.SetTimeZoneName(u"India Standard Time");
  location.m_ManualTimezone = true;
  location.m_DayLightSaving = false;
  location.m_Options = 0x500001;
  // The blanks and the tab are gone by the time the text is in the key. Loading does not trim: the
  // updater load test below reads a city code with its blanks intact.
  location.SetCustomTemplate(0, u"  \\cc.xml \t");
  AddStation(location, u"XXS0", u"Zero");
  AddStation(location, u"XXS1");

  // The whole key is written only by a list edit that makes it (here: the same code again).
  ASSERT_EQ(ChangeListedCode(kCode, &location), ListEditResult::kDone);
  // A location's save writes no list entry, whatever index it holds.
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY, u"CityCode2"));
  EXPECT_EQ(GetString(key, u"CityName"), u"Store Town");
  EXPECT_EQ(GetString(key, u"CityCountry"), u"Testland");
  EXPECT_EQ(GetString(key, u"AutoUpdate"), u"1");
  // The first station's value carries no number and the second one's ends in 1, so the number in
  // the name is the station's index, left out for 0.
  EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"ICAOStation")),
            "XXS0:     |1.500000|50.250000|12.000000|Zero");
  // A station without a name ends with the separator.
  EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"ICAOStation1")),
            "XXS1:     |1.500000|50.250000|12.000000|");
  // The stored 3, 3, 0 and 6 and the old file name must disappear because the location holds the
  // defaults for them. CWFCCityCode was never stored, and the save must not make it either.
  for (LPCWSTR name : {u"CurrentConditionsSource", u"ForecastSource", u"HistoricalSource",
                       u"MaxICAOStations", u"CWFFFilename", u"CWFCCityCode"})
    EXPECT_FALSE(Exists(key, name)) << nvtext::ToUtf8(name);
  // Two is not the default count, so it is written. Once two more stations are added below, the
  // count equals the default and the value goes.
  EXPECT_EQ(GetDword(key, u"ICAOStations"), 2u);
  EXPECT_EQ(GetString(key, u"Longitude"), u"-1.250000");
  EXPECT_EQ(GetString(key, u"Latitude"), u"52.500000");
  EXPECT_EQ(GetString(key, u"Elevation"), u"30.500000");
  EXPECT_EQ(GetString(key, u"Timezone"), u"5.500000");
  EXPECT_EQ(GetString(key, u"TimeZoneID"), u"190");
  EXPECT_EQ(GetString(key, u"TimeZoneName"), u"India Standard Time");
  EXPECT_EQ(GetString(key, u"ManualTimezone"), u"1");
  EXPECT_EQ(GetString(key, u"DayLightSaving"), u"0");
  EXPECT_EQ(GetString(key, u"NumberOfMaps"), u"0");
  EXPECT_EQ(GetString(key, u"CWFCFilename"), u"\\cc.xml");  // trimmed at both ends
  EXPECT_EQ(GetDword(key, u"Options"), 0x500001u);

  // Four stations are the default count.
  AddStation(location, u"XXS2");
  AddStation(location, u"XXS3");
  // A patch holds only what is put into it. TakeStations fills in the stations, so StorePatch can
  // bring them up to date without another list edit.
  LocationPatch stations;
  stations.TakeStations(location);
  ASSERT_TRUE(location.StorePatch(stations));
  EXPECT_FALSE(Exists(key, u"ICAOStations"));

  // What was saved loads back.
  CWeatherForecast back;
  // No code is set on this object: Load finds it through the index, 0 for the list's entry 1.
  // LoadLocation relies on the same thing.
  back.m_Index = 0;
  back.Load(nullptr, false);
  EXPECT_EQ(nvtext::ToUtf8(back.m_CityName.GetText()), "Store Town");
  // ICAOStations is no longer in the key, so the count of 4 comes from the default, and the four
  // station values are read by it.
  EXPECT_EQ(back.GetStationCount(), 4);
  EXPECT_EQ(nvtext::ToUtf8(back.GetStation(0)->m_Name.GetText()), "Zero");
  EXPECT_DOUBLE_EQ(back.m_Longitude, -1.25);
  EXPECT_TRUE(back.m_ManualTimezone);
  EXPECT_EQ(nvtext::ToUtf8(back.m_CustomTemplates[0].GetText()), "\\cc.xml");
}

TEST(LocationStore, AStationWithoutCodeHasItsValueDeleted) {
  const std::u16string key = LocationKey();
  PutString(key, u"ICAOStation1", u"XXOL:     |1.0|1.0|1.0|Old");
  PutString(key, u"ICAOStation3", u"XXBY:     |1.0|1.0|1.0|Beyond");
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  AddStation(location, u"XXS0");
  // A second station whose code is gone.
  AddStation(location, u"XXS1");
  // Only the code is cleared; the station is not taken out of the location. As it formats to an
  // empty text, its old value XXOL has to be deleted, or the next load would bring a different
  // station back in its place.
  location.GetStation(1)->SetCode(u"");
  ASSERT_EQ(ChangeListedCode(kCode, &location), ListEditResult::kDone);
  EXPECT_TRUE(Exists(key, u"ICAOStation"));
  EXPECT_FALSE(Exists(key, u"ICAOStation1"));
  // Values beyond the station count are not touched.
  EXPECT_TRUE(Exists(key, u"ICAOStation3"));
}

TEST(LocationStore, PositionAndTimeZoneAloneAreWritten) {
  const std::u16string key = LocationKey();
  CWeatherForecast location;
  location.m_Index = 1;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  location.m_Longitude = 10.0;
  location.m_Latitude = -20.5;
  location.m_Timezone = -3.75f;
  location.m_TimeZoneID = 12;
  location.SetTimeZoneName(u"Zone");
  location.m_ManualTimezone = true;
  // Writes the position and the zone's offset, id and name, and nothing else. The manual flag set
  // above stays in memory, which the missing ManualTimezone value below proves.
  EXPECT_TRUE(location.SaveTimezoneAndPosition());
  EXPECT_EQ(GetString(key, u"Longitude"), u"10.000000");
  EXPECT_EQ(GetString(key, u"Latitude"), u"-20.500000");
  // The elevation was never set, so this is the value a new location starts with. It is written
  // out all the same: this save does not leave defaults out.
  EXPECT_EQ(GetString(key, u"Elevation"), u"-1000.000000");
  EXPECT_EQ(GetString(key, u"Timezone"), u"-3.750000");
  EXPECT_EQ(GetString(key, u"TimeZoneID"), u"12");
  EXPECT_EQ(GetString(key, u"TimeZoneName"), u"Zone");
  EXPECT_FALSE(Exists(key, u"ManualTimezone"));
  EXPECT_FALSE(Exists(key, u"DayLightSaving"));
  EXPECT_FALSE(Exists(NV_REGISTRY_KEY, u"CityCode2"));
}

TEST(LocationStore, OptionFlagsAreWrittenOnlyWhenAsked) {
  const std::u16string key = LocationKey();
  CWeatherForecast location;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  location.m_Options = 0x700000;
  // Without saving, the call returns the options as they were before: clearing 0x200000 from
  // 0x700000 leaves 0x500000 in memory, while the result is still 0x700000.
  EXPECT_EQ(location.SetOptionFlags(0x200000, false, false), 0x700000);
  EXPECT_EQ(location.m_Options, 0x500000u);
  EXPECT_FALSE(Exists(key, u"Options"));
  // With saving, the result is 1 and no longer the earlier options. The whole value is written,
  // 0x500000 with the new flag making 0x1500000, so the bit cleared only in memory before reaches
  // the key now as well.
  EXPECT_EQ(location.SetOptionFlags(LOCATION_OPTION_TEMPLATE_MAPS_ADDED, true, true), 1);
  EXPECT_EQ(GetDword(key, u"Options"), 0x1500000u);
}

// ---- Weather and time stamps ----------------------------------------------------------------

TEST(LocationStore, WeatherIsSavedOnlyWhileLoaded) {
  SetClock(kNow);
  const std::u16string key = LocationKey();
  StoreObservation(WEATHER_RECORD_CURRENT, Plus(kNow, -10));
  CWeatherForecast location;
  LoadLocation(location);
  AddStation(location, u"XXS0");
  // False clears the memory alone. From here until LoadStoredWeather runs, the location holds less
  // than its key does.
  location.ClearWeatherData(false);
  // Not loaded since the clear: the stored weather must not be wiped.
  EXPECT_FALSE(location.SaveWeatherData(true, true, true));
  EXPECT_TRUE(Exists(key, u"MDC"));

  location.LoadStoredWeather(nullptr, true);
  ASSERT_TRUE(location.m_CurrentRecord.Valid);
  // The record belongs to the station at index 0, which is why it is looked for as MD000 after the
  // save.
  CWeatherRecord* record = location.GetStationRecord(0);
  record->Time = Plus(kNow, -5);
  record->HasTimeOfDay = true;
  record->Temperature.Set(9.0, TEMPERATURE_CELSIUS);
  record->Valid = true;
  CWeatherRecord day;
  day.Time = Time(2009, 10, 15);
  day.TempHigh.Set(18.0, TEMPERATURE_CELSIUS);
  day.Icon = 2;
  day.FromList = true;
  day.Valid = true;
  location.m_ForecastList.AddOrMerge(day, &kNow, false);
  // With only the first flag the station's observation is written and the forecast list is not,
  // although it holds a day. WD001 appears with the second flag.
  EXPECT_TRUE(location.SaveWeatherData(true, false, false));
  EXPECT_TRUE(Exists(key, u"MD000"));
  EXPECT_TRUE(Exists(key, u"MDC"));
  EXPECT_FALSE(Exists(key, u"WD001"));
  EXPECT_TRUE(location.SaveWeatherData(false, true, false));
  EXPECT_TRUE(Exists(key, u"WD001"));
}

TEST(LocationStore, ClearingWithDeleteRemovesTheStoredWeather) {
  SetClock(kNow);
  const std::u16string key = LocationKey();
  // Four observations are stored, but only two stations are added below. The clearing goes by
  // m_MaxICAOStations, 4 here, and not by the station count, so MD002 and MD003 have to go as
  // well.
  for (int i = 0; i < 4; ++i) StoreObservation(i, Plus(kNow, -10));
  for (LPCWSTR name : {u"TD000", u"TD003"}) PutString(key, name, u"TAF");
  StoreObservation(WEATHER_RECORD_CURRENT, Plus(kNow, -10));
  StoreForecastDay(1, Time(2009, 10, 14));
  PutString(key, u"HD001", u"x");
  PutDword(key, u"ActiveICAOStation", 1);
  PutDword(key, u"DownloadResult", 200);
  for (LPCWSTR name : {LOCATION_VALUE_CC_TIMESTAMP, LOCATION_VALUE_FORECAST_TIMESTAMP,
                       LOCATION_VALUE_TIMEZONE_TIMESTAMP, LOCATION_VALUE_IMAGE_TIMESTAMP,
                       LOCATION_VALUE_HISTORICAL_TIMESTAMP})
    PutString(key, name, Stamp(kNow));
  for (LPCWSTR failure : {LOCATION_VALUE_FORECAST_FAILURE, LOCATION_VALUE_IMAGE_FAILURE})
    PutString(key, failure, Stamp(kNow) + u" no connection could be made");
  CWeatherForecast location;
  LoadLocation(location);
  AddStation(location, u"XXS0");
  AddStation(location, u"XXS1");
  ASSERT_EQ(location.m_MaxICAOStations, 4);
  // Numbers 0 to 24 are stored. With 4 stations at most, the range that is cleared ends before 4 +
  // 20 = 24, so AlertCurrentMsg23 is the last to go and AlertCurrentMsg24 stays.
  for (int i = 0; i < 25; ++i) location.SetAlertCurrentMsg(i, u"gusts", 0x400000);
  location.SetAlertMsg(0, u"a");
  location.SetAlertMsg(7, u"a");
  location.SetUserMsg(15, u"u");
  // This makes two values, the text and its expiry time. The clearing has to take both, so both
  // names are in the list below.
  location.SetAlertForecastMsg(u"storm", Plus(kNow, 60), 0x400000);
  // Brings the stored weather into memory, so that the checks on the fields after the clearing
  // have something to prove.
  location.LoadStoredWeather(nullptr, true);
  location.m_ForceDailyFromHourly = true;

  location.ClearWeatherData(true);
  for (LPCWSTR name : {u"MD000",
                       u"MD001",
                       u"MD002",
                       u"MD003",
                       u"TD000",
                       u"TD003",
                       u"MDC",
                       u"WD001",
                       u"HD001",
                       u"ActiveICAOStation",
                       u"DownloadResult",
                       LOCATION_VALUE_CC_TIMESTAMP,
                       LOCATION_VALUE_FORECAST_TIMESTAMP,
                       LOCATION_VALUE_TIMEZONE_TIMESTAMP,
                       LOCATION_VALUE_HISTORICAL_TIMESTAMP,
                       LOCATION_VALUE_FORECAST_FAILURE,
                       u"AlertCurrentMsg00",
                       u"AlertCurrentMsg23",
                       u"AlertMsg00",
                       u"AlertMsg07",
                       u"UserMsg15",
                       u"AlertForecastMsg",
                       u"AlertForecastMsgExpiryUTC"})
    EXPECT_FALSE(Exists(key, name)) << nvtext::ToUtf8(name);
  // Station numbers from MaxICAOStations + 20 on are not the location's.
  EXPECT_TRUE(Exists(key, u"AlertCurrentMsg24"));
  // The maps are no weather: their pictures stay in the cache, and with them what tells of them.
  EXPECT_TRUE(Exists(key, LOCATION_VALUE_IMAGE_TIMESTAMP));
  EXPECT_TRUE(Exists(key, LOCATION_VALUE_IMAGE_FAILURE));
  // This also means that SaveWeatherData refuses to write until the weather is loaded again, as
  // the test before this one shows.
  EXPECT_FALSE(location.m_WeatherLoaded);
  EXPECT_FALSE(location.m_ForceDailyFromHourly);
  EXPECT_EQ(location.m_DownloadResult, 0);
  // Clearing the weather puts the stamps in memory back to a real date long past, so they read as
  // very old. Clearing a stamp through its own save method leaves the year 0 instead, as the next
  // test expects.
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_ForecastTimeStamp)), "2000/01/01 00:00:00");
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_TimezoneTimeStamp)), "2000/01/01 00:00:00");
  EXPECT_EQ(location.m_ForecastList.GetCount(), 0);
  // The stations themselves stay.
  EXPECT_EQ(location.GetStationCount(), 2);
}

TEST(LocationStore, TimeStampsAreWrittenAndCleared) {
  // Every part of this time is different, down to the seconds, so a swapped or dropped part would
  // show in the stored text.
  const SYSTEMTIME now = Time(2009, 10, 14, 12, 34, 56);
  SetClock(now);
  const std::u16string key = LocationKey();
  CWeatherForecast location;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  // Pointers to members let one loop drive the five save methods, each with its value name and the
  // field it must keep in step. A further kind of stamp needs one more row.
  struct Stamped {
    void (CWeatherForecast::*save)(bool);
    LPCWSTR name;
    SYSTEMTIME CWeatherForecast::*field;
  } kinds[] = {
      {&CWeatherForecast::SaveCurrentConditionsTimeStamp, LOCATION_VALUE_CC_TIMESTAMP,
       &CWeatherForecast::m_CurrentConditionsTimeStamp},
      {&CWeatherForecast::SaveForecastTimeStamp, LOCATION_VALUE_FORECAST_TIMESTAMP,
       &CWeatherForecast::m_ForecastTimeStamp},
      {&CWeatherForecast::SaveTimezoneTimeStamp, LOCATION_VALUE_TIMEZONE_TIMESTAMP,
       &CWeatherForecast::m_TimezoneTimeStamp},
      {&CWeatherForecast::SaveImageDownloadTimeStamp, LOCATION_VALUE_IMAGE_TIMESTAMP,
       &CWeatherForecast::m_ImageTimeStamp},
      {&CWeatherForecast::SaveHistoricalTimeStamp, LOCATION_VALUE_HISTORICAL_TIMESTAMP,
       &CWeatherForecast::m_HistoricalTimeStamp},
  };
  for (const Stamped& kind : kinds) {
    (location.*kind.save)(false);
    // False means write: the clock's time must reach both the key and the field. True means clear:
    // the value is deleted and the field's year becomes 0.
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, kind.name)), "2009/10/14 12:34:56")
        << nvtext::ToUtf8(kind.name);
    EXPECT_EQ(nvtext::ToUtf8(Stamp(location.*kind.field)), "2009/10/14 12:34:56");
    (location.*kind.save)(true);
    EXPECT_FALSE(Exists(key, kind.name)) << nvtext::ToUtf8(kind.name);
    EXPECT_EQ((location.*kind.field).wYear, 0);
  }

  // A kind that is switched off has no time stamp.
  location.m_ForecastSource = 0;
  // A stamp from before the kind was switched off. The call asks for a new stamp, yet with the
  // source at 0 the old one must be deleted and none written.
  PutString(key, LOCATION_VALUE_FORECAST_TIMESTAMP, u"2009/10/14 11:00:00");
  location.SaveForecastTimeStamp(false);
  EXPECT_FALSE(Exists(key, LOCATION_VALUE_FORECAST_TIMESTAMP));
  location.m_CurrentConditionsSource = 0;
  location.SaveCurrentConditionsTimeStamp(false);
  EXPECT_FALSE(Exists(key, LOCATION_VALUE_CC_TIMESTAMP));
}

TEST(LocationStore, ResetKeepsIdentityAndMapsAndClearsTheRest) {
  SetClock(kNow);
  const std::u16string key = LocationKey();
  PutString(key, u"CityName", u"Kept");
  PutString(key, u"AutoUpdate", u"0");
  PutString(key, u"DayLightSaving", u"1");
  PutString(key, u"Longitude", u"4.5");
  PutString(key, u"TimeZoneID", u"77");
  PutString(key, u"TimeZoneName", u"Zone");
  PutString(key, u"ManualTimezone", u"1");
  // None of these bits but the lowest is in the value expected after the reset, so a reset that
  // merged instead of replacing would be noticed.
  PutDword(key, u"Options", 0xA00001);
  PutDword(key, u"CurrentConditionsSource", 5);
  PutDword(key, u"ForecastSource", 3);
  PutString(key, u"CWFFFilename", u"\\f.xml");
  PutDword(key, u"ICAOStations", 1);
  PutString(key, u"ICAOStation", u"XXS0:     |1.0|1.0|1.0|Zero");
  PutString(key, u"NumberOfMaps", u"1");
  PutString(MapKey(kCode, 0), u"RadarImageURL", u"http://radar.example/a.gif");
  StoreObservation(WEATHER_RECORD_CURRENT, Plus(kNow, -10));
  PutString(key, LOCATION_VALUE_IMAGE_TIMESTAMP, Stamp(kNow));
  // Not the home location, which is always enabled.
  AddLocation(1, u"XXHM");
  // Entry 2 of the list is index 1, which is set on the object below before it is loaded.
  AddLocation(2, kCode);
  CWeatherForecast location;
  location.m_Index = 1;
  location.Load(nullptr, false);
  ASSERT_EQ(location.GetStationCount(), 1);
  // The stored AutoUpdate of 0 has to arrive in memory first; otherwise finding it unchanged after
  // the reset would say nothing about the reset.
  ASSERT_FALSE(location.m_Enabled);
  ASSERT_TRUE(location.ResetToDefaults());
  EXPECT_EQ(location.m_CurrentConditionsSource, 1);
  EXPECT_EQ(location.m_ForecastSource, 1);
  EXPECT_TRUE(location.m_CustomTemplates[2].IsEmpty());
  EXPECT_EQ(location.m_TimeZoneID, -1);
  EXPECT_TRUE(location.m_TimeZoneName.IsEmpty());
  EXPECT_FALSE(location.m_ManualTimezone);
  // The stored 0xA00001 is replaced and not added to: 0x800000 and 0x200000 are gone, 0x400000 and
  // 0x100000 have come in.
  EXPECT_EQ(location.m_Options, 0x500001u);
  EXPECT_EQ(location.GetStationCount(), 0);
  EXPECT_EQ(location.GetMapCount(), 1);
  EXPECT_EQ(nvtext::ToUtf8(location.m_CityName.GetText()), "Kept");

  // These values are deleted. The image time stamp is among them although the maps stay, unlike in
  // ClearWeatherData(true), which leaves that stamp in place.
  for (LPCWSTR name : {u"CurrentConditionsSource", u"ForecastSource", u"CWFFFilename",
                       u"ICAOStation", u"MDC", LOCATION_VALUE_IMAGE_TIMESTAMP})
    EXPECT_FALSE(Exists(key, name)) << nvtext::ToUtf8(name);
  EXPECT_EQ(GetString(key, u"CityName"), u"Kept");
  EXPECT_EQ(GetString(key, u"AutoUpdate"), u"0");
  EXPECT_EQ(GetString(key, u"DayLightSaving"), u"1");
  // Position and time zone are not deleted but written out with their starting values, so 4.5
  // becomes 0.000000 and the id 77 becomes -1.
  EXPECT_EQ(GetString(key, u"Longitude"), u"0.000000");
  EXPECT_EQ(GetString(key, u"TimeZoneID"), u"-1");
  EXPECT_EQ(GetString(key, u"ManualTimezone"), u"0");
  EXPECT_EQ(GetDword(key, u"Options"), 0x500001u);
  EXPECT_EQ(GetString(key, u"NumberOfMaps"), u"1");
}

// ---- Decisions ------------------------------------------------------------------------------

TEST(LocationStore, ANearlyDueLocationNeedsAnUpdateUnlessNewerDataIsStored) {
  SetUpdateOptions(0x1F8303EF, 60, 240, 480);
  SetClock(kNow);
  const std::u16string key = LocationKey();
  // Current conditions are switched off here and the historical stamp below is only ten minutes
  // old, so the forecast stamp alone decides.
  PutDword(key, u"CurrentConditionsSource", 0);
  StoreForecastDay(1, Time(2009, 10, 14));
  // With the interval of 480 minutes set above, a stamp 477 minutes old is three minutes short of
  // due. CheckUpdateRequired answers 2 for it, and NeedsAutomaticUpdate already counts that as a
  // reason to update.
  PutString(key, LOCATION_VALUE_FORECAST_TIMESTAMP, Stamp(Plus(kNow, -477)));
  PutString(key, LOCATION_VALUE_HISTORICAL_TIMESTAMP, Stamp(Plus(kNow, -10)));
  CWeatherForecast location;
  LoadLocation(location);
  ASSERT_EQ(location.CheckUpdateRequired(kNow, false, false), 2);
  EXPECT_TRUE(location.NeedsAutomaticUpdate(kNow));

  // Another program stored a fresh forecast meanwhile: it is loaded, and nothing is due.
  PutString(key, LOCATION_VALUE_FORECAST_TIMESTAMP, Stamp(Plus(kNow, -5)));
  // Before it says yes, the decision looks at the key again. The object still held the old stamp,
  // so the new one found in the field below shows that it was loaded by this call.
  EXPECT_FALSE(location.NeedsAutomaticUpdate(kNow));
  EXPECT_EQ(nvtext::ToUtf8(Stamp(location.m_ForecastTimeStamp)),
            nvtext::ToUtf8(Stamp(Plus(kNow, -5))));

  // Now the stamp in the key is over the interval too, and it is loaded first, so looking again
  // finds nothing newer and the update stays due.
  PutString(key, LOCATION_VALUE_FORECAST_TIMESTAMP, Stamp(Plus(kNow, -600)));
  location.LoadStoredWeather(nullptr, false);
  EXPECT_TRUE(location.NeedsAutomaticUpdate(kNow));
}

TEST(LocationStore, TimeZoneLookupIsDueByPositionStampWeekdayAndLocalClock) {
  const SYSTEMTIME monday = Time(2009, 10, 19, 10, 0);
  // In the rows 3 means a look-up is due and 1 that it is not. An unknown zone is tried again
  // after some time, even if manual. A known one is due when its stamp is 8 days old or lies
  // ahead, but at 3 days only on a Sunday late enough in the night. Known and manual, it is not
  // due even at 8 days.
  struct Case {
    bool known;  // position, time-zone id and name
    bool manual;
    // The hour counts on the zone's clock: with +4, 01:00 UTC is 05:00 and due, with -3, 05:00 UTC
    // is 02:00 and not. Summer time counts as well: at 03:30 UTC the British zone is at 04:30,
    // although the stored offset is 0.
    float timezone;  // stored; the local clock is the zone's, the zone's offset here
    SYSTEMTIME now;    // also the device clock
    int stampMinutes;  // stamp relative to now
    int expected;
    const char* what;
  } cases[] = {
      {false, false, 0.0f, kNow, -30, 1, "unknown zone, looked up 30 minutes ago"},
      {false, false, 0.0f, kNow, -120, 3, "unknown zone, looked up 2 hours ago"},
      {true, false, 0.0f, kNow, -8 * 1440, 3, "stamp 8 days old"},
      {true, false, 0.0f, kNow, 1440, 3, "stamp a day ahead"},
      {true, false, 0.0f, kNow, -60, 1, "stamp of today"},
      {true, false, 0.0f, monday, -3 * 1440, 1, "3 days old on a Monday"},
      {true, false, 0.0f, Time(2009, 10, 18, 2, 0), -3 * 1440, 1, "Sunday, local 02:00"},
      {true, false, 0.0f, Time(2009, 10, 18, 5, 0), -3 * 1440, 3, "Sunday, local 05:00"},
      {true, false, 4.0f, Time(2009, 10, 18, 1, 0), -3 * 1440, 3, "Sunday 01:00 UTC, local 05:00"},
      {true, false, -3.0f, Time(2009, 10, 18, 5, 0), -3 * 1440, 1, "Sunday 05:00 UTC, local 02:00"},
      {true, false, 0.0f, Time(2009, 10, 18, 3, 30), -3 * 1440, 3, "Sunday 03:30 UTC, British summer 04:30"},
      {true, true, 0.0f, kNow, -8 * 1440, 1, "manual time zone"},
      {false, true, 0.0f, kNow, -120, 3, "manual but unknown"},
  };
  for (const Case& c : cases) {
    SetClock(c.now);
    // The cases share one key, so each round writes every value the decision reads. One left out
    // would carry over from the case before.
    const std::u16string key = LocationKey();
    PutString(key, LOCATION_VALUE_TIMEZONE_TIMESTAMP, Stamp(Plus(c.now, c.stampMinutes)));
    PutString(key, u"Longitude", c.known ? u"1.5" : u"0");
    PutString(key, u"Latitude", c.known ? u"50.5" : u"0");
    // Zones of the device's table with the offsets: Arabian, SA Eastern, GMT.
    const char16_t* zone = c.timezone == 4.0f ? u"165" : c.timezone == -3.0f ? u"70" : u"85";
    PutString(key, u"TimeZoneID", c.known ? zone : u"-1");
    PutString(key, u"TimeZoneName", c.known ? u"Zone Time" : u"");
    PutString(key, u"ManualTimezone", c.manual ? u"1" : u"0");
    // The offset is stored as text with six decimals, the form in which a location's own save
    // writes it.
    WCHAR offset[32];
    swprintf(offset, 32, u"%f", (double)c.timezone);
    PutString(key, u"Timezone", offset);
    CWeatherForecast location;
    LoadLocation(location);
    EXPECT_EQ(location.GetTimezoneUpdateState(c.now), c.expected) << c.what;
  }
}

TEST(LocationStore, TimeZoneIdRefreshesFromTheDatabaseUnlessManualOrNegative) {
  // Static, so that the lambda can count its calls without capturing anything.
  static int calls = 0;
  SetUpdateTimezoneFromDatabase([](CWeatherForecast* location, bool* changed,
                                   bool* daylightSaving) {
    ++calls;
    // The callback sets the offset on the location itself but reports daylight saving through its
    // out parameter. SetTimeZoneId has to carry that over into m_DayLightSaving, which is checked
    // below.
    location->m_Timezone = 2.0f;
    *changed = true;
    *daylightSaving = true;
    return true;
  });
  CWeatherForecast location;
  // An id of -1 stands for no zone, the value a reset leaves, so there is nothing to look up.
  location.SetTimeZoneId(-1);
  EXPECT_EQ(calls, 0);
  location.SetTimeZoneId(31);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(location.m_TimeZoneID, 31);
  EXPECT_FLOAT_EQ(location.m_Timezone, 2.0f);
  EXPECT_TRUE(location.m_DayLightSaving);
  location.m_ManualTimezone = true;
  // For a manual zone the id is taken but the database is not asked, so the offset the user chose
  // is not overwritten.
  location.SetTimeZoneId(40);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(location.m_TimeZoneID, 40);
  // The hook is not part of the location, so it is taken out here; this also gives the case
  // without a database that follows.
  SetUpdateTimezoneFromDatabase(nullptr);
  location.m_ManualTimezone = false;
  location.SetTimeZoneId(41);  // no database: only the id
  EXPECT_EQ(location.m_TimeZoneID, 41);

  SYSTEMTIME t = Time(2009, 10, 14, 10, 0);
  // The offset is in hours east of UTC and is subtracted: 10:00 less 5 hours 30 minutes is 04:30
  // on the same day.
  location.m_Timezone = 5.5f;
  location.LocationTimeToUTC(&t);
  EXPECT_EQ(nvtext::ToUtf8(Stamp(t)), "2009/10/14 04:30:00");
}

// With any set, the stations decide: none gives false, one with a code or only a position gives
// true. Without it, the rows go by the source: 0, 3, 4 and 5 give true, 0 and 5 with no station at
// all, while 1 and 6 give false, 6 in spite of a station.
TEST(LocationStore, StationDataBySource) {
  struct Case {
    int source;
    int stations;  // 0 none, 1 with a code, 2 without code but with a position
    bool any;
    bool expected;
  } cases[] = {
      {1, 0, true, false}, {1, 1, true, true},   {1, 2, true, true},   {7, 1, true, true},
      {0, 0, false, true}, {5, 0, false, true},  {1, 0, false, false}, {4, 1, false, true},
      {3, 2, false, true}, {6, 1, false, false},
  };
  for (const Case& c : cases) {
    CWeatherForecast location;
    location.m_CurrentConditionsSource = c.source;
    if (c.stations == 1) AddStation(location, u"XXS0");
    // Takes away the code, the longitude and the elevation and leaves the latitude of 50.25, so
    // one coordinate that is not zero is enough to count as a position.
    if (c.stations == 2) {
      AddStation(location, u"XXS0");
      location.GetStation(0)->SetCode(u"");
      location.GetStation(0)->m_Elevation = 0.0f;
      location.GetStation(0)->m_Longitude = 0.0f;
    }
    EXPECT_EQ(location.HasStationData(c.any), c.expected)
        << "source " << c.source << " stations " << c.stations << " any " << c.any;
  }
}

// ---- Custom templates -----------------------------------------------------------------------

TEST(LocationStore, TemplatePathFallsBackToTheInstallationTemplates) {
  DataPaths().Load();
  PutDeviceFile("\\Storage Card\\mine\\here.xml");
  PutDeviceFile("\\program files\\quelmor\\nimbova\\templates\\moved.xml");
  // A path that exists is used as it is. Otherwise the part after the last separator, of either
  // kind, or the whole name if it has none, is looked for in the installation's templates folder.
  // An empty result means that neither place has the file.
  struct Case {
    const char16_t* name;
    const char* expected;
  } cases[] = {
      {u"\\Storage Card\\mine\\here.xml", "\\Storage Card\\mine\\here.xml"},
      {u"\\Storage Card\\gone\\moved.xml",
       "\\program files\\quelmor\\nimbova\\templates\\moved.xml"},
      {u"/other/install/moved.xml", "\\program files\\quelmor\\nimbova\\templates\\moved.xml"},
      {u"moved.xml", "\\program files\\quelmor\\nimbova\\templates\\moved.xml"},
      {u"\\Storage Card\\gone\\missing.xml", ""},
      {u"", ""},
  };
  for (const Case& c : cases) {
    const SharedString path = GetTemplatePath(c.name);
    EXPECT_EQ(nvtext::ToUtf8(path.IsEmpty() ? u"" : path.GetText()), c.expected)
        << nvtext::ToUtf8(c.name);
  }
  EXPECT_TRUE(GetTemplatePath(nullptr).IsEmpty());
}

// A template away for a while (a card taken out) is that run's failure, told in the status: the
// sources and the files stay as the person set them.
TEST(LocationStore, UpdaterLoadKeepsSourcesWhoseTemplateIsMissing) {
  DataPaths().Load();
  // Makes the loads below behave as the updater's. Only there are template paths checked at load;
  // the test after this one shows a load without that.
  SetUpdaterLocationBuild(true);
  const std::u16string key = LocationKey();
  PutDword(key, u"CurrentConditionsSource", 4);
  PutString(key, u"CWFCFilename", u"\\Storage Card\\gone\\cc.xml");
  PutString(key, u"CWFCCityCode", u"123");
  PutDword(key, u"ForecastSource", 3);
  PutString(key, u"CWFFFilename", u"\\Storage Card\\gone\\fc.xml");
  PutString(key, u"CWFFCityCode", u"123");
  PutDword(key, u"HistoricalSource", 3);
  PutString(key, u"CWHFFilename", u"\\Storage Card\\hist.xml");
  // Of the three files only this one exists, so the load meets a template that is there next to
  // two that are not, and must leave all three sources alone.
  PutDeviceFile("\\Storage Card\\hist.xml");
  PutString(key, u"CWHFCityCode", u"  456 ");
  CWeatherForecast location;
  LoadLocation(location);
  EXPECT_EQ(location.m_CurrentConditionsSource, 4);
  EXPECT_EQ(GetDword(key, u"CurrentConditionsSource"), 4u);
  EXPECT_EQ(location.m_ForecastSource, 3);
  EXPECT_EQ(GetDword(key, u"ForecastSource"), 3u);
  EXPECT_EQ(GetString(key, u"CWFFFilename"), u"\\Storage Card\\gone\\fc.xml");
  EXPECT_EQ(location.m_HistoricalSource, 3);
  EXPECT_EQ(GetDword(key, u"HistoricalSource"), 3u);
  // Loaded as stored (not trimmed); the values stay in the key.
  EXPECT_EQ(nvtext::ToUtf8(location.m_CustomTemplates[5].GetText()), "  456 ");
  EXPECT_EQ(GetString(key, u"CWFCFilename"), u"\\Storage Card\\gone\\cc.xml");

  // The same file in the installation's templates folder: used, in memory only.
  PutDword(key, u"CurrentConditionsSource", 5);
  // With the same file name in the templates folder, the fallback of GetTemplatePath now succeeds,
  // and the second load puts that path in memory. The key keeps the card's path, so the person's
  // own file is used again once the card is back.
  PutDeviceFile("\\program files\\quelmor\\nimbova\\templates\\cc.xml");
  location.Load(nullptr, false);
  EXPECT_EQ(location.m_CurrentConditionsSource, 5);
  EXPECT_EQ(nvtext::ToUtf8(location.m_CustomTemplates[0].GetText()),
            "\\program files\\quelmor\\nimbova\\templates\\cc.xml");
  EXPECT_EQ(GetString(key, u"CWFCFilename"), u"\\Storage Card\\gone\\cc.xml");

  // An empty file text never resolves, and the source stays all the same.
  PutString(key, u"CWFCFilename", u"");
  location.Load(nullptr, false);
  EXPECT_EQ(location.m_CurrentConditionsSource, 5);
  EXPECT_EQ(GetDword(key, u"CurrentConditionsSource"), 5u);
}

TEST(LocationStore, OtherProgramsLoadTemplatesWithoutChecks) {
  const std::u16string key = LocationKey();
  PutDword(key, u"CurrentConditionsSource", 4);
  PutString(key, u"CWFCFilename", u"\\Storage Card\\gone\\cc.xml");
  PutString(key, u"NumberOfMaps", u"1");
  PutString(MapKey(kCode, 0), u"RadarImageURL", u"http://radar.example/a.gif");
  CWeatherForecast location;
  LoadLocation(location);
  EXPECT_EQ(location.m_CurrentConditionsSource, 4);
  EXPECT_EQ(GetDword(key, u"CurrentConditionsSource"), 4u);
  // The path is taken over as stored even though no such file exists, since
  // SetUpdaterLocationBuild was not called here.
  EXPECT_EQ(nvtext::ToUtf8(location.m_CustomTemplates[0].GetText()),
            "\\Storage Card\\gone\\cc.xml");
  EXPECT_TRUE(location.m_CustomTemplates[1].IsEmpty());
  // No crop settings are written outside the updater.
  EXPECT_FALSE(Exists(MapKey(kCode, 0), u"RadarCropCenterX"));
}

// ---- Maps -----------------------------------------------------------------------------------

TEST(LocationStore, CropSettingsLoadWithDefaultsAndALoadWritesNone) {
  const std::u16string key = MapKey(kCode, 0);
  CWeatherForecast owner;
  owner.SetCityCode(kCode);
  CMapImage map;
  map.SetRegistryKey(&owner, 0);
  // Values other than the defaults are set first, so the load has to put them back: 1 becomes 30,
  // 7 becomes 100 and true becomes false. The result is false because nothing was stored, but the
  // defaults are filled in all the same.
  map.SetRadarCropCenterX(1);
  map.SetCroppedZoom(7);
  map.SetDisplayRadarImage(true);
  EXPECT_FALSE(map.LoadCropSettings());
  EXPECT_EQ(map.GetRadarCropCenterX(), 30);
  EXPECT_EQ(map.GetRadarCropCenterY(), 30);
  EXPECT_EQ(map.GetCroppedZoom(), 100);
  EXPECT_FALSE(map.GetDisplayRadarImage());

  // Stored under the map found by its address while the location is listed.
  AddLocation(1, kCode);
  PutString(LocationKey(), u"NumberOfMaps", u"1");
  PutString(key, u"RadarImageURL", u"http://radar.example/a.gif");
  // The address must be on the map before the copy is taken: StoreMapChanges finds the stored map
  // by it, and set later it would itself count as a change.
  map.m_URL.Set(u"http://radar.example/a.gif");
  // The map still holds the defaults from the load above, so all four settings changed below
  // differ from this copy and are written.
  const CMapValues before = CMapValues::Of(map);
  map.SetRadarCropCenterX(120);
  map.SetRadarCropCenterY(80);
  map.SetCroppedZoom(150);
  map.SetDisplayRadarImage(true);
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  CMapImage back;
  back.SetRegistryKey(&owner, 0);
  EXPECT_TRUE(back.LoadCropSettings());
  EXPECT_EQ(back.GetRadarCropCenterX(), 120);
  EXPECT_EQ(back.GetRadarCropCenterY(), 80);
  EXPECT_EQ(back.GetCroppedZoom(), 150);
  EXPECT_TRUE(back.GetDisplayRadarImage());
  // The zoom is not needed for the set to count as present.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, key.c_str(), u"CroppedZoom"));
  EXPECT_TRUE(back.LoadCropSettings());
  // The object held 150 from the load before, so 100 shows that a missing zoom is set to its
  // default and not left as it was.
  EXPECT_EQ(back.GetCroppedZoom(), 100);

  // An updater load of a map that lacks some takes their defaults and writes nothing (the
  // location may have been removed meanwhile; every program reads the same defaults).
  SetUpdaterLocationBuild(true);
  // The setting that the world map cases below use for automatic images off. The count of exactly
  // 2 asserted here leaves no room for an added map.
  PutDword(NV_REGISTRY_KEY, u"Options", 1);
  const std::u16string other = MapKey(kCode, 1);
  PutString(LocationKey(), u"NumberOfMaps", u"2");
  PutString(other, u"RadarImageURL", u"http://radar.example/b.gif");
  // Only one value of the set is stored. The load must keep this 55 and fill in just the others,
  // without writing them back.
  PutDword(other, u"RadarCropCenterX", 55);
  CWeatherForecast location;
  LoadLocation(location);
  ASSERT_EQ(location.GetMapCount(), 2);
  EXPECT_EQ(location.GetMap(1)->GetRadarCropCenterX(), 55);
  EXPECT_EQ(location.GetMap(1)->GetRadarCropCenterY(), 30);
  EXPECT_EQ(location.GetMap(1)->GetCroppedZoom(), 100);
  EXPECT_FALSE(Exists(other, u"RadarCropCenterY"));
  EXPECT_FALSE(Exists(other, u"DisplayRadarImage"));
  EXPECT_FALSE(Exists(key, u"CroppedZoom"));
}

// A map's change is written as what differs from the values it was loaded with, under the
// stored map that has its address, while its location is listed.
TEST(LocationStore, MapSettingsSwitchesAndAnimation) {
  // The program's folders have to be known before the thumbnail is deleted from the cache folder
  // further down.
  DataPaths().Load();
  const std::u16string key = MapKey(kCode, 0);
  CWeatherForecast owner;
  owner.SetCityCode(kCode);
  CMapImage map;
  map.SetRegistryKey(&owner, 0);
  map.m_URL.Set(u"http://radar.example/c.gif");
  // Not listed: nothing is stored, and no key is made.
  CMapValues before = CMapValues::Of(map);
  // The copy taken before this line is used again after the location is listed. The refused store
  // must not count as done: Animate still differs from the copy then and is written with the rest.
  map.m_Animate = true;
  EXPECT_FALSE(StoreMapChanges(map, before, u"test"));
  EXPECT_FALSE(Exists(key, u"Animate"));

  AddLocation(1, kCode);
  PutString(LocationKey(), u"NumberOfMaps", u"1");
  PutString(key, u"RadarImageURL", u"http://radar.example/c.gif");
  // Stored without the map knowing, as another program would do it. The map in memory holds
  // something else, but that has not changed since the copy, so it must not overwrite this 5.
  PutDword(key, u"DisplayX", 5);
  map.SetStaticImage(true);
  map.SetResizeWidth(320);
  // The fields are x, y, latitude and longitude. The array counts from 0 and the value names from
  // 1, so this point is stored as CalX1, CalLat1 and CalLong1. The second point is untouched, and
  // so CalX2 is not made.
  map.m_Calibration[0] = {10, 20, 51.5, -0.5};
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetDword(key, u"Animate"), 1u);
  EXPECT_EQ(GetDword(key, u"StaticImage"), 1u);
  EXPECT_EQ(GetDword(key, u"ResizeWidth"), 320u);
  EXPECT_EQ(GetDword(key, u"CalX1"), 10u);
  EXPECT_EQ(GetString(key, u"CalLat1"), u"51.500000");
  EXPECT_EQ(GetString(key, u"CalLong1"), u"-0.500000");
  // What did not change is not written: the view another program stored stays, and values
  // never stored are not made.
  EXPECT_EQ(GetDword(key, u"DisplayX"), 5u);
  EXPECT_FALSE(Exists(key, u"AnimateTotalImages"));
  EXPECT_FALSE(Exists(key, u"EnableResize"));
  EXPECT_FALSE(Exists(key, u"CalX2"));

  CMapImage back;
  back.SetRegistryKey(&owner, 0);
  back.LoadDisplaySettings();
  EXPECT_TRUE(back.m_StaticImage);
  EXPECT_TRUE(back.m_Animate);
  EXPECT_EQ(back.m_Calibration[0].y, 20);
  EXPECT_DOUBLE_EQ(back.m_Calibration[0].longitude, -0.5);

  // Only the values that differ from the ones given: a frame count changed elsewhere stays.
  before = CMapValues::Of(map);
  // The key now says 0 while the map in memory still says animated, as its copy does. As the two
  // agree, Animate is not written and the 0 survives.
  PutDword(key, u"Animate", 0);
  map.m_AnimateTotalImages = 6;
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetDword(key, u"AnimateTotalImages"), 6u);
  EXPECT_EQ(GetDword(key, u"Animate"), 0u);

  // A new address forgets the last download's checks.
  PutDword(key, u"ImageCRC", 77);
  // The copy must be taken before the address changes: the key still has c.gif, so the stored map
  // can only be found by the old address, and the new one is then written there as a change.
  before = CMapValues::Of(map);
  map.m_URL.Set(u"http://radar.example/d.gif");
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetString(key, u"RadarImageURL"), u"http://radar.example/d.gif");
  EXPECT_FALSE(Exists(key, u"ImageCRC"));

  // Switching a map deletes the location's thumbnail, which is made again from its maps.
  const std::string thumbnail = "\\program files\\quelmor\\nimbova\\cache\\XXST-thumb.jpg";
  PutDeviceFile(thumbnail);
  before = CMapValues::Of(map);
  // Flipped and not set to a fixed value, so it is a change whatever the map held before; the
  // expected value below is worked out from it.
  map.m_Enable = !map.m_Enable;
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetDword(key, u"Enable"), map.m_Enable ? 1u : 0u);
  EXPECT_FALSE(DeviceFileExists(thumbnail));
  // A missing thumbnail is no failure; another folder can be named.
  owner.DeleteThumbnail(nullptr);
  PutDeviceFile("\\temp\\XXST-thumb.jpg");
  owner.DeleteThumbnail(u"\\temp");
  EXPECT_FALSE(DeviceFileExists("\\temp\\XXST-thumb.jpg"));

  // A map deleted meanwhile (the stored map 0 has another address now) takes nothing.
  PutString(key, u"RadarImageURL", u"http://radar.example/other.gif");
  // Map and copy both have the address d.gif, while the key now has other.gif at this place.
  // Nothing matches, so the change is refused instead of ending up on somebody else's map.
  before = CMapValues::Of(map);
  map.m_Animate = false;
  EXPECT_FALSE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetDword(key, u"Animate"), 0u);
  EXPECT_EQ(GetDword(key, u"AnimateTotalImages"), 6u);
}

TEST(LocationStore, AddedMapsAreNumberedAndCountedWhenTheListIsSaved) {
  const std::u16string key = LocationKey();
  PutString(key, u"NumberOfMaps", u"3");
  // All three maps share one address and still load as three, so a location may hold the same
  // address more than once.
  for (int i = 0; i < 3; ++i)
    PutString(MapKey(kCode, i), u"RadarImageURL", u"http://radar.example/a.gif");
  CWeatherForecast location;
  LoadLocation(location);
  ASSERT_EQ(location.GetMapCount(), 3);
  CMapImage* first = location.GetMap(0);

  // Without an argument AddMap makes the map itself and appends it in memory only: the stored
  // count below is still 3. ReplaceStoredMaps is what writes the new map and the count.
  CMapImage* map = location.AddMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(location.GetMapCount(), 4);
  EXPECT_EQ(location.GetMap(3), map);
  // Pointers to earlier maps must stay valid when the list grows, since callers such as this test
  // hold on to them.
  EXPECT_EQ(location.GetMap(0), first);
  EXPECT_EQ(map->m_Index, 3);
  EXPECT_EQ(map->m_Owner, &location);
  EXPECT_EQ(nvtext::ToUtf8(map->GetKeyPath()), "SOFTWARE\\Quelmor\\Nimbova\\XXST\\Map3");
  EXPECT_EQ(GetString(key, u"NumberOfMaps"), u"3");

  map->m_URL.Set(u"http://radar.example/new.gif");
  map->m_Enable = true;
  map->SetDone(true);
  first->SetDone(true);
  EXPECT_TRUE(ReplaceStoredMaps(&location));
  EXPECT_EQ(GetString(key, u"NumberOfMaps"), u"4");
  EXPECT_EQ(GetString(MapKey(kCode, 3), u"RadarImageURL"), u"http://radar.example/new.gif");
  // The map is written whole, with the values a new CMapImage holds. The crop centre is therefore
  // stored as 0, not as the 30 that LoadCropSettings takes when the value is missing.
  EXPECT_EQ(GetDword(MapKey(kCode, 3), u"RadarCropCenterX"), 0u);
  EXPECT_EQ(GetDword(MapKey(kCode, 3), u"ResizeWidth"), 240u);

  location.ClearMapsDoneFlags();
  EXPECT_FALSE(map->IsDone());
  EXPECT_FALSE(first->IsDone());

  // Its code is on no list entry, so replacing the maps is refused, as other writes for unlisted
  // locations are.
  CWeatherForecast unlisted;
  unlisted.SetCityCode(u"XXEM");
  EXPECT_FALSE(ReplaceStoredMaps(&unlisted));
}

namespace {

// Passed to the thread by address while it lives on the test's stack, so the test has to wait for
// the thread before it returns.
struct MapAdder {
  CWeatherForecast* location;
  HANDLE started;
};

DWORD AddMapWhenFree(LPVOID parameter) {
  auto* adder = static_cast<MapAdder*>(parameter);
  // Set just before the call, so the waiting side knows that the thread is running. That it is
  // really held up in AddMap is shown by the short wait that times out.
  SetEvent(adder->started);
  (void)adder->location->AddMap();
  return 0;
}

}  // namespace

TEST(LocationStore, MapsAreAddedTakenOutAndSwappedWithTheirKeysFollowing) {
  CWeatherForecast location;
  location.SetCityCode(kCode);
  // Its values are written while it is listed.
  AddLocation(1, kCode);
  // Grown one by one past any first capacity: every earlier map stays where it was.
  std::vector<CMapImage*> added;
  for (int i = 0; i < 40; ++i) {
    // The location takes over ownership; the plain pointer it returns is kept only to compare
    // places later and must not be deleted.
    auto map = std::make_unique<CMapImage>();
    map->m_URL.Set(nvtext::FromUtf8("m" + std::to_string(i)).c_str());
    added.push_back(location.AddMap(std::move(map)));
    ASSERT_EQ(location.GetMapCount(), i + 1);
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(location.GetMap(i), added[(size_t)i]);
  EXPECT_EQ(location.AddMap(nullptr), nullptr);
  EXPECT_EQ(location.GetMapCount(), 40);

  // One out of the middle: handed over whole, the later ones move up with their keys.
  std::unique_ptr<CMapImage> removed = location.RemoveMap(20);
  ASSERT_EQ(removed.get(), added[20]);
  EXPECT_EQ(nvtext::ToUtf8(removed->m_URL.GetText()), "m20");
  ASSERT_EQ(location.GetMapCount(), 39);
  EXPECT_EQ(location.GetMap(19), added[19]);
  EXPECT_EQ(location.GetMap(20), added[21]);
  EXPECT_EQ(location.GetMap(20)->m_Index, 20);
  EXPECT_EQ(nvtext::ToUtf8(location.GetMap(38)->GetKeyPath()), "SOFTWARE\\Quelmor\\Nimbova\\XXST\\Map38");
  // One below the range, one past its end with 39 maps left, and one far beyond. Each gives null
  // and leaves the list as it is.
  for (int index : {-1, 39, 1000}) EXPECT_EQ(location.RemoveMap(index), nullptr) << index;
  EXPECT_EQ(location.GetMapCount(), 39);

  // After the removal the last map, added[39], is at 38, so the swap brings it to the front. The
  // index belongs to the place and not to the map, so both indexes read as before for their
  // places.
  EXPECT_TRUE(location.SwapMaps(0, 38));
  EXPECT_EQ(location.GetMap(0), added[39]);
  EXPECT_EQ(location.GetMap(0)->m_Index, 0);
  EXPECT_EQ(location.GetMap(38)->m_Index, 38);
  EXPECT_FALSE(location.SwapMaps(0, 39));
  EXPECT_EQ(location.GetMap(0), added[39]);

  // Emptied by removal, the list stores its count of 0; cleared, it leaves the count alone.
  while (location.GetMapCount() > 0) (void)location.RemoveMap(0);
  EXPECT_TRUE(ReplaceStoredMaps(&location));
  EXPECT_EQ(GetString(LocationKey(), u"NumberOfMaps"), u"0");
}

TEST(LocationStore, AMapIsAddedOnlyWhileTheLocationIsFree) {
  CWeatherForecast location;
  location.SetCityCode(kCode);
  (void)location.AddMap();
  (void)location.AddMap();
  (void)location.AddMap();
  // Declared outside the locked block, so the removed map is still alive when the lock is given up
  // and is destroyed only at the end of the test.
  std::unique_ptr<CMapImage> middle;
  MapAdder adder{&location, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_NE(adder.started, nullptr);
  HANDLE thread = nullptr;
  {
    // Held until the end of the block. The calls made inside it by this same thread must go
    // through, while AddMap on the other thread has to wait.
    CAutoLock lock = location.Lock();
    thread = CreateThread(nullptr, 0, AddMapWhenFree, &adder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(adder.started, 10000), (DWORD)WAIT_OBJECT_0);
    // The holder of the lock sees the list as it left it while the other thread waits.
    EXPECT_EQ(WaitForSingleObject(thread, 50), (DWORD)WAIT_TIMEOUT);
    middle = location.RemoveMap(1);
    EXPECT_EQ(location.GetMapCount(), 2);
    EXPECT_EQ(location.GetMap(1)->m_Index, 1);
  }
  // The thread must be finished before the handles are closed and before the location and adder it
  // uses go out of scope.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(adder.started);
  // Three maps less the removed one plus the one from the thread make three. The late map gets
  // index 2, the place after the two that were left, so its number was worked out after the
  // removal.
  EXPECT_EQ(location.GetMapCount(), 3);
  EXPECT_EQ(location.GetMap(2)->m_Index, 2);
}

namespace {

// Two locations with maps of their own: the home one and another, in list order.
void PutMap(const std::u16string& code, int index, LPCWSTR url, bool enabled) {
  // Writes only the address and the switch. The caller has to store NumberOfMaps as well, as every
  // test below does.
  PutString(MapKey(code, index), u"RadarImageURL", url);
  PutDword(MapKey(code, index), u"Enable", enabled ? 1 : 0);
}

// Asks the program for the address and does not spell it out, so the tests compare with whatever
// it builds. An empty location is enough, since the call needs none of its settings here.
std::u16string WorldMapURL() {
  CWeatherForecast location;
  SharedString url;
  location.GetWorldMapURL(0, url);
  return url.GetText();
}

}  // namespace

TEST(LocationStore, OnlyTheHomeLocationGetsTheWorldMap) {
  SetUpdaterLocationBuild(true);
  AddLocation(1, u"XXOT");
  AddLocation(2, u"XXHM");
  // HomeCity counts from 0, so 1 means the second entry, XXHM.
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 1);
  PutString(Key(u"XXOT"), u"NumberOfMaps", u"1");
  PutMap(u"XXOT", 0, u"http://radar.example/other.gif", true);
  PutString(Key(u"XXHM"), u"NumberOfMaps", u"1");
  PutMap(u"XXHM", 0, u"http://radar.example/home.gif", true);
  LoadCityIDs(nullptr, false);

  CWeatherForecast* home = GetLocation(1);
  ASSERT_NE(home, nullptr);
  ASSERT_EQ(home->GetMapCount(), 2);
  // The location's own map keeps place 0 and the world map is appended after it. The count and the
  // address are already in the key once the load is done, with no separate save by the caller.
  EXPECT_EQ(home->FindWorldMap(0), 1);
  EXPECT_TRUE(home->GetMap(1)->m_Enable);
  EXPECT_EQ(GetString(Key(u"XXHM"), u"NumberOfMaps"), u"2");
  EXPECT_EQ(GetString(MapKey(u"XXHM", 1), u"RadarImageURL"), WorldMapURL());
  EXPECT_EQ(GetDword(MapKey(u"XXHM", 1), u"Enable"), 1u);
  // Another location never gets it.
  EXPECT_EQ(GetLocation(0)->GetMapCount(), 1);
  EXPECT_EQ(GetString(Key(u"XXOT"), u"NumberOfMaps"), u"1");

  // Loaded again, the home location has it already: nothing more is added.
  LoadCityIDs(nullptr, false);
  // A second load must recognise the stored world map; otherwise every start of the updater would
  // add another.
  EXPECT_EQ(GetLocation(1)->GetMapCount(), 2);
  ExitLocationList();
}

TEST(LocationStore, NoWorldMapWithoutOwnMapsOrWhenAnotherLocationShowsIt) {
  // A home location with an enabled map of its own gets the world map when no other enabled
  // location shows it and automatic images are on. Three rows break one of these conditions each;
  // the one with the disabled location shows that such a location does not stand in the way.
  struct Case {
    bool homeMapEnabled;
    bool otherHasWorldMap;
    bool otherEnabled;
    bool imagesOff;
    bool added;
    const char* what;
  } cases[] = {
      {false, false, true, false, false, "home map switched off"},
      {true, true, true, false, false, "another enabled location has it"},
      {true, true, false, false, true, "the location that has it is disabled"},
      {true, false, true, true, false, "automatic images off"},
  };
  SetUpdaterLocationBuild(true);
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 1);
  int n = 0;
  for (const Case& c : cases) {
    // Fresh codes for each case.
    const std::u16string other = u"XXO" + std::u16string(1, (char16_t)(u'0' + n));
    const std::u16string home = u"XXH" + std::u16string(1, (char16_t)(u'0' + n));
    ++n;
    AddLocation(1, other);
    AddLocation(2, home);
    PutDword(NV_REGISTRY_KEY, u"Options", c.imagesOff ? 1 : 0);
    PutString(Key(other), u"AutoUpdate", c.otherEnabled ? u"1" : u"0");
    PutString(Key(other), u"NumberOfMaps", u"1");
    // The text returned by WorldMapURL is a temporary that lives until the end of this statement,
    // so its pointer stays good for the whole call of PutMap.
    PutMap(other, 0, c.otherHasWorldMap ? WorldMapURL().c_str() : u"http://radar.example/o.gif",
           true);
    PutString(Key(home), u"NumberOfMaps", u"1");
    PutMap(home, 0, u"http://radar.example/home.gif", c.homeMapEnabled);
    LoadCityIDs(nullptr, false);
    ASSERT_EQ(GetLocationCount(), 2) << c.what;
    EXPECT_EQ(GetLocation(1)->GetMapCount(), c.added ? 2 : 1) << c.what;
    EXPECT_EQ(GetString(Key(home), u"NumberOfMaps"), c.added ? u"2" : u"1") << c.what;
    // Lets go of the loaded locations before entries 1 and 2 are written with the codes of the
    // next case.
    ClearLocationData();
  }
  ExitLocationList();
}

TEST(LocationStore, AWorldMapOfALaterLocationIsSeenOnTheFirstLoad) {
  // The home location comes first in the list; a later location already shows the world map
  // (it was home before). Loaded in list order, the later one is not loaded yet when the home
  // location is: the world map must still not be added a second time.
  SetUpdaterLocationBuild(true);
  AddLocation(1, u"XXHM");
  AddLocation(2, u"XXOT");
  // Index 0 makes the first entry the home location, so it is loaded before the one that already
  // shows the world map.
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 0);
  PutString(Key(u"XXHM"), u"NumberOfMaps", u"1");
  PutMap(u"XXHM", 0, u"http://radar.example/home.gif", true);
  PutString(Key(u"XXOT"), u"NumberOfMaps", u"1");
  PutMap(u"XXOT", 0, WorldMapURL().c_str(), true);
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 2);
  EXPECT_EQ(GetLocation(0)->GetMapCount(), 1);
  EXPECT_EQ(GetString(Key(u"XXHM"), u"NumberOfMaps"), u"1");

  // Once the other location is disabled, the home location gets it after the whole load.
  PutString(Key(u"XXOT"), u"AutoUpdate", u"0");
  // The changed AutoUpdate is only in the key, so this load has to read the other location anew.
  // Were the loaded one kept, it would still count as enabled and keep the world map away from
  // home.
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(GetLocation(0)->GetMapCount(), 2);
  EXPECT_EQ(GetString(Key(u"XXHM"), u"NumberOfMaps"), u"2");
  ExitLocationList();
}
