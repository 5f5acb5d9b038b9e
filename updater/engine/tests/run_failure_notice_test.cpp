// What a download run tells of its failures, as a person meets it: the real nvupdater runs
// "/manualdownload" of the default locations against the loopback stand-in of the outside
// services (each location's active station answers, its other stations do not), and the
// run's one bubble (run/notifications.log) is read beside `nvdevice status`. The bubble names
// exactly the downloads the status lists as failed, maps included, in the words of the chosen
// language library, and it is given however the run ends: by itself, stopped from the menu,
// ended by a newer run or shut down.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/locations/LocationListEdit.h"
#include "core/menus/ProcessCommand.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/NVUpdateOptions.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/tests/support/time_testutil.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/tests/support/download_testutil.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/shell/notification.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/small_card.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

namespace fs = std::filesystem;

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kInstall[] = u"\\program files\\quelmor\\nimbova";
const char kServiceHost[] = "https://api.open-meteo.com";
const char kStandIn[] = NV_SOURCE_DIR "/fetch/tests/template/fixtures/outside";
// The stand-in's forecast pages of London and Sydney, by the latitude the template asks for.
const char kLondonForecast[] = "v1/forecast@latitude=51.5000@hourly";
const char kSydneyForecast[] = "v1/forecast@latitude=-33.8700@hourly";

// The words a language library gives the notification: its heading and, for each kind of data
// as `nvdevice status` names it, the format of a failed download's name.
struct Words {
  std::string product, heading, more;
  std::map<std::string, std::string> kinds;  // "forecast" -> "Forecast for %s (%s)"
};

const Words kEnglish = {"Nimbova",
                        "Download failed",
                        "and %d more",
                        {{"forecast", "Forecast for %s (%s)"},
                         {"current conditions", "Current conditions for %s (%s)"},
                         {"history", "History for %s (%s)"},
                         {"maps", "Maps for %s (%s)"}}};

const Words kGerman = {"Nimbova",
                       "Download fehlgeschlagen",
                       "und %d weitere",
                       {{"forecast", "Vorhersage fuer %s (%s)"},
                        {"current conditions", "Aktuelles Wetter fuer %s (%s)"},
                        {"history", "Rueckblick fuer %s (%s)"},
                        {"maps", "Karten fuer %s (%s)"}}};

std::string Named(const std::string& format, const std::string& name, const std::string& code) {
  const size_t first = format.find("%s");
  std::string text = format.substr(0, first) + name + format.substr(first + 2);
  const size_t second = text.find("%s", first + name.size());
  return text.substr(0, second) + code + text.substr(second + 2);
}

class RunFailureNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(envtest::InstallEnglishLibrary());
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    // A stand-in of our own, so that a case can change what one service answers.
    m_root = peers::TempDir() + "/standin";
    fs::remove_all(m_root);
    fs::copy(kStandIn, m_root, fs::copy_options::recursive);
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port, m_root));
    const std::u16string base = nvtext::FromUtf8(Base());
    for (LPCWSTR setting :
         {u"MetarServerAviationData", u"MetarServerStationFiles", u"EarthquakeFeedServer",
          NV_SETTING_MAP_SERVER_RAIN_CHART, NV_SETTING_MAP_SERVER_PRESSURE_CHART,
          NV_SETTING_MAP_SERVER_TRAFFIC_CAMERA, NV_SETTING_MAP_SERVER_SEA_TEMPERATURE,
          NV_SETTING_MAP_SERVER_US_RADAR, NV_SETTING_MAP_SERVER_US_SATELLITE,
          NV_SETTING_MAP_SERVER_AUSTRALIA})
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, base.c_str()));
    const std::u16string check = base + u"/one";
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                          GetConnectionCheckPageValueName(i), check.c_str()));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
                                        check.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                       u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"connected");
    for (const char* name :
         {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"}) {
      ASSERT_TRUE(nvtest::InstallWithTextReplaced(
          std::string(NV_SOURCE_DIR) + "/data/templates/" + name, kServiceHost, Base(),
          std::u16string(kInstall) + u"\\templates\\" + nvtext::FromUtf8(name)))
          << name;
    }
    loctest::SetClock(timetest::Time(2026, 12, 14, 12, 0));
    ASSERT_EQ(Run(u"/configuredefaultlocations"), 0);
    // Each city's station that reports and, beside it, a neighbour that does not; Sydney's
    // other two are silent both.
    PutStations(u"UKXX0085", {u"EGLL:     |0.45|51.47|24.0|", u"EGLC:     |0.05|51.50|5.0|"});
    PutStations(u"ASXX0112",
                {u"YSSY:     |-151.17|-33.94|9.0|", u"YSBK:     |-150.99|-33.92|9.0|"});
    // Weather and maps alone: the quakes and the clock have nothing to do with what is told.
    NVUpdateOptions().Load(nullptr);
    NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
    NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  }

  void TearDown() override {
    (void)dltest::Fetch(Base() + "/release");
    m_server.Stop();
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  static void PutStations(const std::u16string& code, const std::vector<std::u16string>& stations) {
    const std::u16string key = loctest::Key(code);
    for (size_t i = 0; i < stations.size(); ++i) {
      const std::u16string name =
          i == 0 ? u"ICAOStation" : u"ICAOStation" + nvtext::FromUtf8(std::to_string(i));
      loctest::PutString(key, name.c_str(), stations[i]);
    }
    loctest::PutDword(key, u"ICAOStations", (DWORD)stations.size());
  }

  // Sydney's stations both stay silent: its current conditions store nothing.
  static void SilenceSydneysStations() {
    PutStations(u"ASXX0112",
                {u"YSBK:     |-150.99|-33.92|9.0|", u"YSRI:     |-150.78|-33.60|20.0|"});
  }

  // The stand-in's answer of one page replaced (a status line, a hold line and a body).
  void Answer(const std::string& page, const std::string& text) {
    std::ofstream(m_root + "/" + page) << text;
  }

  // Holds the page's answer until the case releases it: the run is in the middle of a download.
  void Hold(const std::string& page) {
    std::ifstream in(m_root + "/" + page);
    std::stringstream body;
    body << in.rdbuf();
    Answer(page, "hold: 0\n" + body.str());
  }

  static HANDLE Start(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    if (pi.hThread) CloseHandle(pi.hThread);
    return pi.hProcess;
  }

  // Waits for the process to end (ending it after two minutes); its exit code, -1 when it hung.
  static long End(HANDLE process) {
    if (!process) return -1;
    long code = -1;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      GetExitCodeProcess(process, &exitCode);
      code = (long)exitCode;
    } else {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    return code;
  }

  static long Run(const std::u16string& commandLine) { return End(Start(commandLine)); }

  // New York's two default maps served by the stand-in, or not; the device has its image cache,
  // which keeps them.
  void ServeNewYorksMaps(bool served) { ServeNewYorksMaps(served, served); }
  void ServeNewYorksMaps(bool radar, bool satellite) {
    fs::create_directories(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/cache");
    const std::string fixtures = std::string(NV_SOURCE_DIR) + "/platform/tests/draw/fixtures/";
    for (const auto& [picture, page] :
         {std::pair<std::string, std::string>{"anim.gif", "ridge/standard/KOKX_0.gif"},
          {"photo.jpg", "GOES19/ABI/SECTOR/ne/GEOCOLOR/600x600.jpg"}}) {
      const bool served = picture == "anim.gif" ? radar : satellite;
      if (!served) {
        fs::remove(m_root + "/" + page);
        continue;
      }
      fs::create_directories(fs::path(m_root + "/" + page).parent_path());
      fs::copy_file(fixtures + picture, m_root + "/" + page, fs::copy_options::overwrite_existing);
    }
  }

  // Waits until the registry value exists under the location (the updater tells nobody).
  static bool WaitForValue(const std::u16string& code, LPCWSTR name) {
    const std::u16string key = loctest::Key(code);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::u16string text;
    while (!RegReadString(HKEY_CURRENT_USER, key.c_str(), name, &text)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string m_root;
  peers::Peer m_server;
  int m_port = 0;
};

std::string Status() {
  std::string out;
  nvtest::RunCommand("'" + std::string(NV_BUILD_DIR) + "/bin/nvdevice' status 2>&1", &out);
  return out;
}

// What `nvdevice status` lists as failed, named as the bubble names it in the language.
std::vector<std::string> StatusFailures(const std::string& status, const Words& words) {
  std::vector<std::string> named;
  std::istringstream lines(status);
  std::string code, name;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("location ", 0) == 0) {
      // "location 1 UKXX0085 London: ..."
      std::istringstream fields(line.substr(9, line.find(':') - 9));
      int number = 0;
      fields >> number >> code;
      std::getline(fields >> std::ws, name);
      continue;
    }
    const size_t failed = line.find(" download failed at ");
    if (line.rfind("  ", 0) != 0 || failed == std::string::npos) continue;
    const std::string kind = line.substr(2, failed - 2);
    EXPECT_TRUE(words.kinds.count(kind)) << line;
    if (words.kinds.count(kind)) named.push_back(Named(words.kinds.at(kind), name, code));
  }
  std::sort(named.begin(), named.end());
  return named;
}

// The bubbles of failed downloads the device shows (run/notifications.log), each as the names it
// gives, in their order.
std::vector<std::vector<std::string>> Bubbles(const Words& words) {
  std::vector<std::vector<std::string>> bubbles;
  std::ifstream in(nvtest::DeviceRoot() + "/run/notifications.log");
  for (std::string line; std::getline(in, line);) {
    const size_t p = line.find("<p>");
    if (p == std::string::npos || line.compare(p + 3, words.heading.size(), words.heading) != 0)
      continue;
    // A bubble shown anew, or the one of an earlier run shown again with this run's text.
    if (line.find("\tadd\t") == std::string::npos && line.find("\tupdate\t") == std::string::npos)
      continue;
    std::string text = line.substr(p + 3, line.find("</p>") - p - 3);
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
      const size_t next = text.find("<br/>", at);
      parts.push_back(text.substr(at, next - at));
      if (next == std::string::npos) break;
      at = next + 5;
    }
    std::vector<std::string> names;
    if (parts[0].rfind(words.heading + ": ", 0) == 0) {
      names.push_back(parts[0].substr(words.heading.size() + 2));
    } else {
      names.assign(parts.begin() + 1, parts.end());
    }
    bubbles.push_back(names);
  }
  return bubbles;
}

// The texts of the bubbles that stand now (the device's shell keeps them by id).
std::vector<std::string> StandingBubbles() {
  std::vector<std::string> shown;
  const CLSID clsid = NV_NOTIFICATION_CLASS;
  for (DWORD id = 1; id < 100; ++id) {
    std::u16string title, html;
    if (nvshell::GetNotificationTexts(clsid, id, &title, &html)) shown.push_back(nvtext::ToUtf8(html));
  }
  return shown;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The stand-in in its normal mode, with Sydney's stations silent: London's neighbour station
// does not answer, yet its active station's report is London's current conditions, so only
// Sydney's are a failure; the bubble names exactly what the status lists as failed.
TEST_F(RunFailureNotice, AGoodRunTellsNoFailureAndTheBubbleNamesWhatTheStatusLists) {
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  SilenceSydneysStations();
  ASSERT_EQ(Run(u"/manualdownload"), 0);
  const std::string status = Status();
  const std::string log = dltest::ReadLog();
  for (const char* city : {"UKXX0085 London: stored", "USNY0996 New York: stored"}) {
    const size_t at = status.find(city);
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_NE(status.substr(at, status.find('\n', at) - at).find("current conditions at"),
              std::string::npos)
        << status;
  }
  const std::vector<std::string> failed = StatusFailures(status, kEnglish);
  ASSERT_EQ(failed, std::vector<std::string>{"Current conditions for Sydney (ASXX0112)"}) << status;
  const auto bubbles = Bubbles(kEnglish);
  ASSERT_EQ(bubbles.size(), 1u) << log;
  EXPECT_EQ(Sorted(bubbles[0]), failed) << status;

  // Sydney's station answering again, the run fails nowhere and says nothing.
  PutStations(u"ASXX0112", {u"YSSY:     |-151.17|-33.94|9.0|", u"YSBK:     |-150.99|-33.92|9.0|"});
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/manualdownload"), 0);
  EXPECT_TRUE(StatusFailures(Status(), kEnglish).empty()) << Status();
  EXPECT_EQ(Bubbles(kEnglish).size(), 1u) << "no bubble for a good run";
}

// None of the default maps is served: each city's maps are listed as failed by the status and
// named by the bubble, in the chosen language, as is its heading; nothing in English.
TEST_F(RunFailureNotice, FailedMapsAreNamedInTheChosenLanguage) {
  SilenceSydneysStations();
  std::map<int, std::string> texts = {{46500, kGerman.product},
                                      {46503, kGerman.heading},
                                      {46505, kGerman.more},
                                      {46506, kGerman.kinds.at("forecast")},
                                      {46507, kGerman.kinds.at("current conditions")},
                                      {46508, kGerman.kinds.at("history")},
                                      {46509, kGerman.kinds.at("maps")},
                                      {46510, "keine Verbindung"}};
  ASSERT_NO_FATAL_FAILURE(envtest::BuildLibrary(std::u16string(kInstall) + u"\\NV_DEU.dll", texts));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", 0x0407));
  ASSERT_EQ(Run(u"/manualdownload"), 0);
  const std::string status = Status();
  const std::vector<std::string> failed = StatusFailures(status, kGerman);
  EXPECT_EQ(failed, (std::vector<std::string>{
                        "Aktuelles Wetter fuer Sydney (ASXX0112)", "Karten fuer London (UKXX0085)",
                        "Karten fuer New York (USNY0996)", "Karten fuer Sydney (ASXX0112)"}))
      << status;
  const auto bubbles = Bubbles(kGerman);
  ASSERT_EQ(bubbles.size(), 1u) << dltest::ReadLog();
  EXPECT_EQ(Sorted(bubbles[0]), failed);
  std::ifstream in(nvtest::DeviceRoot() + "/run/notifications.log");
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(shown.find(" for "), std::string::npos) << shown;
}

// London's forecast fails while Sydney's is still on its way: however the run is ended then,
// its one bubble names London's forecast, which the status lists as failed.
TEST_F(RunFailureNotice, WhatFailedIsToldHoweverTheRunEnds) {
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  struct Ending {
    const char* how;
    std::function<void()> end;
  };
  HANDLE second = nullptr;
  const Ending endings[] = {
      // The menu's "Stop downloads" gives the downloads a second, then ends them.
      {"stopped", [] { StopAllHelperProcesses(0); }},
      {"shut down",
       [] {
         RegisterWindowMessages();
         PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow.load(), 0, 0);
       }},
      {"ended by a second manual run", [&] { second = Start(u"/manualdownload"); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.how);
    fs::remove(nvtest::DeviceRoot() + "/run/notifications.log");
    for (const char16_t* code : {u"UKXX0085", u"ASXX0112"})
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, loctest::Key(code).c_str(),
                                 u"ForecastDownloadFailure");
    Answer(kLondonForecast, "status: 404\nnot here");
    Hold(kSydneyForecast);
    // Sydney's forecast, asked for after London's, is held: the run is still going when London's
    // failure is kept.
    HANDLE first = Start(u"/manualdownload");
    ASSERT_TRUE(WaitForValue(u"UKXX0085", u"ForecastDownloadFailure")) << dltest::ReadLog();
    ending.end();
    End(first);
    const auto bubbles = Bubbles(kEnglish);
    EXPECT_EQ(bubbles.size(), 1u) << dltest::ReadLog();
    if (!bubbles.empty()) {
      EXPECT_EQ(bubbles[0], std::vector<std::string>{"Forecast for London (UKXX0085)"});
    }
    EXPECT_NE(Status().find("  forecast download failed at"), std::string::npos);
    // Sydney's page answers at once again before the held one goes on: the second run, which
    // may ask for it either side of the release, is not held for good.
    fs::copy_file(std::string(kStandIn) + "/" + kSydneyForecast, m_root + "/" + kSydneyForecast,
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(dltest::Fetch(Base() + "/release").body, "released");
    if (second) {
      EXPECT_EQ(End(second), 0);
      second = nullptr;
    }
  }
}

// London is removed by another program while its map is on its way: the map's failure is told,
// but nothing brings London's key back for the failure's time.
TEST_F(RunFailureNotice, AMapFailureOfALocationRemovedMeanwhileLeavesNoKey) {
  const std::u16string map = loctest::Key(u"UKXX0085") + u"\\Map0";
  loctest::PutString(loctest::Key(u"UKXX0085"), u"NumberOfMaps", u"1");
  loctest::PutString(map, u"RadarImageURL", nvtext::FromUtf8(Base()) + u"/heldmap.png?map=held");
  Answer("heldmap.png@map=held", "hold: 0\nno picture");

  HANDLE run = Start(u"/manualdownload");
  ASSERT_EQ(dltest::Fetch(Base() + "/holds/began/1").body, "ok") << dltest::ReadLog();
  ASSERT_EQ(RemoveListedLocation(u"UKXX0085", true), ListEditResult::kDone);
  EXPECT_EQ(dltest::Fetch(Base() + "/release").body, "released");
  ASSERT_EQ(End(run), 0);

  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, loctest::Key(u"UKXX0085").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS)
      << dltest::ReadLog();
  if (key) RegCloseKey(key);
}

namespace {

// The line `nvdevice status` gives a location, and the lines under it up to the next location.
std::string StatusOf(const std::string& status, const std::string& location) {
  const size_t at = status.find(location);
  if (at == std::string::npos) return std::string();
  const size_t next = status.find("\nlocation ", at);
  return status.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

}  // namespace

// A refresh of one location's maps, as the console's "Refresh images" of New York starts it:
// when neither of its images is served, its failure is kept and told as the run over every
// location tells it; a later refresh that brings them withdraws that failure.
TEST_F(RunFailureNotice, AMapRefreshOfOneLocationKeepsTellsAndWithdrawsItsFailure) {
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  std::string status = Status();
  std::string newYork = StatusOf(status, "USNY0996 New York");
  EXPECT_NE(newYork.find("  maps download failed at"), std::string::npos) << status;
  EXPECT_EQ(StatusFailures(status, kEnglish),
            std::vector<std::string>{"Maps for New York (USNY0996)"})
      << status;
  auto bubbles = Bubbles(kEnglish);
  ASSERT_EQ(bubbles.size(), 1u) << dltest::ReadLog();
  EXPECT_EQ(bubbles[0], std::vector<std::string>{"Maps for New York (USNY0996)"});

  // Both images served: the next refresh stores them, and the failure is gone.
  ServeNewYorksMaps(true);
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  status = Status();
  newYork = StatusOf(status, "USNY0996 New York");
  EXPECT_NE(newYork.find("maps at 2026/12/14 12:30"), std::string::npos) << status;
  EXPECT_EQ(newYork.find("download failed"), std::string::npos) << status;
  EXPECT_EQ(Bubbles(kEnglish).size(), 1u) << "no bubble for a good refresh";
  // The failure's bubble, told by the first refresh, goes with the failure.
  EXPECT_EQ(nvshell::CountNotifications(), 0) << dltest::ReadLog();
  std::ifstream in(nvtest::DeviceRoot() + "/run/notifications.log");
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("\tremove\t"), std::string::npos) << shown;
}

// An automatic update of the home location alone (New York) refreshes its maps by the same
// path as a refresh of that one location, and keeps their failure as well.
TEST_F(RunFailureNotice, AnAutomaticUpdateOfTheHomeLocationAloneKeepsItsMapFailure) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"HomeCity", 1));
  for (bool cellular : {false, true}) {
    NVUpdateOptions().SetHomeLocationOnly(true, cellular);
    NVUpdateOptions().SetForecastEnabled(false, true, cellular);
    NVUpdateOptions().SetHistoricalEnabled(false, true, cellular);
    NVUpdateOptions().SetCurrentConditionsEnabled(false, true, cellular);
    NVUpdateOptions().SetImagesEnabled(true, true, cellular);
  }
  ASSERT_EQ(Run(u"/automaticdownload"), 0);
  const std::string status = Status();
  EXPECT_EQ(StatusFailures(status, kEnglish),
            std::vector<std::string>{"Maps for New York (USNY0996)"})
      << status << dltest::ReadLog();
}

// A location that holds nothing is told why only from what was recorded: one never downloaded
// says so, and one whose weather the person cleared ("Clear this location's weather") says it
// was cleared, not that a connection or a page failed.
TEST_F(RunFailureNotice, ALocationThatHoldsNothingTellsWhetherItWasNeverDownloadedOrCleared) {
  std::string status = Status();
  for (const char* city : {"UKXX0085 London", "USNY0996 New York", "ASXX0112 Sydney"})
    EXPECT_NE(StatusOf(status, city).find("nothing stored: never downloaded"), std::string::npos)
        << status;

  NVUpdateOptions().SetImagesEnabled(false, false, false);
  ASSERT_EQ(Run(u"/manualdownload"), 0);
  ASSERT_NE(StatusOf(Status(), "UKXX0085 London").find("stored forecast at"), std::string::npos)
      << Status();
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/clearweather 0"), 0);
  status = Status();
  const std::string london = StatusOf(status, "UKXX0085 London");
  EXPECT_NE(london.find("nothing stored: its weather was cleared at 2026/12/14 12:30"),
            std::string::npos)
      << status;
  EXPECT_EQ(london.find("failed"), std::string::npos) << status;
  EXPECT_NE(StatusOf(status, "USNY0996 New York").find("stored forecast at"), std::string::npos)
      << status;
}

// "Clear this location's weather" leaves its maps: the pictures stay in the cache, and the status
// tells them stored, as the Maps view shows them; a maps failure recorded before stays told.
TEST_F(RunFailureNotice, AWeatherClearLeavesTheMapsAndWhatTellsOfThem) {
  // New York's files in the device's cache.
  auto pictures = [] {
    int count = 0;
    for (const auto& file : fs::recursive_directory_iterator(nvtest::DeviceRoot() + "/fs"))
      count += file.path().filename().string().rfind("USNY0996-", 0) == 0;
    return count;
  };
  ServeNewYorksMaps(true);
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  const int downloaded = pictures();
  ASSERT_GT(downloaded, 0);
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/clearweather 1"), 0);
  std::string newYork = StatusOf(Status(), "USNY0996 New York");
  EXPECT_NE(newYork.find("stored maps at 2026/12/14 12:00"), std::string::npos) << newYork;
  EXPECT_EQ(newYork.find("nothing stored"), std::string::npos) << newYork;
  EXPECT_EQ(pictures(), downloaded);

  ServeNewYorksMaps(false);
  loctest::SetClock(timetest::Time(2026, 12, 14, 13, 0));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  ASSERT_NE(StatusOf(Status(), "USNY0996 New York").find("  maps download failed at"),
            std::string::npos);
  ASSERT_EQ(Run(u"/clearweather 1"), 0);
  newYork = StatusOf(Status(), "USNY0996 New York");
  EXPECT_NE(newYork.find("  maps download failed at 2026/12/14 13:00"), std::string::npos) << newYork;
}

// The person stops a download ("Stop downloads" of the console's menu) while Sydney's forecast
// is on its way: Sydney, which holds nothing, says its download was stopped by the person; the
// next download that gets under way forgets the stop.
TEST_F(RunFailureNotice, ALocationLeftEmptyByAStopSaysThePersonStoppedIt) {
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  Hold(kSydneyForecast);
  HANDLE run = Start(u"/manualdownload");
  ASSERT_EQ(dltest::Fetch(Base() + "/holds/began/1").body, "ok") << dltest::ReadLog();
  ASSERT_TRUE(ProcessCommand(kTextStopDownloads, 0, false));
  End(run);
  fs::copy_file(std::string(kStandIn) + "/" + kSydneyForecast, m_root + "/" + kSydneyForecast,
                fs::copy_options::overwrite_existing);
  EXPECT_EQ(dltest::Fetch(Base() + "/release").body, "released");
  std::string status = Status();
  EXPECT_NE(StatusOf(status, "ASXX0112 Sydney")
                .find("nothing stored: the download was stopped by the person at 2026/12/14 12:00"),
            std::string::npos)
      << status;

  ASSERT_EQ(Run(u"/manualdownload"), 0);
  EXPECT_EQ(Status().find("stopped by the person"), std::string::npos) << Status();
}

// In another language the bubble's title line is the language's too: the library's word for
// today, and the time as the device's locale writes it, as every date text of the suite.
TEST_F(RunFailureNotice, TheBubblesTitleLineIsInTheChosenLanguage) {
  std::map<int, std::string> texts = {{46500, kGerman.product},
                                      {46503, kGerman.heading},
                                      {46505, kGerman.more},
                                      {46509, kGerman.kinds.at("maps")},
                                      {30048, "Heute"}};
  ASSERT_NO_FATAL_FAILURE(envtest::BuildLibrary(std::u16string(kInstall) + u"\\NV_DEU.dll", texts));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", 0x0407));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_LOCAL_MACHINE, u"Platform", u"LocaleId", 0x0407));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  ASSERT_EQ(Bubbles(kGerman).size(), 1u) << dltest::ReadLog();
  std::ifstream in(nvtest::DeviceRoot() + "/run/notifications.log");
  std::string title;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\tadd\t") == std::string::npos) continue;
    // stamp, what, class, id, title, html
    std::istringstream fields(line);
    for (int i = 0; i < 5; ++i) std::getline(fields, title, '\t');
  }
  EXPECT_EQ(title, "Heute 12:00: Nimbova") << title;
}

// New York's pictures come, but the storage card that holds the image cache is full: the person
// is warned that the storage is full and told that New York's maps failed, in two bubbles that
// both stand (the failure once took the warning's place within the same second), and the status
// tells why the maps are missing: they came and could not be saved. The radar is an animated
// picture, none of whose frames could be saved: it is not kept either (its frames' saving once
// answered stored whatever became of them, and the status told one map of two as stored).
TEST_F(RunFailureNotice, AFullCardsWarningAndTheFailedMapsAreBothToldWithTheRealReason) {
  nvtest::SmallCard card;
  const std::string folder = nvtest::DeviceRoot() + "/fs/card";
  std::string why;
  if (!card.Mount(folder, 4 * 1024 * 1024, &why))
    GTEST_SKIP() << "no small file system can be mounted here: " << why;
  fs::create_directories(folder + "/cache");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CachePath", u"\\card\\cache"));
  ServeNewYorksMaps(true);
  ASSERT_TRUE(card.Fill(0));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);

  const std::vector<std::string> shown = StandingBubbles();
  EXPECT_EQ(shown.size(), 2u) << dltest::ReadLog();
  const auto telling = [&](const std::string& text) {
    return std::count_if(shown.begin(), shown.end(),
                         [&](const std::string& html) { return html.find(text) != std::string::npos; });
  };
  EXPECT_EQ(telling("nearly full"), 1);
  EXPECT_EQ(telling("Maps for New York (USNY0996)"), 1);
  const std::string newYork = StatusOf(Status(), "USNY0996 New York");
  EXPECT_NE(newYork.find("the map images came but could not be saved: the storage is full"), std::string::npos)
      << newYork;
  EXPECT_EQ(newYork.find("no map image could be downloaded"), std::string::npos) << newYork;
  EXPECT_EQ(newYork.find("maps failed"), std::string::npos) << "no map is stored: " << newYork;
  EXPECT_EQ(newYork.find("the others are stored"), std::string::npos) << newYork;
}

// Of New York's two maps only the radar is served: the status tells the weather and the maps
// stored, and beside them how many maps failed and why, not the updater's mark of a whole
// download; the bubble names New York's maps, as the status lists them.
TEST_F(RunFailureNotice, MapsThatPartlyFailedAreToldWithTheirCount) {
  ServeNewYorksMaps(true, false);
  SilenceSydneysStations();
  ASSERT_EQ(Run(u"/manualdownload"), 0);
  const std::string status = Status();
  const std::string newYork = StatusOf(status, "USNY0996 New York");
  EXPECT_NE(newYork.find("stored forecast at"), std::string::npos) << newYork;
  EXPECT_NE(newYork.find("maps at 2026/12/14 12:0"), std::string::npos) << newYork;
  EXPECT_EQ(newYork.find("(result 200)"), std::string::npos) << newYork;
  EXPECT_NE(newYork.find(" UTC: 1 of 2 maps failed: no map image could be downloaded; the others are stored"),
            std::string::npos)
      << newYork;
  const std::vector<std::string> failed = StatusFailures(status, kEnglish);
  EXPECT_NE(std::find(failed.begin(), failed.end(), "Maps for New York (USNY0996)"), failed.end()) << status;
  const auto bubbles = Bubbles(kEnglish);
  ASSERT_EQ(bubbles.size(), 1u) << dltest::ReadLog();
  EXPECT_EQ(Sorted(bubbles[0]), failed);

  // The maps cleared, the ones that came are no longer said to be stored.
  ASSERT_EQ(Run(u"/clearmap 1"), 0);
  EXPECT_NE(StatusOf(Status(), "USNY0996 New York").find("1 of 2 maps failed: no map image could be downloaded; none is stored"),
            std::string::npos)
      << Status();

  // Both served: the next refresh stores both and the count goes.
  ServeNewYorksMaps(true);
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  EXPECT_EQ(StatusOf(Status(), "USNY0996 New York").find("failed"), std::string::npos) << Status();
}

// A bubble named every location's failed maps; the person then turned bubbles off, and a refresh
// brought New York's maps: the bubble that still stands no longer names them, and it is the one
// shown when bubbles are on again.
TEST_F(RunFailureNotice, AWithdrawnFailureLeavesTheBubbleShownBeforeBubblesWereTurnedOff) {
  ASSERT_EQ(Run(u"/manualdownloadmap 99 99"), 0);
  std::vector<std::string> shown = StandingBubbles();
  ASSERT_EQ(shown.size(), 1u) << dltest::ReadLog();
  ASSERT_NE(shown[0].find("Maps for New York (USNY0996)"), std::string::npos) << shown[0];
  ASSERT_NE(shown[0].find("Maps for London (UKXX0085)"), std::string::npos) << shown[0];

  DWORD options = 0x1010e;
  (void)RegReadDword(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", &options);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", options & ~NV_NOTIFY_SHELL));
  ServeNewYorksMaps(true);
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 30));
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_NOTIFICATIONS_KEY, u"Options", options));

  shown = StandingBubbles();
  ASSERT_EQ(shown.size(), 1u) << dltest::ReadLog();
  EXPECT_EQ(shown[0].find("New York"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("Maps for London (UKXX0085)"), std::string::npos) << shown[0];
}

// "/clearmap 1" deletes New York's pictures and with them the time that dated them: the status
// no longer tells maps stored minutes ago.
TEST_F(RunFailureNotice, AMapClearTakesTheTimeOfTheMapsWithThem) {
  ServeNewYorksMaps(true);
  ASSERT_EQ(Run(u"/manualdownloadmap 1 99"), 0);
  ASSERT_NE(StatusOf(Status(), "USNY0996 New York").find("maps at 2026/12/14 12:00"), std::string::npos)
      << Status();
  loctest::SetClock(timetest::Time(2026, 12, 14, 12, 8));
  ASSERT_EQ(Run(u"/clearmap 1"), 0);
  const std::string newYork = StatusOf(Status(), "USNY0996 New York");
  EXPECT_EQ(newYork.find("maps at"), std::string::npos) << newYork;
  int pictures = 0;
  for (const auto& file : fs::recursive_directory_iterator(nvtest::DeviceRoot() + "/fs"))
    pictures += file.path().filename().string().rfind("USNY0996-", 0) == 0;
  EXPECT_EQ(pictures, 0);
}
