// The earthquake feed's reader on pages given as text: which items it reads and which it passes
// over, and where an item's place starts in its title. The download around it is tested with the
// updater's engine.
#include <gtest/gtest.h>

#include <string>

#include "core/earthquakes/Earthquake.h"
#include "core/tests/support/time_testutil.h"
#include "platform/text/wtext.h"
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

namespace {

using timetest::Time;

TEST(EarthquakeFeedReader, ReadsEveryWholeItemAndSkipsTheRest) {
  const std::u16string page =
      u"<entry><title>M 4.7, Offshore Region</title><updated>2009-10-14T16:50:12Z</updated>"
      u"<georss:point>38.1 142.9</georss:point><georss:elev>-10000</georss:elev></entry>"
      u"<entry><title>M 3.0, No time</title>"
      u"<georss:point>1 2</georss:point><georss:elev>-10</georss:elev></entry>"
      u"<entry><title>M x, Bad magnitude</title><updated>2009-10-14T16:50:12Z</updated>"
      u"<georss:point>1 2</georss:point><georss:elev>-10</georss:elev></entry>"
      u"<entry><title>M 2.6, Two-digit year</title><updated>09-10-14T01:02:03Z</updated>"
      u"<georss:point>-1.5 -2.5</georss:point><georss:elev>-2000</georss:elev></entry>";
  const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2009, 10, 15));
  ASSERT_EQ(quakes.size(), 2u);
  const CEarthquake& first = quakes[0];
  EXPECT_FLOAT_EQ(first.m_Magnitude, 4.7f);
  EXPECT_EQ(std::u16string(first.m_Place.GetText()), u"Offshore Region");
  EXPECT_EQ(first.m_Time.wYear, 2009);
  EXPECT_EQ(first.m_Time.wHour, 16);
  EXPECT_EQ(first.m_Time.wSecond, 12);
  EXPECT_FLOAT_EQ(first.m_Latitude, 38.1f);
  EXPECT_FLOAT_EQ(first.m_Longitude, -142.9f);
  EXPECT_FLOAT_EQ(first.m_Depth, 10.0f);
  EXPECT_EQ(quakes[1].m_Time.wYear, 2009);
  EXPECT_FLOAT_EQ(quakes[1].m_Longitude, 2.5f);
  EXPECT_FLOAT_EQ(quakes[1].m_Depth, 2.0f);
}

TEST(EarthquakeFeedReader, ThePlaceFollowsTheMagnitudeAndItsSeparator) {
  struct Case {
    const char16_t* title;
    const char16_t* place;  // null: the item is passed over
  } cases[] = {
      {u"M 2.6 - 10 km SW of Anza, CA", u"10 km SW of Anza, CA"},
      {u"M 4.7, Offshore Region", u"Offshore Region"},
      {u"M 5.1 - Kermadec Islands region", u"Kermadec Islands region"},
      {u"M 3.0-5 km N of Sampletown", u"5 km N of Sampletown"},
      {u"M 2.9 - ", u""},
      {u"M 5.0 without a separator", nullptr},
      {u"M x - 4 km E of Nowhere", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.title));
    const std::u16string page = std::u16string(u"<entry><title>") + c.title +
                                u"</title><updated>2026-12-14T10:12:33.120Z</updated>"
                                u"<georss:point>33.4815 -116.6275</georss:point>"
                                u"<georss:elev>-11990</georss:elev></entry>";
    const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 14));
    if (!c.place) {
      EXPECT_TRUE(quakes.empty());
      continue;
    }
    ASSERT_EQ(quakes.size(), 1u);
    EXPECT_EQ(std::u16string(quakes[0].m_Place.GetText()), c.place);
  }
}

}  // namespace
