// One station's reports from the METAR sources, served by the test HTTP server from recorded
// pages of each source's form: the rows a station uses, the hand-over of a page to the other
// locations of the same station, the row-0 page that is too old, and a station nobody reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/options/ProgramEnvironment.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "updater/engine/download/DownloadHandler.h"
#include "updater/engine/locations/MetarDownload.h"
#include "updater/engine/locations/UpdaterLocation.h"
#include "updater/engine/locations/UpdaterLocationList.h"
#include "updater/engine/locations/WeatherFeed.h"
#include "updater/engine/tests/download_testutil.h"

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
    // The national page of all Swiss stations, an HTML page.
    WritePage(root / "web/de/services/aviatik/motorflug/METAR_TAF_Schweiz.html",
              "<html><body><pre>LSZH 141650Z 24012KT 9999 FEW030 18/09 Q1012 NOSIG=\n"
              "LSGG 141650Z 22008KT 9999 SCT040 19/08 Q1013 NOSIG=\n</pre></body></html>");
    // The aviation data service: METAR and TAF of the stations asked for, as plain text.
    WritePage(root / "metars/index.php",
              "KJFK 141651Z 31010KT 10SM FEW250 08/M04 A3021 RMK AO2 SLP231=\n"
              "EGLL 141650Z 27012KT 9999 SCT030 11/05 Q1014 NOSIG=\n"
              "LSZH 142050Z 25005KT 9999 BKN040 12/08 Q1014 NOSIG=\n");
    ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
    const std::u16string host = u"http://127.0.0.1:" + nvtext::FromUtf8(std::to_string(port));
    for (LPCWSTR setting : {METAR_SERVER_COUNTRY_PAGE, METAR_SERVER_AVIATION_DATA, METAR_SERVER_REPORT_SCRIPT})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, host.c_str()));
    g_NVUpdateOptions.Load(nullptr);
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
    g_DataPaths.Load();
    LoadCityIDs(nullptr, false);
    ASSERT_EQ(GetLocationCount(), static_cast<int>(entries.size()));
  }

  bool Download(int location, int* status) {
    CWeatherForecast* owner = GetLocation(location);
    CDownloadHandler handler;
    CStopFlag stop;
    return DownloadMETARForStation(GetFeed(owner), &handler, owner->GetStation(0), status, &stop, 0);
  }

  int Requests() {
    dltest::Result r = dltest::Fetch(dltest::Url(port, "/count"));
    return r.ok ? std::stoi(r.body) : -1;
  }

  fs::path root;
  peers::Peer server;
  int port = 0;
};

}  // namespace

TEST_F(MetarDownload, StationsUseTheRowsOfTheirPrefix) {
  struct Case {
    const char16_t* code;
    bool rows[kMetarSourceCount];
  } cases[] = {
      {u"LSZH", {true, false, true, true, true}},
      {u"lszh", {true, false, true, true, true}},
      {u"LFSB", {false, true, true, true, true}},
      {u"KJFK", {false, false, true, true, true}},
  };
  for (const Case& c : cases) {
    for (int row = 0; row < kMetarSourceCount; ++row) {
      SCOPED_TRACE(nvtext::ToUtf8(c.code) + " row " + std::to_string(row));
      DWORD expected = 0;
      EXPECT_EQ(!GetMetarSourceURL(row, c.code, &expected).IsEmpty(), c.rows[row]);
    }
  }
  DWORD expected = 0;
  EXPECT_EQ(nvtext::ToUtf8(GetMetarSourceURL(2, u"KJFK", &expected).GetText()),
            dltest::Url(port, "/metars/index.php?chk_tafs=1&chk_metars=1&station_ids=KJFK"));
  EXPECT_EQ(expected, 2000u);
  // A code that is no plain code cannot change the address's meaning.
  EXPECT_EQ(nvtext::ToUtf8(GetMetarSourceURL(3, u"K&J", &expected).GetText()),
            dltest::Url(port, "/cgi-bin/mgetmetar.pl?cccc=K%26J"));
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

TEST_F(MetarDownload, AStaleNationalPageLeadsToTheNextSources) {
  // The national page's LSZH report is four hours old; the aviation service has a newer one.
  SYSTEMTIME now = timetest::Time(2026, 3, 14, 21, 0);
  ASSERT_TRUE(SetSystemTime(&now));
  MakeLocations({{u"ZURICH", u"LSZH"}});
  int status = 0;
  ASSERT_TRUE(Download(0, &status));
  const CWeatherRecord* record = GetLocation(0)->GetStationRecord(0);
  EXPECT_EQ(record->Time.wHour, 20);
  EXPECT_EQ(record->Temperature.GetRounded(TEMPERATURE_CELSIUS), 12);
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
  EXPECT_TRUE(GetFeed(location)->DownloadCurrentWeather(4, 30000, false, nullptr, nullptr, &result));
  EXPECT_EQ(result, 200);
  CWeatherRecord* current = location->GetCurrentConditions();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Temperature.GetRounded(TEMPERATURE_CELSIUS), 11);
  EXPECT_EQ(location->m_ActiveStation, 0);
  DWORD active = 99;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, location->GetRegistryKey(), u"ActiveICAOStation", &active));
  EXPECT_EQ(active, 0u);
  std::u16string stored;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"MD000", &stored));
}
