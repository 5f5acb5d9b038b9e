// What the settings program takes in of another program's changes to the stored locations: the
// list's additions, removals and home location since the program read it, and one location's
// settings stored while its editor was open.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "settings/locations/LocationAsOpened.h"
#include "settings/locations/SettingsLocationList.h"
#include "settings/locations/StoredLocationList.h"

namespace {

const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

std::u16string Key(LPCWSTR code) { return std::u16string(NV_REGISTRY_KEY u"\\") + code; }

// What another program does: the numbered code, and the location's name under its key.
void StoreAt(int number, LPCWSTR code, LPCWSTR name) {
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(number).c_str(), code));
  ASSERT_TRUE(WriteSettingString(nullptr, Key(code).c_str(), u"CityName", name));
}

void StoreHome(int index) {
  ASSERT_TRUE(WriteSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", (DWORD)index));
}

// Another program's whole list (each location named by its code) and its home location.
void StoreList(std::initializer_list<LPCWSTR> codes, int home) {
  int number = 0;
  for (LPCWSTR code : codes) StoreAt(++number, code, code);
  StoreHome(home);
}

std::string Text(const SharedString& text) {
  return text.IsEmpty() ? "" : nvtext::ToUtf8(text.GetText());
}

std::vector<std::string> LoadedCodes() {
  std::vector<std::string> codes;
  for (int i = 0; i < GetLocationCount(); ++i) codes.push_back(Text(GetLocation(i)->m_CityCode));
  return codes;
}

std::vector<std::string> StoredCodes() {
  std::vector<std::string> codes;
  std::u16string code;
  for (int n = 1; ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(n).c_str(), &code);
       ++n)
    codes.push_back(nvtext::ToUtf8(code));
  return codes;
}

class StoredListChanges : public ::testing::Test {
 protected:
  // The list as the settings program loads it at start (which notes the stored list).
  static void LoadAsAtStart() {
    InitSettingsLocationList();
    LoadCityIDs(nullptr, false);
  }
  void TearDown() override { ClearLocationData(); }
};

using Codes = std::vector<std::string>;

}  // namespace

// Another program adds a location and makes it home, and removes one: the loaded list takes the
// added one in (read from its key) and HomeCity names it at its index; the removed one goes,
// unless an editor has it open; a "<New>" slot is no other program's location.
TEST_F(StoredListChanges, AnotherProgramsAdditionsRemovalsAndHomeAreTakenIn) {
  StoreList({u"AAAA0001", u"BBBB0002", u"CCCC0003"}, 0);
  LoadAsAtStart();

  // The updater's list: A dropped, D added and made home.
  StoreList({u"BBBB0002", u"CCCC0003", u"DDDD0004"}, 2);
  EXPECT_TRUE(TakeStoredLocationListChanges(nullptr));
  EXPECT_EQ(LoadedCodes(), (Codes{"BBBB0002", "CCCC0003", "DDDD0004"}));
  EXPECT_EQ(Text(GetLocation(2)->m_CityName), "DDDD0004");
  EXPECT_EQ(GetHomeCityIndex(), 2);
  EXPECT_FALSE(TakeStoredLocationListChanges(nullptr)) << "nothing changed since";

  // Removed while its editor is open: kept. A placeholder of a new slot: not taken in.
  CWeatherForecast* edited = GetLocation(0);
  StoreList({u"CCCC0003", u"DDDD0004", u"<New>"}, 1);
  EXPECT_FALSE(TakeStoredLocationListChanges(edited));
  EXPECT_EQ(LoadedCodes(), (Codes{"BBBB0002", "CCCC0003", "DDDD0004"}));
  EXPECT_EQ(GetLocation(0), edited);
  EXPECT_EQ(GetHomeCityIndex(), 2) << "the home stored as number 1 is D, here at 2";
}

// Before the list was ever noted nothing can be told, and what was stored then counts as known.
// What this program changed and has not written stays: a code changed in memory is not taken for
// a removal, nor its old stored code for an addition, nor a number its own removal took out.
TEST_F(StoredListChanges, ThisProgramsOwnUnwrittenChangesStay) {
  StoreAt(1, u"AAAA0001", u"Aton");
  StoreAt(2, u"BBBB0002", u"Bton");
  CLocationListHooks hooks;
  hooks.launchUpdaterWhenEmpty = false;
  SetLocationListHooks(hooks);
  LoadCityIDs(nullptr, false);
  StoreAt(3, u"CCCC0003", u"Cton");
  EXPECT_FALSE(TakeStoredLocationListChanges(nullptr)) << "never noted";

  GetLocation(0)->SetCityCode(u"ZZZZ0026");
  StoreAt(4, u"DDDD0004", u"Dton");
  EXPECT_TRUE(TakeStoredLocationListChanges(nullptr));
  EXPECT_EQ(LoadedCodes(), (Codes{"ZZZZ0026", "BBBB0002", "DDDD0004"}));

  // A removal takes its number out of the stored list at once, before the list is written again:
  // the locations stored after the gap are no other program's removals.
  (void)RemoveLocation(0, false, false);
  EXPECT_FALSE(TakeStoredLocationListChanges(nullptr));
  EXPECT_EQ(LoadedCodes(), (Codes{"BBBB0002", "DDDD0004"}));
}

// The list written keeps what another program added meanwhile, and HomeCity always names a
// listed location: the one another program chose, or the first when it names none.
TEST_F(StoredListChanges, TheWrittenListKeepsAdditionsAndAListedHome) {
  const struct {
    int storedHome;
    int home;
  } cases[] = {{2, 2}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedHome);
    ClearLocationData();
    (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, CityCodeValueName(3).c_str());
    StoreList({u"AAAA0001", u"BBBB0002"}, 0);
    LoadAsAtStart();
    StoreAt(3, u"CCCC0003", u"Cton");
    StoreHome(c.storedHome);
    StoreLocationList(nullptr);
    EXPECT_EQ(StoredCodes(), (Codes{"AAAA0001", "BBBB0002", "CCCC0003"}));
    EXPECT_EQ(GetHomeCityIndex(), c.home);
    DWORD home = 99;
    ASSERT_TRUE(ReadSettingDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home));
    EXPECT_EQ((int)home, c.home);
  }
}

// A location edited while another program completes it: each setting the person left as the
// editor opened takes what is stored now (name, position, zone, templates and sources, maps, the
// option bits that program set); what the person changed stays (elevation, an alert bit, the
// historical source), also where both changed it (the country).
TEST_F(StoredListChanges, AnEditorKeepsWhatWasStoredMeanwhileAndWhatThePersonChanged) {
  StoreAt(1, u"MYCODE01", u"<LocID>");
  LoadAsAtStart();
  CWeatherForecast* edited = GetLocation(0);
  CLocationAsOpened opened(*edited);

  const std::u16string key = Key(u"MYCODE01");
  for (const auto& [name, text] :
       {std::pair<LPCWSTR, LPCWSTR>{u"CityName", u"Reykjav\u00edk"},
        {u"CityCountry", u"Iceland"},
        {u"Latitude", u"64.135480"},
        {u"Longitude", u"21.895410"},
        {u"TimeZoneID", u"12"},
        {u"TimeZoneName", u"Greenwich Standard Time"},
        {u"CWFFFilename", u"\\program files\\quelmor\\nimbova\\templates\\OpenMeteoForecast.cwf"},
        {u"CWFFCityCode", u"latitude=64.1355&longitude=-21.8954"},
        {u"NumberOfMaps", u"1"}})
    ASSERT_TRUE(WriteSettingString(nullptr, key.c_str(), name, text));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"ForecastSource", 3));
  ASSERT_TRUE(WriteSettingDword(nullptr, key.c_str(), u"Options",
                                LOCATION_OPTIONS_DEFAULT | LOCATION_OPTION_TEMPLATE_MAPS_ADDED));
  ASSERT_TRUE(WriteSettingString(nullptr, (key + u"\\Map0").c_str(), u"RadarImageURL",
                                 u"http://maps.example/iceland.png"));

  edited->m_Elevation = 83.5f;
  edited->m_HistoricalSource = WEATHER_SOURCE_OFF;
  edited->SetCityCountry(u"Island");
  (void)edited->SetOptionFlags(LOCATION_OPTION_ALERT_CLASS_2, true, false);

  opened.ReadStoredNow();
  opened.KeepStoredChanges(edited);
  EXPECT_EQ(Text(edited->m_CityName), "Reykjav\u00edk");
  EXPECT_DOUBLE_EQ(edited->m_Latitude, 64.13548);
  EXPECT_DOUBLE_EQ(edited->m_Longitude, 21.89541);
  EXPECT_EQ(edited->m_TimeZoneID, 12);
  EXPECT_EQ(Text(edited->m_TimeZoneName), "Greenwich Standard Time");
  EXPECT_EQ(Text(edited->m_CustomTemplates[3]), "latitude=64.1355&longitude=-21.8954");
  EXPECT_EQ(edited->m_ForecastSource, WEATHER_SOURCE_OWN_TEMPLATE);
  ASSERT_EQ(edited->GetMapCount(), 1);
  EXPECT_EQ(Text(edited->GetMap(0)->m_URL), "http://maps.example/iceland.png");
  EXPECT_TRUE(edited->m_Options & LOCATION_OPTION_TEMPLATE_MAPS_ADDED);

  EXPECT_FLOAT_EQ(edited->m_Elevation, 83.5f);
  EXPECT_EQ(edited->m_HistoricalSource, WEATHER_SOURCE_OFF);
  EXPECT_EQ(Text(edited->m_CityCountry), "Island");
  EXPECT_TRUE(edited->m_Options & LOCATION_OPTION_ALERT_CLASS_2);
}
