// The device's time zones as the location editor lists them, and a location's offset and zone
// name refreshed from its time-zone index.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "platform/text/wtext.h"
#include "core/locations/TimeZoneRefresh.h"
#include "settings/locations/TimeZoneList.h"

namespace {

// Only the bias and the standard name are filled in; the rest stays zero. Copying stops after 31
// characters, so the last element of the 32-character StandardName remains the terminator.
TIME_ZONE_INFORMATION Zone(LONG bias, LPCWSTR standardName) {
  TIME_ZONE_INFORMATION record{};
  record.Bias = bias;
  for (int i = 0; standardName[i] && i < 31; ++i) record.StandardName[i] = standardName[i];
  return record;
}

}  // namespace

TEST(TimeZoneList, ItemsShowTheOffsetAndTheNameWithoutStandard) {
  struct Case {
    LONG bias;
    LPCWSTR name;
    LPCWSTR text;
  };
  // Bias is the minutes added to local time to reach UTC, so its sign flips in the text: 480 gives
  // -08:00 and -330 gives +05:30. The fourth case ends in "Standard", and the space before that
  // word stays in the expected text.
  const Case cases[] = {
      {480, u"Pacific Standard Time", u"(GMT-08:00) Pacific Time"},
      {-330, u"India Standard Time", u"(GMT+05:30) India Time"},
      {0, u"GMT Standard Time", u"(GMT+00:00) GMT Time"},
      {-60, u"Romance Standard", u"(GMT+01:00) Romance "},
      {-600, u"Lord Howe", u"(GMT+10:00) Lord Howe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimeZoneItem(Zone(c.bias, c.name)), c.text) << nvtext::ToUtf8(c.name);
}

TEST(TimeZoneList, TheDeviceListsItsZonesByIndex) {
  const std::vector<CTimeZoneItem> items = ListDeviceTimeZones();
  ASSERT_GT(items.size(), 50u);
  // Strictly rising ids also rule out duplicates, not just a wrong order.
  for (size_t i = 1; i < items.size(); ++i) EXPECT_LT(items[i - 1].id, items[i].id);
  const auto paris = std::find_if(items.begin(), items.end(),
                                  [](const CTimeZoneItem& item) { return item.id == 105; });
  // Must stop the test here, since the next line dereferences the iterator.
  ASSERT_NE(paris, items.end());
  EXPECT_EQ(paris->text, u"(GMT+01:00) Romance Time");
}

TEST(TimeZoneList, AHandSetZoneKeepsItsOwnDaylightSavingAndASecondRefreshChangesNothing) {
  for (const bool inDaylight : {true, false}) {
    CWeatherForecast location;
    location.m_Index = 0;
    location.SetCityCode(u"FRXX0001");
    // Listed: a location's values are written under its key only while it is listed.
    ASSERT_TRUE(WriteSettingString(nullptr, NV_REGISTRY_KEY, u"CityCode1", u"FRXX0001"));
    location.m_TimeZoneID = 105;
    location.m_ManualTimezone = true;
    location.m_DayLightSaving = inDaylight;
    bool changed = false, now = false;
    ASSERT_TRUE(UpdateTimezoneUsingLocalDatabase(&location, &changed, &now));
    EXPECT_TRUE(changed);
    // Zone 105 lies one hour ahead of GMT; the daylight flag adds another, giving 2.
    EXPECT_FLOAT_EQ(location.m_Timezone, inDaylight ? 2.0f : 1.0f);
    EXPECT_EQ(std::u16string(location.m_TimeZoneName.GetText()),
              inDaylight ? u"Romance Daylight Time" : u"Romance Standard Time");
    EXPECT_EQ(location.m_DayLightSaving, inDaylight) << "the flag is the user's";
    std::u16string stored;
    ASSERT_TRUE(ReadSettingString(nullptr, location.GetRegistryKey(), u"TimeZoneName", &stored));
    // Cleared so that the true left by the first refresh cannot pass for a change reported by the
    // second.
    changed = false;
    ASSERT_TRUE(UpdateTimezoneUsingLocalDatabase(&location, &changed, &now));
    EXPECT_FALSE(changed);
  }
  // An index of -1 names no zone, so the refresh has to return false, here with a null pointer for
  // the changed flag.
  CWeatherForecast none;
  none.m_TimeZoneID = -1;
  bool now = false;
  EXPECT_FALSE(UpdateTimezoneUsingLocalDatabase(&none, nullptr, &now));
}
