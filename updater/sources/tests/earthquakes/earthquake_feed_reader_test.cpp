// The earthquake feed's reader on pages given as text: which items it reads and which it passes
// over, and where an item's place starts in its title. The download around it is tested with the
// updater's engine.
#include <gtest/gtest.h>

#include <string>

#include "core/earthquakes/Earthquake.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/tests/support/time_testutil.h"
#include "platform/text/wtext.h"
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

namespace {

using timetest::Time;

// Four items go in and two come out. The second has no update time and the third has a magnitude
// that is no number, so each is passed over without stopping the reading of the items after it.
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
  // An assert, because the lines below index both quakes and would read past the end of a shorter
  // list.
  ASSERT_EQ(quakes.size(), 2u);
  const CEarthquake& first = quakes[0];
  EXPECT_FLOAT_EQ(first.m_Magnitude, 4.7f);
  EXPECT_EQ(std::u16string(first.m_Place.GetText()), u"Offshore Region");
  EXPECT_EQ(first.m_Time.wYear, 2009);
  // The hour is the one written in the feed, 16 from T16:50:12Z, with no shift to local time.
  EXPECT_EQ(first.m_Time.wHour, 16);
  EXPECT_EQ(first.m_Time.wSecond, 12);
  EXPECT_FLOAT_EQ(first.m_Latitude, 38.1f);
  // The sign of the longitude is turned round on reading: 142.9 in the feed is kept as -142.9, and
  // -2.5 in the last item as 2.5. The latitude keeps its sign.
  EXPECT_FLOAT_EQ(first.m_Longitude, -142.9f);
  // The feed gives an elevation in metres, negative below the surface, and the quake keeps a depth
  // in kilometres: -10000 becomes 10.0.
  EXPECT_FLOAT_EQ(first.m_Depth, 10.0f);
  // The year was written as 09 and is read as 2009. This is the fourth item of the page, so the
  // kept quakes stay in page order.
  EXPECT_EQ(quakes[1].m_Time.wYear, 2009);
  EXPECT_FLOAT_EQ(quakes[1].m_Longitude, 2.5f);
  EXPECT_FLOAT_EQ(quakes[1].m_Depth, 2.0f);
}

// A comma or a hyphen ends the magnitude, with or without spaces around it, and later ones belong
// to the place, as in "Anza, CA". A separator with nothing after it still gives a quake, with an
// empty place, while a missing separator drops the item.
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
    // Everything but the title is valid and the same for each row, so only the title can decide
    // whether the item is read. The update time has a fraction of a second, which must not get the
    // item dropped.
    const std::u16string page = std::u16string(u"<entry><title>") + c.title +
                                u"</title><updated>2026-12-14T10:12:33.120Z</updated>"
                                u"<georss:point>33.4815 -116.6275</georss:point>"
                                u"<georss:elev>-11990</georss:elev></entry>";
    const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 14));
    // Null and the empty string mean different things here: null expects no quake at all, u""
    // expects a quake whose place is empty.
    if (!c.place) {
      EXPECT_TRUE(quakes.empty());
      continue;
    }
    ASSERT_EQ(quakes.size(), 1u);
    EXPECT_EQ(std::u16string(quakes[0].m_Place.GetText()), c.place);
  }
}

// An entry as the survey's Atom feed gives it: the id first, the update time (when the record
// was last revised) before the summary that holds the origin time.
std::u16string Entry(const std::u16string& id, const std::u16string& title,
                     const std::u16string& updated, const std::u16string& summary) {
  // The position test below finds "39.6 142.5" and "-35000" in this text and replaces them, so a
  // change to either value here has to be made there as well.
  return u"<entry><id>" + id + u"</id><title>" + title + u"</title><updated>" + updated +
         u"</updated><link rel=\"alternate\" type=\"text/html\" href=\"https://example/ev\"/>" +
         summary +
         u"<georss:point>39.6 142.5</georss:point><georss:elev>-35000</georss:elev>"
         u"<category label=\"Age\" term=\"Past Hour\"/></entry>";
}

// The summary's time wins over the entry's update time, which is 11:40:12 in each row. In the
// first row a result of 19:55:02 would mean that the local time was taken instead of the UTC one.
TEST(EarthquakeFeedReader, TheTimeIsTheOriginTimeOfTheSummaryAndTheIdIsKept) {
  struct Case {
    const char16_t* summary;
    int hour, minute, second;  // the time read
  } cases[] = {
      // As the feed gives it today: HTML in a CDATA section, the UTC time before the local one.
      {u"<summary type=\"html\"><![CDATA[<dl><dt>Time</dt><dd>2026-12-15 10:55:02 UTC</dd>"
       u"<dd>2026-12-15 19:55:02 +09:00 at epicenter</dd><dt>Location</dt><dd>39.600&deg;N "
       u"142.500&deg;E</dd><dt>Depth</dt><dd>35.00 km (21.75 mi)</dd></dl>]]></summary>",
       10, 55, 2},
      // The same HTML escaped instead.
      {u"<summary type=\"html\">&lt;dl&gt;&lt;dt&gt;Time&lt;/dt&gt;&lt;dd&gt;2026-12-15 "
       u"10:55:02 UTC&lt;/dd&gt;&lt;/dl&gt;</summary>",
       10, 55, 2},
      // No summary, or one without a time: the update time.
      {u"", 11, 40, 12},
      {u"<summary type=\"html\">No time here</summary>", 11, 40, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.summary));
    // The feed has a title, an update time and an id of its own ahead of the entry. Its 12:00:00
    // differs from the times expected, so a reader that took the feed's values for the entry's
    // would fail here.
    const std::u16string page =
        u"<feed><title>USGS Magnitude 2.5+ Earthquakes, Past "
        u"Day</title><updated>2026-12-15T12:00:00Z"
        u"</updated><id>https://example/2.5_day.atom</id>" +
        Entry(u"urn:earthquake-usgs-gov:us:7000r1a1", u"M 4.6 - 45 km E of Miyako, Japan",
              u"2026-12-15T11:40:12.040Z", c.summary) +
        u"</feed>";
    const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 15, 12, 0));
    ASSERT_EQ(quakes.size(), 1u);
    EXPECT_EQ(quakes[0].m_Time.wDay, 15);
    EXPECT_EQ(quakes[0].m_Time.wHour, c.hour);
    EXPECT_EQ(quakes[0].m_Time.wMinute, c.minute);
    EXPECT_EQ(quakes[0].m_Time.wSecond, c.second);
    // Its own entry's id, never the feed's or a neighbour's.
    EXPECT_EQ(std::u16string(quakes[0].m_Id.GetText()), u"urn;earthquake-usgs-gov;us;7000r1a1");
    EXPECT_EQ(std::u16string(quakes[0].m_Place.GetText()), u"45 km E of Miyako, Japan");
  }
}

// The magnitude may run from 0 to 10, both ends included, and the year may be the current one or
// the one before. With the clock at December 2026, the first moment of 2025 is kept, and the last
// hour of 2024 and the first moment of 2027 are dropped.
TEST(EarthquakeFeedReader, ValuesNoQuakeHasAreDroppedWithALine) {
  struct Case {
    const char16_t* magnitude;
    const char16_t* updated;
    bool kept;
  } cases[] = {
      {u"4.6", u"2026-12-15T10:00:00Z", true},
      {u"0.0", u"2026-12-15T10:00:00Z", true},
      {u"10.0", u"2026-12-15T10:00:00Z", true},
      {u"-0.5", u"2026-12-15T10:00:00Z", false},
      {u"10.5", u"2026-12-15T10:00:00Z", false},
      {u"1e30", u"2026-12-15T10:00:00Z", false},
      {u"nan", u"2026-12-15T10:00:00Z", false},
      {u"4.6", u"2025-01-01T00:00:00Z", true},  // the year before now
      {u"4.6", u"2024-12-31T23:00:00Z", false},
      {u"4.6", u"2027-01-01T00:00:00Z", false},
      {u"4.6", u"67562-12-15T10:00:00Z", false},  // once wrapped to 2026 in 16 bits
      {u"4.6", u"2026-4294967308-15T10:00:00Z", false},  // once wrapped to December in 32
      {u"4.6", u"2026-12-15T4294967306:00:00Z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(std::u16string(c.magnitude) + u" " + c.updated));
    // The summary is empty, so the time under test is the update time. The oversized numbers would
    // look valid if cut short: 67562 - 65536 is 2026, 4294967308 - 4294967296 is 12, and
    // 4294967306 - 4294967296 is 10.
    const std::u16string page =
        Entry(u"x", std::u16string(u"M ") + c.magnitude + u" - Somewhere", c.updated, u"");
    EXPECT_EQ(ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 15, 12, 0)).size(), c.kept ? 1u : 0u);
  }
}

// The limits themselves are kept: -90 and -180 for the position, and an elevation of -1000000,
// which is 1000 km deep. One metre more is dropped. An elevation of 10000, above the surface, is
// kept too. 1e39 is beyond what a float can hold.
TEST(EarthquakeFeedReader, APositionOrDepthNoQuakeHasDropsTheEntry) {
  struct Case {
    const char16_t* point;
    const char16_t* elevation;
    bool kept;
  } cases[] = {
      {u"39.6 142.5", u"-35000", true},
      {u"-90 -180", u"10000", true},
      {u"39.6 142.5", u"-1000000", true},
      {u"90.5 142.5", u"-35000", false},
      {u"39.6 180.5", u"-35000", false},
      {u"1e39 142.5", u"-35000", false},
      {u"nan 142.5", u"-35000", false},
      {u"39.6 142.5", u"-3000055555555555555555555555555555555555555", false},  // inf as a float
      {u"39.6 142.5", u"-1000001", false},
      {u"39.6 142.5", u"nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(std::u16string(c.point) + u" " + c.elevation));
    std::u16string page = Entry(u"x", u"M 4.6 - Somewhere", u"2026-12-15T10:00:00Z", u"");
    const size_t point = page.find(u"39.6 142.5");
    // 10 is the length of "39.6 142.5", and the 6 below is that of "-35000". The elevation is
    // searched for only after this replacement, so no point in the table may contain "-35000".
    page.replace(point, 10, c.point);
    const size_t elevation = page.find(u"-35000");
    page.replace(elevation, 6, c.elevation);
    const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 15, 12, 0));
    // The count is asserted because quakes[0] is read below, which means that the first wrong row
    // ends the whole test. A dropped row has nothing to store and goes on to the next.
    ASSERT_EQ(quakes.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    // What is kept is stored in a text that reads back the same.
    CEarthquake back;
    ASSERT_TRUE(ParseEarthquakeText(FormatEarthquakeText(quakes[0]).c_str(), &back));
    // The two texts are compared, not the fields, so digits that the format rounds away do not
    // matter, but a second trip through the text must change nothing.
    EXPECT_EQ(FormatEarthquakeText(back), FormatEarthquakeText(quakes[0]));
  }
}

TEST(EarthquakeFeedReader, AtMostTheCapIsRead) {
  std::u16string page;
  // Three entries more than the cap, alike but for the id, which is the entry's place in the page
  // counted from 0.
  for (int i = 0; i < NV_MAX_EARTHQUAKES + 3; ++i)
    page += Entry(nvtext::FromUtf8(std::to_string(i)), u"M 3.0 - Somewhere",
                  u"2026-12-15T10:00:00Z", u"");
  const auto quakes = ReadEarthquakeFeed(page.c_str(), Time(2026, 12, 15, 12, 0));
  ASSERT_EQ(quakes.size(), static_cast<size_t>(NV_MAX_EARTHQUAKES));
  // The first entries of the page are the ones kept, and the surplus at the end is left out. The
  // id is written out for a cap of 1000, where ids 0 to 999 are read, so this line has to change
  // together with NV_MAX_EARTHQUAKES.
  EXPECT_EQ(std::u16string(quakes.back().m_Id.GetText()), u"999");
}

}  // namespace
