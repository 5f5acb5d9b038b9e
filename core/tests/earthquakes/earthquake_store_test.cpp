// The earthquake record, list and registry store: merging re-reports, validity, the stored
// text read back field by field (places with digits and letters outside ASCII included),
// numbering without gaps, expiry and ordering, and the data age under the update options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/location_testutil.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"

namespace {

using loctest::Exists;
using loctest::GetString;
using loctest::PutString;
using loctest::Time;

const std::u16string kKey = NV_EARTHQUAKES_KEY;

std::u16string Name(int i) {
  WCHAR name[16];
  swprintf(name, 16, u"%04d", i);
  return name;
}

CEarthquake Quake(const SYSTEMTIME& t, float latitude, float longitude, float magnitude,
                  LPCWSTR place) {
  CEarthquake quake;
  quake.m_Time = t;
  quake.m_Latitude = latitude;
  quake.m_Longitude = longitude;
  quake.m_Depth = 10.0f;
  quake.m_Magnitude = magnitude;
  quake.m_Place.Set(place);
  return quake;
}

const char16_t kExample[] =
    u"20091014063000:35.5:120.25:8.5:4.2:Central California|12|XXNN0001|Sampletown|Samplestate";

// A stored distance beyond an int is none, not 12 km wrapped.
TEST(EarthquakeStore, ADistanceBeyondAnIntReadsAsNone) {
  CEarthquake quake;
  ASSERT_TRUE(ParseEarthquakeText(
      u"20091014063000:35.5:120.25:8.5:4.2:Central California|4294967308|XXNN0001|Sampletown|S",
      &quake));
  EXPECT_EQ(quake.m_NearestDistance, 0);
  EXPECT_EQ(std::u16string(quake.m_NearestCode.GetText()), u"XXNN0001");
}

TEST(EarthquakeStore, ExampleTextReadsAndWritesBackTheSame) {
  CEarthquake quake;
  ASSERT_TRUE(ParseEarthquakeText(kExample, &quake));
  EXPECT_EQ(quake.m_Time.wYear, 2009);
  EXPECT_EQ(quake.m_Time.wMonth, 10);
  EXPECT_EQ(quake.m_Time.wDay, 14);
  EXPECT_EQ(quake.m_Time.wHour, 6);
  EXPECT_EQ(quake.m_Time.wMinute, 30);
  EXPECT_FLOAT_EQ(quake.m_Latitude, 35.5f);
  EXPECT_FLOAT_EQ(quake.m_Longitude, 120.25f);
  EXPECT_FLOAT_EQ(quake.m_Depth, 8.5f);
  EXPECT_FLOAT_EQ(quake.m_Magnitude, 4.2f);
  EXPECT_EQ(std::u16string(quake.m_Place.GetText()), u"Central California");
  EXPECT_EQ(quake.m_NearestDistance, 12);
  EXPECT_EQ(std::u16string(quake.m_NearestCode.GetText()), u"XXNN0001");
  EXPECT_EQ(std::u16string(quake.m_NearestName.GetText()), u"Sampletown");
  EXPECT_EQ(std::u16string(quake.m_NearestCountry.GetText()), u"Samplestate");
  EXPECT_FALSE(quake.IsInvalid());
  EXPECT_EQ(FormatEarthquakeText(quake), kExample);
}

TEST(EarthquakeStore, StoredTextsReadFieldByField) {
  struct Case {
    const char16_t* text;
    bool placeKept;
    const char16_t* place;
    const char16_t* country;
  };
  const Case cases[] = {
      {u"20091014063000:35.5:120.25:8.5:4.2:5km N of Sampletown|3|C|N|K", true,
       u"5km N of Sampletown", u"K"},
      {u"20091014063000:35.5:120.25:8.5:4.2:Región de Ñuble, Chile|0|||", true,
       u"Región de Ñuble, Chile", u""},
      {u"20091014063000:35.5:120.25:8.5:4.2:Only a place", true, u"Only a place", u""},
      {u"2009101406300:35.5:120.25:8.5:4.2:Short date|0|||", false, u"", u""},
      {u"20091014063000:35.5:x:8.5:4.2:Bad number|0|||", false, u"", u""},
      {u"", false, u"", u""},
  };
  for (const Case& c : cases) {
    CEarthquake quake;
    EXPECT_EQ(ParseEarthquakeText(c.text, &quake), c.placeKept) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(std::u16string(quake.m_Place.GetText()), c.place) << nvtext::ToUtf8(c.text);
    EXPECT_EQ(std::u16string(quake.m_NearestCountry.GetText()), c.country);
    EXPECT_EQ(quake.IsInvalid(), !c.placeKept);
  }
}

TEST(EarthquakeStore, SeparatorsInsideTextsAreReplacedSoTheyReadBack) {
  CEarthquake quake = Quake(Time(2009, 10, 14, 6, 30), 1.0f, 2.0f, 3.0f, u"A|B: 12:30");
  quake.m_NearestName.Set(u"X|Y");
  const std::u16string text = FormatEarthquakeText(quake);
  CEarthquake back;
  ASSERT_TRUE(ParseEarthquakeText(text.c_str(), &back));
  EXPECT_EQ(std::u16string(back.m_Place.GetText()), u"A/B; 12;30");
  EXPECT_EQ(std::u16string(back.m_NearestName.GetText()), u"X/Y");
}

// Numbers and texts are alike when the stored form keeps them alike: the same quake read from
// the feed and read back from the store differs only beyond six significant digits, or in a
// separator the store replaces.
TEST(EarthquakeStore, AlikeIsWhatTheStoredFormKeepsAlike) {
  struct Case {
    float a, b;
    bool same;
  };
  const Case numbers[] = {
      {-11990.0f * -0.001f, 11.99f, true},  // a depth as read and as stored
      {1500.0f * 0.001f, 1.5f, true},
      {33.48f, 33.48f, true},
      {33.48f, 33.4801f, false},
      {4.6f, 4.7f, false},
      {0.0f, -0.0f, true},
      {123456.0f, 123457.0f, false},
  };
  for (const Case& c : numbers)
    EXPECT_EQ(SameStoredEarthquakeNumber(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_TRUE(SameStoredEarthquakeText(u"North: a|b", u"North; a/b"));
  EXPECT_FALSE(SameStoredEarthquakeText(u"North of A", u"North of B"));
}

TEST(EarthquakeList, ReReportMergesKeepingNearestPlace) {
  CEarthquakeList list;
  CEarthquake first = Quake(Time(2009, 10, 14, 6, 30, 0), 35.5f, 120.25f, 4.2f, u"Central");
  first.m_NearestCode.Set(u"XXNN0001");
  first.m_NearestName.Set(u"Sampletown");
  first.m_NearestDistance = 12;
  EXPECT_TRUE(list.Add(first));
  CEarthquake second = Quake(Time(2009, 10, 14, 6, 30, 30), 35.7f, 120.45f, 4.4f, u"");
  EXPECT_FALSE(list.Add(second));
  ASSERT_EQ(list.GetCount(), 1);
  const CEarthquake* merged = list.GetQuake(0);
  EXPECT_FLOAT_EQ(merged->m_Magnitude, 4.4f);
  EXPECT_FLOAT_EQ(merged->m_Latitude, 35.7f);
  EXPECT_EQ(std::u16string(merged->m_Place.GetText()), u"Central");
  EXPECT_EQ(std::u16string(merged->m_NearestCode.GetText()), u"XXNN0001");
  EXPECT_EQ(merged->m_NearestDistance, 12);

  // A minute apart, or a degree apart, is another quake.
  EXPECT_TRUE(list.Add(Quake(Time(2009, 10, 14, 6, 31, 30), 35.5f, 120.25f, 4.2f, u"B")));
  EXPECT_TRUE(list.Add(Quake(Time(2009, 10, 14, 6, 30, 0), 37.0f, 120.25f, 4.2f, u"C")));
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(EarthquakeStore, TheFeedIdIsKeptAfterTheCountryAndAnOlderTextHasNone) {
  CEarthquake quake;
  ASSERT_TRUE(ParseEarthquakeText(kExample, &quake));
  EXPECT_TRUE(quake.m_Id.IsEmpty());
  quake.m_Id.Set(StorableEarthquakeText(u"urn:earthquake-usgs-gov:us:7000r1a1").c_str());
  const std::u16string text = FormatEarthquakeText(quake);
  EXPECT_EQ(text, std::u16string(kExample) + u"|urn;earthquake-usgs-gov;us;7000r1a1");
  CEarthquake back;
  ASSERT_TRUE(ParseEarthquakeText(text.c_str(), &back));
  EXPECT_EQ(std::u16string(back.m_NearestCountry.GetText()), u"Samplestate");
  EXPECT_EQ(std::u16string(back.m_Id.GetText()), u"urn;earthquake-usgs-gov;us;7000r1a1");
}

TEST(EarthquakeList, ARevisionWithTheSameIdReplacesTheQuakeWhereverItMoved) {
  CEarthquakeList list;
  CEarthquake first = Quake(Time(2026, 12, 15, 10, 55, 0), 39.6f, -142.5f, 4.6f, u"First");
  first.m_Id.Set(u"urn;earthquake-usgs-gov;us;7000r1a1");
  ASSERT_TRUE(list.Add(first));
  // Relocated by more than a degree, its origin time moved by three minutes: the same quake.
  CEarthquake revised = Quake(Time(2026, 12, 15, 10, 58, 0), 41.0f, -142.5f, 6.6f, u"Revised");
  revised.m_Id.Set(u"urn;earthquake-usgs-gov;us;7000r1a1");
  ASSERT_NE(list.Find(revised), nullptr);
  EXPECT_FALSE(list.Add(revised));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_FLOAT_EQ(list.GetQuake(0)->m_Magnitude, 6.6f);
  EXPECT_EQ(std::u16string(list.GetQuake(0)->m_Place.GetText()), u"Revised");
  EXPECT_EQ(list.GetQuake(0)->m_Time.wMinute, 58);
  // Another id at the same time and place is the same quake only while a feed is merged that no
  // longer holds the listed id (a new preferred origin).
  CEarthquake renamed = revised;
  renamed.m_Id.Set(u"urn;earthquake-usgs-gov;ci;40123456");
  const EarthquakeFeedIds newFeed = {u"urn;earthquake-usgs-gov;ci;40123456"};
  EXPECT_FALSE(list.Add(renamed, &newFeed));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(std::u16string(list.GetQuake(0)->m_Id.GetText()), u"urn;earthquake-usgs-gov;ci;40123456");
  // Another id elsewhere is another quake.
  CEarthquake other = Quake(Time(2026, 12, 15, 10, 58, 0), 10.0f, 10.0f, 3.0f, u"Other");
  other.m_Id.Set(u"urn;earthquake-usgs-gov;us;7000r1a2");
  EXPECT_EQ(list.Find(other), nullptr);
  EXPECT_TRUE(list.Add(other));
  EXPECT_EQ(list.GetCount(), 2);
}

// Two reports of one feed with different ids are two quakes, however close (a strong quake and
// its first aftershock); the same id is one quake; without an id, time and place decide; a listed
// id the feed no longer holds lets a report of a new id at its time and place take it over.
TEST(EarthquakeList, IdsTellQuakesApartAndTimeAndPlaceServeReportsWithout) {
  const SYSTEMTIME main = Time(2026, 12, 15, 10, 55, 0);
  const SYSTEMTIME aftershockTime = Time(2026, 12, 15, 10, 55, 40);
  const struct {
    const char* what;
    const char16_t* firstId;
    const char16_t* secondId;
    SYSTEMTIME secondTime;
    float secondLatitude;
    std::vector<std::u16string> feed;  // empty: no feed is merged
    int count;
  } cases[] = {
      {"aftershock, two ids", u"us7000aaaa", u"us7000bbbb", aftershockTime, 39.8f, {}, 2},
      {"aftershock in one feed", u"us7000aaaa", u"us7000bbbb", aftershockTime, 39.8f,
       {u"us7000aaaa", u"us7000bbbb"}, 2},
      {"revision, one id moved far", u"us7000aaaa", u"us7000aaaa", Time(2026, 12, 15, 10, 58, 0),
       42.0f, {}, 1},
      {"no ids, close", u"", u"", aftershockTime, 39.8f, {}, 1},
      {"no ids, a minute apart", u"", u"", Time(2026, 12, 15, 10, 56, 0), 39.6f, {}, 2},
      {"an id and none, close", u"us7000aaaa", u"", aftershockTime, 39.8f, {}, 1},
      {"renamed: the feed lost the listed id", u"us7000aaaa", u"at00012345", aftershockTime, 39.8f,
       {u"at00012345"}, 1},
      {"renamed but too far", u"us7000aaaa", u"at00012345", aftershockTime, 41.0f, {u"at00012345"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CEarthquakeList list;
    CEarthquake first = Quake(main, 39.6f, -142.5f, 7.1f, u"Off the east coast of Honshu");
    first.m_Id.Set(c.firstId);
    ASSERT_TRUE(list.Add(first));
    CEarthquake second = Quake(c.secondTime, c.secondLatitude, -142.5f, 5.4f, u"Aftershock");
    second.m_Id.Set(c.secondId);
    const EarthquakeFeedIds feed(c.feed.begin(), c.feed.end());
    const EarthquakeFeedIds* feedIds = c.feed.empty() ? nullptr : &feed;
    EXPECT_EQ(list.Find(second, feedIds) == nullptr, c.count == 2);
    EXPECT_EQ(list.Add(second, feedIds), c.count == 2);
    ASSERT_EQ(list.GetCount(), c.count);
    if (c.count == 2) {
      EXPECT_FLOAT_EQ(list.GetQuake(0)->m_Magnitude, 7.1f);
      EXPECT_EQ(std::u16string(list.GetQuake(0)->m_Id.GetText()), c.firstId);
    } else if (*c.secondId) {
      EXPECT_EQ(std::u16string(list.GetQuake(0)->m_Id.GetText()), c.secondId);
    }
  }
}

// The store holds the two: read back, they stay two.
TEST(EarthquakeList, AQuakeAndItsAftershockStoredAreReadBackAsTwo) {
  CEarthquakeList list;
  CEarthquake main = Quake(Time(2026, 12, 15, 10, 55, 0), 39.6f, -142.5f, 7.1f, u"Main");
  main.m_Id.Set(u"us7000aaaa");
  CEarthquake aftershock = Quake(Time(2026, 12, 15, 10, 55, 40), 39.8f, -142.5f, 5.4f, u"After");
  aftershock.m_Id.Set(u"us7000bbbb");
  ASSERT_TRUE(list.Add(main));
  ASSERT_TRUE(list.Add(aftershock));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  CEarthquakeList loaded;
  loaded.LoadFromRegistry();
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_FLOAT_EQ(loaded.GetQuake(0)->m_Magnitude, 7.1f);
  EXPECT_FLOAT_EQ(loaded.GetQuake(1)->m_Magnitude, 5.4f);
}

TEST(EarthquakeList, KeepsAtMostTheFirstAndLoadsAtMostTheCap) {
  CEarthquakeList list;
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(list.Add(Quake(Time(2009, 1, 1, 0, 0), (float)i * 2, 0, 3.0f, u"P")));
  EXPECT_FALSE(list.KeepFirst(30));
  EXPECT_TRUE(list.KeepFirst(12));
  EXPECT_EQ(list.GetCount(), 12);
  EXPECT_FLOAT_EQ(list.GetQuake(11)->m_Latitude, 22.0f);

  // Quakes two degrees apart, so that none merges with another.
  for (int i = 0; i < NV_MAX_EARTHQUAKES + 5; ++i) {
    WCHAR text[96];
    swprintf(text, 96, u"20091014063000:%d:%d:8.5:4.2:P|0|||", (i % 80) * 2 - 80, (i / 80) * 2);
    PutString(kKey, Name(i).c_str(), text);
  }
  CEarthquakeList loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry());
  EXPECT_EQ(loaded.GetCount(), NV_MAX_EARTHQUAKES);
}

TEST(EarthquakeList, ValidityAndGrowth) {
  EXPECT_TRUE(Quake(Time(2009, 1, 1, 0, 0), 0, 0, 0.05f, u"P").IsInvalid());
  EXPECT_TRUE(Quake(Time(2009, 1, 1, 0, 0), 0, 0, 2.5f, u"").IsInvalid());
  EXPECT_TRUE(Quake(SYSTEMTIME{}, 0, 0, 2.5f, u"P").IsInvalid());
  EXPECT_FALSE(Quake(Time(2009, 1, 1, 0, 0), 0, 0, 0.1f, u"P").IsInvalid());

  CEarthquakeList list;
  for (int i = 0; i < 45; ++i)
    ASSERT_TRUE(list.Add(Quake(Time(2009, 1, 1, 0, 0), (float)i * 2, 0, 3.0f, u"P")));
  EXPECT_EQ(list.GetCount(), 45);
  EXPECT_EQ(list.GetCapacity(), 60);
  EXPECT_FLOAT_EQ(list.GetQuake(44)->m_Latitude, 88.0f);
}

TEST(EarthquakeList, LoadingStopsAtTheFirstMissingNumber) {
  PutString(kKey, u"0000", kExample);
  PutString(kKey, u"0001", u"20091015063000:10:20:5:3.1:5km N of Sampletown|0|||");
  PutString(kKey, u"0003", u"20091016063000:10:20:5:3.1:Lost|0|||");
  CEarthquakeList list;
  ASSERT_TRUE(list.LoadFromRegistry());
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(std::u16string(list.GetQuake(1)->m_Place.GetText()), u"5km N of Sampletown");
}

TEST(EarthquakeList, SavingNumbersValidQuakesWithoutGaps) {
  for (int i = 0; i < 60; ++i) PutString(kKey, Name(i).c_str(), u"old");
  CEarthquakeList list;
  list.Add(Quake(Time(2009, 10, 14, 1, 0), 1, 1, 3.0f, u"First"));
  list.Add(Quake(Time(2009, 10, 14, 2, 0), 5, 5, 0.05f, u"Too weak"));
  list.Add(Quake(Time(2009, 10, 14, 3, 0), 9, 9, 3.0f, u"Third"));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  EXPECT_NE(GetString(kKey, u"0000").find(u"First"), std::u16string::npos);
  EXPECT_NE(GetString(kKey, u"0001").find(u"Third"), std::u16string::npos);
  for (int i = 2; i < 53; ++i) EXPECT_FALSE(Exists(kKey, Name(i).c_str())) << i;
  // Beyond count + 50 nothing is looked at.
  EXPECT_TRUE(Exists(kKey, u"0053"));

  CEarthquakeList back;
  back.LoadFromRegistry();
  EXPECT_EQ(back.GetCount(), 2);

  ASSERT_TRUE(SaveEarthquakes(list, true));
  EXPECT_FALSE(Exists(kKey, u"0000"));
  EXPECT_FALSE(Exists(kKey, u"0001"));
}

TEST(EarthquakeList, ExpiryOrderAndRemoval) {
  const SYSTEMTIME now = Time(2009, 10, 20, 12, 0);
  CEarthquakeList list;
  list.Add(Quake(Time(2009, 10, 17, 12, 0), 1, 1, 3.0f, u"Three days old"));
  list.Add(Quake(Time(2009, 10, 19, 12, 0), 2, 2, 3.0f, u"One day old"));
  list.Add(Quake(Time(2009, 10, 14, 12, 0), 3, 3, 0.0f, u"Invalid"));
  list.Add(Quake(Time(2009, 10, 20, 11, 0), 4, 4, 3.0f, u"An hour old"));
  list.Add(Quake(Time(2009, 11, 5, 11, 0), 5, 5, 3.0f, u"Far ahead"));
  SYSTEMTIME cutoff = now;
  AddToSystemTime(&cutoff, 0, 0, -2, 0, 0, 0);
  list.RemoveExpired(cutoff, now);
  list.SortNewestFirst();
  ASSERT_EQ(list.GetCount(), 3);
  // The invalid one keeps its place between the valid ones.
  EXPECT_EQ(std::u16string(list.GetQuake(0)->m_Place.GetText()), u"An hour old");
  EXPECT_EQ(std::u16string(list.GetQuake(1)->m_Place.GetText()), u"Invalid");
  EXPECT_EQ(std::u16string(list.GetQuake(2)->m_Place.GetText()), u"One day old");

  EXPECT_TRUE(list.Remove(*list.GetQuake(1)));
  EXPECT_FALSE(list.Remove(Quake(Time(2001, 1, 1, 0, 0), 0, 0, 3.0f, u"None")));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(std::u16string(list.GetQuake(1)->m_Place.GetText()), u"One day old");
}

// Quakes of one second keep the order they were listed in, however many newer ones pass them.
TEST(EarthquakeList, NewestFirstKeepsTheListedOrderOfQuakesOfOneSecond) {
  CEarthquakeList list;
  list.Add(Quake(Time(2009, 10, 20, 10, 0), 1, 1, 3.0f, u"Tie one"));
  list.Add(Quake(Time(2009, 10, 20, 10, 0), 20, 20, 3.0f, u"Tie two"));
  list.Add(Quake(Time(2009, 10, 19, 10, 0), 3, 3, 0.0f, u"Invalid"));
  list.Add(Quake(Time(2009, 10, 20, 11, 0), 40, 40, 3.0f, u"Newest"));
  list.Add(Quake(Time(2009, 10, 20, 9, 59, 59), 50, 50, 3.0f, u"A second before"));
  list.SortNewestFirst();
  const char16_t* expected[] = {u"Newest", u"Tie one", u"Invalid", u"Tie two", u"A second before"};
  ASSERT_EQ(list.GetCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(std::u16string(list.GetQuake(i)->m_Place.GetText()), expected[i]) << i;
}

// A day's feed of a thousand: each quake found again by its id or, without one, by its time and
// position, wherever in the list it stands and however a revision moved it; nothing merged that
// is another quake, and the list newest first without a gap.
TEST(EarthquakeList, AThousandQuakesMergeByIdAndByTimeAndPosition) {
  const int count = 1000;
  auto reported = [](int i, int minutesLater, float degreesOff) {
    SYSTEMTIME t = Time(2009, 10, 20, 23, 0);
    AddToSystemTime(&t, 0, 0, 0, 0, minutesLater, -80 * i);
    CEarthquake quake = Quake(t, (float)(i % 60) - 30.0f + degreesOff, (float)(i % 170), 3.0f, u"P");
    if (i % 2 == 0) quake.m_Id.Set(nvtext::FromUtf8("id" + std::to_string(i)).c_str());
    return quake;
  };
  CEarthquakeList list;
  for (int i = count - 1; i >= 0; --i) ASSERT_TRUE(list.Add(reported(i, 0, 0.0f))) << i;
  list.SortNewestFirst();
  // Revisions: those with an id moved by three minutes and two degrees, the others by half a
  // minute and a fifth of a degree.
  for (int i = 0; i < count; ++i) {
    const bool byId = i % 2 == 0;
    CEarthquake revision = reported(i, byId ? 3 : 0, byId ? 2.0f : 0.2f);
    if (!byId) AddToSystemTime(&revision.m_Time, 0, 0, 0, 0, 0, 30);
    revision.m_Magnitude = 4.0f;
    ASSERT_NE(list.Find(revision), nullptr) << i;
    EXPECT_FALSE(list.Add(revision)) << i;
  }
  ASSERT_EQ(list.GetCount(), count);
  list.SortNewestFirst();
  for (int i = 0; i < count; ++i) {
    EXPECT_FLOAT_EQ(list.GetQuake(i)->m_Magnitude, 4.0f) << i;
    if (i > 0) {
      EXPECT_GE(DiffHours(&list.GetQuake(i - 1)->m_Time, &list.GetQuake(i)->m_Time), 0.0f) << i;
    }
  }
  // A revision found again after the first one moved it.
  EXPECT_FALSE(list.Add(reported(10, 3, 2.0f)));
  EXPECT_EQ(list.GetCount(), count);
  // Dropped ones are no longer found; those left still are.
  SYSTEMTIME cutoff = Time(2009, 10, 20, 12, 0);
  list.RemoveExpired(cutoff, Time(2009, 10, 21, 0, 0));
  ASSERT_GT(list.GetCount(), 0);
  ASSERT_LT(list.GetCount(), count);
  EXPECT_EQ(list.Find(reported(count - 1, 0, 0.0f)), nullptr);
  EXPECT_NE(list.Find(reported(1, 0, 0.2f)), nullptr);
  EXPECT_TRUE(list.Add(reported(count - 1, 0, 0.0f)));
}

TEST(EarthquakeList, CompactFreesSpareSlotsBeyondTwenty) {
  CEarthquakeList list;
  for (int i = 0; i < 30; ++i) list.Add(Quake(Time(2009, 1, 1, 0, 0), (float)i * 2, 0, 3.0f, u"P"));
  EXPECT_EQ(list.GetCapacity(), 40);
  ASSERT_TRUE(list.Compact());
  EXPECT_EQ(list.GetCapacity(), 40);
  for (int i = 0; i < 25; ++i) list.Remove(*list.GetQuake(0));
  ASSERT_TRUE(list.Compact());
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.GetCapacity(), 5);
  EXPECT_TRUE(list.Add(Quake(Time(2009, 1, 2, 0, 0), 0, 0, 3.0f, u"After")));
  EXPECT_EQ(list.GetCount(), 6);
}

TEST(EarthquakeList, ClearAndDeleteStoredRemovesValuesAndStamp) {
  loctest::SetClock(Time(2009, 10, 20, 12, 0));
  CEarthquakeList list;
  list.Add(Quake(Time(2009, 10, 20, 11, 0), 1, 1, 3.0f, u"P"));
  ASSERT_TRUE(SaveEarthquakes(list, false));
  ASSERT_TRUE(SaveEarthquakeDownloadTime(false));
  EXPECT_EQ(GetString(kKey, u"EarthquakeDownloadTimeStamp"), u"2009/10/20 12:00:00");
  SYSTEMTIME stamp = {};
  GetEarthquakeDownloadTime(&stamp);
  EXPECT_EQ(stamp.wYear, 2009);
  list.ClearAndDeleteStored(true);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(Exists(kKey, u"0000"));
  EXPECT_FALSE(Exists(kKey, u"EarthquakeDownloadTimeStamp"));
  GetEarthquakeDownloadTime(&stamp);
  EXPECT_EQ(stamp.wYear, 0);
}

TEST(EarthquakeList, DataAgeFollowsTheStampAndTheOptions) {
  const SYSTEMTIME now = Time(2026, 6, 15, 12, 0);
  loctest::SetClock(now);
  NVUpdateOptions().Load(nullptr);
  CEarthquakeList list;
  EXPECT_EQ(list.GetDataAgeLevel(now), 4);  // never downloaded
  ASSERT_TRUE(SaveEarthquakeDownloadTime(false));
  EXPECT_EQ(list.GetDataAgeLevel(now), 1);
  PutString(kKey, u"EarthquakeDownloadTimeStamp", u"2026/06/15 10:00:00");
  EXPECT_EQ(list.GetDataAgeLevel(now), 3);
  loctest::PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireEarthquakes", 0);
  NVUpdateOptions().Load(nullptr);
  EXPECT_EQ(list.GetDataAgeLevel(now), 0);
}

}  // namespace
