// The stations nearest a location from the device's station archive, and the position and time
// zone a location without them takes from the place archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "settings/locations/StationLookup.h"
#include "core/tests/support/places_testutil.h"

namespace {

const bool kAsSettingsProgram =
    nvtest::SetUpEveryCase([] { SetSignallingProgram(NVProgram_Skytune); });

void InstallShippedStations() {
  std::filesystem::create_directories(placetest::DataFolder());
  std::filesystem::copy_file(nvtest::BuildDir() + "/data/citycodes/ICAO.spd",
                             placetest::DataFolder() + "/ICAO.spd",
                             std::filesystem::copy_options::overwrite_existing);
  DataPaths().Load();
}

void AddStation(CWeatherForecast* location, const char16_t* code) {
  CStationRecord station;
  station.SetCode(code);
  (void)location->AddICAOStation(station, false);
}

std::string Codes(CWeatherForecast& location) {
  std::string codes;
  for (int i = 0; i < location.GetStationCount(); ++i)
    codes += (i ? " " : "") + nvtext::ToUtf8(location.GetStation(i)->m_Code);
  return codes;
}

std::u16string Stored(CWeatherForecast& location, LPCWSTR name) {
  std::u16string text;
  (void)ReadSettingString(nullptr, location.GetRegistryKey(), name, &text);
  return text;
}

}  // namespace

TEST(SettingsStationLookup, TheNearestStationsReplaceTheOldOnesAndAreSaved) {
  InstallShippedStations();
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(u"UKXX0085");
  // Listed: a location's values are written under its key only while it is listed.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"));
  location.m_Latitude = 51.47;
  location.m_Longitude = 0.45;
  location.m_MaxICAOStations = 3;
  AddStation(&location, u"ZZZZ");
  ASSERT_TRUE(FindAvailableICAOForLocation(&location));
  ASSERT_EQ(location.GetStationCount(), 3);
  EXPECT_EQ(nvtext::ToUtf8(location.GetStation(0)->m_Code), "EGLL") << Codes(location);
  for (int i = 1; i < 3; ++i)
    EXPECT_LE(location.GetStation(i - 1)->m_Distance, location.GetStation(i)->m_Distance);
  EXPECT_EQ(Stored(location, u"ICAOStation").substr(0, 4), u"EGLL");
}

TEST(SettingsStationLookup, AFailedSearchKeepsTheStations) {
  // No station archive on the device: nothing is fetched, nothing replaced.
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(u"UKXX0085");
  // Listed: a location's values are written under its key only while it is listed.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"UKXX0085"));
  location.m_Latitude = 51.47;
  location.m_Longitude = 0.45;
  AddStation(&location, u"EGKK");
  EXPECT_FALSE(FindAvailableICAOForLocation(&location));
  EXPECT_EQ(Codes(location), "EGKK");
  EXPECT_FALSE(FindAvailableICAOForLocation(nullptr));
}

TEST(SettingsStationLookup, AManualTimeZoneGetsNoPositionAndNoStations) {
  InstallShippedStations();
  placetest::InstallArchive({{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"},
                             {"ONE.txt", "One, ONXX0001,-1.0000,10.0000,1.00,250,105\r\n"}});
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(u"ONXX0001");
  // Listed: a location's values are written under its key only while it is listed.
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"ONXX0001"));
  location.m_ManualTimezone = true;
  AddStation(&location, u"EGKK");
  bool changed = false;
  EXPECT_FALSE(CompleteLocationFromDatabase(&location, &changed));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(location.HasPosition());
  EXPECT_FALSE(FindAvailableICAOForLocation(&location));
  EXPECT_EQ(Codes(location), "EGKK");
}

TEST(SettingsStationLookup, ThePlaceArchiveCompletesOnlyWhatIsMissing) {
  placetest::InstallArchive({{"CountryPositions.txt", "ONE,ON,0,-1.0000,10.0000,0,0,0\r\n"},
                             {"ONE.txt", "One, ONXX0001,-1.0000,10.0000,1.00,250,105\r\n"}});
  struct Case {
    double latitude, longitude;   // what the location has
    double wantLat, wantLon;      // what it has afterwards
    float wantElevation;
  } cases[] = {
      {0.0, 0.0, 10.0, -1.0, 250.0f},        // no position: the archive's, with its elevation
      {12.5, -3.25, 12.5, -3.25, -1000.0f},  // a position is kept; only the time zone is set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latitude);
    CWeatherForecast location;
    location.m_Index = 0;
    location.SetCityCode(u"ONXX0001");
    // Listed: a location's values are written under its key only while it is listed.
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"ONXX0001"));
    location.SetCityCountry(u"ONE");
    location.m_Latitude = c.latitude;
    location.m_Longitude = c.longitude;
    bool changed = false;
    ASSERT_TRUE(CompleteLocationFromDatabase(&location, &changed));
    EXPECT_TRUE(changed);
    EXPECT_NEAR(location.m_Latitude, c.wantLat, 1e-4);
    EXPECT_NEAR(location.m_Longitude, c.wantLon, 1e-4);
    EXPECT_EQ(location.m_Elevation, c.wantElevation);
    EXPECT_EQ(location.m_TimeZoneID, 105);
    EXPECT_EQ(Stored(location, u"TimeZoneID"), u"105");
  }
}
