// Weather out of the box, end to end: the real nvupdater makes the default locations
// ("/configuredefaultlocations") on a device with the shipped templates installed, then runs a
// whole "/manualdownload". Every outside service (the forecast service of the templates, the
// aviation reports and station files, the earthquake feed, the check pages) is the test HTTP
// server on loopback, answering in each service's documented form from fixture pages; the
// run must store forecasts, current conditions and history of every default city, the
// stations' observations and the earthquakes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kTemplates[] = u"\\program files\\quelmor\\nimbova\\templates\\";
const char kServiceHost[] = "https://api.open-meteo.com";

class RealWeatherRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port, kFixtures));
    const std::u16string base = nvtext::FromUtf8(Base());
    for (LPCWSTR setting : {u"MetarServerAviationData", u"MetarServerStationFiles", u"EarthquakeFeedServer"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, base.c_str()));
    const std::u16string check = base + u"/one";
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                          check.c_str()));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage", check.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"connected");
    for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"})
      ASSERT_NO_FATAL_FAILURE(InstallTemplate(name));
    loctest::SetClock(timetest::Time(2026, 12, 14, 12, 0));
  }

  void TearDown() override { m_server.Stop(); }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // The shipped template as it is, with the service's address pointed at the test server.
  void InstallTemplate(const std::string& name) {
    ASSERT_TRUE(nvtest::InstallWithTextReplaced(std::string(NV_SOURCE_DIR) + "/data/templates/" + name,
                                                kServiceHost, Base(), kTemplates + nvtext::FromUtf8(name)))
        << name;
  }

  // Runs the updater with the command line until it ends; its exit code.
  long Run(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    if (!pi.hProcess) return -1;
    long exitCode = -1;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      exitCode = static_cast<long>(code);
    } else {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    sigtest::CloseProcess(pi);
    return exitCode;
  }

  static constexpr const char* kFixtures = NV_SOURCE_DIR "/fetch/tests/template/fixtures/outside";
  peers::Peer m_server;
  int m_port = 0;
};

bool HasValue(const std::u16string& key, LPCWSTR name) {
  std::u16string text;
  DWORD number = 0;
  return RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &text) ||
         RegReadDword(HKEY_CURRENT_USER, key.c_str(), name, &number);
}

std::string Value(const std::u16string& key, LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &text) ? nvtext::ToUtf8(text) : "<missing>";
}

}  // namespace

TEST_F(RealWeatherRun, TheDefaultLocationsGetRealWeatherWithNoSetUp) {
  EXPECT_EQ(Run(u"/configuredefaultlocations"), 0);
  ASSERT_EQ(Value(NV_REGISTRY_KEY, u"CityCode3"), "ASXX0112");
  // The stations the station search would choose near London and Sydney (the search itself has
  // tests of its own).
  loctest::PutString(loctest::Key(u"UKXX0085"), u"ICAOStation", u"EGLL:     |0.45|51.47|24.0|");
  loctest::PutString(loctest::Key(u"ASXX0112"), u"ICAOStation", u"YSSY:     |-151.17|-33.94|9.0|");
  for (const char16_t* code : {u"UKXX0085", u"ASXX0112"})
    loctest::PutDword(loctest::Key(code), u"ICAOStations", 1);

  // History joins manual downloads by the user's switch (off by default).
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetHistoricalEnabled(true, false, false);

  EXPECT_EQ(Run(u"/manualdownload"), 0);
  const std::string log = dltest::ReadLog();

  for (const char16_t* code : {u"UKXX0085", u"USNY0996", u"ASXX0112"}) {
    SCOPED_TRACE(nvtext::ToUtf8(code));
    const std::u16string key = loctest::Key(code);
    DWORD result = 0;
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, key.c_str(), u"DownloadResult", &result));
    EXPECT_EQ(result, 200u);
    EXPECT_TRUE(HasValue(key, u"WD001")) << log;  // the forecast
    EXPECT_TRUE(HasValue(key, u"HD001")) << log;  // the history
  }
  // New York's current conditions are its own record, from the current-conditions template;
  // London's and Sydney's come from their stations.
  const std::string newYork = Value(loctest::Key(u"USNY0996"), u"MDC");
  EXPECT_NE(newYork, "<missing>") << log;
  EXPECT_TRUE(HasValue(loctest::Key(u"UKXX0085"), u"MD000")) << log;
  EXPECT_TRUE(HasValue(loctest::Key(u"ASXX0112"), u"MD000")) << log;

  // Three of the feed's four quakes; the one without a position is passed over.
  const std::u16string quakes = NV_REGISTRY_KEY u"\\Earthquakes";
  EXPECT_NE(Value(quakes, u"0000").find("10 km SW of Anza, CA"), std::string::npos) << Value(quakes, u"0000");
  EXPECT_NE(Value(quakes, u"0001").find("45 km E of Hualien City, Taiwan"), std::string::npos);
  EXPECT_NE(Value(quakes, u"0002").find("3 km NNW of The Geysers, CA"), std::string::npos);
  EXPECT_FALSE(HasValue(quakes, u"0003"));
}

// With the station report servers stopped, a refresh stores the forecast and no station report:
// the conditions stored before keep their time stamp, the failure is kept with its reason, and
// nvdevice status says "stored" only for the forecast and gives the conditions' failure line.
TEST_F(RealWeatherRun, StatusTellsTheStationsFailureWhenTheirServersAreStopped) {
  EXPECT_EQ(Run(u"/configuredefaultlocations"), 0);
  const std::u16string london = loctest::Key(u"UKXX0085");
  loctest::PutString(london, u"ICAOStation", u"EGLL:     |0.45|51.47|24.0|");
  loctest::PutDword(london, u"ICAOStations", 1);
  // Weather alone: pictures, quakes and the clock have nothing to do with it and only take time.
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
  NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  // The station reports come from a server of their own, stopped after the first download.
  peers::Peer stations;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&stations, &port, kFixtures));
  const std::u16string base = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port));
  for (LPCWSTR setting : {u"MetarServerAviationData", u"MetarServerStationFiles"})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, base.c_str()));
  EXPECT_EQ(Run(u"/manualdownload"), 0);
  const std::string first = Value(london, u"CurrentConditionsDownloadTimeStamp");
  ASSERT_NE(first, "<missing>") << dltest::ReadLog();
  EXPECT_FALSE(HasValue(london, u"CurrentConditionsDownloadFailure"));

  stations.Stop();
  loctest::SetClock(timetest::Time(2026, 12, 14, 13, 0));
  EXPECT_EQ(Run(u"/manualdownload"), 0);
  EXPECT_EQ(Value(london, u"CurrentConditionsDownloadTimeStamp"), first) << "no report was stored";
  const std::string failure = Value(london, u"CurrentConditionsDownloadFailure");
  EXPECT_NE(failure.find("no station report (EGLL"), std::string::npos) << failure;

  std::string out;
  EXPECT_EQ(nvtest::RunCommand("'" + std::string(NV_BUILD_DIR) + "/bin/nvdevice' status 2>&1", &out), 0) << out;
  const size_t at = out.find("UKXX0085");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string lines = out.substr(at, out.find("\nlocation", at) - at);
  EXPECT_NE(lines.find(": stored forecast at 2026/12/14 13:"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("current conditions at"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n  current conditions download failed at 2026/12/14 13:"), std::string::npos) << lines;
  EXPECT_NE(lines.find("no station report (EGLL"), std::string::npos) << lines;
  EXPECT_NE(lines.find("the one shown is from " + first + " UTC"), std::string::npos) << lines;

  // Once the servers answer again, a report is stored and the failure goes.
  ASSERT_TRUE(peers::StartHttpServer(&stations, &port, kFixtures));
  const std::u16string again = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port));
  for (LPCWSTR setting : {u"MetarServerAviationData", u"MetarServerStationFiles"})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, again.c_str()));
  loctest::SetClock(timetest::Time(2026, 12, 14, 14, 0));
  EXPECT_EQ(Run(u"/manualdownload"), 0);
  EXPECT_FALSE(HasValue(london, u"CurrentConditionsDownloadFailure"));
  EXPECT_NE(Value(london, u"CurrentConditionsDownloadTimeStamp"), first);
}

// A location whose current conditions come from its template and its station: when the template
// stores its conditions while the station's answer is still on its way, and the station then
// fails, the location did get current conditions, so no failure line stays behind.
TEST_F(RealWeatherRun, ATemplatesStoredConditionsAreNoFailureWhenTheStationFailsAfterIt) {
  EXPECT_EQ(Run(u"/configuredefaultlocations"), 0);
  const std::u16string newYork = loctest::Key(u"USNY0996");
  loctest::PutString(newYork, u"ICAOStation", u"KJFK:     |-73.78|40.64|4.0|");
  loctest::PutDword(newYork, u"ICAOStations", 1);
  loctest::PutDword(newYork, u"CurrentConditionsSource", 1);  // the fresher of station and record
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
  NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  // The station's report server holds its "not found" until the test lets it go.
  const std::string root = peers::TempDir() + "/held";
  std::filesystem::create_directories(root + "/api/data");
  std::ofstream(root + "/api/data/metar@ids") << "status: 404\nhold: 0\nnot here";
  peers::Peer stations;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&stations, &port, root));
  const std::string held = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"MetarServerAviationData",
                                      nvtext::FromUtf8(held).c_str()));

  std::u16string line = u"/manualdownload";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(dltest::Fetch(held + "/holds/began/1").body, "ok");
  // The template's record is written by a thread of its own; the writer tells nobody.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!HasValue(newYork, u"MDC") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(HasValue(newYork, u"MDC")) << dltest::ReadLog();
  EXPECT_EQ(dltest::Fetch(held + "/release").body, "released");
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  sigtest::CloseProcess(pi);

  EXPECT_FALSE(HasValue(newYork, u"CurrentConditionsDownloadFailure"))
      << Value(newYork, u"CurrentConditionsDownloadFailure");
  EXPECT_TRUE(HasValue(newYork, u"CurrentConditionsDownloadTimeStamp"));
}

// The next run that finds the same feed stores no quake again. The store keeps six significant
// digits, fewer than the feed's numbers read into (a depth of 11990 m is 11.9900007 km read,
// 11.99 stored), and comparing the feed with the list read back once made every run write the
// whole list again. A stray value past the list's end shows whether it was: a store of the list
// clears the values after it.
TEST_F(RealWeatherRun, TheNextRunWithTheSameFeedStoresNoQuakeAgain) {
  const std::u16string quakes = NV_REGISTRY_KEY u"\\Earthquakes";
  EXPECT_EQ(Run(u"/earthquakedata"), 0);
  const std::string anza = Value(quakes, u"0000");
  ASSERT_NE(anza.find(":11.99:"), std::string::npos) << anza;
  ASSERT_TRUE(HasValue(quakes, u"0002"));
  ASSERT_FALSE(HasValue(quakes, u"0003"));
  const std::u16string stray = u"20261214080000:1:1:1:3:Stray|0|||";
  loctest::PutString(quakes, u"0010", stray);
  const std::string stamp = Value(quakes, u"EarthquakeDownloadTimeStamp");

  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 10));
  EXPECT_EQ(Run(u"/earthquakedata"), 0);
  EXPECT_NE(Value(quakes, u"EarthquakeDownloadTimeStamp"), stamp) << "the download was not noted";
  EXPECT_EQ(Value(quakes, u"0010"), nvtext::ToUtf8(stray)) << "the unchanged list was stored again";
  EXPECT_EQ(Value(quakes, u"0000"), anza);
  EXPECT_FALSE(HasValue(quakes, u"0003"));
}

// While a run waits for London's station report, the person makes the location's current
// conditions come from a station of their own choice, its second. The run ends with the station
// it began with as the freshest: it writes no station, and the person's stays.
TEST_F(RealWeatherRun, AStationPickedWhileTheRunWaitsForAReportStays) {
  EXPECT_EQ(Run(u"/configuredefaultlocations"), 0);
  const std::u16string london = loctest::Key(u"UKXX0085");
  loctest::PutString(london, u"ICAOStation", u"EGLL:     |0.45|51.47|24.0|");
  loctest::PutString(london, u"ICAOStation1", u"EGLC:     |0.06|51.50|5.0|");
  loctest::PutDword(london, u"ICAOStations", 2);
  loctest::PutDword(london, u"ActiveICAOStation", 0);
  loctest::PutDword(london, u"CurrentConditionsSource", CC_SOURCE_FRESHEST_STATION);
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
  NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  // The station reports are held by their server until the test lets them go.
  const std::string root = peers::TempDir() + "/held-reports";
  std::filesystem::create_directories(root + "/api/data");
  std::ofstream(root + "/api/data/metar@ids")
      << "hold: 0\nEGLL 141150Z 24014KT 9999 FEW025 SCT040 09/04 Q1009 NOSIG\n"
         "YSSY 141130Z 05012KT CAVOK 24/15 Q1015 NOSIG\n";
  peers::Peer stations;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&stations, &port, root));
  const std::string held = "http://127.0.0.1:" + std::to_string(port);
  for (LPCWSTR setting : {u"MetarServerAviationData", u"MetarServerStationFiles"})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting,
                                        nvtext::FromUtf8(held).c_str()));

  std::u16string line = u"/manualdownload";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(dltest::Fetch(held + "/holds/began/1").body, "ok");
  // What the settings program's station page stores.
  loctest::PutDword(london, u"CurrentConditionsSource", CC_SOURCE_CHOSEN_STATION);
  loctest::PutDword(london, u"ActiveICAOStation", 1);
  EXPECT_EQ(dltest::Fetch(held + "/release").body, "released");
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
  sigtest::CloseProcess(pi);
  stations.Stop();

  const std::string log = dltest::ReadLog();
  ASSERT_NE(log.find("best station id is 0"), std::string::npos) << log;
  DWORD active = 99;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, london.c_str(), u"ActiveICAOStation", &active));
  EXPECT_EQ(active, 1u) << "the run wrote back the station it began with";
  DWORD source = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, london.c_str(), u"CurrentConditionsSource", &source));
  EXPECT_EQ(source, (DWORD)CC_SOURCE_CHOSEN_STATION);
}
