// A map record saved to and loaded from a settings file or the registry, and its scaled drawing.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/tests/support/location_testutil.h"
#include "core/registry/Registry.h"
#include "core/registry/SettingsFile.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"

namespace {

// Both image-file tests use this path, and each opens it with kWrite before it reads it back.
const WCHAR kFile[] = u"\\map-test.nvi";
// The key of map 0 of location XXXX0000. The registry test gives its location the same code, so
// that the values it plants here are the ones ReplaceStoredMaps works on.
const WCHAR kKey[] = NV_REGISTRY_KEY u"\\XXXX0000\\Map0";

// A null file means the registry, as in the calls to ReadSettingString and ReadSettingDword below.
bool Has(CSettingsFile* file, LPCWSTR name, std::u16string* text) {
  return ReadSettingString(file, kKey, name, text);
}

}  // namespace

TEST(MapSettingsFile, EverySettingTravelsThroughAnImageFile) {
  {
    // The block ends the writing CSettingsFile before the same path is opened for reading.
    CMapImage map;
    map.SetKeyPath(kKey);
    map.m_URL.Set(u"http://maps.example/radar.png");
    map.m_Enable = false;
    map.SetRadarCropCenterX(120);
    map.SetRadarCropCenterY(80);
    map.SetCroppedZoom(40);
    map.SetDisplayRadarImage(true);
    map.SetDisplayLandscape(90);
    map.SetDisplayX(-12);
    map.SetDisplayY(7);
    map.SetDisplayZoom(2.5);
    map.m_Animate = true;
    map.m_AnimateTotalImages = 12;
    map.m_StaticImage = true;
    map.SetAutoAdded(true);
    map.SetEnableResize(true);
    map.SetResizeWidth(480);
    // These fractions are exact in binary and short in decimal, so going through text with six
    // decimals loses nothing: -2.125 is written as -2.125000 and reads back equal.
    map.m_Calibration[0] = {10, 20, 51.5, 0.25};
    map.m_Calibration[1] = {200, 150, 49.75, -2.125};
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    EXPECT_TRUE(map.SaveToFile(file));
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  CMapImage map;
  // The reading map needs the key path the values were saved under, since the file keeps them by
  // key and name.
  map.SetKeyPath(kKey);
  EXPECT_TRUE(map.LoadURLAndEnable(&file));
  EXPECT_TRUE(map.LoadCropSettings(&file));
  EXPECT_TRUE(map.LoadDisplaySettings(&file));
  EXPECT_EQ(std::u16string(map.m_URL.GetText()), u"http://maps.example/radar.png");
  EXPECT_FALSE(map.m_Enable);
  EXPECT_EQ(map.GetRadarCropCenterX(), 120);
  EXPECT_EQ(map.GetRadarCropCenterY(), 80);
  EXPECT_EQ(map.GetCroppedZoom(), 40);
  EXPECT_TRUE(map.GetDisplayRadarImage());
  EXPECT_EQ(map.GetDisplayLandscape(), 90);
  EXPECT_EQ(map.GetDisplayX(), -12);
  EXPECT_EQ(map.GetDisplayY(), 7);
  EXPECT_DOUBLE_EQ(map.GetDisplayZoom(), 2.5);
  EXPECT_TRUE(map.m_Animate);
  EXPECT_EQ(map.m_AnimateTotalImages, 12);
  EXPECT_TRUE(map.m_StaticImage);
  EXPECT_TRUE(map.IsAutoAdded());
  EXPECT_EQ(map.m_Calibration[0].x, 10);
  EXPECT_EQ(map.m_Calibration[0].y, 20);
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].latitude, 51.5);
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].longitude, 0.25);
  EXPECT_EQ(map.m_Calibration[1].x, 200);
  EXPECT_DOUBLE_EQ(map.m_Calibration[1].longitude, -2.125);
  // DisplayX was saved as -12, so it would show up here if the save or the loads had gone to the
  // registry instead of the file.
  DWORD value = 0;
  EXPECT_FALSE(ReadSettingDword(nullptr, kKey, u"DisplayX", &value)) << "the registry is untouched";
}

TEST(MapSettingsFile, DefaultsInTheRegistryAndInAFile) {
  // The location's maps written whole under its listed key, as an import writes them.
  CWeatherForecast location;
  location.SetCityCode(u"XXXX0000");
  loctest::AddLocation(1, u"XXXX0000");
  CMapImage& map = *location.AddMap();
  map.m_URL.Set(u"http://maps.example/radar.png");
  const LPCWSTR calibration[] = {u"CalX1", u"CalY1", u"CalLat1", u"CalLong1",
                                 u"CalX2", u"CalY2", u"CalLat2", u"CalLong2"};
  // The planted 5s differ from the new map's zero calibration, so a value left behind by the store
  // can be told from one removed.
  for (LPCWSTR name : calibration) ASSERT_TRUE(WriteSettingString(nullptr, kKey, name, u"5"));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey, u"AnimateTotalImages", 3));
  ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY u"\\XXXX0000", u"NumberOfMaps", u"1"));
  ASSERT_TRUE(
      WriteSettingString(nullptr, kKey, u"RadarImageURL", u"http://maps.example/radar.png"));
  EXPECT_TRUE(ReplaceStoredMaps(&location));
  std::u16string text;
  for (LPCWSTR name : calibration)
    EXPECT_FALSE(Has(nullptr, name, &text)) << nvtext::ToUtf8(name) << " is removed at its default";
  DWORD value = 0;
  ASSERT_TRUE(ReadSettingDword(nullptr, kKey, u"AnimateTotalImages", &value));
  EXPECT_EQ(value, 3u) << "a map that does not animate leaves its frame count alone";

  {
    CSettingsFile file(kFile, CSettingsFile::kWrite);
    EXPECT_TRUE(map.SaveToFile(file));
  }
  CSettingsFile file(kFile, CSettingsFile::kRead);
  // Unlike the registry, a file gets all eight calibration values even at their defaults.
  // Latitudes are written with six decimals, pixel positions as plain integers.
  for (LPCWSTR name : calibration) EXPECT_TRUE(Has(&file, name, &text)) << nvtext::ToUtf8(name);
  ASSERT_TRUE(Has(&file, u"CalLat1", &text));
  EXPECT_EQ(text, u"0.000000");
  ASSERT_TRUE(Has(&file, u"CalX2", &text));
  EXPECT_EQ(text, u"0");
  EXPECT_FALSE(Has(&file, u"AnimateTotalImages", &text));
}

TEST(MapSettingsFile, LoadingRepairsWhatIsMissing) {
  // Text that is no number falls back to a zoom of 1.0.
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"DisplayZoom", u"wide"));
  // No calibration is stored at this point, so the points expected below come from the radar's
  // address.
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"RadarImageURL", u"http://www.bom.gov.au/radar/IDR033.gif"));
  CMapImage map;
  map.SetKeyPath(kKey);
  ASSERT_TRUE(map.LoadURLAndEnable());
  EXPECT_TRUE(map.LoadDisplaySettings());
  EXPECT_DOUBLE_EQ(map.GetDisplayZoom(), 1.0);
  EXPECT_EQ(map.m_Calibration[0].x, 316);
  EXPECT_EQ(map.m_Calibration[0].y, 191);
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].latitude, -33.943987);
  // Longitude counts west as positive, so a point about 151 degrees east is negative.
  EXPECT_DOUBLE_EQ(map.m_Calibration[0].longitude, -151.174674);

  // A map already calibrated keeps its own points.
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey, u"CalX1", 1));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey, u"CalX2", 3));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey, u"CalY1", 1));
  ASSERT_TRUE(WriteSettingDword(nullptr, kKey, u"CalY2", 3));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"CalLat1", u"1.0"));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"CalLat2", u"2.0"));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"CalLong1", u"1.0"));
  ASSERT_TRUE(WriteSettingString(nullptr, kKey, u"CalLong2", u"2.0"));
  // The same object is loaded again: the stored 1 has to replace the 316 it holds from the first
  // load.
  EXPECT_TRUE(map.LoadDisplaySettings());
  EXPECT_EQ(map.m_Calibration[0].x, 1);

  CMapImage keyless;
  EXPECT_FALSE(keyless.LoadDisplaySettings());
  // A map of no key stores nothing.
  const CMapValues before = CMapValues::Of(keyless);
  // Flipping a value after the snapshot makes a real change to store, so the refusal comes from
  // the missing key and not from there being nothing to write.
  keyless.m_Animate = !keyless.m_Animate;
  EXPECT_FALSE(StoreMapChanges(keyless, before, u"test"));
}

TEST(MapSettingsFile, DrawScaledFillsTheRectangle) {
  CMapImage map;
  imgtest::Canvas canvas(20, 20, RGB(255, 255, 255));
  // The image object exists but has no pixels until Create is called.
  map.m_Image.reset(new CxImage());
  EXPECT_FALSE(map.DrawScaled(canvas.dc(), 2, 2, 8, 8)) << "no image, nothing drawn";

  // Drawn into 8 by 8, the 4 by 2 image is stretched twice in width and four times in height; its
  // proportions are not kept.
  ASSERT_TRUE(map.m_Image->Create(4, 2, 24));
  // Clear fills each byte, which at 24 bits makes every pixel the grey 0x40, 0x40, 0x40.
  map.m_Image->Clear(0x40);
  EXPECT_TRUE(map.DrawScaled(canvas.dc(), 2, 2, 8, 8));
  EXPECT_EQ(canvas.At(2, 2), RGB(0x40, 0x40, 0x40));
  // The rectangle starts at 2 and is 8 wide, so it covers pixels 2 to 9; 1 and 10 are the first
  // ones outside and stay white.
  EXPECT_EQ(canvas.At(9, 9), RGB(0x40, 0x40, 0x40));
  EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(10, 10), RGB(255, 255, 255));
  EXPECT_EQ(map.m_Image->GetWidth(), 4u) << "the record's image keeps its size";
}
