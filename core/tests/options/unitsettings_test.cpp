// The unit settings and the GPS options: defaults, loading from the device's registry, and the
// test whether a position lies near the last GPS fix.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/GeoHelpers.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/UnitSettings.h"
#include "core/units/WindDirection.h"
#include "platform/registry/registry.h"

namespace {

// The null first argument selects the current user's hive, the one the Load calls below read.
// ASSERT_TRUE returns from this helper alone, so a failed write is reported but the calling test
// runs on.
void PutDword(LPCWSTR name, DWORD value) {
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, name, value));
}

void PutString(LPCWSTR name, LPCWSTR value) {
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, name, value));
}

// Degrees of latitude for a distance along a meridian on the suite's earth of radius 6371 km.
double DegreesNorth(double kilometres) { return kilometres / 6371.0 / 0.017453292519943295; }

}  // namespace

// Nothing is written first, so this relies on the empty registry each test process starts with.
// Load still reports success, because missing values are an ordinary case.
TEST(UnitSettings, DefaultsWithoutValues) {
  CUnitSettings units;
  EXPECT_TRUE(units.Load(nullptr));
  EXPECT_EQ(units.m_TemperatureUnits, 0);
  EXPECT_EQ(units.m_PressureUnits, 0);
  EXPECT_EQ(units.m_DistanceUnits, 0);
  EXPECT_EQ(units.m_SpeedUnits, 0);
  EXPECT_EQ(units.m_ElevationUnits, 4);  // feet
  EXPECT_FALSE(units.m_WindVector);
  EXPECT_FALSE(units.m_DateFormat);
}

// Most values chosen differ from their defaults, so a field that Load skipped would show. Feet, 4,
// is the elevation default, hence the 3 here.
TEST(UnitSettings, LoadsStoredValues) {
  PutDword(u"TemperatureUnits", 1);
  PutDword(u"PressureUnits", 4);
  PutDword(u"DistanceUnits", 1);
  PutDword(u"ElevationUnits", 3);
  // This number is replaced further down by a text of the same name. The field must then come out
  // as 0, neither this 2 nor the 2 in the text.
  PutDword(u"SpeedUnits", 2);
  PutDword(u"WindVector", 1);
  // A number other than 1 must also load as true, which is why 5 is stored for a yes-or-no field.
  PutDword(u"DateFormat", 5);
  // A value of another type counts as missing.
  ASSERT_TRUE(RegWriteUserString(nullptr, NV_REGISTRY_KEY, u"SpeedUnits", u"2"));

  CUnitSettings units;
  EXPECT_TRUE(units.Load(nullptr));
  EXPECT_EQ(units.m_TemperatureUnits, 1);
  EXPECT_EQ(units.m_PressureUnits, 4);
  EXPECT_EQ(units.m_DistanceUnits, 1);
  EXPECT_EQ(units.m_ElevationUnits, 3);
  EXPECT_EQ(units.m_SpeedUnits, 0);
  EXPECT_TRUE(units.m_WindVector);
  EXPECT_TRUE(units.m_DateFormat);

  // A later load takes back what is gone.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"ElevationUnits"));
  // Stored as 0 rather than deleted, so the flag is cleared by a value that was read, while the
  // elevation goes back from 3 to its default 4 because its value is gone.
  PutDword(u"WindVector", 0);
  units.Load(nullptr);
  EXPECT_EQ(units.m_ElevationUnits, 4);
  EXPECT_FALSE(units.m_WindVector);
}

// An elevation of -1000 and an all-zero time stamp are what the object holds when the registry has
// nothing. Latitude and longitude fall back to 0, which is also a real place.
TEST(GPSOptions, DefaultsWithoutValues) {
  CGPSOptions gps;
  gps.Load(nullptr);
  EXPECT_EQ(gps.m_GPSOptions, 0u);
  EXPECT_EQ(std::u16string(gps.m_GPSCommsPort.GetText()), u"COM3");
  EXPECT_DOUBLE_EQ(gps.m_GPSLongitude, 0.0);
  EXPECT_DOUBLE_EQ(gps.m_GPSLatitude, 0.0);
  EXPECT_DOUBLE_EQ(gps.m_GPSElevation, -1000.0);
  EXPECT_EQ(gps.m_GPSTimeStamp.wYear, 0);
  EXPECT_EQ(gps.m_GPSTimeStamp.wMonth, 0);
}

TEST(GPSOptions, LoadsStoredValues) {
  PutDword(u"GPSOptions", 0x102);
  PutString(u"GPSLongitude", u"0.127500");
  PutString(u"GPSLatitude", u"51.507400");
  PutString(u"GPSElevation", u"35.5");
  // Date and time are one text, split by Load into the SYSTEMTIME fields checked below.
  PutString(u"GPSTimeStamp", u"2009/10/14 11:51:07");
  PutString(u"GPSCommsPort", u"COM7");

  CGPSOptions gps;
  gps.Load(nullptr);
  EXPECT_EQ(gps.m_GPSOptions, 0x102u);
  EXPECT_DOUBLE_EQ(gps.m_GPSLongitude, 0.1275);
  EXPECT_DOUBLE_EQ(gps.m_GPSLatitude, 51.5074);
  EXPECT_DOUBLE_EQ(gps.m_GPSElevation, 35.5);
  EXPECT_EQ(gps.m_GPSTimeStamp.wYear, 2009);
  EXPECT_EQ(gps.m_GPSTimeStamp.wMonth, 10);
  EXPECT_EQ(gps.m_GPSTimeStamp.wDay, 14);
  EXPECT_EQ(gps.m_GPSTimeStamp.wHour, 11);
  EXPECT_EQ(gps.m_GPSTimeStamp.wMinute, 51);
  EXPECT_EQ(gps.m_GPSTimeStamp.wSecond, 7);
  EXPECT_EQ(std::u16string(gps.m_GPSCommsPort.GetText()), u"COM7");

  // A coordinate that does not read keeps the earlier value; a missing one takes the default.
  PutString(u"GPSLatitude", u"north");
  // The same rule holds for the time stamp: text that does not parse leaves the year at 2009
  // instead of zeroing it.
  PutString(u"GPSTimeStamp", u"soon");
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSElevation"));
  // The port differs from the elevation: a missing value keeps the loaded COM7 and does not return
  // to the COM3 of a fresh object. That is why the same object is loaded twice.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSCommsPort"));
  gps.Load(nullptr);
  EXPECT_DOUBLE_EQ(gps.m_GPSLatitude, 51.5074);
  EXPECT_DOUBLE_EQ(gps.m_GPSElevation, -1000.0);
  EXPECT_EQ(gps.m_GPSTimeStamp.wYear, 2009);                         // unchanged
  EXPECT_EQ(std::u16string(gps.m_GPSCommsPort.GetText()), u"COM7");  // unchanged

  // Null empties the port; it does not bring back the default.
  gps.SetCommsPort(nullptr);
  EXPECT_TRUE(gps.m_GPSCommsPort.IsEmpty());
}

// IsNearGpsPosition reads the shared object behind GPSOptions(), so the test sets its fields
// directly instead of loading a local one.
TEST(GPSOptions, NearTheGpsPosition) {
  GPSOptions().m_GPSLatitude = 48.0;
  GPSOptions().m_GPSLongitude = -11.5;

  // Not in use: never near, not even at the position itself.
  GPSOptions().m_GPSOptions = 0x100;
  EXPECT_FALSE(IsNearGpsPosition(48.0, -11.5));

  GPSOptions().m_GPSOptions = GPS_OPTION_IN_USE;
  EXPECT_TRUE(IsNearGpsPosition(48.0, -11.5));
  // 199 km is 199 / 6371 = 0.03124 radians, about 1.790 degrees, so the point is at latitude
  // 49.790. Moving along the meridian keeps the longitude out of the sum.
  EXPECT_TRUE(IsNearGpsPosition(48.0 + DegreesNorth(199.0), -11.5));
  // The limit itself is already too far: 200 km north is not near, while 199.9 km south still is.
  EXPECT_FALSE(IsNearGpsPosition(48.0 + DegreesNorth(200.0), -11.5));
  EXPECT_TRUE(IsNearGpsPosition(48.0 - DegreesNorth(199.9), -11.5));
  // The antipode, half the earth's circumference or about 20015 km away, is the greatest distance
  // the function can meet.
  EXPECT_FALSE(IsNearGpsPosition(-48.0, 168.5));
}

TEST(GeoHelpers, DistanceAndBearing) {
  float distance = 0, bearing = 0;
  // One degree on the equator is 6371 × 0.0174533 = 111.19 km. Longitudes count positive to the
  // West, so going from 0 to 1 gives a bearing of 270.
  CalculateDistanceAndBearing(0, 0, 0, 1, &distance, &bearing);
  EXPECT_NEAR(distance, 111.19, 0.01);
  EXPECT_NEAR(bearing, 270.0, 1e-3);  // one degree further West
  CalculateDistanceAndBearing(0, 0, 0, -1, &distance, &bearing);
  EXPECT_NEAR(bearing, 90.0, 1e-3);
  // Due North must come out close to 0. A result just under 360 would mean the same direction but
  // fail this check.
  CalculateDistanceAndBearing(0, 0, 1, 0, &distance, &bearing);
  EXPECT_NEAR(bearing, 0.0, 1e-3);
  // Two equal points must give exactly 0, not a small rounding remainder or NaN. The bearing has
  // no meaning there and is not checked.
  CalculateDistanceAndBearing(51.5, 0.12, 51.5, 0.12, &distance, &bearing);
  EXPECT_FLOAT_EQ(distance, 0.0f);
}

TEST(GeoHelpers, CompassSectors) {
  // Sectors are 22.5 degrees wide and centred on their direction, so North runs from 348.75 to
  // 11.25: 11 is still sector 0, 12 is 1, and 348 is 15. Negative angles wrap, -20 being 340 and
  // so sector 15.
  const int degrees[][2] = {{11, 0},  {12, 1},  {348, 15}, {349, 0},
                            {360, 0}, {-10, 0}, {-20, 15}, {90, 4}};
  for (const auto& d : degrees) EXPECT_EQ(DegreesToCompassSector(d[0]), d[1]) << d[0];
  // The sector's centre is rounded up at the half: 3 × 22.5 = 67.5 gives 68, and 15 × 22.5 = 337.5
  // gives 338. Numbers outside 0 to 15 give -1.
  EXPECT_EQ(CompassSectorToDegrees(3), 68);
  EXPECT_EQ(CompassSectorToDegrees(15), 338);
  EXPECT_EQ(CompassSectorToDegrees(16), -1);
  EXPECT_EQ(CompassSectorToDegrees(-1), -1);
}

TEST(GeoHelpers, WindDirectionTexts) {
  // Results 0 to 15 are compass sectors, 16 is calm, 17 variable and -1 unreadable. Names must be
  // in capitals, and text after the first word is ignored. Numbers are degrees, not sectors: 270 /
  // 22.5 = 12, while " 4 " is four degrees and thus North. The last entry is 2^32 + 90, which
  // would pass as 90 if it were cut to 32 bits.
  const struct {
    const char16_t* text;
    int direction;
  } cases[] = {{u"NNE", 1},       {u"WSW", 11}, {u"ESE 10KT", 5}, {u"CALM", 16},
               {u"VARIABLE", 17}, {u"nne", -1}, {u"270", 12},     {u"361", -1},
               {u"SW", 10},       {u"N", 0},    {u" 4 ", 0},      {u"", -1},
               {u"4294967386", -1}};  // beyond an int: not 90 wrapped
  for (const auto& c : cases) EXPECT_EQ(ParseWindDirection(c.text), c.direction);
  EXPECT_EQ(ParseWindDirection(nullptr), -1);
}
