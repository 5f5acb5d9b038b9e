// Map and radar sources of a location: their key and values, cache file names, calibration.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "platform/files/files.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"

using namespace loctest;

namespace {

const char16_t kUkChart[] =
    u"http://www.metoffice.gov.uk/weather/charts/uk/uk_rain_$YY$MM$DD$(HH-1).jpg";

}  // namespace

TEST(LocationMaps, EnableDefaultsOnWhenAnAddressIsStored) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  const std::u16string key = Key(u"ABC") + u"\\Map0";
  PutString(key, u"RadarImageURL", u"http://radar.example/a.gif");

  CMapImage map;
  map.SetRegistryKey(&location, 0);
  EXPECT_EQ(nvtext::ToUtf8(map.GetKeyPath()), "SOFTWARE\\Quelmor\\Nimbova\\ABC\\Map0");
  EXPECT_TRUE(map.LoadURLAndEnable());
  EXPECT_TRUE(map.IsEnabledWithURL());
  EXPECT_FALSE(map.LoadDisplayRadarImage());

  PutDword(key, u"Enable", 0);
  map.LoadURLAndEnable();
  EXPECT_FALSE(map.IsEnabledWithURL());

  // A key without an address keeps the address the map has.
  CMapImage other;
  other.SetRegistryKey(&location, 5);
  other.m_URL.Set(u"kept");
  EXPECT_FALSE(other.LoadURLAndEnable());
  EXPECT_EQ(nvtext::ToUtf8(other.m_URL.GetText()), "kept");
}

TEST(LocationMaps, CacheFileNames) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  CMapImage map;
  map.SetRegistryKey(&location, 2);
  SharedString name;
  struct Case {
    const char16_t* folder;
    const char16_t* kind;
    const char16_t* extension;
    int frame;
    const char* expected;
  } cases[] = {
      {u"\\cache", nullptr, u"jpg", 0, "\\cache\\ABC-2.jpg"},
      {u"\\cache", nullptr, u"jpg", 3, "\\cache\\ABC-2-3.jpg"},
      {u"\\cache", u"icon", u"bmp", 0, "\\cache\\ABC-icon2.bmp"},
      {u"\\cache", u"thumb", u"bmp", 4, "\\cache\\ABC-thumb2-4.bmp"},
      {u"\\cache\\", nullptr, u"jpg", 0, "\\cache\\ABC-2.jpg"},
      // No AnimateCurrent stored: the current frame is the plain name.
      {u"\\cache", nullptr, u"jpg", -1, "\\cache\\ABC-2.jpg"},
  };
  for (const Case& c : cases) {
    map.GetImageFileName(name, c.folder, c.kind, c.extension, c.frame);
    EXPECT_EQ(nvtext::ToUtf8(name.GetText()), c.expected);
  }
  map.GetThumbnailFileName(name, u"\\cache");
  EXPECT_EQ(nvtext::ToUtf8(name.GetText()), "\\cache\\ABC-thumb2.bmp");
  PutDword(Key(u"ABC") + u"\\Map2", MAP_VALUE_ANIMATE_CURRENT, 3);
  EXPECT_EQ(map.GetAnimateCurrent(), 3);
  map.GetThumbnailFileName(name, u"\\cache");
  EXPECT_EQ(nvtext::ToUtf8(name.GetText()), "\\cache\\ABC-thumb2-3.bmp");

  CMapImage global;
  global.SetRegistryKey(nullptr, 0);
  EXPECT_EQ(nvtext::ToUtf8(global.GetKeyPath()), "SOFTWARE\\Quelmor\\Nimbova\\Global\\Map0");
  global.GetImageFileName(name, u"\\cache", nullptr, u"jpg", 0);
  EXPECT_EQ(nvtext::ToUtf8(name.GetText()), "\\cache\\Global0.jpg");
  global.GetThumbnailFileName(name, u"\\cache");
  EXPECT_EQ(nvtext::ToUtf8(name.GetText()), "\\cache\\thumb0.bmp");

  CMapImage unnumbered;
  EXPECT_EQ(unnumbered.GetAnimateCurrent(), -1);
  unnumbered.GetImageFileName(name, u"\\cache", nullptr, u"jpg", 0);
  EXPECT_TRUE(name.IsEmpty());
}

TEST(LocationMaps, CalibrationConversions) {
  CMapImage map;
  EXPECT_FALSE(map.IsCalibrated());
  POINT p = map.LatLongToPixel(5.0, 15.0, nullptr);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, -1);

  map.m_Calibration[0] = {0, 0, 10.0, 20.0};
  map.m_Calibration[1] = {100, 100, 0.0, 10.0};
  ASSERT_TRUE(map.IsCalibrated());
  p = map.LatLongToPixel(5.0, 15.0, nullptr);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 50);
  double latitude = 0.0, longitude = 0.0;
  ASSERT_TRUE(map.PixelToLatLong(&p, &latitude, &longitude));
  EXPECT_DOUBLE_EQ(latitude, 5.0);
  EXPECT_DOUBLE_EQ(longitude, 15.0);

  const RECT inside = {40, 40, 60, 60};
  p = map.LatLongToPixel(5.0, 15.0, &inside);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
  const RECT outside = {60, 60, 80, 80};
  p = map.LatLongToPixel(5.0, 15.0, &outside);
  EXPECT_EQ(p.x, -1);
  const RECT noWidth = {60, 60, 60, 80};
  p = map.LatLongToPixel(5.0, 15.0, &noWidth);
  EXPECT_EQ(p.x, 50);

  // All coordinates 0, or all pixels 0: not calibrated.
  CMapImage noCoordinates;
  noCoordinates.m_Calibration[0] = {10, 10, 0.0, 0.0};
  noCoordinates.m_Calibration[1] = {20, 20, 0.0, 0.0};
  EXPECT_FALSE(noCoordinates.IsCalibrated());
  CMapImage noPixels;
  noPixels.m_Calibration[0] = {0, 0, 1.0, 2.0};
  noPixels.m_Calibration[1] = {0, 0, 3.0, 4.0};
  EXPECT_FALSE(noPixels.IsCalibrated());
  EXPECT_FALSE(noPixels.PixelToLatLong(&p, &latitude, &longitude));

}

namespace {

// An uncalibrated map converts nothing: no pixel for a place, no place for a pixel.
void ExpectUncalibrated(const CMapImage& map) {
  EXPECT_FALSE(map.IsCalibrated());
  const POINT p = map.LatLongToPixel(5.0, 15.0, nullptr);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, -1);
  double latitude = 0.0, longitude = 0.0;
  const POINT q = {50, 50};
  EXPECT_FALSE(map.PixelToLatLong(&q, &latitude, &longitude));
}

}  // namespace

TEST(LocationMaps, PointsSharingAnAxisValueAreNotCalibrated) {
  // Such points span no scale in that direction: the conversions would divide by zero.
  const CMapCalibrationPoint a = {0, 0, 10.0, 20.0};
  const CMapCalibrationPoint cases[] = {
      {0, 100, 0.0, 10.0},    // same x
      {100, 0, 0.0, 10.0},    // same y
      {100, 100, 10.0, 10.0}, // same latitude
      {100, 100, 0.0, 20.0},  // same longitude
  };
  for (const CMapCalibrationPoint& b : cases) {
    CMapImage map;
    map.m_Calibration[0] = a;
    map.m_Calibration[1] = b;
    ExpectUncalibrated(map);
  }
}

// Calibration values come from the registry, settings files and map views: a point that is no
// place on the earth calibrates nothing, and no conversion ends in an undefined cast or an int
// that overflows.
TEST(LocationMaps, CalibrationThatIsNoPlaceLeavesTheMapUncalibrated) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const CMapCalibrationPoint a = {0, 0, 10.0, 20.0};
  const CMapCalibrationPoint cases[] = {
      {100, 100, 0.0, kInfinity}, {100, 100, 0.0, -kInfinity}, {100, 100, kNaN, 10.0},
      {100, 100, 0.0, kNaN},      {100, 100, 90.5, 10.0},      {100, 100, -91.0, 10.0},
      {100, 100, 0.0, 180.5},     {100, 100, 0.0, -200.0},
  };
  for (const CMapCalibrationPoint& b : cases) {
    for (bool second : {false, true}) {
      SCOPED_TRACE(std::to_string(b.latitude) + " " + std::to_string(b.longitude));
      CMapImage map;
      map.m_Calibration[second ? 0 : 1] = a;
      map.m_Calibration[second ? 1 : 0] = b;
      ExpectUncalibrated(map);
    }
  }

  // The edges of the earth are places.
  CMapImage edges;
  edges.m_Calibration[0] = {0, 0, 90.0, 180.0};
  edges.m_Calibration[1] = {100, 100, -90.0, -180.0};
  EXPECT_TRUE(edges.IsCalibrated());

  // Pixels far apart: their difference is beyond an int, not wrapped.
  CMapImage wide;
  wide.m_Calibration[0] = {-2000000000, -2000000000, 10.0, 20.0};
  wide.m_Calibration[1] = {2000000000, 2000000000, 0.0, 10.0};
  POINT p = wide.LatLongToPixel(5.0, 15.0, nullptr);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  double latitude = 0.0, longitude = 0.0;
  const POINT corner = {2000000000, -2000000000};
  ASSERT_TRUE(wide.PixelToLatLong(&corner, &latitude, &longitude));
  EXPECT_DOUBLE_EQ(longitude, 10.0);
  EXPECT_DOUBLE_EQ(latitude, 10.0);

  // A place whose pixel a LONG cannot hold is off the map.
  CMapImage map;
  map.m_Calibration[0] = {0, 0, 10.0, 20.0};
  map.m_Calibration[1] = {100, 100, 0.0, 10.0};
  for (double far : {1e12, -1e12, kInfinity, kNaN}) {
    SCOPED_TRACE(far);
    p = map.LatLongToPixel(5.0, far, nullptr);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    p = map.LatLongToPixel(far, 15.0, nullptr);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
  }
}

TEST(LocationMaps, AStoredCoordinateBeyondADoubleLeavesTheMapUncalibrated) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  const std::u16string key = Key(u"ABC") + u"\\Map1";
  PutDword(key, u"CalX1", 10);
  PutDword(key, u"CalY1", 10);
  PutDword(key, u"CalX2", 100);
  PutDword(key, u"CalY2", 100);
  PutString(key, u"CalLat1", u"50.5");
  PutString(key, u"CalLong1", u"1.5");
  PutString(key, u"CalLat2", u"48.5");
  PutString(key, u"CalLong2", u"-3.5");
  CMapImage map;
  map.SetRegistryKey(&location, 1);
  ASSERT_TRUE(map.LoadDisplaySettings());
  ASSERT_TRUE(map.IsCalibrated());

  const struct {
    const char16_t* text;
    bool beyondADouble;
  } cases[] = {{u"1e400", true}, {u"-1e400", true}, {u"500", false}, {u"1e308", false}};
  for (const auto& c : cases) {
    const char16_t* hostile = c.text;
    SCOPED_TRACE(std::string(hostile, hostile + std::char_traits<char16_t>::length(hostile)));
    PutString(key, u"CalLong1", hostile);
    ASSERT_TRUE(map.LoadDisplaySettings());
    EXPECT_FALSE(map.IsCalibrated());
    const POINT p = map.LatLongToPixel(49.5, -1.0, nullptr);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    // Storing a change of the point keeps the stored text rather than writing what was refused.
    if (!c.beyondADouble) continue;
    AddLocation(1, u"ABC");
    PutString(Key(u"ABC"), u"NumberOfMaps", u"2");
    PutString(Key(u"ABC") + u"\\Map0", u"RadarImageURL", u"http://a.example/a.gif");
    PutString(key, u"RadarImageURL", u"http://a.example/b.gif");
    map.m_URL.Set(u"http://a.example/b.gif");
    const CMapValues before = CMapValues::Of(map);
    map.m_Calibration[0].x = 11;
    EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
    DWORD x = 0;
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, key.c_str(), u"CalX1", &x));
    EXPECT_EQ(x, 11u);
    EXPECT_EQ(GetString(key, u"CalLong1"), hostile);
    PutDword(key, u"CalX1", 10);
  }

  // A text that is no number at all keeps the coordinate it had, as ever.
  PutString(key, u"CalLong1", u"1.5");
  ASSERT_TRUE(map.LoadDisplaySettings());
  PutString(key, u"CalLong1", u"east");
  ASSERT_TRUE(map.LoadDisplaySettings());
  EXPECT_TRUE(map.IsCalibrated());
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].longitude, 1.5);
}

TEST(LocationMaps, RegionOfALatLongBox) {
  CMapImage map;
  ASSERT_TRUE(map.m_Image);
  ASSERT_TRUE(map.m_Image->Create(120, 80, 24));
  RECT rect = {};
  // Uncalibrated: the whole image.
  EXPECT_FALSE(map.GetRegionForLatLongBox(0.0, 10.0, 10.0, 20.0, &rect));
  EXPECT_EQ(rect.right, 120);
  EXPECT_EQ(rect.bottom, 80);
  EXPECT_FALSE(map.GetRegionForLatLongBox(0.0, 10.0, 10.0, 20.0, nullptr));

  map.m_Calibration[0] = {0, 0, 10.0, 20.0};
  map.m_Calibration[1] = {100, 100, 0.0, 10.0};
  ASSERT_TRUE(map.GetRegionForLatLongBox(2.0, 12.0, 6.0, 16.0, &rect));
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.right, 80);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.bottom, 80);
  // A box given upside down is no box.
  EXPECT_FALSE(map.GetRegionForLatLongBox(6.0, 12.0, 2.0, 16.0, &rect));
  EXPECT_EQ(rect.left, 0);
}

TEST(LocationMaps, LoadSavedImage) {
  ASSERT_TRUE(CreateDirectoryW(u"\\cache", nullptr));
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  CMapImage map;
  map.SetRegistryKey(&location, 2);
  map.m_URL.Set(u"http://radar.example/a.gif");
  {
    CxImage picture;
    ASSERT_TRUE(picture.Create(40, 20, 24));
    ASSERT_TRUE(picture.Save(u"\\cache\\ABC-2-3.jpg", CXIMAGE_FORMAT_JPG));
  }
  EXPECT_FALSE(LoadSavedImage(&map, u"\\cache", 0, false));
  EXPECT_FALSE(map.HasImage());
  EXPECT_EQ(map.GetImageTime().wYear, 0);

  ASSERT_TRUE(LoadSavedImage(&map, u"\\cache", 3, true));
  EXPECT_TRUE(map.HasImage());
  EXPECT_EQ(map.m_Image->GetWidth(), 40u);
  EXPECT_FLOAT_EQ(map.GetAspect(), 0.5f);
  EXPECT_GT(map.GetImageTime().wYear, 2000);

  // A turned view is turned back on loading, unless the orientation is kept.
  map.SetDisplayLandscape(90);
  ASSERT_TRUE(LoadSavedImage(&map, u"\\cache", 3, false));
  EXPECT_EQ(map.m_Image->GetWidth(), 20u);
  EXPECT_FLOAT_EQ(map.GetAspect(), 2.0f);

  // Reset empties the images but keeps the objects.
  map.Reset();
  EXPECT_TRUE(map.m_Image);
  EXPECT_FALSE(map.m_Image->IsValid());
}

// A map's stored numbers are read for their ranges: a frame count of 2^31 - 1 (which the
// console decoded frame by frame, never answering), a zoom or width no page offers, read as not
// stored. Within the range they are taken as stored.
TEST(LocationMaps, StoredNumbersOutsideTheirRangeReadAsNotStored) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  const std::u16string key = Key(u"ABC") + u"\\Map1";
  const struct {
    DWORD frames, zoom;
    int framesRead, zoomRead;
  } cases[] = {
      {2147483647u, 4294967295u, 8, 100},
      {0u, 0u, 8, 100},
      {1025u, 1001u, 8, 100},
      {1024u, 1000u, 1024, 1000},
      {30u, 10u, 30, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    PutDword(key, u"AnimateTotalImages", c.frames);
    PutDword(key, u"CroppedZoom", c.zoom);
    CMapImage map;
    map.SetRegistryKey(&location, 1);
    ASSERT_TRUE(map.LoadDisplaySettings());
    (void)map.LoadCropSettings();
    EXPECT_EQ(map.m_AnimateTotalImages, c.framesRead);
    EXPECT_EQ(map.GetCroppedZoom(), c.zoomRead);
  }
}

TEST(LocationMaps, DisplaySettingsAndBuiltInCalibration) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  const std::u16string key = Key(u"ABC") + u"\\Map1";
  PutString(key, u"RadarImageURL", kUkChart);
  PutString(key, u"DisplayZoom", u"zoomed");
  PutDword(key, u"DisplayX", 12);
  PutDword(key, u"Animate", 1);

  CMapImage map;
  map.SetRegistryKey(&location, 1);
  map.LoadURLAndEnable();
  ASSERT_TRUE(map.LoadDisplaySettings());
  EXPECT_EQ(map.GetDisplayZoom(), 1.0);
  EXPECT_EQ(map.GetDisplayX(), 12);
  EXPECT_TRUE(map.m_Animate);
  EXPECT_EQ(map.m_AnimateTotalImages, 8);
  // The known chart gets its calibration in memory only.
  ASSERT_TRUE(map.IsCalibrated());
  EXPECT_EQ(map.m_Calibration[0].x, 362);
  EXPECT_DOUBLE_EQ(map.m_Calibration[1].longitude, 6.497059);
  EXPECT_FALSE(Exists(key, u"CalX1"));

  // A stored calibration wins.
  PutDword(key, u"CalX1", 1);
  PutDword(key, u"CalY2", 2);
  PutString(key, u"CalLat1", u"1.5");
  PutString(key, u"CalLong2", u"2.5");
  map.LoadDisplaySettings();
  EXPECT_EQ(map.m_Calibration[0].x, 1);
  EXPECT_EQ(map.m_Calibration[1].y, 2);
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].latitude, 1.5);
  EXPECT_DOUBLE_EQ(map.m_Calibration[1].longitude, 2.5);

  // The address must match exactly, macros included.
  CMapImage similar;
  similar.SetRegistryKey(&location, 3);
  similar.m_URL.Set(u"http://www.metoffice.gov.uk/weather/charts/uk/uk_rain_latest.jpg");
  similar.LoadDisplaySettings();
  EXPECT_FALSE(similar.IsCalibrated());

  map.SetDisplayZoom(2.5);
  map.SetDisplayLandscape(90);
  // Stored only under a stored map of a listed location.
  AddLocation(1, u"ABC");
  PutString(Key(u"ABC"), u"NumberOfMaps", u"2");
  PutString(Key(u"ABC") + u"\\Map0", u"RadarImageURL", u"http://a.example/a.gif");
  EXPECT_TRUE(map.SaveDisplaySettings());
  CMapImage back;
  back.SetRegistryKey(&location, 1);
  back.LoadDisplaySettings();
  EXPECT_EQ(back.GetDisplayZoom(), 2.5);
  EXPECT_EQ(back.GetDisplayLandscape(), 90);

  CMapImage keyless;
  EXPECT_FALSE(keyless.LoadDisplaySettings());
  EXPECT_FALSE(keyless.SaveDisplaySettings());
}

TEST(LocationMaps, ChangingTheAddressForgetsTheLastDownload) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  AddLocation(1, u"ABC");
  PutString(Key(u"ABC"), u"NumberOfMaps", u"1");
  const std::u16string key = Key(u"ABC") + u"\\Map0";
  PutString(key, u"RadarImageURL", u"http://radar.example/a.gif");
  PutDword(key, MAP_VALUE_IMAGE_CRC, 1234);
  PutDword(key, MAP_VALUE_LAST_DOWNLOAD_SIZE, 99);
  CMapImage map;
  map.SetRegistryKey(&location, 0);
  map.m_URL.Set(u"http://radar.example/a.gif");
  CMapValues before = CMapValues::Of(map);
  map.m_URL.Release();
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetString(key, MAP_VALUE_URL), u"");
  EXPECT_FALSE(Exists(key, MAP_VALUE_IMAGE_CRC));
  EXPECT_FALSE(Exists(key, MAP_VALUE_LAST_DOWNLOAD_SIZE));
  // A map without an address is found by its number while that number has none either.
  before = CMapValues::Of(map);
  map.m_URL.Set(u"http://radar.example/b.gif");
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));
  EXPECT_EQ(GetString(key, MAP_VALUE_URL), u"http://radar.example/b.gif");
}

// ---- Patches of the stored maps ----

namespace {

// The listed location ABC with maps of the given addresses, loaded.
void ListedWithMaps(CWeatherForecast* location, const std::vector<std::u16string>& urls) {
  AddLocation(1, u"ABC");
  PutString(Key(u"ABC"), u"NumberOfMaps", nvtext::FromUtf8(std::to_string(urls.size())));
  for (size_t i = 0; i < urls.size(); ++i)
    PutString(Key(u"ABC") + u"\\Map" + nvtext::FromUtf8(std::to_string(i)), u"RadarImageURL",
              urls[i]);
  location->m_Index = 0;
  ASSERT_TRUE(location->Load(nullptr, false));
  ASSERT_EQ(location->GetMapCount(), (int)urls.size());
}

}  // namespace

// A map's view values go to the stored map with its address: after another program deleted the
// map before it, to the number it moved to; a map no longer stored, or of a location no longer
// listed, stores nothing and makes no key.
TEST(LocationMaps, DisplaySettingsGoToTheStoredMapWithTheAddress) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  ASSERT_NO_FATAL_FAILURE(
      ListedWithMaps(&location, {u"http://a.example/a.gif", u"http://b.example/b.gif"}));
  // The first map deleted elsewhere: the second takes its number.
  PutString(Key(u"ABC") + u"\\Map0", u"RadarImageURL", u"http://b.example/b.gif");
  PutString(Key(u"ABC"), u"NumberOfMaps", u"1");

  location.GetMap(1)->SetDisplayZoom(2.5);
  EXPECT_TRUE(location.GetMap(1)->SaveDisplaySettings());
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"ABC") + u"\\Map0", u"DisplayZoom")), "2.500000");
  EXPECT_FALSE(Exists(Key(u"ABC") + u"\\Map1", u"DisplayZoom"));
  location.GetMap(0)->SetDisplayZoom(3.0);
  EXPECT_FALSE(location.GetMap(0)->SaveDisplaySettings()) << "the map is gone";
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"ABC") + u"\\Map0", u"DisplayZoom")), "2.500000");

  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1"));
  ASSERT_TRUE(DeleteRegistryKeyTree(HKEY_CURRENT_USER, Key(u"ABC").c_str()));
  EXPECT_FALSE(location.GetMap(1)->SaveDisplaySettings());
  EXPECT_FALSE(Exists(Key(u"ABC") + u"\\Map0", u"DisplayZoom")) << "the key made again";
}

// A map appended goes after the maps stored now, whole: what a deleted map left under that
// number does not join it; the location's maps are read again.
TEST(LocationMaps, AnAppendedMapFollowsTheStoredOnesWithNothingLeftOver) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  ASSERT_NO_FATAL_FAILURE(
      ListedWithMaps(&location, {u"http://a.example/a.gif", u"http://b.example/b.gif"}));
  PutString(Key(u"ABC"), u"NumberOfMaps", u"1");
  PutDword(Key(u"ABC") + u"\\Map1", u"CalX1", 17);

  CMapImage added;
  added.m_URL.Set(u"http://c.example/c.gif");
  added.m_Enable = true;
  EXPECT_TRUE(EditStoredMaps(&location, u"test", [&](CStoredMapsEdit& maps) {
    EXPECT_EQ(maps.Maps().size(), 1u);
    return maps.Append(&added);
  }));
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"ABC"), u"NumberOfMaps")), "2");
  EXPECT_EQ(nvtext::ToUtf8(GetString(Key(u"ABC") + u"\\Map1", u"RadarImageURL")),
            "http://c.example/c.gif");
  EXPECT_FALSE(Exists(Key(u"ABC") + u"\\Map1", u"CalX1"));
  ASSERT_EQ(location.GetMapCount(), 2);
  EXPECT_EQ(nvtext::ToUtf8(location.GetMap(1)->m_URL.GetText()), "http://c.example/c.gif");
}

// Option and view bits are set and cleared one by one in the values as stored now.
TEST(LocationMaps, OptionAndViewBitsChangeOnlyTheirOwnBitsOfTheStoredValues) {
  CWeatherForecast location;
  location.SetCityCode(u"ABC");
  ASSERT_NO_FATAL_FAILURE(ListedWithMaps(&location, {}));
  PutDword(Key(u"ABC"), u"Options", 0x3);
  PutDword(Key(u"ABC"), u"SLViewSettings", 0x40000000);
  DWORD stored = 0;
  EXPECT_TRUE(SetStoredOptionBits(&location, 0x1000000, true));
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, Key(u"ABC").c_str(), u"Options", &stored));
  EXPECT_EQ(stored, 0x1000003u);
  EXPECT_TRUE(location.m_Options & 0x1000000);
  EXPECT_TRUE(SetStoredOptionBits(&location, 0x1, false));
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, Key(u"ABC").c_str(), u"Options", &stored));
  EXPECT_EQ(stored, 0x1000002u);
  EXPECT_EQ(location.SetOptionFlags(0x4, true, true), 1);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, Key(u"ABC").c_str(), u"Options", &stored));
  EXPECT_EQ(stored, 0x1000006u);

  location.SetViewSetting(0x2, true);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, Key(u"ABC").c_str(), u"SLViewSettings", &stored));
  EXPECT_EQ(stored, 0x40000002u);
}
