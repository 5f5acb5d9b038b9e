// The earthquake feed against the test HTTP server on loopback: items read from Atom/GeoRSS
// fixtures (repeats, an update of a known quake, places with digits and letters outside ASCII,
// malformed items), the store's values after merge, expiry and save, the notifications of new
// quakes only, an error page that changes nothing, and the update level after a download.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/store_faults.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "core/records/DownloadOptions.h"
#include "fetch/template/FeedRunner.h"
#include "updater/engine/earthquakes/EarthquakeFeed.h"
#include "fetch/tests/support/download_testutil.h"
#include "core/tests/support/places_testutil.h"
#include "updater/sources/earthquakes/EarthquakeFeedReader.h"

namespace {

using loctest::Exists;
using loctest::GetString;
using loctest::PutDword;
using loctest::PutString;
using loctest::Time;

const std::u16string kQuakes = NV_EARTHQUAKES_KEY;

std::string Stored(LPCWSTR name) { return nvtext::ToUtf8(GetString(kQuakes, name)); }

// The log is written by a thread of its own: its lines are waited for.
bool WaitForCount(const std::string& what, int count) {
  for (int i = 0; i < 250; ++i) {
    if (dltest::Count(dltest::ReadLog(), what) >= count) break;
    Sleep(20);
  }
  return dltest::Count(dltest::ReadLog(), what) == count;
}

class EarthquakeFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loctest::SetClock(Time(2009, 10, 15, 12, 0));
    dltest::EnableDebugLog();
    placetest::InstallShippedArchive();
    PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireEarthquakes", 2);
    PutDword(NV_REGISTRY_KEY u"\\Notifications", u"Options", NOTIFY_EARTHQUAKE_EVERY);
    NVUpdateOptions().Load(nullptr);
    DownloadOptions().LoadDownloadOptions();
    root_ = peers::TempDir() + "/feed-root";
    std::filesystem::create_directories(root_ + "/earthquakes/feed/v1.0/summary");
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root_));
    PutString(NV_REGISTRY_KEY, EARTHQUAKE_FEED_SERVER_SETTING,
              u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port_)));
    EarthquakeList().Clear();
  }
  void TearDown() override { EarthquakeList().Clear(); }

  void Serve(const std::string& fixture) {
    std::filesystem::copy_file(std::string(NV_TEST_DATA_DIR) + "/fixtures/earthquakes/" + fixture,
                               root_ + "/earthquakes/feed/v1.0/summary/2.5_day.atom",
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::string root_;
  peers::Peer server_;
  int port_ = 0;
};

TEST_F(EarthquakeFeedTest, FeedIsMergedExpiredSortedStoredAndNotified) {
  // Quakes stored before: one far too old, which the run drops. The feed repeats the Sampletown
  // quake 20 s later without an id: time and place make it the same quake.
  PutString(kQuakes, u"0000", u"20091001000000:1:1:1:3:Long ago|0|||");
  Serve("feed-first.xml");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));

  EXPECT_EQ(Stored(u"EarthquakeDownloadTimeStamp").rfind("2009/10/15 12:0", 0), 0u);
  const std::string q0 = Stored(u"0000"), q1 = Stored(u"0001"), q2 = Stored(u"0002");
  EXPECT_EQ(q0.rfind("20091015080000:-36.6:72.1:30:2.8:Región de Ñuble, Chile|", 0), 0u) << q0;
  EXPECT_EQ(q1.rfind("20091015060020:35.6:120.3:8:3.3:5km N of Sampletown|", 0), 0u) << q1;
  EXPECT_EQ(q2.rfind("20091014165012:38.1:-142.9:10:4.7:Offshore Region|", 0), 0u) << q2;
  EXPECT_FALSE(Exists(kQuakes, u"0003"));
  // Each names its nearest place within 1000 km.
  EXPECT_NE(q2.find("|JAXX"), std::string::npos) << q2;
  EXPECT_NE(q0.find("|CIXX"), std::string::npos) << q0;

  // The store reads back as the list stands.
  CEarthquakeList loaded;
  loaded.LoadFromRegistry();
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_EQ(std::u16string(loaded.GetQuake(0)->m_Place.GetText()), u"Región de Ñuble, Chile");
  EXPECT_GT(loaded.GetQuake(2)->m_NearestDistance, 0);
  // One notification per new quake; the repeat and the quake too old to keep raised none.
  EXPECT_TRUE(dltest::WaitForLog("Downloaded earthquake data - processing..."));
  EXPECT_TRUE(WaitForCount("AddEvent - Event Time", 3)) << dltest::ReadLog();

  // The next feed updates a known quake and adds a major one; only the major one notifies.
  const std::string nearest = q2.substr(q2.find('|'));  // distance, code, name, country
  PutDword(NV_REGISTRY_KEY u"\\Notifications", u"Options", NOTIFY_EARTHQUAKE_MAJOR);
  Serve("feed-second.xml");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0000").rfind("20091015100000:51:-1:5:6.6:120km SSW of Somewhere|", 0), 0u);
  const std::string updated = Stored(u"0003");
  EXPECT_EQ(updated.rfind("20091014165030:38.2:-142.8:12:4.9:Offshore Region|", 0), 0u) << updated;
  // The update keeps the nearest place found for the first report.
  EXPECT_EQ(updated.substr(updated.find('|')), nearest);
  EXPECT_FALSE(Exists(kQuakes, u"0004"));
  EXPECT_TRUE(WaitForCount("AddEvent - Event Time", 4)) << dltest::ReadLog();
}

// The survey revises most quakes within hours: a revision carries the entry's id and a later
// update time, and may move the origin time and the position. Each quake is stored once at its
// origin time; a revision is told again only when it makes the quake a major one.
TEST_F(EarthquakeFeedTest, RevisionsReplaceTheStoredQuakeAtItsOriginTime) {
  loctest::SetClock(Time(2026, 12, 15, 11, 45));
  PutDword(NV_REGISTRY_KEY u"\\Notifications", u"Options",
           NOTIFY_EARTHQUAKE_EVERY | NOTIFY_EARTHQUAKE_MAJOR);
  Serve("usgs-first.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0000").rfind("20261215105500:39.6:-142.5:35:4.6:45 km E of Miyako, Japan|", 0),
            0u)
      << Stored(u"0000");
  EXPECT_EQ(Stored(u"0001").rfind("20261215082031:33.48:116.62:11.99:2.7:10 km SW of Anza, CA|", 0),
            0u)
      << Stored(u"0001");
  EXPECT_NE(Stored(u"0000").find("|urn;earthquake-usgs-gov;us;7000r1a1"), std::string::npos);
  EXPECT_TRUE(WaitForCount("AddEvent - Event Time", 2)) << dltest::ReadLog();

  loctest::SetClock(Time(2026, 12, 15, 12, 30));
  Serve("usgs-revised.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  // Replaced, not added: magnitude, place and origin time of the revision.
  EXPECT_EQ(
      Stored(u"0000").rfind("20261215105458:39.65:-142.45:33:6.6:42 km E of Miyako, Japan|", 0), 0u)
      << Stored(u"0000");
  // The Anza quake's origin time moved by 90 s: only its id makes it the same quake.
  EXPECT_EQ(Stored(u"0001").rfind("20261215082201:33.47:116.63:12.4:2.8:11 km SW of Anza, CA|", 0),
            0u)
      << Stored(u"0001");
  EXPECT_FALSE(Exists(kQuakes, u"0002"));
  // One more notification: the quake that became major; the Anza revision raised none.
  EXPECT_TRUE(WaitForCount("AddEvent - Event Time", 3)) << dltest::ReadLog();

  // The same feed again tells nothing new (the log keeps the order of its lines).
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_FALSE(Exists(kQuakes, u"0002"));
  EXPECT_TRUE(WaitForCount("DownloadEarthquakes - 2 earthquakes stored", 3)) << dltest::ReadLog();
  EXPECT_EQ(dltest::Count(dltest::ReadLog(), "AddEvent - Event Time"), 3);
}

// A strong quake and its aftershock 40 s later and 0.2 degree away carry ids of their own: both
// are stored. When the network later renames the strong one, the report of the new id takes its
// place instead of adding a third.
TEST_F(EarthquakeFeedTest, AnAftershockWithAnIdOfItsOwnIsAQuakeOfItsOwn) {
  loctest::SetClock(Time(2026, 12, 15, 11, 45));
  Serve("usgs-aftershock.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0000").rfind("20261215105540:39.8:-142.5:25:5.4:78 km E of Miyako, Japan|", 0), 0u)
      << Stored(u"0000");
  EXPECT_NE(Stored(u"0000").find("|urn;earthquake-usgs-gov;us;7000bbbb"), std::string::npos);
  EXPECT_EQ(Stored(u"0001").rfind("20261215105500:39.6:-142.5:30:7.1:80 km E of Miyako, Japan|", 0), 0u)
      << Stored(u"0001");
  EXPECT_NE(Stored(u"0001").find("|urn;earthquake-usgs-gov;us;7000aaaa"), std::string::npos);
  EXPECT_FALSE(Exists(kQuakes, u"0002"));

  loctest::SetClock(Time(2026, 12, 15, 12, 30));
  Serve("usgs-renamed.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0000").rfind("20261215105540:39.8:-142.5:25:5.4:", 0), 0u) << Stored(u"0000");
  EXPECT_EQ(Stored(u"0001").rfind("20261215105502:39.62:-142.48:31:7:81 km E of Miyako, Japan|", 0), 0u)
      << Stored(u"0001");
  EXPECT_NE(Stored(u"0001").find("|urn;earthquake-usgs-gov;jp;00012345"), std::string::npos);
  EXPECT_FALSE(Exists(kQuakes, u"0002"));
}

// The same feed merged again writes none of the stored quakes (a value changed behind the
// list's back stays as it is), yet still notes the download; a feed that revises a quake stores
// the list whole again.
TEST_F(EarthquakeFeedTest, TheSameFeedAgainRewritesNoStoredQuake) {
  loctest::SetClock(Time(2026, 12, 15, 11, 45));
  Serve("usgs-first.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  const std::string first = Stored(u"0000");
  const std::string second = Stored(u"0001");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const std::string stamp = Stored(u"EarthquakeDownloadTimeStamp");
  const std::u16string marker = u"20261215082031:33.48:116.62:11.99:2.7:Marker|0|||";
  PutString(kQuakes, u"0001", marker);

  loctest::SetClock(Time(2026, 12, 15, 11, 50));
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0000"), first);
  EXPECT_EQ(Stored(u"0001"), nvtext::ToUtf8(marker)) << "the unchanged list was written again";
  EXPECT_FALSE(Exists(kQuakes, u"0002"));
  EXPECT_NE(Stored(u"EarthquakeDownloadTimeStamp"), stamp) << "the download was not noted";
  EXPECT_EQ(EarthquakeList().GetCount(), 2);

  Serve("usgs-revised.atom");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"0001").rfind("20261215082201:33.47:116.63:12.4:2.8:11 km SW of Anza, CA|", 0), 0u)
      << Stored(u"0001");
}

TEST_F(EarthquakeFeedTest, ErrorPageOrMissingFeedChangesNothing) {
  PutString(kQuakes, u"0000", u"20091015060000:35.5:120.25:8.5:4.2:Central California|12|||");
  PutString(kQuakes, u"EarthquakeDownloadTimeStamp", u"2009/10/15 06:00:00");
  struct Case {
    std::u16string server;
  };
  const std::u16string base = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port_));
  const Case cases[] = {
      {base},                       // no feed file: 404 with a page
      {base + u"/status/404?at="},  // 404 with an empty page
      {base + u"/status/500?at="},
      {base + u"/empty?at="},  // 200 without a page
  };
  for (const Case& c : cases) {
    PutString(NV_REGISTRY_KEY, EARTHQUAKE_FEED_SERVER_SETTING, c.server);
    EXPECT_FALSE(DownloadEarthquakes(Deadline::In(60000))) << nvtext::ToUtf8(c.server);
    EXPECT_EQ(GetString(kQuakes, u"EarthquakeDownloadTimeStamp"), u"2009/10/15 06:00:00");
    EXPECT_NE(Stored(u"0000").find("Central California"), std::string::npos);
  }
  PutDword(NV_REGISTRY_KEY u"\\Update", u"ExpireEarthquakes", 0);
  NVUpdateOptions().Load(nullptr);
  Serve("feed-first.xml");
  PutString(NV_REGISTRY_KEY, EARTHQUAKE_FEED_SERVER_SETTING, base);
  EXPECT_FALSE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_FALSE(Exists(kQuakes, u"0001"));
}

// A feed whose quakes the registry refuses to store (a full card) is no download: no time
// stamp, no "stored" line, the quakes stored before stay, and the next run stores them. The
// refusal is counted for the updater's end, which tells it on stderr and in its exit code.
TEST_F(EarthquakeFeedTest, AStoreTheRegistryRefusesIsNeitherStampedNorToldAsStored) {
  const CRefusedStores refusedBefore = GetRefusedStores();
  PutString(kQuakes, u"0000", u"20091015060000:35.5:120.25:8.5:4.2:Central California|12|||");
  PutString(kQuakes, u"EarthquakeDownloadTimeStamp", u"2009/10/15 06:00:00");
  Serve("feed-first.xml");
  nvreg::SetStoreFaultPlan([](nvreg::StoreStep step) {
    return step == nvreg::StoreStep::kCommit ? nvreg::StoreFault::kFull : nvreg::StoreFault::kNone;
  });
  const bool downloaded = DownloadEarthquakes(Deadline::In(60000));
  nvreg::SetStoreFaultPlan(nullptr);
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(GetRefusedStores().count, refusedBefore.count + 1);
  EXPECT_EQ(GetRefusedStores().full, refusedBefore.full + 1);
  EXPECT_TRUE(dltest::WaitForLog(
      "DownloadEarthquakes - failed - could not be stored: the device is full - nothing stored"))
      << dltest::ReadLog();
  EXPECT_TRUE(dltest::WaitForLog("DownloadEarthquakes - ERROR - the earthquakes were not stored"))
      << dltest::ReadLog();
  EXPECT_EQ(dltest::ReadLog().find("earthquakes stored"), std::string::npos) << dltest::ReadLog();
  EXPECT_EQ(GetString(kQuakes, u"EarthquakeDownloadTimeStamp"), u"2009/10/15 06:00:00");
  EXPECT_NE(Stored(u"0000").find("Central California"), std::string::npos);
  EXPECT_FALSE(Exists(kQuakes, u"0001"));

  // The same feed again, in the same run, once the card has room.
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(Stored(u"EarthquakeDownloadTimeStamp").rfind("2009/10/15 12:0", 0), 0u);
  EXPECT_TRUE(Exists(kQuakes, u"0002"));
}

TEST_F(EarthquakeFeedTest, ADownloadMakesTheEarthquakesFreshForTheNextUpdate) {
  const SYSTEMTIME now = Time(2009, 10, 15, 12, 0);
  EXPECT_EQ(GetEarthquakeUpdateLevel(now), 4);
  Serve("feed-first.xml");
  ASSERT_TRUE(DownloadEarthquakes(Deadline::In(60000)));
  EXPECT_EQ(GetEarthquakeUpdateLevel(now), 1);
  SYSTEMTIME later = now;
  AddToSystemTime(&later, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(GetEarthquakeUpdateLevel(later), 3);

  // A minute later nothing is due for the automatic update: its next time lies ahead.
  SYSTEMTIME aMinuteLater = now;
  AddToSystemTime(&aMinuteLater, 0, 0, 0, 0, 1, 0);
  loctest::SetClock(aMinuteLater);
  SYSTEMTIME next = {};
  bool due = true;
  NVUpdateOptions().GetNextUpdateTime(&next, &due, nullptr, true, true);
  EXPECT_FALSE(due);
}

}  // namespace
