// The updater's location list: loading and saving the numbered CityCode values, the tidying
// of empty, placeholder and duplicate entries, new slots, removals with the home location, the
// default locations with their maps and questions, and the satellite tile addresses.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/locations/LocationPatch.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/registry/RegKeyReader.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/locations/AddLocationCommands.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

using loctest::Exists;
using loctest::GetString;
using loctest::Key;
using loctest::PutDword;
using loctest::PutString;

namespace {

const std::u16string kProduct = NV_REGISTRY_KEY;
const std::u16string kInstall = u"\\program files\\quelmor\\nimbova";

std::u16string CityCodeName(int number) {
  WCHAR name[32];
  swprintf(name, 32, u"CityCode%d", number);
  return name;
}

// The list in the registry: CityCode1 ... with the given codes; every code but an empty one
// or a placeholder gets a key with its name.
void StoreList(const std::vector<std::u16string>& codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    PutString(kProduct, CityCodeName((int)i + 1).c_str(), codes[i]);
    if (!codes[i].empty() && codes[i] != u"<New>")
      PutString(Key(codes[i]), u"CityName", u"Name of " + codes[i]);
  }
}

// The codes of the numbered values, up to the first missing one.
std::vector<std::u16string> StoredCodes() {
  std::vector<std::u16string> codes;
  for (int n = 1; n <= 40 && Exists(kProduct, CityCodeName(n).c_str()); ++n)
    codes.push_back(GetString(kProduct, CityCodeName(n).c_str()));
  return codes;
}

// The codes of the list in memory, each checked to carry its index.
std::vector<std::u16string> ListCodes() {
  std::vector<std::u16string> codes;
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    EXPECT_NE(location, nullptr);
    if (!location) break;
    EXPECT_EQ(location->m_Index, i);
    codes.push_back(location->m_CityCode.GetText());
  }
  return codes;
}

std::string Joined(const std::vector<std::u16string>& codes) {
  std::string text;
  for (const auto& code : codes) text += (text.empty() ? "" : ",") + nvtext::ToUtf8(code);
  return text;
}

DWORD GetDword(const std::u16string& key, LPCWSTR name) {
  DWORD value = 0xDEADBEEF;
  // A missing value reads as the marker, which no assertion expects.
  (void)RegReadDword(HKEY_CURRENT_USER, key.c_str(), name, &value);
  return value;
}

bool KeyExists(const std::u16string& key) {
  return CRegKeyReader::KeyExists(nullptr, key.c_str());
}

// The updater's list over the registry as it stands.
void LoadUpdaterList() {
  InitUpdaterLocationList();
  DataPaths().Load();
  LoadCityIDs(nullptr, false);
}

// Answers for the device's headless message boxes, one per line.
void ScriptMessageBoxes(const std::string& answers) {
  const std::string folder = nvtest::DeviceRoot() + "/run";
  std::filesystem::create_directories(folder);
  std::ofstream out(folder + "/msgbox-script", std::ios::trunc);
  out << answers;
}

std::vector<std::string> MessageBoxLog() {
  std::vector<std::string> lines;
  std::ifstream in(nvtest::DeviceRoot() + "/run/msgbox.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The questions of the default locations in the device's language library, the screen's DPI,
// and the program's folders and language as the updater has them at start.
void PrepareDefaultLocations(DWORD dpi) {
  envtest::BuildLibrary(kInstall + u"\\NV_ENU.dll",
                        {{IDS_DEFAULT_LOCATIONS_USE_GPS, "Use the GPS position?"},
                         {IDS_DEFAULT_LOCATIONS_ADD_FROM_IP, "Add the network position?"}});
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiX", dpi));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"DpiY", dpi));
  InitUpdaterLocationList();
  DataPaths().Load();
  LoadLanguageId();
  FreeLanguageDll();
}

double StoredDouble(const std::u16string& key, LPCWSTR name) {
  const std::u16string text = GetString(key, name);
  double number = 0.0;
  (void)ScanRealNumber(text.c_str(), -1e9, 1e9, &number);
  return number;
}

}  // namespace

// ---- Loading and saving ---------------------------------------------------------------------

TEST(UpdaterLocationList, LoadAndSaveRoundTrip) {
  StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003"});
  PutString(Key(u"XXBB0002"), u"CityCountry", u"Testland");
  PutString(Key(u"XXBB0002"), u"Latitude", u"12.500000");
  PutDword(kProduct, u"HomeCity", 1);
  LoadUpdaterList();
  ASSERT_EQ(Joined(ListCodes()), "XXAA0001,XXBB0002,XXCC0003");
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(1)->m_CityName.GetText()), "Name of XXBB0002");

  // Each change is stored as its own patch; the enabled count is then counted again.
  LocationPatch renamed;
  renamed.name = u"Renamed";
  EXPECT_TRUE(GetLocation(1)->StorePatch(renamed));
  LocationPatch notUpdated;
  notUpdated.autoUpdate = false;
  EXPECT_TRUE(GetLocation(2)->StorePatch(notUpdated));
  GetLocation(2)->m_Enabled = false;
  RecountEnabledLocations();
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXBB0002,XXCC0003");
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"XXBB0002"), u"CityName")), "Renamed");
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"XXCC0003"), u"AutoUpdate")), "0");
  // Two enabled: the first and the home location.
  EXPECT_EQ(GetEnabledLocationCount(), 2);

  // A fresh list reads back what was written.
  ClearLocationData();
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(1)->m_CityName.GetText()), "Renamed");
  EXPECT_EQ(nvtext::ToUtf8(GetLocation(1)->m_CityCountry.GetText()), "Testland");
  EXPECT_DOUBLE_EQ(GetLocation(1)->m_Latitude, 12.5);
  EXPECT_FALSE(GetLocation(2)->m_Enabled);
  EXPECT_TRUE(GetLocation(1)->m_Enabled);
}

TEST(UpdaterLocationList, AnAddedLocationJoinsTheListAsStoredNow) {
  StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003"});
  PutDword(kProduct, u"HomeCity", 2);
  LoadUpdaterList();
  ASSERT_EQ(GetLocationCount(), 3);
  // Meanwhile another program removes the first location and adds two.
  StoreList({u"XXBB0002", u"XXCC0003", u"XXDD0004", u"XXEE0005"});
  PutDword(kProduct, u"HomeCity", 1);
  const int slot = AddNewLocation();
  ASSERT_EQ(slot, 3);
  GetLocation(slot)->SetCityCode(u"XXNN0001");
  GetLocation(slot)->SetCityName(u"Added");
  EXPECT_TRUE(StoreAddedLocation(slot, false));
  EXPECT_EQ(Joined(StoredCodes()), "XXBB0002,XXCC0003,XXDD0004,XXEE0005,XXNN0001");
  EXPECT_EQ(GetDword(kProduct, u"HomeCity"), 1u);
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"XXNN0001"), u"CityName")), "Added");
  // The list in memory is the stored one again.
  EXPECT_EQ(Joined(ListCodes()), "XXBB0002,XXCC0003,XXDD0004,XXEE0005,XXNN0001");
  // A code listed already is not added twice.
  const int again = AddNewLocation();
  GetLocation(again)->SetCityCode(u"xxdd0004");
  EXPECT_FALSE(StoreAddedLocation(again, false));
  EXPECT_EQ(Joined(StoredCodes()), "XXBB0002,XXCC0003,XXDD0004,XXEE0005,XXNN0001");
}

TEST(UpdaterLocationList, DuplicatesAreDroppedAtLoadAndTheNumbersStayWithoutGaps) {
  StoreList({u"XXAA0001", u"xxaa0001", u"XXAA0001", u"XXAA00011", u"XXCC0003"});
  LoadUpdaterList();
  // The first of equal codes stays; a longer code is another location.
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,XXAA00011,XXCC0003");
  // The numbers are written again without a gap, so every program still sees the last one.
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXAA00011,XXCC0003");
  EXPECT_FALSE(Exists(kProduct, u"CityCode4"));
  // The key stays: the first location still uses it.
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"XXAA0001"), u"CityName")), "Name of XXAA0001");
}

TEST(UpdaterLocationList, TheLoadTidiesEmptyAndNewEntriesAndDuplicatesOutOfTheStoredList) {
  StoreList({u"XXAA0001", u"", u"<New>", u"<New>", u"XXBB0002", u"xxbb0002", u"XXBB0002", u"",
             u"XXCC0003"});
  PutString(Key(u"<New>"), u"CityName", u"half made");
  PutString(Key(u"<New>") + u"\\Map0", u"RadarImageURL", u"http://radar.example/a.gif");
  PutDword(kProduct, u"HomeCity", 8);
  LoadUpdaterList();
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXBB0002,XXCC0003");
  for (int n = 4; n <= 9; ++n) EXPECT_FALSE(Exists(kProduct, CityCodeName(n).c_str())) << n;
  // The placeholder's key went with it, the kept locations' keys stay.
  EXPECT_FALSE(KeyExists(Key(u"<New>")));
  EXPECT_TRUE(KeyExists(Key(u"XXBB0002")));
  // The home location (XXCC0003) is still home.
  EXPECT_EQ(GetDword(kProduct, u"HomeCity"), 2u);

  // What the list in memory held of them goes from memory alone.
  RemoveEmptyAndNewLocations(false);
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,XXBB0002,XXCC0003");
  EXPECT_EQ(GetHomeCityIndex(), 2);
}

TEST(UpdaterLocationList, SlotsEmptiedInMemoryLeaveTheStoredListAlone) {
  StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003", u"XXDD0004", u"XXEE0005", u"XXFF0006"});
  PutDword(kProduct, u"HomeCity", 4);
  LoadUpdaterList();
  GetLocation(1)->SetCityCode(u"");
  GetLocation(2)->SetCityCode(u"<New>");
  GetLocation(3)->SetCityCode(u"");
  GetLocation(5)->SetCityCode(u"<New>");
  RemoveEmptyAndNewLocations(true);
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,<New>,XXEE0005,<New>");
  RemoveEmptyAndNewLocations(false);
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,XXEE0005");
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXBB0002,XXCC0003,XXDD0004,XXEE0005,XXFF0006");
  EXPECT_EQ(GetDword(kProduct, u"HomeCity"), 4u);
}

// ---- New slots ------------------------------------------------------------------------------

TEST(UpdaterLocationList, AddNewLocationReusesAnEmptyOrPlaceholderSlot) {
  for (const char16_t* filler : {u"<New>", u""}) {
    SCOPED_TRACE(nvtext::ToUtf8(filler));
    ClearLocationData();
    StoreList({u"XXAA0001", filler, u"XXCC0003"});
    LoadUpdaterList();
    ASSERT_EQ(GetLocationCount(), 3);
    GetLocation(1)->m_ForecastSource = 3;
    EXPECT_EQ(AddNewLocation(), 1);
    EXPECT_EQ(GetLocationCount(), 3);
    CWeatherForecast* slot = GetLocation(1);
    EXPECT_EQ(nvtext::ToUtf8(slot->m_CityCode.GetText()), "<New>");
    EXPECT_EQ(nvtext::ToUtf8(slot->m_CityName.GetText()), "<New>");
    EXPECT_EQ(nvtext::ToUtf8(slot->m_CityCountry.GetText()), "<New>");
    // Its other settings are left, and nothing is saved (the load tidied the stored list).
    EXPECT_EQ(slot->m_ForecastSource, 3);
    EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXCC0003");
  }
}

TEST(UpdaterLocationList, AddNewLocationAppendsASlotInMemoryOnly) {
  StoreList({u"XXAA0001", u"XXBB0002"});
  LoadUpdaterList();
  const int index = AddNewLocation();
  EXPECT_EQ(index, 2);
  ASSERT_EQ(GetLocationCount(), 3);
  CWeatherForecast* slot = GetLocation(2);
  EXPECT_EQ(nvtext::ToUtf8(slot->m_CityCode.GetText()), "<New>");
  EXPECT_TRUE(slot->m_Enabled);
  EXPECT_EQ(slot->m_CurrentConditionsSource, 1);
  EXPECT_EQ(slot->m_ForecastSource, 1);
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXBB0002");
  EXPECT_FALSE(KeyExists(Key(u"<New>")));
  // The next one reuses that slot.
  EXPECT_EQ(AddNewLocation(), 2);
  EXPECT_EQ(GetLocationCount(), 3);
}

TEST(UpdaterLocationList, AddNewLocationWithoutAListGivesMinusOne) {
  InitUpdaterLocationList();
  ClearLocationData();
  EXPECT_EQ(AddNewLocation(), -1);
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_FALSE(Exists(kProduct, u"CityCode1"));
}

TEST(UpdaterLocationList, AnEmptyRegistryGivesAnEmptyListThatTakesANewLocation) {
  // The updater asks nobody for default locations (no updater started, no message).
  LoadUpdaterList();
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_TRUE(MessageBoxLog().empty());
  EXPECT_EQ(AddNewLocation(), 0);
  EXPECT_EQ(Joined(ListCodes()), "<New>");
  EXPECT_EQ(Joined(StoredCodes()), "");
}

// ---- Removing -------------------------------------------------------------------------------

TEST(UpdaterLocationList, RemoveLocationMovesTheHomeIndex) {
  struct Case {
    int home;
    int remove;
    DWORD homeAfter;
    const char* listAfter;
  };
  const Case cases[] = {
      {2, 1, 1, "XXAA0001,XXCC0003"},  // the home moves down
      {0, 1, 0, "XXAA0001,XXCC0003"},  // before the removed one: stays
      {1, 1, 0, "XXAA0001,XXCC0003"},  // the home itself: the first
      {2, 2, 0, "XXAA0001,XXBB0002"},
      {1, 5, 1, "XXAA0001,XXBB0002,XXCC0003"},  // outside the list: nothing
      {1, -1, 1, "XXAA0001,XXBB0002,XXCC0003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "home " << c.home << " remove " << c.remove);
    ClearLocationData();
    StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003"});
    PutDword(kProduct, u"HomeCity", (DWORD)c.home);
    LoadUpdaterList();
    EXPECT_TRUE(RemoveLocation(c.remove, false, false));
    EXPECT_EQ(Joined(ListCodes()), c.listAfter);
    EXPECT_EQ(GetDword(kProduct, u"HomeCity"), c.homeAfter);
    // The stored list loses the same location; without deleteKeyTree its key stays.
    EXPECT_EQ(Joined(StoredCodes()), c.listAfter);
    if (c.remove >= 0 && c.remove < 3) {
      EXPECT_TRUE(KeyExists(Key(c.remove == 1 ? u"XXBB0002" : u"XXCC0003")));
    }
  }
}

TEST(UpdaterLocationList, RemoveLocationWithKeyTreeAndSaveAndReload) {
  StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003"});
  PutString(Key(u"XXBB0002") + u"\\Map0", u"RadarImageURL", u"http://radar.example/a.gif");
  PutString(Key(u"XXBB0002") + u"\\Map0\\Deeper", u"Value", u"x");
  PutDword(kProduct, u"HomeCity", 2);
  LoadUpdaterList();
  // A change in memory of another location is no part of the removal.
  CWeatherForecast* third = GetLocation(2);
  third->SetCityName(u"Not Saved By The Removal");

  EXPECT_TRUE(RemoveLocation(1, true, true));
  EXPECT_FALSE(KeyExists(Key(u"XXBB0002")));
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXCC0003");
  EXPECT_FALSE(Exists(kProduct, u"CityCode3"));
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,XXCC0003");
  EXPECT_EQ(GetDword(kProduct, u"HomeCity"), 1u);
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"XXCC0003"), u"CityName")), "Name of XXCC0003");
  EXPECT_TRUE(KeyExists(Key(u"XXAA0001")));
}

TEST(UpdaterLocationList, RemovingWhileTheHomeIsAnEmptyEntryThatTheSaveDrops) {
  // The home is the empty entry 1: the save after the removal drops it too, and "HomeCity"
  // must end on a location that exists.
  StoreList({u"XXAA0001", u"", u"XXBB0002", u"XXCC0003"});
  PutDword(kProduct, u"HomeCity", 1);
  LoadUpdaterList();
  ASSERT_EQ(GetLocationCount(), 4);
  RemoveLocation(3, true, true);
  EXPECT_EQ(Joined(ListCodes()), "XXAA0001,XXBB0002");
  EXPECT_EQ(GetDword(kProduct, u"HomeCity"), 0u);
  EXPECT_FALSE(KeyExists(Key(u"XXCC0003")));
}

TEST(UpdaterLocationList, RemovingADuplicateWithItsKeyTreeKeepsTheKeyOfTheOther) {
  StoreList({u"XXAA0001", u"XXBB0002"});
  LoadUpdaterList();
  // A second location with the first's code, as an add-location command might leave it.
  const int slot = AddNewLocation();
  ASSERT_EQ(slot, 2);
  GetLocation(slot)->SetCityCode(u"xxaa0001");
  RemoveLocation(slot, true, false);
  EXPECT_TRUE(KeyExists(Key(u"XXAA0001")));
  // Removing the last one with its key deletes it.
  RemoveLocation(0, true, false);
  EXPECT_FALSE(KeyExists(Key(u"XXAA0001")));
}

TEST(UpdaterLocationList, ClearLocationDataAndTempFilesEmptiesTheList) {
  StoreList({u"XXAA0001", u"XXBB0002"});
  LoadUpdaterList();
  ASSERT_EQ(GetLocationCount(), 2);
  ClearLocationDataAndTempFiles();
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_EQ(GetLocation(0), nullptr);
  // A second run finds nothing left.
  ClearLocationDataAndTempFiles();
  EXPECT_EQ(GetLocationCount(), 0);
  // The registry is not touched.
  EXPECT_EQ(Joined(StoredCodes()), "XXAA0001,XXBB0002");
}

TEST(UpdaterLocationList, IsSameCityCode) {
  CWeatherForecast a, b;
  a.SetCityCode(u"UKXX0085");
  b.SetCityCode(u"ukxx0085");
  EXPECT_TRUE(IsSameCityCode(&a, &b));
  b.SetCityCode(u"UKXX00851");
  EXPECT_FALSE(IsSameCityCode(&a, &b));
  b.SetCityCode(u"UKXX0086");
  EXPECT_FALSE(IsSameCityCode(&a, &b));
  EXPECT_FALSE(IsSameCityCode(&a, nullptr));
  EXPECT_FALSE(IsSameCityCode(nullptr, &a));
}

// ---- The default locations ------------------------------------------------------------------

TEST(UpdaterLocationList, DefaultLocationsWithTheirValuesAndMaps) {
  PrepareDefaultLocations(192);
  // Automatic images off: no world map joins the home location's maps.
  PutDword(kProduct, u"Options", 1);
  PutString(kProduct, MAP_SERVER_SETTING_AUSTRALIA, u"https://mirror.example/");
  // Left-overs of an earlier, longer list.
  StoreList({u"XXAA0001", u"XXBB0002", u"XXCC0003", u"XXDD0004", u"XXEE0005"});
  // What a person chose for Sydney when it was listed before: its key stays, and the tile's view
  // joins the view bits stored there.
  PutDword(Key(u"ASXX0112"), u"SLViewSettings", 0x200);
  PutDword(Key(u"ASXX0112"), u"ActiveICAOStation", 1);
  ScriptMessageBoxes("IDNO\n");

  ConfigureDefaultLocations();

  EXPECT_EQ(Joined(ListCodes()), "UKXX0085,USNY0996,ASXX0112");
  EXPECT_EQ(Joined(StoredCodes()), "UKXX0085,USNY0996,ASXX0112");
  EXPECT_FALSE(Exists(kProduct, u"CityCode4"));
  EXPECT_FALSE(Exists(kProduct, u"CityCode5"));

  struct Expected {
    const char16_t* code;
    const char* name;
    const char* country;
    double latitude, longitude, timezone, elevation;
    const char* timeZoneId;
    const char* maps;
  };
  const Expected locations[] = {
      {u"UKXX0085", "London", "UNITED KINGDOM", 51.5, 0.13, 0, 15, "85", "4"},
      {u"USNY0996", "New York", "USA-NEW_YORK", 40.67, 73.94, -5, 30, "35", "2"},
      {u"ASXX0112", "Sydney", "AUSTRALIA", -33.87, -151.21, 11, 63, "255", "3"},
  };
  for (const Expected& e : locations) {
    SCOPED_TRACE(nvtext::ToUtf8(e.code));
    const std::u16string key = Key(e.code);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CityName")), e.name);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CityCountry")), e.country);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"AutoUpdate")), "1");
    EXPECT_NEAR(StoredDouble(key, u"Latitude"), e.latitude, 1e-6);
    EXPECT_NEAR(StoredDouble(key, u"Longitude"), e.longitude, 1e-6);
    EXPECT_NEAR(StoredDouble(key, u"Timezone"), e.timezone, 1e-6);
    EXPECT_NEAR(StoredDouble(key, u"Elevation"), e.elevation, 1e-6);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"TimeZoneID")), e.timeZoneId);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"NumberOfMaps")), e.maps);
  }

  // The maps: address, switches and crop values of each.
  struct ExpectedMap {
    const char16_t* code;
    int index;
    std::string url;
    DWORD animate, display, cropX, cropY, zoom;
  };
  const ExpectedMap maps[] = {
      {u"UKXX0085", 0,
       "https://eumetview.eumetsat.int/static-images/latestImages/"
       "EUMETSAT_MSG_IR108Color_WesternEurope.jpg",
       1, 1, 295, 360, 16},
      {u"UKXX0085", 1, "http://www.wetterzentrale.de/pics/bracka.gif", 0, 0, 560, 460, 25},
      {u"UKXX0085", 2,
       "https://eumetview.eumetsat.int/static-images/latestImages/"
       "EUMETSAT_MSG_RGBNatColourEnhncd_WesternEurope.jpg",
       1, 1, 160, 120, 10},
      {u"UKXX0085", 3,
       "https://coralreefwatch.noaa.gov/data_current/5km/v3.1_op/daily/png/"
       "ct5km_sst_v3.1_global_current.png",
       1, 0, 160, 120, 10},
      {u"USNY0996", 0, "https://radar.weather.gov/ridge/standard/KOKX_0.gif", 1, 1, 295, 360, 16},
      {u"USNY0996", 1, "https://cdn.star.nesdis.noaa.gov/GOES19/ABI/SECTOR/ne/GEOCOLOR/600x600.jpg",
       0, 0, 560, 460, 25},
      {u"ASXX0112", 0, "https://mirror.example/radar/IDR033.gif", 1, 1, 254, 257, 70},
      {u"ASXX0112", 1, "https://mirror.example/fwo/IDY00050.png", 0, 0, 560, 460, 25},
  };
  for (const ExpectedMap& m : maps) {
    const std::u16string key = Key(m.code) + u"\\Map" + (char16_t)(u'0' + m.index);
    SCOPED_TRACE(nvtext::ToUtf8(key));
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"RadarImageURL")), m.url);
    EXPECT_EQ(GetDword(key, u"Enable"), 1u);
    EXPECT_EQ(GetDword(key, u"Animate"), m.animate);
    EXPECT_EQ(GetDword(key, u"DisplayRadarImage"), m.display);
    EXPECT_EQ(GetDword(key, u"RadarCropCenterX"), m.cropX);
    EXPECT_EQ(GetDword(key, u"RadarCropCenterY"), m.cropY);
    EXPECT_EQ(GetDword(key, u"CroppedZoom"), m.zoom);
  }
  // The sea temperatures: 30 frames, resized to 480 pixels of a 96-DPI screen.
  const std::u16string sea = Key(u"UKXX0085") + u"\\Map3";
  EXPECT_EQ(GetDword(sea, u"AnimateTotalImages"), 30u);
  EXPECT_EQ(GetDword(sea, u"EnableResize"), 1u);
  EXPECT_EQ(GetDword(sea, u"ResizeWidth"), 960u);

  // Forecasts and history come from the shipped position templates, run with each location's
  // position; New York's alerts template is not shipped, so its current conditions come from
  // the position template too, while London and Sydney keep their stations.
  struct ExpectedSources {
    const char16_t* code;
    const char* position;
    DWORD current;
    const char* currentFile;
  };
  const std::string templates = "\\program files\\quelmor\\nimbova\\templates\\";
  const ExpectedSources sources[] = {
      {u"UKXX0085", "latitude=51.5000&longitude=-0.1300", 1, ""},
      {u"USNY0996", "latitude=40.6700&longitude=-73.9400", 5, "OpenMeteoCurrent.cwf"},
      {u"ASXX0112", "latitude=-33.8700&longitude=151.2100", 1, ""},
  };
  for (const ExpectedSources& e : sources) {
    SCOPED_TRACE(nvtext::ToUtf8(e.code));
    const std::u16string key = Key(e.code);
    EXPECT_EQ(GetDword(key, u"ForecastSource"), 3u);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWFFFilename")), templates + "OpenMeteoForecast.cwf");
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWFFCityCode")), e.position);
    EXPECT_EQ(GetDword(key, u"HistoricalSource"), 3u);
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWHFFilename")), templates + "OpenMeteoHistory.cwf");
    EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWHFCityCode")), e.position);
    int index = 0;
    while (index < GetLocationCount() &&
           wcscmp(GetLocation(index)->m_CityCode.GetText(), e.code) != 0)
      ++index;
    ASSERT_LT(index, GetLocationCount());
    CWeatherForecast* location = GetLocation(index);
    EXPECT_EQ(location->m_CurrentConditionsSource, static_cast<int>(e.current));
    if (e.currentFile[0]) {
      EXPECT_EQ(GetDword(key, u"CurrentConditionsSource"), e.current);
      EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWFCFilename")), templates + e.currentFile);
      EXPECT_EQ(nvtext::ToUtf8(GetString(key, u"CWFCCityCode")), e.position);
    } else {
      EXPECT_TRUE(location->m_CustomTemplates[0].IsEmpty());
    }
  }

  // Sydney's satellite tile: a static, calibrated image at zoom 7 (tile 117, 76).
  const std::u16string tile = Key(u"ASXX0112") + u"\\Map2";
  const std::string url = nvtext::ToUtf8(GetString(tile, u"RadarImageURL"));
  EXPECT_EQ(url,
            "https://gibs.earthdata.nasa.gov/wmts/epsg3857/best/BlueMarble_NextGeneration/default/"
            "default/GoogleMapsCompatible_Level8/7/76/117.jpg");
  EXPECT_EQ(GetDword(tile, u"StaticImage"), 1u);
  EXPECT_EQ(GetDword(tile, u"Enable"), 1u);
  EXPECT_EQ(GetDword(tile, u"Animate"), 0u);
  EXPECT_EQ(GetDword(tile, u"DisplayRadarImage"), 0u);
  EXPECT_EQ(GetDword(Key(u"ASXX0112"), u"SLViewSettings"), 48u | 0x200u);
  EXPECT_EQ(GetDword(Key(u"ASXX0112"), u"ActiveICAOStation"), 1u);
  CMapImage* tileMap = GetLocation(2)->GetMap(2);
  ASSERT_NE(tileMap, nullptr);
  EXPECT_EQ(tileMap->m_Calibration[0].x, 0);
  EXPECT_EQ(tileMap->m_Calibration[0].y, 255);
  // Read back from the stored list, to the six decimals the registry keeps.
  EXPECT_NEAR(tileMap->m_Calibration[0].latitude, -34.307143856288036, 1e-6);
  EXPECT_NEAR(tileMap->m_Calibration[0].longitude, -149.0625, 1e-9);
  EXPECT_EQ(tileMap->m_Calibration[1].x, 255);
  EXPECT_EQ(tileMap->m_Calibration[1].y, 0);
  EXPECT_NEAR(tileMap->m_Calibration[1].latitude, -31.952162238024968, 1e-6);
  EXPECT_NEAR(tileMap->m_Calibration[1].longitude, -151.875, 1e-9);
  EXPECT_NEAR(StoredDouble(tile, u"CalLat1"), -34.307143856288036, 1e-5);
  EXPECT_NEAR(StoredDouble(tile, u"CalLong2"), -151.875, 1e-5);

  // One question, the last one, answered No: nothing was started.
  const std::vector<std::string> boxes = MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find("caption=\"Nimbova\" text=\"Add the network position?\""),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find("answer=IDNO by=script"), std::string::npos) << boxes[0];

  // The updater's own next load keeps the three.
  ClearLocationData();
  LoadCityIDs(nullptr, false);
  EXPECT_EQ(Joined(ListCodes()), "UKXX0085,USNY0996,ASXX0112");
}

TEST(UpdaterLocationList, DefaultLocationsGiveTheHomeLocationTheWorldMap) {
  PrepareDefaultLocations(96);
  ScriptMessageBoxes("IDNO\n");
  ConfigureDefaultLocations();
  // London, the home location, has the world map after its own four; the others none.
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"UKXX0085"), u"NumberOfMaps")), "5");
  EXPECT_NE(
      nvtext::ToUtf8(GetString(Key(u"UKXX0085") + u"\\Map4", u"RadarImageURL")).find("mercator"),
      std::string::npos);
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"USNY0996"), u"NumberOfMaps")), "2");
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"ASXX0112"), u"NumberOfMaps")), "3");
  // Without a scaled screen the sea temperatures keep 480 pixels.
  EXPECT_EQ(GetDword(Key(u"UKXX0085") + u"\\Map3", u"ResizeWidth"), 480u);
}

TEST(UpdaterLocationList, DefaultLocationsWithTheGpsQuestionAndAYesToTheLast) {
  PrepareDefaultLocations(96);
  GPSOptions().m_GPSOptions = GPS_OPTION_IN_USE;
  // Yes to the GPS: no position can be read, so the three built-in locations come alone. Yes
  // to the network position: the updater is started, and here it is missing.
  ScriptMessageBoxes("IDYES\nIDYES\n");
  ConfigureDefaultLocations();
  EXPECT_EQ(Joined(ListCodes()), "UKXX0085,USNY0996,ASXX0112");
  const std::vector<std::string> boxes = MessageBoxLog();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find("text=\"Use the GPS position?\""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("answer=IDYES"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("text=\"Add the network position?\""), std::string::npos) << boxes[1];
  // The missing updater is reported.
  EXPECT_NE(boxes[2].find("Nimbova component missing"), std::string::npos) << boxes[2];
}

TEST(UpdaterLocationList, DefaultLocationsWithoutTheQuestionTextsAskNothing) {
  InitUpdaterLocationList();
  DataPaths().Load();
  GPSOptions().m_GPSOptions = GPS_OPTION_IN_USE;
  ConfigureDefaultLocations();
  EXPECT_EQ(GetLocationCount(), 3);
  EXPECT_TRUE(MessageBoxLog().empty());
}

// ---- Registry key trees ---------------------------------------------------------------------

TEST(UpdaterLocationList, DeleteRegistryKeyTree) {
  const std::u16string top = kProduct + u"\\Tree";
  PutString(top, u"A", u"1");
  PutString(top + u"\\One", u"B", u"2");
  PutString(top + u"\\One\\Deeper", u"C", u"3");
  PutString(top + u"\\Two", u"D", u"4");
  PutString(kProduct + u"\\TreeSibling", u"E", u"5");
  EXPECT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, top.c_str()));
  EXPECT_FALSE(KeyExists(top));
  EXPECT_FALSE(KeyExists(top + u"\\One\\Deeper"));
  EXPECT_TRUE(KeyExists(kProduct + u"\\TreeSibling"));
  EXPECT_FALSE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, top.c_str()));
  EXPECT_FALSE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, u""));
  EXPECT_FALSE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, nullptr));
}

// ---- Satellite tiles ------------------------------------------------------------------------

TEST(UpdaterLocationList, SatelliteTileNumbersAndEdges) {
  struct Case {
    double longitudeEast, latitude;
    int zoom;
    const char* tile;
    double west, south, east, north;
  };
  // Worked out by hand from the Mercator tile formulas.
  const Case cases[] = {
      {151.21, -33.87, 7, "/7/76/117.jpg", 149.0625, -34.307143856288036, 151.875,
       -31.952162238024968},
      {-0.13, 51.5, 7, "/7/42/63.jpg", -2.8125, 50.73645513701065, 0.0, 52.482780222078205},
      {-73.94, 40.67, 8, "/8/96/75.jpg", -74.53125, 39.909736234537185, -73.125,
       40.979898069620134},
      {0.0, 0.0, 0, "/0/0/0.jpg", -180.0, -85.05112877980659, 180.0, 85.05112877980659},
      // The east border belongs to the last tile.
      {180.0, 0.0, 1, "/1/1/1.jpg", 0.0, -85.05112877980659, 180.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    SharedString url;
    double west = 0, south = 0, east = 0, north = 0;
    ASSERT_TRUE(BuildSatelliteTileURL(nullptr, url, u"COOKIE", c.longitudeEast, c.latitude, c.zoom,
                                      &west, &south, &east, &north));
    const std::string text = nvtext::ToUtf8(url.GetText());
    EXPECT_EQ(text.substr(text.size() - strlen(c.tile)), c.tile) << text;
    EXPECT_NEAR(west, c.west, 1e-9);
    EXPECT_NEAR(south, c.south, 1e-9);
    EXPECT_NEAR(east, c.east, 1e-9);
    EXPECT_NEAR(north, c.north, 1e-9);
  }

  SharedString url(u"old");
  double w, s, e, n;
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 10.0, 86.0, 7, &w, &s, &e, &n));
  EXPECT_TRUE(url.IsEmpty());
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 10.0, -85.06, 7, &w, &s, &e, &n));
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 181.0, 0.0, 7, &w, &s, &e, &n));
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, 0.0, -1, &w, &s, &e, &n));
  // The service's tiling ends at zoom 8.
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, 0.0, 9, &w, &s, &e, &n));
  EXPECT_FALSE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, NAN, 7, &w, &s, &e, &n));
}

TEST(UpdaterLocationList, SatelliteTileServerSetting) {
  SharedString url;
  double w, s, e, n;
  // The built-in server.
  ASSERT_TRUE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, 0.0, 1, &w, &s, &e, &n));
  EXPECT_EQ(nvtext::ToUtf8(url.GetText()).rfind("https://gibs.earthdata.nasa.gov/wmts/", 0), 0u);

  // A numbered server of the user's: one of its numbers 0-3.
  PutString(kProduct, SATELLITE_TILE_SERVER_SETTING, u"https://t%d.tiles.example");
  ASSERT_TRUE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, 0.0, 1, &w, &s, &e, &n));
  const std::string numbered = nvtext::ToUtf8(url.GetText());
  EXPECT_EQ(numbered.rfind("https://t", 0), 0u) << numbered;
  EXPECT_GE(numbered[9], '0');
  EXPECT_LE(numbered[9], '3');
  EXPECT_EQ(numbered.substr(10, 15), ".tiles.example/") << numbered;

  // No format but the one server number is applied to it.
  PutString(kProduct, SATELLITE_TILE_SERVER_SETTING, u"https://tiles.example/%s%n/");
  ASSERT_TRUE(BuildSatelliteTileURL(nullptr, url, u"C", 0.0, 0.0, 1, &w, &s, &e, &n));
  EXPECT_EQ(
      nvtext::ToUtf8(url.GetText()),
      "https://tiles.example/%s%n/wmts/epsg3857/best/BlueMarble_NextGeneration/default/default/"
      "GoogleMapsCompatible_Level8/1/1/1.jpg");
}

TEST(UpdaterLocationList, RandomCookie) {
  WCHAR first[RANDOM_COOKIE_LENGTH + 1];
  WCHAR second[RANDOM_COOKIE_LENGTH + 1];
  MakeRandomCookie(first);
  MakeRandomCookie(second);
  EXPECT_EQ(wcslen(first), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(iswalnum(first[i]) && first[i] < 0x80) << i;
  EXPECT_NE(std::u16string(first), std::u16string(second));
}

// "Name, Country (CODE)" as the messages about a listed place say it; a place without a country
// is named without the country's comma and space.
TEST(UpdaterLocationList, AListedPlaceIsNamedWithItsCountryOnlyWhenItHasOne) {
  const struct {
    LPCWSTR name, country, code;
    const char* described;
  } cases[] = {{u"London", u"UNITED KINGDOM", u"UKXX0085", "London, UNITED KINGDOM (UKXX0085)"},
               {u"Home Town", u"", u"MYCODE1", "Home Town (MYCODE1)"},
               {u"Home Town", nullptr, u"MYCODE1", "Home Town (MYCODE1)"}};
  for (const auto& c : cases)
    EXPECT_EQ(nvtext::ToUtf8(DescribeListedPlace(c.name, c.country, c.code)), c.described);
}
