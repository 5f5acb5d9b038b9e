// Location files and the settings program's edits of the location list.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationList.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/signalling/Signalling.h"
#include "settings/locations/LocationFiles.h"
#include "settings/locations/LocationListEdits.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/testing/testing.h"

namespace {

// These tests run as the settings program, which loads locations with the updater's repairs.
const bool kAsSettingsProgram = nvtest::SetUpEveryCase([] {
  // Both settings are program-wide, so they are set again before every case and no case depends on
  // what another one left.
  SetSignallingProgram(NVProgram_Skytune);
  SetUpdaterLocationBuild(true);
});

// One path serves all the cases here. Each case that reads the file writes it first, so what an
// earlier case left in it does not matter.
const WCHAR kFile[] = u"\\location-test.nvl";

// A location of the list at the index, stored in the registry.
void StoreLocation(int index, LPCWSTR code, LPCWSTR name, bool enabled = true) {
  CWeatherForecast location;
  // The index counts from 0 and the numbered list entries from 1, so index 0 belongs to CityCode1.
  location.m_Index = index;
  location.SetCityCode(code);
  // Listed first: a location's save writes its key, never its list entry.
  ASSERT_TRUE(
      WriteSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(index + 1).c_str(), code));
  // The numbers below differ from one another, so a field filled from the wrong setting shows up
  // when the first case compares them after the import.
  location.SetCityName(name);
  location.SetCityCountry(u"NOWHERE");
  // One argument drives both flags. With false the location is still listed and stored in full,
  // which the case about missing details relies on.
  location.m_Enabled = enabled;
  location.m_AutoUpdate = enabled;
  location.m_Latitude = 51.5;
  // Longitudes count west as positive: 0.13 is just west of Greenwich, as is Heathrow's 0.45 in
  // the station record below.
  location.m_Longitude = 0.13;
  location.m_Elevation = 15.0f;
  location.m_TimeZoneID = 85;
  location.m_Options = 0x500001;
  location.m_CurrentConditionsSource = 3;
  location.m_ForecastSource = 0;
  CStationRecord station;
  // The first field becomes the station's code, which the import is later checked for. A failed
  // ASSERT leaves only this helper, not the case that called it.
  ASSERT_TRUE(station.Parse(u"EGLL|Heathrow|51.48|0.45|25"));
  (void)location.AddICAOStation(station, false);
  // The map belongs to the location and is filled in through the returned pointer, so these fields
  // have to be set before the maps are stored at the end.
  CMapImage* map = location.AddMap();
  ASSERT_NE(map, nullptr);
  map->m_URL.Set(u"http://maps.example/uk.png");
  map->m_Enable = true;
  map->m_Animate = true;
  map->m_AnimateTotalImages = 6;
  map->SetRadarCropCenterX(11);
  // The location's own code is passed as the listed one, so the entry keeps its code. This needs
  // the list entry written above. The maps are stored by a call of their own afterwards.
  ASSERT_EQ(ChangeListedCode(location.m_CityCode.GetText(), &location), ListEditResult::kDone);
  ASSERT_TRUE(ReplaceStoredMaps(&location));
}

// An empty text becomes "" without asking for its characters, so the cases can compare unset
// fields directly.
std::string Text(const SharedString& text) {
  return text.IsEmpty() ? "" : nvtext::ToUtf8(text.GetText());
}

}  // namespace

TEST(LocationFiles, ALocationTravelsUnderAStandInCode) {
  StoreLocation(0, u"UKXX0085", u"London");
  // Only the index and the code are set here. The name, station and maps that the import finds
  // later must therefore have been read from the registry by the export.
  CWeatherForecast original;
  original.m_Index = 0;
  original.SetCityCode(u"UKXX0085");
  ASSERT_TRUE(ExportLocationFile(&original, kFile));

  {
    // The block closes this reader before the import opens the same file.
    CSettingsFile file(kFile, CSettingsFile::kRead);
    std::u16string text;
    EXPECT_FALSE(file.GetString(NV_REGISTRY_KEY u"\\UKXX0085", u"CityName", &text))
        << "the real code names no section";
    // The file has its own list entry, numbered 10000, whose value is the code used inside the
    // file. The location's sections are named by that code too, so its first map is found under
    // XXXX0000.
    ASSERT_TRUE(file.GetString(NV_REGISTRY_KEY, u"CityCode10000", &text));
    EXPECT_EQ(text, NV_LOCATION_FILE_CODE);
    ASSERT_TRUE(file.GetString(NV_REGISTRY_KEY u"\\XXXX0000\\Map0", u"RadarImageURL", &text));
  }

  // Another device.
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, NV_REGISTRY_KEY));
  // The registry key is gone, so everything checked below can only come from the file. The index
  // is the exception: it is the 2 passed in, not the 0 the location was exported with.
  CWeatherForecast imported;
  ASSERT_TRUE(ImportLocationFile(kFile, &imported, 2));
  EXPECT_EQ(Text(imported.m_CityCode), "UKXX0085");
  EXPECT_EQ(imported.m_Index, 2);
  EXPECT_EQ(Text(imported.m_CityName), "London");
  EXPECT_EQ(Text(imported.m_CityCountry), "NOWHERE");
  EXPECT_DOUBLE_EQ(imported.m_Latitude, 51.5);
  EXPECT_DOUBLE_EQ(imported.m_Longitude, 0.13);
  EXPECT_FLOAT_EQ(imported.m_Elevation, 15.0f);
  EXPECT_EQ(imported.m_TimeZoneID, 85);
  EXPECT_EQ(imported.m_Options, 0x500001u);
  EXPECT_EQ(imported.m_CurrentConditionsSource, 3);
  EXPECT_EQ(imported.m_ForecastSource, 0);
  ASSERT_EQ(imported.GetStationCount(), 1);
  EXPECT_EQ(std::u16string(imported.GetStation(0)->m_Code), u"EGLL");
  // The home location's load added the built-in world map where due; it travels as well.
  ASSERT_EQ(imported.GetMapCount(), 2);
  CMapImage* map = imported.GetMap(0);
  EXPECT_EQ(Text(map->m_URL), "http://maps.example/uk.png");
  EXPECT_TRUE(map->m_Animate);
  EXPECT_EQ(map->m_AnimateTotalImages, 6);
  EXPECT_EQ(map->GetRadarCropCenterX(), 11);
  // The map was read from a section named by the file's code, but its key path must carry the real
  // code again, or a later save would go to the wrong location.
  EXPECT_EQ(std::u16string(map->GetKeyPath()), NV_REGISTRY_KEY u"\\UKXX0085\\Map0");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\XXXX0000", 0, KEY_READ, &key),
            ERROR_SUCCESS)
      << "an import stores nothing by itself";
}

TEST(LocationFiles, ALocationNotAutoUpdatedTravelsWithoutDetails) {
  // Not the home location (index 0 without HomeCity), which always counts as auto-updated.
  StoreLocation(0, u"UKXX0085", u"London");
  StoreLocation(1, u"USNY0996", u"New York", false);
  CWeatherForecast original;
  // The index has to match the entry CityCode2. With 0 this would be the home location and its
  // details would be exported.
  original.m_Index = 1;
  original.SetCityCode(u"USNY0996");
  ASSERT_TRUE(ExportLocationFile(&original, kFile));
  CWeatherForecast imported;
  ASSERT_TRUE(ImportLocationFile(kFile, &imported, 0));
  // The code and the disabled state arrive. The name and the map were stored for this location as
  // well, so their absence here comes from the file's way of leaving them out.
  EXPECT_EQ(Text(imported.m_CityCode), "USNY0996");
  EXPECT_FALSE(imported.m_Enabled);
  EXPECT_EQ(Text(imported.m_CityName), "");
  EXPECT_EQ(imported.GetMapCount(), 0);
}

TEST(LocationFiles, FilesThatHoldNoUsableLocation) {
  CWeatherForecast location;
  EXPECT_FALSE(ImportLocationFile(u"\\missing.nvl", &location, 0));
  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    // The value named by the file's code holds the real code. This one contains a backslash and
    // would lead to another registry path. The list entry below it is the usual one.
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, NV_LOCATION_FILE_CODE, u"..\\evil"));
    ASSERT_TRUE(file.SetString(NV_REGISTRY_KEY, u"CityCode10000", NV_LOCATION_FILE_CODE));
  }
  EXPECT_FALSE(ImportLocationFile(kFile, &location, 0)) << "a code that may not name a key";
  // The same object went through both failed imports and still has no code.
  EXPECT_TRUE(location.m_CityCode.IsEmpty());
  // Without a code there is no stored location to export.
  CWeatherForecast unnamed;
  EXPECT_FALSE(ExportLocationFile(&unnamed, kFile));
}

TEST(LocationListEdits, TheHomeLocationGoesThroughAFileAndClearEmptiesTheList) {
  StoreLocation(0, u"AAAA0001", u"A");
  StoreLocation(1, u"BBBB0002", u"B");
  StoreLocation(2, u"CCCC0003", u"C");
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);
  // Index 2 is CCCC0003, the last of the three.
  SetHomeCity(2);
  EXPECT_EQ(GetHomeCityIndex(), 2);
  std::u16string code;

  {
    // The block ends the writer before the file is opened for reading below.
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    SaveHomeCityToConsoleKey(&file);
  }
  // Moving home to 0 first makes sure that the 2 found afterwards was loaded from the file and is
  // not simply the value still in memory.
  SetHomeCity(0);
  CSettingsFile file(kFile, CSettingsFile::kRead);
  LoadHomeCityFromConsoleKey(&file);
  EXPECT_EQ(GetHomeCityIndex(), 2);

  // Clearing has to reach three places, checked in turn: the list in memory, the numbered entries
  // and each location's own key.
  ClearAllLocations(true);
  EXPECT_EQ(GetLocationCount(), 0);
  EXPECT_FALSE(ReadSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", &code));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\AAAA0001", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  ClearAllLocations(true);
  EXPECT_EQ(GetLocationCount(), 0) << "clearing an empty list changes nothing";
}
