// One station's reports from the METAR sources, served by the test HTTP server from pages of
// each source's documented form: the addresses of the sources, the hand-over of a page to the
// other locations of the same station, a first report that is too old, a station only the
// station files know, and a station nobody reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/locations/MetarDownload.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"

namespace {

namespace fs = std::filesystem;

void WritePage(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class MetarDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    dltest::EnableDebugLog();
    root = fs::path(peers::TempDir()) / "metar-pages";
    // The aviation weather data service's METAR query with TAFs (format=raw): each station's
    // latest report as plain text, then its TAF over several lines.
    WritePage(root / "api/data/metar",
              "KJFK 141651Z 31010KT 10SM FEW250 08/M04 A3021 RMK AO2 SLP231 T00781039\n"
              "TAF KJFK 141120Z 1412/1518 31012KT P6SM FEW250\n"
              "      FM142000 30010KT P6SM SCT250\n"
              "EGLL 141650Z 27012KT 9999 SCT030 11/05 Q1014 NOSIG\n"
              "TAF EGLL 141100Z 1412/1518 26010KT 9999 SCT030\n"
              "LSZH 141650Z 24012KT 9999 FEW030 18/09 Q1012 NOSIG\n");
    // The national weather service's station files: a date line, then the report.
    WritePage(root / "data/observations/metar/stations/LSZH.TXT",
              "2026/03/14 20:50\nLSZH 142050Z 25005KT 9999 BKN040 12/08 Q1014 NOSIG\n");
    WritePage(root / "data/observations/metar/stations/KLGA.TXT",
              "2026/03/14 16:51\nKLGA 141651Z 32012KT 10SM FEW250 07/M05 A3020 RMK AO2\n");
    ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
    const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
    for (LPCWSTR setting : {METAR_SERVER_AVIATION_DATA, METAR_SERVER_STATION_FILES})
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, host.c_str()));
    NVUpdateOptions().Load(nullptr);
    // Each test is a run of its own.
    StartMetarRun(-1);
  }

  // Locations of the list, each with one station.
  void MakeLocations(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    int n = 1;
    for (const auto& [code, station] : entries) {
      WCHAR name[32];
      swprintf(name, 32, u"CityCode%d", n++);
      loctest::PutString(NV_REGISTRY_KEY, name, code);
      loctest::PutString(loctest::Key(code), u"CityName", u"Town " + code);
      loctest::PutString(loctest::Key(code), u"ICAOStation", station + u":     |0.45|51.47|24.0|");
      loctest::PutDword(loctest::Key(code), u"CurrentConditionsSource", CC_SOURCE_FRESHEST_STATION);
      loctest::PutString(loctest::Key(code), u"Latitude", u"51.500000");
      loctest::PutString(loctest::Key(code), u"Longitude", u"0.400000");
    }
    InitUpdaterLocationList();
    DataPaths().Load();
    LoadCityIDs(nullptr, false);
    ASSERT_EQ(GetLocationCount(), static_cast<int>(entries.size()));
  }

  bool Download(int location, int* status, int station = 0) {
    CWeatherForecast* owner = GetLocation(location);
    CDownloadHandler handler;
    CStopFlag stop;
    return DownloadMETARForStation(GetFeed(owner), &handler, owner->GetStation(station), status,
                                   &stop, station, Deadline::In(60000));
  }

  int Requests() {
    dltest::Result r = dltest::Fetch(dltest::Url(port, "/count"));
    int count = -1;
    if (r.ok) (void)ScanWholeNumber(r.body.c_str(), 0, INT_MAX, &count);
    return count;
  }

  fs::path root;
  peers::Peer server;
  int port = 0;
};

}  // namespace

TEST_F(MetarDownload, EveryStationUsesTodaysSources) {
  struct Case {
    int row;
    const char16_t* code;
    const char* path;
    DWORD expected;
  } cases[] = {
      {0, u"KJFK", "/api/data/metar?ids=KJFK&format=raw&taf=true", 2000},
      {1, u"KJFK", "/data/observations/metar/stations/KJFK.TXT", 200},
      {2, u"KJFK", "/api/data/taf?ids=KJFK&format=raw", 2000},
      {0, u"LSZH", "/api/data/metar?ids=LSZH&format=raw&taf=true", 2000},
      {1, u"LFSB", "/data/observations/metar/stations/LFSB.TXT", 200},
      // A code that is no plain code cannot change the address's meaning.
      {1, u"K&J/", "/data/observations/metar/stations/K%26J%2F.TXT", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nvtext::ToUtf8(c.code) + " row " + std::to_string(c.row));
    DWORD expected = 0;
    EXPECT_EQ(nvtext::ToUtf8(GetMetarSourceURL(c.row, c.code, &expected).GetText()),
              dltest::Url(port, c.path));
    EXPECT_EQ(expected, c.expected);
  }
  DWORD expected = 0;
  EXPECT_TRUE(GetMetarSourceURL(kMetarSourceCount, u"KJFK", &expected).IsEmpty());
  EXPECT_TRUE(GetMetarSourceURL(0, u"", &expected).IsEmpty());
}

TEST_F(MetarDownload, APageServesEveryLocationOfTheStationOnce) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  MakeLocations({{u"ALPHA", u"EGLL"}, {u"BETA", u"EGLL"}});
  int status = 0;
  ASSERT_TRUE(Download(0, &status));
  EXPECT_EQ(status, 200);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetLocation(i)->GetStation(0)->m_Decoded, 1);
    EXPECT_EQ(GetLocation(i)->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
    EXPECT_EQ(GetLocation(i)->GetStation(0)->m_Busy, 0);
  }
  // The second location's own thread finds its station decoded and downloads nothing.
  const int before = Requests();
  status = 0;
  EXPECT_TRUE(Download(1, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Requests(), before);  // the count request does not count itself
}

// The data service allows a request per endpoint a minute: a run asks it once, for all its
// stations (ids= comma-separated), and each station takes its own lines of the answer.
TEST_F(MetarDownload, TheRunAsksTheDataServiceOnceForAllItsStations) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  // The answer to exactly that question (the documented multi-station form: each station's
  // METAR, then its TAF with its continuation lines), unlike the page for any other.
  WritePage(root / "api/data/metar@ids=EGLL,KJFK,LSZH@format=raw@taf=true",
            "EGLL 141650Z 27012KT 9999 SCT030 13/05 Q1014 NOSIG\n"
            "TAF EGLL 141100Z 1412/1518 26010KT 9999 SCT030\n"
            "      BECMG 1418/1420 BKN012\n"
            "SPECI KJFK 141658Z 31010KT 10SM FEW250 09/M04 A3021\n"
            "TAF AMD KJFK 141120Z 1412/1518 31012KT P6SM FEW250\n"
            "      FM142000 30010KT P6SM SCT250\n"
            "LSZH 141650Z 24012KT 9999 FEW030 19/09 Q1012 NOSIG\n");
  MakeLocations(
      {{u"ALPHA", u"EGLL"}, {u"BETA", u"KJFK"}, {u"GAMMA", u"LSZH"}, {u"DELTA", u"EGLL"}});
  const int before = Requests();
  const int temperatures[] = {13, 9, 19, 13};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int status = 0;
    EXPECT_TRUE(Download(i, &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(GetLocation(i)->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS),
              temperatures[i]);
  }
  EXPECT_EQ(Requests(), before + 1);
  EXPECT_TRUE(dltest::WaitForLog("reports of 3 stations asked for at once, 3 answered"))
      << dltest::ReadLog();

  // The next run asks again.
  StartMetarRun(-1);
  for (int i = 0; i < 4; ++i) GetLocation(i)->GetStation(0)->m_Decoded = 0;
  int status = 0;
  EXPECT_TRUE(Download(1, &status));
  EXPECT_EQ(Requests(), before + 2);
}

// A refusal of the run's one request (429: too many requests) is not answered by asking the same
// service for each station: the stations go on to their station files.
TEST_F(MetarDownload, ARefusedRequestForAllStationsIsNotRepeatedStationByStation) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 21, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  const std::u16string refusing =
      u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port)) + u"/status/429?at=";
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                      METAR_SERVER_AVIATION_DATA, refusing.c_str()));
  MakeLocations({{u"ZURICH", u"LSZH"}, {u"QUEENS", u"KLGA"}});
  const int before = Requests();
  int status = 0;
  ASSERT_TRUE(Download(0, &status));
  ASSERT_TRUE(Download(1, &status));
  EXPECT_EQ(GetLocation(0)->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS), 12);
  EXPECT_EQ(GetLocation(1)->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS), 7);
  // The one refused request and the two station files.
  EXPECT_EQ(Requests(), before + 3);
  EXPECT_TRUE(dltest::WaitForLog("the stations' reports did not come (429)")) << dltest::ReadLog();
}

TEST_F(MetarDownload, AStaleFirstSourceLeadsToTheStationFile) {
  // The data service's LSZH report is four hours old; the station file has a newer one, read
  // past its date line.
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 21, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  MakeLocations({{u"ZURICH", u"LSZH"}, {u"QUEENS", u"KLGA"}});
  int status = 0;
  ASSERT_TRUE(Download(0, &status));
  const CWeatherRecord* record = GetLocation(0)->GetStationRecord(0);
  EXPECT_EQ(record->Time.wHour, 20);
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), 12);

  // A station the data service does not report comes from its station file alone.
  ASSERT_TRUE(Download(1, &status));
  EXPECT_EQ(status, 200);
  record = GetLocation(1)->GetStationRecord(0);
  EXPECT_EQ(record->Time.wHour, 16);
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), 7);
}

TEST_F(MetarDownload, OnlyTheFetchedStationsOwnReportCanBeStale) {
  // London's active station has no report yet; its second station, KJFK, has a fresh one from
  // the first source, which ends the search and goes on to the other location of KJFK.
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  loctest::PutString(loctest::Key(u"LONDON"), u"ICAOStation1", u"KJFK:     |73.78|40.64|4.0|");
  loctest::PutDword(loctest::Key(u"LONDON"), u"ActiveICAOStation", 0);
  MakeLocations({{u"LONDON", u"EGLL"}, {u"QUEENS", u"KJFK"}});
  ASSERT_EQ(GetLocation(0)->GetStationCount(), 2);
  const int before = Requests();
  int status = 0;
  EXPECT_TRUE(Download(0, &status, 1));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Requests(), before + 1);
  EXPECT_EQ(GetLocation(0)->GetStation(1)->m_Failed, 0);
  EXPECT_EQ(GetLocation(0)->GetStationRecord(1)->Time.wHour, 16);
  EXPECT_EQ(GetLocation(1)->GetStation(0)->m_Decoded, 1);
  EXPECT_EQ(GetLocation(1)->GetStationRecord(0)->Temperature.GetRounded(TEMPERATURE_CELSIUS), 8);
}

TEST_F(MetarDownload, AStationNobodyReportsFails) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  MakeLocations({{u"NOWHERE", u"ZZZZ"}});
  int status = 0;
  EXPECT_FALSE(Download(0, &status));
  CStationRecord* station = GetLocation(0)->GetStation(0);
  EXPECT_EQ(station->m_Failed, 1);
  EXPECT_EQ(station->m_Busy, 0);
  EXPECT_EQ(station->m_Decoded, 0);
  // The last source (the TAF query) is not served: its status is the one reported.
  EXPECT_EQ(status, 404);
}

TEST_F(MetarDownload, ALocationOfStationsGetsRealCurrentConditions) {
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 17, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  MakeLocations({{u"LONDON", u"EGLL"}});
  CWeatherForecast* location = GetLocation(0);
  int result = 0;
  EXPECT_TRUE(
      GetFeed(location)->DownloadCurrentWeather(4, 30000, false, nullptr, nullptr, &result, Deadline::In(120000)));
  EXPECT_EQ(result, 200);
  CWeatherRecord* current = location->GetCurrentConditions();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
  EXPECT_EQ(location->m_ActiveStation, 0);
  // The station the run began with: nothing is written over what is stored.
  DWORD active = 99;
  EXPECT_FALSE(
      RegReadDword(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", &active));
  std::u16string stored;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"MD000", &stored));
}
