// A location, its maps, messages and weather records report a write the registry refused as a
// failure, instead of the success they once reported whatever the store did. A key name longer
// than the registry takes makes every write into that key fail, while the location's code is
// still one the suite accepts.
#include <gtest/gtest.h>

#include <string>

#include "core/locations/LocationPatch.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "core/weather/WeatherRecord.h"

using namespace loctest;

namespace {

const char16_t kCode[] = u"XXWF";

LocationPatch Renamed(LPCWSTR name) {
  LocationPatch patch;
  patch.name = name;
  return patch;
}

// A code whose key the registry cannot hold: one name of 300 characters.
const std::u16string kUnwritableCode(300, u'W');

}  // namespace

TEST(LocationWriteFailure, WritesTheRegistryRefusedAreReported) {
  const std::u16string key = Key(kUnwritableCode);
  ASSERT_FALSE(RegWriteUserDword(nullptr, key.c_str(), u"Probe", 1));

  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(kUnwritableCode.c_str());
  // Listed, so that the writes are tried.
  AddLocation(1, kUnwritableCode);
  ASSERT_EQ(std::u16string(location.GetRegistryKey()), key);
  EXPECT_FALSE(location.StorePatch(Renamed(u"Failing Town")));
  EXPECT_FALSE(location.SaveTimezoneAndPosition());

  // A changed message that was not stored changed nothing: no notification is due.
  EXPECT_FALSE(location.SetAlertMsg(0, u"Storm warning"));
  EXPECT_FALSE(location.SetUserMsg(0, u"Hello"));

  CMapImage map;
  map.SetKeyPath((key + u"\\Map0").c_str());
  EXPECT_FALSE(map.SaveDisplaySettings());
  const CMapValues before = CMapValues::Of(map);
  map.m_Animate = !map.m_Animate;
  EXPECT_FALSE(StoreMapChanges(map, before, u"test"));

  CWeatherRecord record;
  record.Valid = true;
  EXPECT_FALSE(record.Save(key.c_str(), WEATHER_RECORD_CURRENT));
  EXPECT_FALSE(record.SaveListValue(key.c_str(), 1, u"WD"));
}

TEST(LocationWriteFailure, TheSameWritesSucceedInAKeyTheRegistryTakes) {
  CWeatherForecast location;
  location.m_Index = 0;
  location.SetCityCode(kCode);
  AddLocation(1, kCode);
  EXPECT_TRUE(location.StorePatch(Renamed(u"Working Town")));
  EXPECT_TRUE(location.SaveTimezoneAndPosition());
  EXPECT_TRUE(location.SetAlertMsg(0, u"Storm warning"));
  EXPECT_TRUE(location.SetUserMsg(0, u"Hello"));

  CMapImage map;
  map.SetRegistryKey(&location, 0);
  map.m_URL.Set(u"http://a.example/a.gif");
  PutString(Key(kCode) + u"\\Map0", u"RadarImageURL", u"http://a.example/a.gif");
  PutString(Key(kCode), u"NumberOfMaps", u"1");
  EXPECT_TRUE(map.SaveDisplaySettings());
  const CMapValues before = CMapValues::Of(map);
  map.m_Animate = !map.m_Animate;
  EXPECT_TRUE(StoreMapChanges(map, before, u"test"));

  CWeatherRecord record;
  record.Valid = true;
  EXPECT_TRUE(record.Save(Key(kCode).c_str(), WEATHER_RECORD_CURRENT));
  EXPECT_TRUE(record.SaveListValue(Key(kCode).c_str(), 1, u"WD"));
}
TEST(LocationWriteFailure, ClearingAValueSucceedsWhenItIsGoneWhateverWasThere) {
  const std::u16string key = Key(kCode);
  PutString(key, u"Stored", u"x");
  struct Case {
    std::u16string key;
    LPCWSTR name;
    bool cleared;
  } const cases[] = {
      {key, u"Stored", true},
      {key, u"NeverStored", true},
      {key + u"\\NoSuchKey", u"Stored", true},
      {key, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.name));
    EXPECT_EQ(RegClearValue(HKEY_CURRENT_USER, c.key.c_str(), c.name), c.cleared);
  }
  EXPECT_FALSE(Exists(key, u"Stored"));
}
