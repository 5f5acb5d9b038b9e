// The settings program's list as a view of the stored one while another program changes it: the
// view read again, the locations page's checks kept and stored alone, and one location's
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

// The list in memory is a view of the stored one: read again, it is the stored list with its
// home location, whatever another program changed; the checks the page changed and has not
// stored come back for the same codes.
TEST_F(StoredListChanges, TheViewReadAgainIsTheStoredListWithThePagesChecks) {
  StoreList({u"AAAA0001", u"BBBB0002", u"CCCC0003"}, 0);
  LoadAsAtStart();
  GetLocation(1)->m_Enabled = false;
  NoteLocationChecked(GetLocation(1));

  // Another program: A dropped, D added and made home.
  StoreList({u"BBBB0002", u"CCCC0003", u"DDDD0004"}, 2);
  ReloadLocationList();
  EXPECT_EQ(LoadedCodes(), (Codes{"BBBB0002", "CCCC0003", "DDDD0004"}));
  EXPECT_EQ(Text(GetLocation(2)->m_CityName), "DDDD0004");
  EXPECT_EQ(GetHomeCityIndex(), 2);
  EXPECT_EQ(FindLoadedLocation(u"bbbb0002"), 0);
  EXPECT_EQ(FindLoadedLocation(u"AAAA0001"), -1);
  EXPECT_FALSE(GetLocation(0)->m_Enabled) << "the page's check of B stays";
  EXPECT_TRUE(GetLocation(1)->m_Enabled);
}

// The page's Close stores its checks, each under its location's key while it is listed: the
// enabled flag alone, nothing else of the location as this program read it.
TEST_F(StoredListChanges, ThePagesChecksAreStoredAloneAndOnlyForListedLocations) {
  StoreList({u"AAAA0001", u"BBBB0002"}, 0);
  LoadAsAtStart();
  GetLocation(0)->m_Enabled = false;
  NoteLocationChecked(GetLocation(0));
  GetLocation(1)->m_Enabled = false;
  NoteLocationChecked(GetLocation(1));
  // Meanwhile another program completes A and removes B with its key.
  StoreList({u"AAAA0001"}, 0);
  ASSERT_TRUE(WriteSettingString(nullptr, Key(u"AAAA0001").c_str(), u"CityName", u"Completed"));
  ASSERT_TRUE(
      RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, CityCodeValueName(2).c_str()));
  ASSERT_TRUE(RegDeleteKeyW(HKEY_CURRENT_USER, Key(u"BBBB0002").c_str()) == ERROR_SUCCESS);

  StoreLocationChecks();
  std::u16string text;
  ASSERT_TRUE(ReadSettingString(nullptr, Key(u"AAAA0001").c_str(), u"AutoUpdate", &text));
  EXPECT_EQ(text, u"0");
  ASSERT_TRUE(ReadSettingString(nullptr, Key(u"AAAA0001").c_str(), u"CityName", &text));
  EXPECT_EQ(text, u"Completed");
  EXPECT_FALSE(ReadSettingString(nullptr, Key(u"BBBB0002").c_str(), u"AutoUpdate", &text))
      << "no key made for a location no longer listed";
  EXPECT_EQ(StoredCodes(), (Codes{"AAAA0001"}));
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
