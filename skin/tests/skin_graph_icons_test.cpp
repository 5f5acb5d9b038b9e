// The icon row of a chart, read from its pixels with an icon set of coloured squares: an hourly
// record (kept in UTC) sits at its own hour and shows day or night as the sun stands at the
// place then, at places far from UTC; day icons crowded into a narrow row never cover one
// another, and keep their sunrise where there is room.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/astronomy/SunTimes.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/icons/IconSet.h"
#include "core/tests/support/png_testutil.h"
#include "core/time/Calendar.h"
#include "skin/graph/SkinGraphRenderers.h"
#include "skin/tests/support/block_icons_testutil.h"
#include "skin/tests/support/skin_testutil.h"

namespace {

constexpr int kSize = 16;
constexpr int kHourlyIcon = 32;  // sunny by day, clear (31) by night
constexpr uint32_t kSun = 0xFFC000;
constexpr uint32_t kMoon = 0x000080;
// Day icons whose codes stay the same by day, each its own colour.
const std::vector<blockicons::Block> kDays = {
    {30, 0x00C000}, {26, 0x0000FF}, {28, 0xFFFF00}, {10, 0xFF00FF}, {12, 0x00FFFF}, {14, 0xFF8000},
    {16, 0x8000FF}, {20, 0x00FF80}, {21, 0xFF0080}, {5, 0x80FF00},  {6, 0xC00000}};

struct Place {
  const char* name;
  double latitude, longitudeWest;
  float hours;  // the place's zone, set by hand
};
constexpr Place kSydney{"Sydney", -33.87, -151.21, 11.0f};
constexpr Place kHonolulu{"Honolulu", 21.31, 157.86, -10.0f};
constexpr Place kAnchorage{"Anchorage", 61.22, 149.90, -9.0f};

SYSTEMTIME PlaceTime(const Place& place, const SYSTEMTIME& utc) {
  return timetest::Plus(utc, (int)(place.hours * 60.0f));
}

class SkinGraphIcons : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::SetScreenDpi(96);
    DataPaths().Load();
    InitImagingFactory();
    std::vector<blockicons::Block> blocks = kDays;
    blocks.push_back({kHourlyIcon, kSun});
    blocks.push_back({31, kMoon});
    blockicons::Register(u"Blocks", u"\\storage card\\blocks", kSize, blocks);
    ASSERT_TRUE(m_Icons.Locate(u"Blocks", false));
    ASSERT_EQ(m_Icons.GetSize(), kSize);
  }
  void TearDown() override { ReleaseImagingFactory(); }

  // The place with its forecast days from its date at `now` on, each with a day icon of its own
  // (or none with `days` 0: a day record without an icon, which starts the walk and shows nothing).
  void MakePlace(const Place& place, const SYSTEMTIME& now, int days) {
    const SYSTEMTIME today = PlaceTime(place, now);
    m_Location = skintest::MakeLocation(u"XXPL", u"Place", today, days > 0 ? days : 1, 20);
    m_Location->m_Latitude = place.latitude;
    m_Location->m_Longitude = place.longitudeWest;
    m_Location->m_Timezone = place.hours;
    m_Location->m_TimeZoneID = 4;
    m_Location->m_ManualTimezone = true;
    CWeatherRecordList& list = m_Location->m_ForecastList;
    for (int i = 0; i < list.GetCount(); ++i)
      list.GetRecord(i)->Icon = days > 0 ? kDays[(size_t)i % kDays.size()].first : -1;
  }

  void AddHour(const SYSTEMTIME& utc) {
    CWeatherRecord record;
    record.Time = utc;
    record.HasTimeOfDay = true;
    record.FromList = true;
    record.Temperature.Set(20.0, 0);
    record.Icon = kHourlyIcon;
    record.Valid = true;
    ASSERT_TRUE(m_Location->m_ForecastList.AddOrMerge(record, nullptr, false));
    m_Location->m_ForecastList.SortByDate(true);
  }

  // The row drawn from `now` over the hours into a box of the width at (0, 0).
  void Draw(const SYSTEMTIME& now, int hours, int width, bool hourly, const std::string& name) {
    m_Dib = std::make_unique<drawtest::Dib>(width, kSize, RGB(255, 255, 255));
    SkinGraphArea area;
    area.location = m_Location.get();
    area.dc = m_Dib->dc();
    area.box = RECT{0, 0, width, kSize};
    area.start = now;
    area.end = timetest::Plus(now, hours * 60);
    DrawCustomGraph(area, hourly, &m_Icons);
    pngtest::KeepTestPicture(*m_Dib, "graph_icons_" + name);
  }

  drawtest::Ink Ink(uint32_t colour) const {
    return drawtest::Find(*m_Dib, [colour](uint32_t p) { return p == colour; });
  }

  CIconSet m_Icons;
  std::unique_ptr<CWeatherForecast> m_Location;
  std::unique_ptr<drawtest::Dib> m_Dib;
};

}  // namespace

TEST_F(SkinGraphIcons, AnHourlyIconSitsAtItsHourAndShowsTheSunOfThePlaceThen) {
  // A day of 240 pixels: 10 pixels an hour from midnight UTC.
  const SYSTEMTIME now = timetest::Time(2026, 12, 17, 0, 0);
  struct Case {
    const Place& place;
    int hoursAfter;
    bool day;
  } cases[] = {
      {kSydney, 6, true},     // 17:00 there
      {kSydney, 12, false},   // 23:00
      {kSydney, 20, true},    // 07:00 the next morning
      {kHonolulu, 2, true},   // 16:00 the day before
      {kHonolulu, 6, false},  // 20:00
      {kHonolulu, 18, true},  // 08:00
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.place.name) + "_" + std::to_string(c.hoursAfter);
    SCOPED_TRACE(name);
    MakePlace(c.place, now, 0);
    AddHour(timetest::Plus(now, c.hoursAfter * 60));
    Draw(now, 24, 240, true, name);
    const drawtest::Ink shown = Ink(c.day ? kSun : kMoon);
    EXPECT_EQ(Ink(c.day ? kMoon : kSun).count, 0) << "drawn as the other half of the day";
    EXPECT_EQ(shown.count, kSize * kSize) << "one whole icon";
    if (shown.count > 0) {
      EXPECT_NEAR(shown.box.left, c.hoursAfter * 10, 1);
    }
  }
}

TEST_F(SkinGraphIcons, AnHourJustAfterSunsetIsNightWhereTheDateInUtcIsAlreadyTheNext) {
  // Anchorage in March: the sun sets after 04:00 UTC, some minutes later each day. A time
  // between the sunsets of the place's date and of the next date is night there; the sun of the
  // UTC date would still call it day.
  const Place& place = kAnchorage;
  const SYSTEMTIME placeDate = timetest::Time(2026, 3, 20);
  const SYSTEMTIME setting =
      CalculateSunEvent(place.latitude, place.longitudeWest, placeDate, false, kSunOfficial);
  const SYSTEMTIME nextSetting = CalculateSunEvent(
      place.latitude, place.longitudeWest, timetest::Plus(placeDate, 24 * 60), false, kSunOfficial);
  const float gap = DiffHours(&nextSetting, &setting) - 24.0f;
  ASSERT_GT(gap * 60.0f, 2.0f);
  SYSTEMTIME hour = setting;
  AddToSystemTime(&hour, 0, 0, 0, 0, 0, (int)(gap * 1800.0f));
  ASSERT_EQ(hour.wDay, 21);
  ASSERT_EQ(PlaceTime(place, hour).wDay, 20);

  const SYSTEMTIME now = timetest::Time(2026, 3, 21, 0, 0);
  MakePlace(place, now, 0);
  AddHour(hour);
  Draw(now, 24, 240, true, "Anchorage_sunset");
  EXPECT_EQ(Ink(kSun).count, 0) << "drawn as day";
  const drawtest::Ink night = Ink(kMoon);
  ASSERT_EQ(night.count, kSize * kSize);
  EXPECT_NEAR(night.box.left, (int)(DiffHours(&hour, &now) * 10.0f), 1);
}

TEST_F(SkinGraphIcons, DayIconsNeverCoverOneAnotherAndKeepTheirSunriseWhenThereIsRoom) {
  // Sydney at 09:00, after its sunrise: today's icon is held at the left edge, and eleven days
  // in a narrow row come less than an icon apart.
  const SYSTEMTIME now = timetest::Time(2026, 12, 17, 22, 0);
  struct Case {
    const char* name;
    int width;
    bool roomy;
  } cases[] = {{"narrow", 120, false}, {"wide", 1056, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakePlace(kSydney, now, 11);
    Draw(now, 11 * 24, c.width, false, std::string("days_") + c.name);
    // Left to right, the days in their order, each whole; the row ends where the next would
    // leave the box.
    int drawn = 0, right = 0;
    for (const auto& [code, colour] : kDays) {
      const drawtest::Ink icon = Ink(colour);
      if (icon.count == 0) break;
      SCOPED_TRACE(code);
      ++drawn;
      EXPECT_EQ(icon.count, kSize * kSize) << "covered in part";
      EXPECT_GE(icon.box.left, right) << "over the icon before";
      right = icon.box.right;
    }
    EXPECT_EQ(Ink(kDays[0].second).box.left, 0) << "today's icon at the left edge";
    EXPECT_EQ(drawn, c.roomy ? 11 : c.width / kSize) << "the row ends early";
    if (c.roomy) {
      // At 4 pixels an hour tomorrow's icon has room to stand at tomorrow's sunrise.
      const SYSTEMTIME tomorrow = PlaceTime(kSydney, timetest::Plus(now, 24 * 60));
      const SYSTEMTIME sunrise =
          CalculateSunEvent(kSydney.latitude, kSydney.longitudeWest, tomorrow, true, kSunOfficial);
      EXPECT_NEAR(Ink(kDays[1].second).box.left, (int)(DiffHours(&sunrise, &now) * 4.0f), 1);
    }
  }
}
