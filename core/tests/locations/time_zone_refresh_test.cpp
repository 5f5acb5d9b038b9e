// A location's time zone refreshed from the device's city database: one rule for every program,
// which keeps a hand-set zone's daylight-saving choice and gives any other location its zone's.
#include <gtest/gtest.h>

#include "core/locations/TimeZoneRefresh.h"
#include "core/locations/WeatherForecast.h"
#include "platform/text/wtext.h"

namespace {

// Zone 105 of the device's database: Romance time, one hour east of UTC, two in summer.
constexpr int kRomance = 105;

TEST(TimeZoneRefresh, AHandSetZoneKeepsTheUsersDaylightSavingAndAnyOtherTakesItsZones) {
  for (const bool manual : {false, true}) {
    for (const bool flag : {false, true}) {
      SCOPED_TRACE(testing::Message() << "manual " << manual << ", daylight flag " << flag);
      CWeatherForecast location;
      location.m_Index = 0;
      location.SetCityCode(u"FRXX0001");
      location.m_TimeZoneID = kRomance;
      location.m_ManualTimezone = manual;
      location.m_DayLightSaving = flag;
      bool changed = false, zoneNow = !flag;
      ASSERT_TRUE(UpdateTimezoneUsingLocalDatabase(&location, &changed, &zoneNow));
      const bool inDaylight = manual ? flag : zoneNow;
      EXPECT_EQ(location.m_DayLightSaving, inDaylight);
      EXPECT_FLOAT_EQ(location.m_Timezone, inDaylight ? 2.0f : 1.0f);
      EXPECT_EQ(std::u16string(location.m_TimeZoneName.GetText()),
                inDaylight ? u"Romance Daylight Time" : u"Romance Standard Time");
      EXPECT_TRUE(changed);
    }
  }
}

TEST(TimeZoneRefresh, WithoutAZoneNothingChanges) {
  CWeatherForecast location;
  location.m_TimeZoneID = -1;
  location.m_Timezone = 3.0f;
  bool changed = false, zoneNow = false;
  EXPECT_FALSE(UpdateTimezoneUsingLocalDatabase(&location, &changed, &zoneNow));
  EXPECT_FALSE(changed);
  EXPECT_FLOAT_EQ(location.m_Timezone, 3.0f);
}

}  // namespace
