// Distance and bearing against GeographicLib, compass sectors, compass texts, free memory, and
// the search for a downloaded world map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/tests/support/geo_reference.h"
#include "core/tests/support/location_testutil.h"
#include "core/units/WindDirection.h"
#include "platform/text/wtext.h"

using namespace loctest;

TEST(GeoDistance, MatchesGeographicLibOnASphere) {
  for (const GeodesicCase& c : kGeodesicCases) {
    float distance = -1.0f, bearing = -1.0f;
    CalculateDistanceAndBearing(c.latitude1, c.longitude1, c.latitude2, c.longitude2, &distance,
                                &bearing);
    EXPECT_NEAR(distance, c.distance, 1e-6 * c.distance + 1e-4)
        << c.latitude1 << "," << c.longitude1 << " -> " << c.latitude2 << "," << c.longitude2;
    EXPECT_GE(bearing, 0.0f);
    EXPECT_LE(bearing, 360.0f);
    // 0 and 360 name the same direction.
    const double difference = std::fmod(std::fabs(bearing - c.bearing) + 180.0, 360.0) - 180.0;
    EXPECT_NEAR(difference, 0.0, 1e-3)
        << c.latitude1 << "," << c.longitude1 << " -> " << c.latitude2 << "," << c.longitude2;
  }
}

TEST(GeoDistance, IdenticalPositionsAreZeroApart) {
  float distance = -1.0f, bearing = -1.0f;
  CalculateDistanceAndBearing(51.5, 0.25, 51.5, 0.25, &distance, &bearing);
  EXPECT_EQ(distance, 0.0f);
  CalculateDistanceAndBearing(0, 0, 0, 0, nullptr, nullptr);  // no outputs asked for
}

TEST(GeoCompass, DegreesToSectorAndBack) {
  const struct {
    int degrees;
    int sector;
  } cases[] = {{0, 0},   {11, 0},   {12, 1},   {90, 4},    {348, 15},
               {349, 0}, {360, 0},  {-10, 0},  {-20, 15},  {720, 0},
               {450, 4}, {-370, 0}, {-720, 0}, {1000, 12}, {-100000, 4}};
  for (const auto& c : cases) EXPECT_EQ(DegreesToCompassSector(c.degrees), c.sector) << c.degrees;

  const int degrees[16] = {0,   23,  45,  68,  90,  113, 135, 158,
                           180, 203, 225, 248, 270, 293, 315, 338};
  for (int sector = 0; sector < 16; ++sector) {
    EXPECT_EQ(CompassSectorToDegrees(sector), degrees[sector]);
    EXPECT_EQ(DegreesToCompassSector(CompassSectorToDegrees(sector)), sector);
  }
  EXPECT_EQ(CompassSectorToDegrees(16), -1);
  EXPECT_EQ(CompassSectorToDegrees(-1), -1);
}

TEST(GeoCompass, WindDirectionTexts) {
  const struct {
    const char16_t* text;
    int direction;
  } cases[] = {
      {u"NNE", 1},
      {u"WSW", 11},
      {u"ESE 10KT", 5},
      {u"CALM", 16},
      {u"VARIABLE", 17},
      {u"nne", -1},
      {u"270", 12},
      {u"361", -1},
      {u"-5", -1},
      {u"N", 0},
      {u"SE", 6},
      {u"NW", 14},
      // Whole words only: the letters of other words name no direction.
      {u"S 10 KNOTS", 8},
      {u"WIND S", 8},
      {u"WIND NE 5", 2},
      {u"KNOTS", -1},
      {u"FROM THE W", 12},
      {u"NNE10KT", 1},
      {u"E/SE", 6},
      {u"", -1},
      {u"ENE-E", 3},
      {u"MPH", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseWindDirection(c.text), c.direction) << nvtext::ToUtf8(c.text);
  EXPECT_EQ(ParseWindDirection(nullptr), -1);
}

TEST(GeoMemory, FreeMemoryIsAskedOfTheSystem) {
  EXPECT_TRUE(HasFreeMemory(4194304));
  EXPECT_FALSE(HasFreeMemory(0xFFFFFFFFu));
}

TEST(GeoWorldMap, FirstEnabledLocationWithTheWorldMap) {
  // Location 1 has no world map, location 2 is switched off, location 3 has the small one.
  AddLocation(1, u"XXW1");
  AddLocation(2, u"XXW2");
  AddLocation(3, u"XXW3");
  PutString(Key(u"XXW1"), u"NumberOfMaps", u"1");
  PutString(Key(u"XXW1") + u"\\Map0", u"RadarImageURL", u"http://radar.example/a.gif");
  PutString(Key(u"XXW2"), u"AutoUpdate", u"0");
  PutString(Key(u"XXW2"), u"NumberOfMaps", u"1");
  PutString(Key(u"XXW2") + u"\\Map0", u"RadarImageURL",
            u"http://static.die.net/earth/mercator/640.jpg");
  PutString(Key(u"XXW3"), u"NumberOfMaps", u"2");
  PutString(Key(u"XXW3") + u"\\Map0", u"RadarImageURL", u"http://radar.example/b.gif");
  PutString(Key(u"XXW3") + u"\\Map1", u"RadarImageURL",
            u"http://static.die.net/earth/mercator/640.jpg");
  PutDword(NV_REGISTRY_KEY, u"HomeCity", 0);
  LoadCityIDs(nullptr, false);
  ASSERT_EQ(GetLocationCount(), 3);

  SharedString file;
  int location = -1, map = -1;
  ASSERT_TRUE(FindDownloadedWorldMap(u"http://static.die.net/earth/mercator/912.jpg", file,
                                     &location, &map));
  EXPECT_EQ(location, 2);
  EXPECT_EQ(map, 1);
  EXPECT_TRUE(nvtext::ToUtf8(file.GetText()).find("XXW3-1.jpg") != std::string::npos)
      << nvtext::ToUtf8(file.GetText());
  // The built-in address serves when none is given; the index outputs may be left out.
  EXPECT_TRUE(FindDownloadedWorldMap(nullptr, file, nullptr, nullptr));
  // The address is a setting: a map of another server is not the world map until the setting
  // names that server.
  PutString(Key(u"XXW3") + u"\\Map1", u"RadarImageURL",
            u"http://127.0.0.1:8123/earth/mercator/640.jpg");
  LoadCityIDs(nullptr, false);
  EXPECT_FALSE(FindDownloadedWorldMap(nullptr, file, nullptr, nullptr));
  PutString(NV_REGISTRY_KEY, u"WorldMapServer", u"http://127.0.0.1:8123/");
  EXPECT_TRUE(FindDownloadedWorldMap(nullptr, file, &location, &map));
  EXPECT_EQ(location, 2);
  PutString(Key(u"XXW3") + u"\\Map1", u"RadarImageURL",
            u"http://static.die.net/earth/mercator/640.jpg");
  PutString(NV_REGISTRY_KEY, u"WorldMapServer", u"");
  LoadCityIDs(nullptr, false);

  // The first location that has the map decides: switched off, the search ends there.
  PutDword(Key(u"XXW3") + u"\\Map1", u"Enable", 0);
  LoadCityIDs(nullptr, false);
  EXPECT_FALSE(FindDownloadedWorldMap(nullptr, file, &location, &map));
  ExitLocationList();
}
