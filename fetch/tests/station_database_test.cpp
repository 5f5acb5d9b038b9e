// The station archive: the fixed-column records of its station list, the stations nearest a
// position (in the shipped archive and in small archives made here with Info-ZIP's zip -P), the
// check of stored stations, the airport names of information pages, and a device without an
// archive fetching one from the local HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/weather/StationRecord.h"
#include "fetch/locations/StationDatabase.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;

const char kPassword[] = "hV3nQe8TzLw5RkYp2XcMs7BdGu4JfNa9";

struct LocationDeleter {
  void operator()(CWeatherForecast* location) const { DestroyUpdaterLocation(location); }
};
using LocationPtr = std::unique_ptr<CWeatherForecast, LocationDeleter>;

// A station list zipped with the password into a host file.
std::string MakeArchive(const std::string& name, const std::vector<std::string>& records,
                        const char* password = kPassword) {
  const fs::path folder = fs::path(peers::TempDir()) / ("zip-" + name);
  fs::create_directories(folder);
  {
    std::ofstream out(folder / "ICAO.TXT", std::ios::binary);
    for (const std::string& r : records) out << r << "\r\n";
  }
  const std::string archive = (folder / "ICAO.spd").string();
  std::string command = "cd '" + folder.string() + "' && zip -q -X ";
  if (password) command += std::string("-P ") + password + " ";
  EXPECT_EQ(nvtest::RunCommand(command + "ICAO.spd ICAO.TXT"), 0);
  return archive;
}

class StationDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    DataPaths().Load();
    for (LPCWSTR folder :
         {u"\\program files", u"\\program files\\quelmor", u"\\program files\\quelmor\\nimbova",
          u"\\program files\\quelmor\\nimbova\\citycodes"})
      CreateDirectoryW(folder, nullptr);
    location.reset(CreateUpdaterLocation());
    location->SetCityCode(u"STATIONS");
    // Listed: a location's values are written under its key only while it is listed.
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1",
                                        u"STATIONS"));
    location->m_MaxICAOStations = 4;
    feed = GetFeed(location.get());
  }

  std::u16string ArchiveDevicePath() {
    SharedString path = DataPaths().m_DataPath;
    path.AppendPath(SharedString(u"ICAO.spd"));
    return path.GetText();
  }

  void Install(const std::string& hostArchive) {
    ASSERT_TRUE(nvtest::InstallIntoDevice(hostArchive, ArchiveDevicePath()));
  }

  std::vector<std::string> Nearest(double latitude, double westLongitude, int count) {
    std::vector<CStationRecord> stations(count);
    for (CStationRecord& s : stations) s.Reset();
    std::vector<std::string> codes;
    if (!FindICAOFromLocation(feed, static_cast<float>(latitude), static_cast<float>(westLongitude),
                              stations.data(), count, Deadline::In(60000)))
      return {"<failed>"};
    for (const CStationRecord& s : stations)
      if (s.m_Code[0]) codes.push_back(nvtext::ToUtf8(s.m_Code));
    return codes;
  }

  LocationPtr location;
  CWeatherFeed* feed = nullptr;
};

}  // namespace

TEST_F(StationDatabase, ReadsTheFixedColumnsOfARecord) {
  struct Case {
    const char* record;
    bool ok;
    const char* code;
    const char* second;
    float latitude, longitude, elevation;
  } cases[] = {
      {"EGLL 51 28N 000 27W 00024", true, "EGLL", "", 51.46667f, 0.45f, 24},
      {"YSSY 33 57S 151 11E     6", true, "YSSY", "", -33.95f, -151.18333f, 6},
      {"LSZH 47 28N 008 32E   432 06670", true, "LSZH", "06670", 47.46667f, -8.53333f, 432},
      {"XXXX 10 00N 010 00W -1000 12345 and more", true, "XXXX", "12345", 10, 10, -1000},
      {" XXX 10 00N 010 00W 00010", false, "", "", 0, 0, 0},
      {"XXXX 10 00N 010", false, "", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    CStationRecord s;
    s.Reset();
    EXPECT_EQ(ParseStationListRecord(c.record, static_cast<int>(std::strlen(c.record)), &s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(nvtext::ToUtf8(s.m_Code), c.code);
    EXPECT_EQ(nvtext::ToUtf8(s.m_SecondCode), c.second);
    EXPECT_NEAR(s.m_Latitude, c.latitude, 1e-4);
    EXPECT_NEAR(s.m_Longitude, c.longitude, 1e-4);
    EXPECT_EQ(s.m_Elevation, c.elevation);
  }
}

TEST_F(StationDatabase, TheShippedArchiveKnowsTheStationsOfKnownPlaces) {
  Install(nvtest::BuildDir() + "/data/citycodes/ICAO.spd");
  struct Case {
    const char* place;
    double latitude, westLongitude;
    std::vector<std::string> among;  // expected among the five nearest
  } cases[] = {
      {"London", 51.4700, 0.4543, {"EGLL"}},
      {"New York (Queens)", 40.7282, 73.7949, {"KLGA", "KJFK"}},
      {"Sydney", -33.8688, -151.2093, {"YSSY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    std::vector<std::string> nearest = Nearest(c.latitude, c.westLongitude, 5);
    ASSERT_EQ(nearest.size(), 5u);
    for (const std::string& code : c.among)
      EXPECT_NE(std::find(nearest.begin(), nearest.end(), code), nearest.end()) << code;
  }
}

// Each station of the shipped archive where it lies, read back as the updater reads it: those just
// east of Greenwich east of it (London City was once half a degree west), and a station of each
// hemisphere, Alaska's Northway among them (it once lay at Siberia's longitude).
TEST_F(StationDatabase, TheShippedArchivePlacesStationsInTheirHemispheres) {
  Install(nvtest::BuildDir() + "/data/citycodes/ICAO.spd");
  struct Case {
    const char* code;
    double latitude, westLongitude;
  } cases[] = {
      {"EGLC", 51.505, -0.055}, {"EGSS", 51.885, -0.235}, {"EGMC", 51.571, -0.696},
      {"EGMD", 50.956, -0.939}, {"PAOR", 62.961, 141.929}, {"YSSY", -33.946, -151.177},
      {"SAEZ", -34.822, 58.536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CStationRecord station;
    station.Reset();
    ASSERT_TRUE(FindICAOFromLocation(feed, static_cast<float>(c.latitude),
                                     static_cast<float>(c.westLongitude), &station, 1,
                                     Deadline::In(60000)));
    EXPECT_EQ(nvtext::ToUtf8(station.m_Code), c.code);
    // The archive keeps whole minutes: a position within a minute of a degree or so.
    EXPECT_NEAR(station.m_Latitude, c.latitude, 0.01);
    EXPECT_NEAR(station.m_Longitude, c.westLongitude, 0.01);
  }
}

TEST_F(StationDatabase, KeepsTheNearestByDistanceWithinReach) {
  Install(MakeArchive("reach", {
                                   "AAAA 10 00N 010 00W 00010",  // the place itself
                                   "BBBB 10 30N 010 00W 00010",  // 55 km north
                                   "CCCC 09 30N 010 00W 00010",  // 55 km south: a tie, after BBBB
                                   "FARR 38 00N 010 00W 00010",  // about 3100 km: never taken
                               }));
  EXPECT_EQ(Nearest(10, 10, 5), (std::vector<std::string>{"AAAA", "BBBB", "CCCC"}));
  EXPECT_EQ(Nearest(10, 10, 2), (std::vector<std::string>{"AAAA", "BBBB"}));
}

TEST_F(StationDatabase, ArchivesThatCannotBeReadFail) {
  EXPECT_EQ(Nearest(10, 10, 2), std::vector<std::string>{"<failed>"});  // none, none served
  Install(MakeArchive("nopassword", {"AAAA 10 00N 010 00W 00010"}, nullptr));
  EXPECT_EQ(Nearest(10, 10, 2), std::vector<std::string>{"AAAA"});
  Install(MakeArchive("otherpassword", {"AAAA 10 00N 010 00W 00010"}, "not-the-password"));
  EXPECT_EQ(Nearest(10, 10, 2), std::vector<std::string>{"<failed>"});
  // The password is a setting.
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, STATION_ARCHIVE_PASSWORD,
                                      u"not-the-password"));
  EXPECT_EQ(Nearest(10, 10, 2), std::vector<std::string>{"AAAA"});
}

TEST_F(StationDatabase, ChecksStoredStationsAgainstTheArchive) {
  CStationRecord station;
  station.Reset();
  station.SetCode(u"EGLL");
  station.m_Latitude = 51.46667f;
  station.m_Longitude = 0.45f;
  station.m_Elevation = 24.7f;
  EXPECT_TRUE(CheckICAO(location.get(), &station));  // no archive: nothing to check with
  Install(MakeArchive("check", {"EGLL 51 28N 000 27W 00024"}));
  EXPECT_TRUE(CheckICAO(location.get(), &station));
  station.m_Latitude = 51.46667f + 0.005f;
  EXPECT_TRUE(CheckICAO(location.get(), &station));
  station.m_Latitude = 51.46667f + 0.02f;
  EXPECT_FALSE(CheckICAO(location.get(), &station));
  station.m_Latitude = 51.46667f;
  station.m_Elevation = 30;
  EXPECT_FALSE(CheckICAO(location.get(), &station));
  station.SetCode(u"ZZZZ");
  EXPECT_FALSE(CheckICAO(location.get(), &station));
}

TEST_F(StationDatabase, FindsTheAirportNameInsideThePageTitle) {
  struct Case {
    const char16_t* page;
    bool ok;
    const char* name;
  } cases[] = {
      {u"<html><title>London Heathrow Airport</title></html>", true, "London Heathrow Airport"},
      {u"<title>Airport Heathrow</title>", true, "Heathrow"},
      {u"<title>404 Not Found</title>", false, ""},
      {u"<title>Heathrow</title><p>Airport information</p>", true, "Heathrow"},
      {u"<title>Heathrow", false, ""},
      {u"<html>no title</html>", false, ""},
      // Character references read as what they stand for; what is no reference stays.
      {u"<title>Airport Kent &amp; Bromley</title>", true, "Kent & Bromley"},
      {u"<title>Z&#252;rich &#x26; &quot;Kloten&quot;</title>", true, "Z\u00fcrich & \"Kloten\""},
      {u"<title>A &unknown; B & C; D &#0; E &#xD800;</title>", true,
       "A &unknown; B & C; D &#0; E &#xD800;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.page));
    SharedString name;
    EXPECT_EQ(ExtractAirportName(c.page, &name), c.ok);
    if (c.ok) {
      EXPECT_EQ(nvtext::ToUtf8(name.GetText()), c.name);
    }
  }
}

TEST_F(StationDatabase, ADeviceWithoutTheArchiveFetchesItAndSetsUpStations) {
  const fs::path root = fs::path(peers::TempDir()) / "station-pages";
  fs::create_directories(root / "products/nimbova/citycodes");
  fs::create_directories(root / "icao");
  fs::copy_file(MakeArchive("served", {"EGLL 51 28N 000 27W 00024", "EGKK 51 09N 000 11W 00062",
                                       "KJFK 40 38N 073 46W 00004"}),
                root / "products/nimbova/citycodes/ICAO.spd");
  std::ofstream(root / "icao/EGLL.html") << "<html><title>London Heathrow Airport</title></html>";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, STATION_ARCHIVE_SERVER,
                                      host.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, AIRPORT_INFO_SERVER,
                                      host.c_str()));

  location->m_Latitude = 51.5074;
  location->m_Longitude = 0.1278;
  location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST_STATION;
  ASSERT_TRUE(FindAvailableICAOForLocation(feed, Deadline::In(60000)));
  ASSERT_EQ(location->GetStationCount(), 2);  // KJFK lies beyond reach
  EXPECT_EQ(nvtext::ToUtf8(location->GetStation(0)->m_Code), "EGLL");
  EXPECT_EQ(nvtext::ToUtf8(location->GetStation(0)->m_Name.GetText()), "London Heathrow Airport");
  EXPECT_TRUE(location->GetStation(1)->m_Name.IsEmpty());  // no page: no name
  EXPECT_NE(GetFileAttributesW(u"\\ICAO.spd"), INVALID_FILE_ATTRIBUTES);
  std::u16string stored;
  EXPECT_TRUE(
      RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ICAOStation", &stored));

  // The run's end removes the copy.
  DeleteDownloadedStationArchive();
  EXPECT_EQ(GetFileAttributesW(u"\\ICAO.spd"), INVALID_FILE_ATTRIBUTES);
}

// An archive whose list claims to be 2 GB (a few bytes in truth) is refused before the walk sets
// anything aside for it, like any other archive that cannot be read.
TEST_F(StationDatabase, AListClaimingAnOutsizedLengthIsRefused) {
  const std::string archive = MakeArchive("outsized", {"EGLL 51 28N 000 27W 00024"});
  std::string bytes;
  {
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The uncompressed size of the local header (at 22) and of the central directory's entry (at 24).
  const auto claim = [&bytes](const std::string& signature, size_t offset) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const char huge[4] = {'\x00', '\x00', '\x00', '\x7F'};
    bytes.replace(at + offset, 4, huge, 4);
  };
  claim(std::string("PK\x03\x04", 4), 22);
  claim(std::string("PK\x01\x02", 4), 24);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  Install(archive);
  EXPECT_EQ(Nearest(51.5, 0.1, 2), std::vector<std::string>{"<failed>"});
  ASSERT_TRUE(dltest::WaitForLog("WalkStationList - a station list of 2130706432 bytes refused"));
}

TEST_F(StationDatabase, AListThatInflatesFarBeyondAnyRealOneIsRefused) {
  // Two megabytes of blank records after a real one pack into a few kilobytes.
  const std::string archive =
      MakeArchive("bomb", {"EGLL 51 28N 000 27W 00024", std::string(2 << 20, ' ')});
  ASSERT_LT(std::filesystem::file_size(archive), 64u * 1024);
  Install(archive);
  EXPECT_EQ(Nearest(51.5, 0.1, 2), std::vector<std::string>{"<failed>"});
  ASSERT_TRUE(dltest::WaitForLog("WalkStationList - a station list of 2097181 bytes refused"));
}

TEST_F(StationDatabase, ARefusedDownloadLeavesNoArchive) {
  const fs::path root = fs::path(peers::TempDir()) / "bad-pages";
  fs::create_directories(root / "products/nimbova/citycodes");
  std::ofstream(root / "products/nimbova/citycodes/ICAO.spd") << "this is no zip archive";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, STATION_ARCHIVE_SERVER,
                                      host.c_str()));
  EXPECT_EQ(Nearest(51.5, 0.1, 2), std::vector<std::string>{"<failed>"});
  EXPECT_EQ(GetFileAttributesW(u"\\ICAO.spd"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(StationDatabase, FindsAStationByItsCodeWithoutDownloading) {
  CStationRecord found;
  found.Reset();
  EXPECT_FALSE(FindStationInArchive(u"EGLL", &found)) << "no archive on the device, none fetched";
  EXPECT_FALSE(std::filesystem::exists(nvtest::DeviceRoot() + "/fs/ICAO.spd"));
  // A record that stops short of a column reads as far as it goes; a later record of the same
  // code wins; a short piece ends the list.
  Install(MakeArchive("bycode", {
                                    "AAAA 10 00N 010 00W 00010",
                                    "BBBB 20 30S 020 15E 0",
                                    "AAAA 11 00N 011 00W 00020",
                                    "CCC",
                                    "CCCC 30 00N 030 00W 00030",
                                }));
  const struct {
    const char16_t* code;
    bool found;
    float latitude, longitude, elevation;
  } cases[] = {
      {u"AAAA", true, 11.0f, 11.0f, 20.0f},
      {u"BBBB", true, -20.5f, -20.25f, 0.0f},
      {u"CCCC", false, 0, 0, 0},
      {u"AAA", false, 0, 0, 0},
      {u"AAAAA", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.code));
    found.Reset();
    ASSERT_EQ(FindStationInArchive(c.code, &found), c.found);
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(found.m_Latitude, c.latitude);
    EXPECT_FLOAT_EQ(found.m_Longitude, c.longitude);
    EXPECT_FLOAT_EQ(found.m_Elevation, c.elevation);
  }
}

// Stations found for a location are news to a program that loaded the location before they were
// stored (the console, after the first forecast of a place just added): they are told as after a
// download, with "Nimbova Reload" for the location.
TEST_F(StationDatabase, StoredStationsAreToldToTheProgramsThatShowThem) {
  const fs::path root = fs::path(peers::TempDir()) / "station-notice";
  fs::create_directories(root / "products/nimbova/citycodes");
  fs::copy_file(MakeArchive("notice", {"EGLL 51 28N 000 27W 00024"}),
                root / "products/nimbova/citycodes/ICAO.spd");
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, STATION_ARCHIVE_SERVER,
                                      host.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, AIRPORT_INFO_SERVER,
                                      host.c_str()));
  RegisterWindowMessages();
  sigtest::Receiver shown;
  ASSERT_NE(shown.Window(), nullptr);
  location->m_Index = 3;
  location->m_Latitude = 51.5074;
  location->m_Longitude = 0.1278;
  location->m_CurrentConditionsSource = CC_SOURCE_FRESHEST_STATION;
  ASSERT_TRUE(FindAvailableICAOForLocation(feed, Deadline::In(60000)));
  ASSERT_EQ(location->GetStationCount(), 1);
  // A word posted after the search's own: everything the search said has arrived once it has.
  BroadcastUpdateFinished();
  ASSERT_TRUE(shown.WaitFor(m_NV_Msg_UpdateFinished));
  const std::vector<sigtest::Received> reloads = shown.Of(m_NV_Msg_Reload);
  ASSERT_EQ(reloads.size(), 1u);
  EXPECT_EQ((int)reloads[0].wParam, 3);
  DeleteDownloadedStationArchive();
}
