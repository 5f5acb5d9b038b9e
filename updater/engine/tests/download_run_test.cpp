// One download run of the updater end to end: the real nvupdater started with "/manualdownload"
// on a test device whose locations fetch their forecasts through a template from a local
// test server (its forecast pages), with the broadcasts heard by a window of the
// test, the records read back from the registry and the run's lines from the updater's log.
// The pool's time limit rule is checked on its own with the figures the run is built for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/locations/WeatherForecast.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/locations/UpdateNeed.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/small_card.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "updater/engine/run/DownloadRun.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kTemplatePath[] = u"\\program files\\quelmor\\nimbova\\templates\\runtest.cwf";

// ---- The pool's time limit ----

TEST(PoolTimeLimit, ScalesWithPendingLocationsAndThreadsWithinItsBounds) {
  struct Case {
    unsigned timeout, pending, maximum, limit;
  };
  const Case cases[] = {
      {120000, 3, 4, 180000},  // twice the time-out per location, shared by the threads
      {120000, 3, 1, 720000},
      {120000, 10, 1, 900000},  // never beyond 15 minutes
      {120000, 1, 4, 120000},   // never below one time-out
      {120000, 0, 4, 120000},
      {60000, 5, 0, 600000},  // no threads counts as one
      // A time-out times many locations that would not fit 32 bits still ends at 15 minutes.
      {4000000000u, 200, 1, 900000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputePoolTimeLimit(c.timeout, c.pending, c.maximum), c.limit)
        << c.timeout << " ms, " << c.pending << " pending, " << c.maximum << " threads";
  }
}

TEST(UpdateNeeded, ManualRunsFetchFreshDataAgainAutomaticOnesDoNot) {
  for (bool automatic : {false, true}) {
    EXPECT_FALSE(IsUpdateNeeded(0, automatic));
    EXPECT_EQ(IsUpdateNeeded(1, automatic), !automatic);
    EXPECT_TRUE(IsUpdateNeeded(2, automatic));
    EXPECT_TRUE(IsUpdateNeeded(3, automatic));
    EXPECT_TRUE(IsUpdateNeeded(4, automatic));
  }
}

// ---- End to end ----

struct Heard {
  UINT message;
  int value;
  DWORD tick;
};

// A top-level window of the test thread that notes every message reaching it, with the tick.
class Listener {
 public:
  Listener() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"DownloadRunListener";
      RegisterClassW(&wc);
      registered = true;
    }
    m_window = CreateWindowExW(0, u"DownloadRunListener", u"download run listener", WS_POPUP, 0, 0,
                               10, 10, nullptr, nullptr, nullptr, nullptr);
    if (m_window) SetWindowLongW(m_window, GWL_USERDATA, (LONG_PTR)this);
  }
  ~Listener() {
    if (m_window) {
      SetWindowLongW(m_window, GWL_USERDATA, 0);
      DestroyWindow(m_window);
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::vector<Heard>& All() const { return m_heard; }
  std::vector<Heard> Of(UINT message) const {
    std::vector<Heard> found;
    for (const Heard& h : m_heard)
      if (h.message == message) found.push_back(h);
    return found;
  }
  // Position of the first message of the kind (with the value, when given); -1 when none.
  int First(UINT message, const int* value = nullptr) const {
    for (size_t i = 0; i < m_heard.size(); ++i)
      if (m_heard[i].message == message && (!value || m_heard[i].value == *value)) return (int)i;
    return -1;
  }
  int Last(UINT message) const {
    for (size_t i = m_heard.size(); i-- > 0;)
      if (m_heard[i].message == message) return (int)i;
    return -1;
  }

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Listener* self = (Listener*)GetWindowLongW(window, GWL_USERDATA);
    if (self && message >= 0xC000) self->m_heard.push_back({message, (int)wParam, GetTickCount()});
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window = nullptr;
  std::vector<Heard> m_heard;
};

void DrainMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps the thread's messages until the process has ended (true) or timeoutMs passes.
bool PumpUntilEnded(HANDLE process, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    DrainMessages();
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    MsgWaitForMultipleObjects(1, &process, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
  }
}

std::u16string LocationKey(int number) {
  return std::u16string(NV_REGISTRY_KEY) + u"\\LOC" + nvtext::FromUtf8(std::to_string(number));
}

bool ValueExists(const std::u16string& keyPath, LPCWSTR name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  bool found = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

using dltest::Count;

struct RunOutcome {
  long exitCode = -1;
  DWORD elapsedMs = 0;
};

class DownloadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(nvtest::InstallIntoDevice(
        std::string(NV_TEST_DATA_DIR) + "/fixtures/run/forecast.cwf", kTemplatePath));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                       u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"connected");
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port));
    std::u16string check = nvtext::FromUtf8(Base() + "/one");
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                          GetConnectionCheckPageValueName(i), check.c_str()));
    // The run's version check and clock check stay on loopback too: a page that names no version
    // and a time server that refuses.
    const std::u16string versionPage = nvtext::FromUtf8(Base() + "/one");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"VersionCheckPage",
                                        versionPage.c_str()));
    const std::u16string timeServer =
        nvtext::FromUtf8("127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers",
                                        timeServer.c_str()));
    // Manual runs fetch the earthquake feed too: an empty feed from the test server.
    const std::u16string feed = nvtext::FromUtf8(Base() + "/repeat/1/%3Cfeed%3E%3C%2Ffeed%3E?at=");
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"EarthquakeFeedServer",
                                        feed.c_str()));
    RegisterWindowMessages();
  }

  void TearDown() override { m_server.Stop(); }

  // The suite's files in the device, the language library among them: the notification of failed
  // downloads takes its texts from it.
  static void InstallSuiteFiles() { envtest::InstallSuiteFiles(); }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // Locations LOC1..LOCn, one per mode of the server ("fast", "stall", "slow<ms>", "big"), each
  // with its forecast from the test template and nothing else to fetch.
  void AddLocations(const std::vector<std::string>& modes) {
    for (size_t i = 0; i < modes.size(); ++i) {
      const int number = (int)i + 1;
      std::u16string code = u"LOC" + nvtext::FromUtf8(std::to_string(number));
      std::u16string cityValue = u"CityCode" + nvtext::FromUtf8(std::to_string(number));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, cityValue.c_str(),
                                          code.c_str()));
      std::u16string key = LocationKey(number);
      std::u16string templateCode = nvtext::FromUtf8("127.0.0.1:" + std::to_string(m_port) + "/" +
                                                     modes[i] + "/loc" + std::to_string(number));
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CityName", code.c_str()));
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", 3));
      ASSERT_TRUE(
          RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CurrentConditionsSource", 0));
      ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"HistoricalSource", 0));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"ManualTimezone", u"1"));
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFFilename", kTemplatePath));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CWFFCityCode",
                                          templateCode.c_str()));
    }
  }

  // Starts the updater with the command line; then runs whileRunning (which may pump) and pumps
  // the test thread's messages until the updater has ended.
  RunOutcome Run(const std::u16string& commandLine, DWORD timeoutMs,
                 const std::function<void()>& whileRunning = nullptr) {
    RunOutcome outcome;
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    const DWORD start = GetTickCount();
    EXPECT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &pi));
    if (!pi.hProcess) return outcome;
    if (whileRunning) whileRunning();
    bool ended = PumpUntilEnded(pi.hProcess, timeoutMs);
    outcome.elapsedMs = GetTickCount() - start;
    DrainMessages();
    if (ended) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      outcome.exitCode = (long)code;
    } else {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    sigtest::CloseProcess(pi);
    return outcome;
  }

  // Blocks (pumping) until the server has begun n forecast requests.
  bool WaitForRequests(int n) {
    dltest::Result r = dltest::Fetch(Base() + "/wait/" + std::to_string(n));
    return r.ok && r.body == "ok";
  }

  int ServerFigure(const std::string& name) {
    dltest::Result r = dltest::Fetch(Base() + "/stats");
    size_t at = r.body.find(name + "=");
    if (at == std::string::npos) return -1;
    int figure = -1;
    size_t used = 0;
    (void)ScanLeadingWholeNumber(r.body.c_str() + at + name.size() + 1, 0, INT_MAX, &figure, &used);
    return figure;
  }

  // The broadcasts of a run that downloaded every location: stage 4 before the first reload,
  // a reload for each location before the run's "Nimbova Update Finished".
  void ExpectForecastBroadcasts(const Listener& heard, int locations) {
    const UINT updating = m_NV_Msg_Updating.load();
    const UINT reload = m_NV_Msg_Reload.load();
    const UINT finished = m_NV_Msg_UpdateFinished.load();
    const int stage = NV_UPDATING_STAGE_FORECAST;
    const int firstStage4 = heard.First(updating, &stage);
    const int firstFinished = heard.First(finished);
    ASSERT_GE(firstStage4, 0);
    ASSERT_GE(firstFinished, 0);
    for (int index = 0; index < locations; ++index) {
      const int at = heard.First(reload, &index);
      EXPECT_GE(at, 0) << "no reload of location " << index;
      EXPECT_LT(firstStage4, at) << "location " << index;
      EXPECT_LT(at, firstFinished) << "location " << index;
    }
    // No map image came down, so no image reload is announced.
    const int images = NV_RELOAD_IMAGES;
    EXPECT_LT(heard.First(reload, &images), 0);
    // Nothing of the run follows its end but the further end notices of the command and the shell.
    for (size_t i = firstFinished; i < heard.All().size(); ++i) {
      EXPECT_NE(heard.All()[i].message, reload) << "a reload after the run had finished";
    }
  }

  void ExpectForecastStored(int number) {
    std::u16string key = LocationKey(number);
    EXPECT_TRUE(ValueExists(key, u"WD001")) << "LOC" << number;
    DWORD result = 0;
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, key.c_str(), u"DownloadResult", &result))
        << "LOC" << number;
    EXPECT_EQ(result, 200u) << "LOC" << number;
  }

  peers::Peer m_server;
  int m_port = 0;
};

TEST_F(DownloadRun, OneAndThreeLocationsAreDownloadedStoredAndAnnounced) {
  for (int locations : {1, 3}) {
    SCOPED_TRACE(std::to_string(locations) + " locations");
    AddLocations(std::vector<std::string>(locations, "fast"));
    // The run of three starts from the records the run of one left: a manual run fetches again.
    Listener heard;
    RunOutcome outcome = Run(u"/manualdownload", 60000);
    EXPECT_EQ(outcome.exitCode, 0);
    for (int number = 1; number <= locations; ++number) ExpectForecastStored(number);
    ExpectForecastBroadcasts(heard, locations);
  }
  EXPECT_EQ(ServerFigure("begun"), 4);

  std::string log = dltest::ReadLog();
  for (const char* line :
       {"Skytune::DoDownload::starting", "Skytune::DoDownload::Processing Manual download",
        "DownloadWeather starting",
        "DownloadAllForecastWeather multithreaded (4) download starting",
        "DownloadAllForecastWeather multithreaded download completed", "DownloadWeather ending",
        "DownloadMaps starting", "DownloadMaps ending", "Skytune::DoDownload::completed"}) {
    EXPECT_EQ(Count(log, line), 2) << line << "\n" << log;
  }
  // The per-server report of each run, without failures.
  EXPECT_GE(Count(log, "Server " + Base()), 2) << log;
  EXPECT_EQ(Count(log, "failures"), 0) << log;
  EXPECT_EQ(Count(log, "re-queuing"), 0) << log;
}

// A network that drops the Time Protocol: the time server accepts and never answers. The manual
// run (its clock update is on by default) fetches the weather first, gives the server a few
// seconds, logs the failure and leaves the download's own time as it was.
TEST_F(DownloadRun, ATimeServerThatNeverAnswersDoesNotDelayTheWeather) {
  peers::Peer timeServer;
  int timePort = 0;
  ASSERT_TRUE(peers::StartTimeServer(&timeServer, &timePort, "stall"));
  const std::u16string server = nvtext::FromUtf8("127.0.0.1:" + std::to_string(timePort));
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers", server.c_str()));
  AddLocations({"fast"});
  RunOutcome outcome = Run(u"/manualdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  ExpectForecastStored(1);
  // Well within the download time-out the run used to wait for (60 s).
  EXPECT_LT(outcome.elapsedMs, 30000u);

  const std::string log = dltest::ReadLog();
  const size_t weatherEnded = log.find("DownloadWeather ending");
  const size_t clock = log.find("DoDownload::Manual clock update");
  ASSERT_NE(weatherEnded, std::string::npos) << log;
  ASSERT_NE(clock, std::string::npos) << log;
  EXPECT_LT(weatherEnded, clock) << log;
  for (const char* line : {"GetTimeFromServer - a server gave no time",
                           "GetTimeFromServer - failed to obtain any data",
                           "DoDownload::Manual clock update - clock not checked"})
    EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
  EXPECT_EQ(Count(log, "UpdateSysTime - set time"), 0);
  EXPECT_FALSE(ValueExists(NV_REGISTRY_KEY, u"LastSystemClockCheckTimeStamp"));
}

TEST_F(DownloadRun, TwentyLocationsNeverRunMoreThreadsThanTheLimit) {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                     u"MultiThreadedMaximumThreads", 4));
  // With one thread started a second, the first eight pages of five seconds each would overlap
  // five deep unchecked; the other twelve answer at once.
  std::vector<std::string> modes(8, "slow5000");
  modes.resize(20, "fast");
  AddLocations(modes);
  Listener heard;
  RunOutcome outcome = Run(u"/manualdownload", 100000);
  EXPECT_EQ(outcome.exitCode, 0);
  for (int number = 1; number <= 20; ++number) ExpectForecastStored(number);
  ExpectForecastBroadcasts(heard, 20);
  EXPECT_EQ(ServerFigure("begun"), 20);
  EXPECT_EQ(ServerFigure("max"), 4);
}

TEST_F(DownloadRun, AStalledServerDoesNotHoldTheOtherLocationsPastItsTimeOut) {
  const DWORD timeout = 4000;
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", timeout));
  AddLocations({"stall", "fast", "fast"});
  Listener heard;
  DWORD stalledAt = 0;
  RunOutcome outcome = Run(u"/manualdownload", 60000, [&] {
    ASSERT_TRUE(WaitForRequests(1));
    stalledAt = GetTickCount();
  });
  EXPECT_EQ(outcome.exitCode, 0);
  // The pool's limit (6 s for three locations) ends the stalled download, not the server.
  EXPECT_LT(outcome.elapsedMs, 30000u);

  const UINT reload = m_NV_Msg_Reload.load();
  for (int index : {1, 2}) {
    const int at = heard.First(reload, &index);
    ASSERT_GE(at, 0) << "location " << index;
    EXPECT_LT(heard.All()[at].tick - stalledAt, timeout) << "location " << index;
  }
  const int stalled = 0;
  EXPECT_LT(heard.First(reload, &stalled), 0);
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  ExpectForecastStored(2);
  ExpectForecastStored(3);
  EXPECT_GE(heard.First(m_NV_Msg_UpdateFinished.load()), 0);
  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("DownloadAllForecastWeatherMultiThreaded - Timeout after"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Skytune::DoDownload::completed"), std::string::npos) << log;
}

TEST_F(DownloadRun, AnAbortBroadcastEndsTheRunCleanly) {
  AddLocations({"stall", "stall", "stall"});
  Listener heard;
  DWORD abortedAt = 0;
  RunOutcome outcome = Run(u"/manualdownload", 60000, [&] {
    ASSERT_TRUE(WaitForRequests(1));
    abortedAt = GetTickCount();
    BroadcastAbortDownload();
  });
  EXPECT_EQ(outcome.exitCode, 0);
  // The run's end is announced after the abort.
  const int abortHeard = heard.First(m_NV_Msg_AbortDownload.load());
  ASSERT_GE(abortHeard, 0);
  EXPECT_GT(heard.Last(m_NV_Msg_UpdateFinished.load()), abortHeard);
  // Far from the stalled pages' two minutes: the pool ends at its next pass, and the updater
  // leaves after its usual two-second pause.
  EXPECT_LT(GetTickCount() - abortedAt, 15000u);
  for (int number = 1; number <= 3; ++number)
    EXPECT_FALSE(ValueExists(LocationKey(number), u"WD001"));

  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("TopLevelWindowProc m_NV_Msg_AbortDownload message received"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Skytune::DoDownload::completed"), std::string::npos) << log;
  // Aborted: the weather phase does not reach its end, and no maps are fetched.
  EXPECT_EQ(log.find("DownloadWeather ending"), std::string::npos) << log;
  EXPECT_EQ(log.find("DownloadMaps starting"), std::string::npos) << log;
}

TEST_F(DownloadRun, AFailedForecastIsStartedOnceMoreAndThenLeftAlone) {
  AddLocations({"gone", "fast"});
  Listener heard;
  RunOutcome outcome = Run(u"/manualdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  // Two starts of the failing location, one of the other.
  EXPECT_EQ(ServerFigure("begun"), 3);
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  ExpectForecastStored(2);
  std::string log = dltest::ReadLog();
  EXPECT_GE(Count(log, "DownloadAllForecastWeather - LOC1 download failed ("), 1) << log;
  EXPECT_EQ(Count(log, "DownloadAllForecastWeather - LOC2 download failed"), 0) << log;
  EXPECT_EQ(Count(log, "DownloadAllForecastWeatherMultiThreaded - Timeout"), 0) << log;
  EXPECT_GE(heard.First(m_NV_Msg_UpdateFinished.load()), 0);
}

// The location's own template is away for one run (a card taken out): that run fails and says
// why, the location keeps its source and its file, and the next run with the file back takes it.
TEST_F(DownloadRun, AMissingTemplateFailsTheRunAndKeepsTheLocationsSetting) {
  AddLocations({"fast"});
  const std::u16string away = u"\\program files\\quelmor\\nimbova\\away.cwf";
  ASSERT_TRUE(MoveFileW(kTemplatePath, away.c_str()));
  RunOutcome outcome = Run(u"/manualdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  const std::u16string key = LocationKey(1);
  EXPECT_FALSE(ValueExists(key, u"WD001"));
  DWORD source = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, key.c_str(), u"ForecastSource", &source));
  EXPECT_EQ(source, 3u);
  std::u16string text;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, key.c_str(), u"CWFFFilename", &text));
  EXPECT_EQ(text, kTemplatePath);
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, key.c_str(), u"ForecastDownloadFailure", &text));
  EXPECT_NE(text.find(u"template file missing"), std::u16string::npos) << nvtext::ToUtf8(text);

  ASSERT_TRUE(MoveFileW(away.c_str(), kTemplatePath));
  outcome = Run(u"/manualdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  ExpectForecastStored(1);
  EXPECT_FALSE(ValueExists(key, u"ForecastDownloadFailure"));
}

// Moves this test's device onto a small card, its registry and files as they are now, into
// *device; the card is sized for what is copied (the updater as large as the build made it, with
// its debug information or without) and room for a run until the card is filled. *device stays
// empty, with *why, where no small file system can be mounted.
void MoveDeviceOntoSmallCard(nvtest::SmallCard& card, std::string* device, std::string* why) {
  const std::string folder = nvtest::DeviceRoot() + "/card";
  const std::string root = nvtest::DeviceRoot();
  const uint64_t copied =
      nvtest::SmallCard::SpaceFor({root + "/fs", root + "/registry.db", root + "/registry.db-wal"});
  if (!card.Mount(folder, copied + 32 * 1024 * 1024, why)) return;
  const std::string moved = folder + "/device";
  ASSERT_EQ(nvtest::RunCommand("mkdir -p '" + moved + "' && cp -a '" + root + "/fs' '" + root +
                               "/registry.db' '" + moved + "/' && { [ ! -e '" + root +
                               "/registry.db-wal' ] || cp '" + root + "/registry.db-wal' '" + moved + "/'; }"),
            0);
  // The store's log goes into the main file and is cut to nothing: a log grown by the cases
  // before this one (run whole, in one process) would give the run room on the full card, since
  // the store writes its log anew from the start into the room it already has.
  ASSERT_EQ(nvtest::RunCommand("python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1])"
                               ".execute(\"PRAGMA wal_checkpoint(TRUNCATE)\")' '" + moved +
                               "/registry.db'"),
            0);
  *device = moved;
}

// The card fills while the updater runs: the weather it cannot keep is no success, and where the
// locations' status has no room to say so, the updater's end does, on stderr and in its exit code.
TEST_F(DownloadRun, ACardThatFillsDuringTheRunIsToldAndNothingIsReportedDone) {
  // Four locations, whose pages the server answers three seconds after they were asked for.
  AddLocations(std::vector<std::string>(4, "slow3000"));
  // This device moves onto a small card, its registry and files as they are now.
  nvtest::SmallCard card;
  std::string device, why;
  ASSERT_NO_FATAL_FAILURE(MoveDeviceOntoSmallCard(card, &device, &why));
  if (device.empty()) GTEST_SKIP() << "no small file system can be mounted here: " << why;

  std::string out;
  int code = -1;
  std::thread run([&] {
    code = nvtest::RunCommand("NIMBOVA_DEVICE='" + device + "' '" + nvtest::BuildDir() +
                                  "/bin/nvdevice' run nvupdater /manualdownload 2>&1",
                              &out);
  });
  // Every page is on its way: the card fills before any answer comes.
  const bool asked = WaitForRequests(4);
  const bool filled = card.Fill(0);
  run.join();
  ASSERT_TRUE(asked);
  ASSERT_TRUE(filled);
  EXPECT_EQ(code, 112) << out;
  EXPECT_NE(out.find("could not be stored: the device is full"), std::string::npos) << out;
  EXPECT_NE(out.find("the debug log"), std::string::npos) << out;
}

// An earthquake feed that failed was once told as downloaded: the log said so, nothing went to
// the status or the notification of failed downloads, and the server's statistics counted a page
// that timed out or was cut off as a success once its status line had come. The feed's failure
// is now told as a location's is, and only a whole page is a success.
TEST_F(DownloadRun, AFailedEarthquakeFeedIsToldAsAFailureWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(InstallSuiteFiles());
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 10000));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications",
                                     u"Options", 0x1010E));
  AddLocations({"fast"});
  const struct {
    const char* path;
    const char* reason;
    bool failureCounted;  // the statistics count the page as failed (an error status always was)
  } cases[] = {
      {"/status/404?at=", "HTTP 404", false},
      {"/drip?announce=100000&every=500&at=", "time-out after 10 s", true},
      {"/short?announce=5000&send=1000&at=", "cut off after 1000 bytes", true},
      // A length no page can have, then a thousand bytes and the close: no whole page.
      {"/short?announce=123456789012345678901234567890123456789012345&send=1000&at=",
       "a bad answer (its Content-Length cannot be read)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    (void)RegDeleteKeyW(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Notifications\\Events");
    const std::u16string feed = nvtext::FromUtf8(Base() + c.path);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"EarthquakeFeedServer",
                                        feed.c_str()));
    // The log grows from run to run: this run's lines follow what is there now.
    const size_t before = dltest::ReadLog().size();
    RunOutcome outcome = Run(u"/earthquakedata", 100000);
    EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
    const std::string log = dltest::ReadLog().substr(before);
    EXPECT_EQ(log.find("earthquake data downloaded"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("DownloadEarthquakes - failed - ") + c.reason + " - nothing stored"),
              std::string::npos)
        << log;
    if (c.failureCounted) {
      EXPECT_NE(log.find("successes - 1 failures"), std::string::npos) << log;
    }
    std::string status;
    nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' status 2>&1", &status);
    EXPECT_NE(status.find(std::string("UTC: ") + c.reason + "; none is stored"), std::string::npos)
        << status;
    EXPECT_NE(status.find("earthquakes download failed at "), std::string::npos) << status;
    std::string events;
    nvtest::RunCommand("'" + nvtest::BuildDir() +
                           "/bin/nvdevice' reg export 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Notifications\\Events' 2>&1",
                       &events);
    EXPECT_NE(events.find("Download failed: Earthquakes"), std::string::npos) << events;
  }

  // A feed that comes whole takes the failure back.
  const std::u16string feed =
      nvtext::FromUtf8(Base() + "/repeat/1/%3Cfeed%3E%3C%2Ffeed%3E?at=");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"EarthquakeFeedServer",
                                      feed.c_str()));
  RunOutcome outcome = Run(u"/earthquakedata", 100000);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_NE(dltest::ReadLog().find("earthquake data downloaded"), std::string::npos);
  EXPECT_FALSE(ValueExists(NV_REGISTRY_KEY, u"EarthquakeDownloadFailure"));
}

// A new location's stations were once named one airport page after another, each page a run of
// its own: twelve pages of a server that keeps its answers alive took the download two minutes,
// and the eighty a location may have would take a quarter of an hour. The pages are fetched side
// by side now, each within its time-out and the run's deadline; and a name keeps no character
// reference of its page ("Kent &amp; Bromley").
// The card fills while the earthquake feed is on its way: the quakes the registry cannot keep
// were once no failure at all (exit 0, nothing said). They are told as weather that cannot be
// stored is: on stderr and in the exit code.
TEST_F(DownloadRun, EarthquakesACardCannotKeepAreToldInTheExitCode) {
  // The feed's server holds its answer after the headers until the test lets it go.
  const std::string feedRoot = peers::TempDir() + "/held-feed";
  std::filesystem::create_directories(feedRoot);
  {
    std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/fixtures/earthquakes/usgs-first.atom",
                     std::ios::binary);
    // Answered to "/held?at=..." (the feed's path follows the setting's "at=").
    std::ofstream out(feedRoot + "/held@at", std::ios::binary);
    out << "hold: 0\n" << in.rdbuf();
  }
  peers::Peer feedServer;
  int feedPort = 0;
  ASSERT_TRUE(peers::StartHttpServer(&feedServer, &feedPort, feedRoot));
  const std::string feedBase = "http://127.0.0.1:" + std::to_string(feedPort);
  const std::u16string feed = nvtext::FromUtf8(feedBase + "/held?at=");
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"EarthquakeFeedServer",
                                      feed.c_str()));
  // This device moves onto a small card, as the weather's card test does.
  nvtest::SmallCard card;
  std::string device, why;
  ASSERT_NO_FATAL_FAILURE(MoveDeviceOntoSmallCard(card, &device, &why));
  if (device.empty()) GTEST_SKIP() << "no small file system can be mounted here: " << why;

  std::string out;
  int code = -1;
  std::thread run([&] {
    code = nvtest::RunCommand("NIMBOVA_DEVICE='" + device + "' '" + nvtest::BuildDir() +
                                  "/bin/nvdevice' run nvupdater /earthquakedata 2>&1",
                              &out);
  });
  // The feed is on its way: the card fills before its quakes come.
  const bool held = dltest::Fetch(feedBase + "/holds/began/1").body == "ok";
  const bool filled = card.Fill(0);
  (void)dltest::Fetch(feedBase + "/release");
  run.join();
  feedServer.Stop();
  ASSERT_TRUE(held);
  ASSERT_TRUE(filled);
  EXPECT_EQ(code, 112) << out;
  EXPECT_NE(out.find("could not be stored: the device is full"), std::string::npos) << out;
}

TEST_F(DownloadRun, AirportPagesOfANewLocationAreFetchedSideBySide) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 10000));
  // Twelve stations near 10 N 10 W, a minute of latitude apart, in an archive the server serves.
  const std::string root = peers::TempDir() + "/station-root";
  const std::string lists = peers::TempDir() + "/station-list";
  std::filesystem::create_directories(root + "/products/nimbova/citycodes");
  std::filesystem::create_directories(lists);
  {
    std::ofstream out(lists + "/ICAO.TXT", std::ios::binary);
    for (int i = 0; i < 12; ++i) {
      char record[40];
      std::snprintf(record, sizeof record, "AA%02d 10 %02dN 010 00W 00010\r\n", i, i);
      out << record;
    }
  }
  ASSERT_EQ(nvtest::RunCommand("cd '" + lists + "' && zip -q -X -P testpass '" + root +
                               "/products/nimbova/citycodes/ICAO.spd' ICAO.TXT"),
            0);
  peers::Peer archiveServer;
  int archivePort = 0;
  ASSERT_TRUE(peers::StartHttpServer(&archiveServer, &archivePort, root));
  const std::u16string archiveHost =
      nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(archivePort));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"StationArchiveServer",
                                      archiveHost.c_str()));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"StationArchivePassword",
                                      u"testpass"));
  AddLocations({"fast"});
  const std::u16string key = LocationKey(1);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"CurrentConditionsSource", 2));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, key.c_str(), u"MaxICAOStations", 12));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Latitude", u"10.0"));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"Longitude", u"10.0"));

  struct Case {
    const char* what;
    std::string airportHost;
    const char* name;  // of the first station, "" for none
  } cases[] = {
      // Each page announces 100,000 bytes and sends one every half second.
      {"pages that keep their answers alive", Base() + "/drip?announce=100000&every=500&at=", ""},
      {"a title with a character reference",
       Base() + "/repeat/1/%3Ctitle%3EKent%20%26amp%3B%20Bromley%3C%2Ftitle%3E?at=", "Kent & Bromley"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new location: no stations yet.
    HKEY h;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    RegDeleteValueW(h, u"ICAOStations");
    RegDeleteValueW(h, u"ICAOStation");
    for (int n = 1; n < 12; ++n)
      RegDeleteValueW(h, (u"ICAOStation" + nvtext::FromUtf8(std::to_string(n))).c_str());
    RegCloseKey(h);
    const std::u16string airports = nvtext::FromUtf8(c.airportHost);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"AirportInfoServer",
                                        airports.c_str()));
    const size_t before = dltest::ReadLog().size();
    // Twelve pages one after another take two minutes; four at a time about thirty seconds.
    RunOutcome outcome = Run(u"/manualdownloadweathercurrentconditions 0", 100000);
    EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
    const std::string log = dltest::ReadLog().substr(before);
    EXPECT_NE(log.find("FindAvailableICAOForLocation - completed"), std::string::npos) << log;
    std::u16string stations;
    EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, key.c_str(), u"ICAOStation", &stations));
    EXPECT_NE(nvtext::ToUtf8(stations).find("AA00"), std::string::npos) << nvtext::ToUtf8(stations);
    if (c.name[0]) {
      EXPECT_NE(nvtext::ToUtf8(stations).find(c.name), std::string::npos) << nvtext::ToUtf8(stations);
    }
  }
  archiveServer.Stop();
}

TEST_F(DownloadRun, AnUnknownHistoricalSourceFailsOnceAndIsNotStartedAgain) {
  AddLocations({"fast", "fast"});
  // Neither off (0) nor a template (1, 3): nothing can download it.
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, LocationKey(1).c_str(), u"HistoricalSource", 7));
  RunOutcome outcome = Run(u"/manualdownloadhistorical", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  std::string log = dltest::ReadLog();
  EXPECT_EQ(Count(log, "DownloadAllHistoricalWeather Multithreaded (4) download starting"), 1)
      << log;
  EXPECT_EQ(Count(log, "DownloadHistoricalWeather for LOC1 - needs to download historical data"), 1)
      << log;
  EXPECT_EQ(Count(log, "CWeatherFeed::DownloadHistoricalThread for LOC1 completed"), 1) << log;
  EXPECT_EQ(Count(log, "re-queuing"), 0) << log;
  EXPECT_EQ(Count(log, "DownloadAllHistoricalWeather - Timeout"), 0) << log;
  EXPECT_EQ(Count(log, "DownloadAllHistoricalWeather multithreaded download completed"), 1) << log;
  // Nothing was fetched for it.
  EXPECT_EQ(ServerFigure("begun"), 0);
}

TEST_F(DownloadRun, AnAutomaticRunFetchesOnlyWhatIsDue) {
  AddLocations({"fast", "fast"});
  Listener heard;
  RunOutcome outcome = Run(u"/automaticdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  ExpectForecastStored(1);
  ExpectForecastStored(2);
  ExpectForecastBroadcasts(heard, 2);
  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("Skytune::DoDownload::Processing Automatic download"), std::string::npos)
      << log;
  EXPECT_EQ(ServerFigure("begun"), 2);

  // The forecasts are fresh now: a second automatic run fetches none of them again.
  outcome = Run(u"/automaticdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ServerFigure("begun"), 2);
}

// The service answers 500 for every page: the forecasts of all three locations and the second
// one's current conditions fail, and the run's one failure notification names each of them (the
// bubble of run/notifications.log and the stored event alike).
TEST_F(DownloadRun, TheFailureNotificationNamesEveryDownloadThatFailed) {
  ASSERT_NO_FATAL_FAILURE(InstallSuiteFiles());
  AddLocations({"fast", "fast", "fast"});
  const std::u16string failing = nvtext::FromUtf8("127.0.0.1:" + std::to_string(m_port) + "/status/500?at=");
  for (int number = 1; number <= 3; ++number) {
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(number).c_str(), u"CWFFCityCode",
                                        failing.c_str()));
  }
  const std::u16string second = LocationKey(2);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, second.c_str(), u"CurrentConditionsSource", CC_SOURCE_OWN_RECORD));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, second.c_str(), u"CWFCFilename", kTemplatePath));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, second.c_str(), u"CWFCCityCode", failing.c_str()));

  RunOutcome outcome = Run(u"/manualdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  const std::vector<std::string> failed = {"Forecast for LOC1 (LOC1)", "Forecast for LOC2 (LOC2)",
                                           "Forecast for LOC3 (LOC3)", "Current conditions for LOC2 (LOC2)"};
  std::ifstream in(nvtest::DeviceRoot() + "/run/notifications.log");
  std::vector<std::string> bubbles;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Download failed") != std::string::npos) bubbles.push_back(line);
  }
  ASSERT_EQ(bubbles.size(), 1u) << "one bubble for the run's failures";
  EXPECT_NE(bubbles[0].find("Download failed (4):"), std::string::npos) << bubbles[0];
  for (const std::string& what : failed) EXPECT_NE(bubbles[0].find(what), std::string::npos) << what;
  CNotificationEvents events;
  events.Load();
  ASSERT_NE(events.GetAt(0), nullptr);
  EXPECT_EQ(events.GetAt(1), nullptr) << "one event for the run's failures";
  const std::string stored = nvtext::ToUtf8(events.GetAt(0)->m_Text.GetText());
  for (const std::string& what : failed) EXPECT_NE(stored.find(what), std::string::npos) << stored;
}

TEST_F(DownloadRun, AnAutomaticRunWaitsBeforeItTriesAFailedForecastAgain) {
  // The language library too: the bubble of failed downloads takes its texts from it.
  std::string out;
  ASSERT_NO_FATAL_FAILURE(InstallSuiteFiles());
  AddLocations({"gone", "fast"});
  RunOutcome outcome = Run(u"/automaticdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  // A forecast that stored nothing is told (the failed-downloads notification is on by default).
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() +
                                   "/bin/nvdevice' reg export 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Notifications\\Events' 2>&1",
                               &out),
            0);
  EXPECT_NE(out.find("Download failed: Forecast for LOC1 (LOC1)"), std::string::npos) << out;
  const int first = ServerFigure("begun");
  ASSERT_GE(first, 2);
  std::u16string failure;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, LocationKey(1).c_str(), LOCATION_VALUE_FORECAST_FAILURE, &failure));
  ExpectForecastStored(2);

  // Within FailedUpdateWaitTime (5 minutes) the failing forecast is left alone; the other one is
  // fresh: the next automatic run fetches nothing.
  outcome = Run(u"/automaticdownload", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(ServerFigure("begun"), first);
  EXPECT_GE(Count(dltest::ReadLog(), "DownloadForecastWeather for LOC1 - failed recently"), 1);
}

TEST_F(DownloadRun, AManualRunOfAllLocationsWithUpdatesDisabledStartsNoPool) {
  // A cellular connection on which every update is off.
  dltest::SetPlatformText(u"NetworkType", u"cellular");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY u"\\Update", u"UpdateType",
                                     NV_UPDATE_TYPE_DEFAULT | NV_UPDATE_CELLULAR_DISABLED));
  AddLocations({"fast", "fast"});
  Listener heard;
  RunOutcome outcome = Run(u"/manualdownloadweatherforecast", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("NVUpdater - command=/manualdownloadweatherforecast - auto=0 locid=99"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("DownloadWeather ending"), std::string::npos) << log;
  EXPECT_EQ(log.find("download starting"), std::string::npos) << log;
  EXPECT_EQ(ServerFigure("begun"), 0);
  EXPECT_GE(heard.First(m_NV_Msg_UpdateFinished.load()), 0);

  // One named location is still served.
  Listener again;
  outcome = Run(u"/manualdownloadweatherforecast 1", 60000);
  EXPECT_EQ(outcome.exitCode, 0);
  ExpectForecastStored(2);
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  EXPECT_EQ(ServerFigure("begun"), 1);
}

// The loops of a template run share one budget of passes: a loop inside a loop over a large
// page once ran for minutes, holding the updater's marker (and so every automatic start) all
// that time. The run now stops within seconds and says why in the log.
TEST_F(DownloadRun, LoopsInsideLoopsOverALargePageEndTheRunInSeconds) {
  AddLocations({"fast"});
  const char16_t nested[] = u"\\program files\\quelmor\\nimbova\\templates\\nested.cwf";
  const std::string host = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates";
  std::ofstream(host + "/nested.cwf") << "main {\n  string a = \".\";\n  string b = \"\";\n"
                                      << "  open_url(\"http://\" + CityCode, \"page\");\n"
                                      << "  while (a) { b = \"\"; while (! b ~ \""
                                      << std::string(900, 'x') << "\") { b = b + \"x\"; } }\n}\n";
  const std::u16string page =
      nvtext::FromUtf8("127.0.0.1:" + std::to_string(m_port) + "/repeat/200000/x");
  ASSERT_TRUE(
      RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(1).c_str(), u"CWFFFilename", nested));
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(1).c_str(), u"CWFFCityCode",
                                      page.c_str()));
  RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000);
  EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("stopped: a loop made more passes than its page allows"), std::string::npos)
      << log;
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
}

// A script of the test's own as LOC1's forecast template, run with the code given.
void UseOwnTemplate(const std::string& name, const std::string& script, const std::string& code) {
  const std::string host = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/templates";
  std::ofstream(host + "/" + name) << script;
  const std::u16string path =
      u"\\program files\\quelmor\\nimbova\\templates\\" + nvtext::FromUtf8(name);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(1).c_str(), u"CWFFFilename",
                                      path.c_str()));
  const std::u16string code16 = nvtext::FromUtf8(code);
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, LocationKey(1).c_str(), u"CWFFCityCode",
                                      code16.c_str()));
}

// n maps whose entries each look up the map before twice: 2^n lookups in no loop at all.
std::string FanningMaps(int n) {
  std::string text = "  map m0 { key_value(\"z\", \"z\"); key_value(\"y\", \"y\"); };\n";
  for (int i = 1; i <= n; ++i) {
    const std::string before = "m" + std::to_string(i - 1);
    text += "  map m" + std::to_string(i) + " { key_value(" + before + "[\"z\"], " + before +
            "[\"z\"]); key_value(" + before + "[\"y\"], " + before + "[\"y\"]); };\n";
  }
  return text;
}

// n pointers that each run the pointer before twice.
std::string FanningPointers(int n) {
  std::string text = "  pointer p0 { string a = \"\"; skip_chars(\"#\"); };\n";
  for (int i = 1; i <= n; ++i) {
    const std::string before = "p" + std::to_string(i - 1);
    text +=
        "  pointer p" + std::to_string(i) + " { string a = " + before + " + " + before + "; };\n";
  }
  return text;
}

// A template that fans out without a loop, or fetches a page at every pass of one, once kept the
// updater running for hours. Every step of a run now counts against one budget its pages give:
// the run ends, stores nothing, and the log and `nvdevice status` say what used the budget up.
TEST_F(DownloadRun, ATemplateThatFansOutOrFetchesInEveryPassEndsAtItsBudget) {
  struct Case {
    const char* what;
    std::string script;
    const char* reason;
  } cases[] = {
      {"24 maps",
       "main {\n" + FanningMaps(24) +
           "  string s = \"\";\n  open_url(\"http://\" + CityCode, \"p\");\n  s = m24[\"q\"];\n"
           "  add_day;\n}\n",
       "map lookups made more steps than its page allows"},
      {"31 pointers",
       "main {\n" + FanningPointers(31) +
           "  string s = \"\";\n  open_url(\"http://\" + CityCode, \"p\");\n  s = p31;\n"
           "  add_day;\n}\n",
       "pointer runs made more steps than its page allows"},
      {"a 200 KB page fetched at every pass",
       "main {\n  while (\".\") open_url(\"http://\" + CityCode, \"p\");\n  add_day;\n}\n",
       "downloads made more steps than its page allows"},
  };
  AddLocations({"fast"});
  const std::string page = "127.0.0.1:" + std::to_string(m_port) + "/repeat/200000/x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(UseOwnTemplate("fanout.cwf", c.script, page));
    RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000);
    EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
    EXPECT_NE(dltest::ReadLog().find(std::string("stopped: ") + c.reason), std::string::npos);
    EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
    std::string status;
    nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' status 2>&1", &status);
    EXPECT_NE(status.find("forecast download failed at"), std::string::npos) << status;
    EXPECT_NE(status.find(c.reason), std::string::npos) << status;
  }
}

// "Nimbova Abort Download" reaches a run deep inside a fan-out that its budget (a page of four
// million characters) would let run for minutes: the updater ends soon after, storing nothing.
TEST_F(DownloadRun, AnAbortStopsATemplateThatFansOut) {
  AddLocations({"fast"});
  const std::string base = "http://127.0.0.1:" + std::to_string(m_port);
  ASSERT_NO_FATAL_FAILURE(UseOwnTemplate(
      "fanout.cwf",
      "main {\n" + FanningMaps(40) + "  string s = \"\";\n  open_url(\"" + base +
          "/repeat/4000000/x\", \"p\");\n" + "  open_url(\"" + base +
          "/fast/loc1/forecast.html\", \"p\");\n" + "  s = m40[\"q\"];\n  add_day;\n}\n",
      "LOC1"));
  RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000, [&] {
    ASSERT_TRUE(WaitForRequests(1));
    BroadcastAbortDownload();
  });
  EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("failed - the download was stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("made more steps than its page allows"), std::string::npos) << log;
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
}

// A forecast page that keeps its answer alive a little at a time once held the run for minutes:
// the page ran on the location's own thread, where only the time without a byte limited it, and
// each byte restarted that. The run's deadline now ends such a page near its time-out (10 s), as
// a current-conditions page was ended, and the run stores nothing and says why.
TEST_F(DownloadRun, APageThatKeepsItsAnswerAliveEndsByTheTimeOut) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 10000));
  // One thread: the pool then gives its one location two time-outs, so that the page's own
  // deadline, not the pool's limit (one time-out with four threads, the same moment), ends it.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                     u"MultiThreadedMaximumThreads", 1));
  AddLocations({"fast"});
  const struct {
    const char* what;
    const char* path;
  } cases[] = {
      // 100,000 bytes announced, one sent every half second: 14 hours.
      {"a byte every half second", "/drip?announce=100000&every=500"},
      // An interim answer every half second for ten minutes.
      {"an interim answer every half second", "/processing?every=500&count=1200"},
  };
  int runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++runs;
    ASSERT_NO_FATAL_FAILURE(UseOwnTemplate(
        "alive.cwf", "main {\n  open_url(\"" + Base() + c.path + "\", \"p\");\n  add_day;\n}\n",
        "LOC1"));
    RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 100000);
    EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
    const std::string log = dltest::ReadLog();
    EXPECT_EQ(Count(log, "Forecast Data for \"LOC1\" failed - time-out after 10 s - nothing stored"), runs)
        << log;
    EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  }
}

// The reason a run's "stopped: " line of the log gives, or "" when there is none.
std::string StoppedReason(const std::string& log) {
  const size_t at = log.find("stopped: ");
  if (at == std::string::npos) return std::string();
  const size_t from = at + 9;
  return log.substr(from, log.find_first_of("\r\n", from) - from);
}

// Searches without case of a thousand-character text over a page of four million characters,
// sixty in each pass of a loop: each search once compared the text at every place of the page
// (seconds each), and the run's limits were asked only between passes, so that one pass kept the
// updater busy for minutes. A search now reads the page once and pays for what it reads; the run
// ends at a limit within seconds, and the log and `nvdevice status` name it.
TEST_F(DownloadRun, SearchesOverALargePageEndTheRunAtALimitInSeconds) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 20000));
  AddLocations({"fast"});
  // The text is longer than a line of a script may be: it is joined of two halves.
  std::string script = "main {\n  string half = \"" + std::string(500, 'a') +
                       "\";\n  string text = half + half + \"B\";\n"
                       "  open_url(\"http://\" + CityCode, \"page\");\n  add_day;\n"
                       "  while (\".\") {\n";
  for (int i = 0; i < 60; ++i) script += "    go_start; skip_to_text(text, false);\n";
  script += "  }\n}\n";
  ASSERT_NO_FATAL_FAILURE(UseOwnTemplate(
      "search.cwf", script, "127.0.0.1:" + std::to_string(m_port) + "/repeat/4000000/a"));
  RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 90000);
  EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
  const std::string log = dltest::ReadLog();
  const std::string reason = StoppedReason(log);
  EXPECT_TRUE(reason == "searches and skips walked more of the page than it allows" ||
              reason == "the run took longer than its time limit (40000 ms)")
      << log;
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  std::string status;
  nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' status 2>&1", &status);
  EXPECT_NE(status.find("forecast download failed at"), std::string::npos) << status;
  EXPECT_NE(status.find(": " + reason), std::string::npos) << status;
}

// A template file of two megabytes once took its parse tens of seconds and a hundred times its
// size in memory. It is refused before it is read, in words that name the file and its size.
TEST_F(DownloadRun, ATemplateFileLargerThanATemplateMayBeIsRefused) {
  AddLocations({"fast"});
  std::string script = "main {\n";
  while (script.size() < 2000000) script += "add_day;\n";
  script += "}\n";
  ASSERT_NO_FATAL_FAILURE(
      UseOwnTemplate("large.cwf", script, "127.0.0.1:" + std::to_string(m_port) + "/fast/loc1"));
  const std::string size = std::to_string(script.size());
  RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000);
  EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("templates\\large.cwf\" refused: " + size + " bytes, more than the 1048576"),
            std::string::npos)
      << log;
  EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
  std::string status;
  nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' status 2>&1", &status);
  EXPECT_NE(status.find("large.cwf\" is too large (" + size + " bytes, at most 1048576)"),
            std::string::npos)
      << status;
}

// Every parse error of a template showed in `nvdevice status` as "no data found in the answer"
// (the log had "Invalid Statement at line 2"), and a failed run was logged as "Unexpected Custom
// Weather feed error 17". The status and the log now give each failure's own reason; a run or a
// parse that reaches the memory bound is told by the bound's name.
TEST_F(DownloadRun, AFailedTemplateIsToldByItsOwnReason) {
  const std::string longValues = [] {
    std::string script =
        "main {\n  string h = \"" + std::string(512, 'x') + "\";\n  string a = h + h;\n";
    for (int i = 0; i < 20000; ++i) script += "  string v" + std::to_string(i) + " = a;\n";
    return script + "  add_day;\n}\n";
  }();
  const std::string shortStatements = [] {
    std::string script = "main {\n  string b = \"\";\n";
    while (script.size() + 64 < 1024 * 1024) script += "b=b;";
    return script + "\n}\n";
  }();
  const struct {
    const char* what;
    std::string script;
    const char* reason;
  } cases[] = {
      {"a misspelt statement", "main {\n  add_dya;\n}\n", "Invalid Statement at line 2"},
      {"values past the memory bound", longValues, "the template memory bound (32 MB) was reached"},
      {"nodes past the memory bound", shortStatements,
       "the template memory bound (32 MB) was reached at line "},
  };
  AddLocations({"fast"});
  const std::string page = "127.0.0.1:" + std::to_string(m_port) + "/fast/loc1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(UseOwnTemplate("bad.cwf", c.script, page));
    RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000);
    EXPECT_EQ(outcome.exitCode, 0) << "still running after " << outcome.elapsedMs << " ms";
    const std::string log = dltest::ReadLog();
    EXPECT_NE(log.find(std::string("failed - ") + c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("Unexpected Custom Weather feed error"), std::string::npos) << log;
    EXPECT_FALSE(ValueExists(LocationKey(1), u"WD001"));
    std::string status;
    nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' status 2>&1", &status);
    EXPECT_NE(status.find("forecast download failed at"), std::string::npos) << status;
    EXPECT_NE(status.find(c.reason), std::string::npos) << status;
    EXPECT_EQ(status.find("no data found in the answer"), std::string::npos) << status;
  }
}

// A person's template reads a page that takes its time, then offers a picture. Meanwhile the
// person edits the first map's address, deletes the last map and clears the location's Options.
// The run appends its map to the maps stored now and sets its one option bit: nothing of the copy
// it loaded is written back.
TEST_F(DownloadRun, APictureOfferedAfterASlowPageKeepsWhatThePersonStoredMeanwhile) {
  AddLocations({"fast"});
  const std::filesystem::path pages = std::filesystem::path(peers::TempDir()) / "held-pages";
  std::filesystem::create_directories(pages);
  // Held by the server until the test lets it go.
  std::ofstream(pages / "page.html@hold") << "hold: 0\n<html>today</html>";
  peers::Peer held;
  int heldPort = 0;
  ASSERT_TRUE(peers::StartHttpServer(&held, &heldPort, pages.string()));
  const std::string heldBase = "http://127.0.0.1:" + std::to_string(heldPort);
  ASSERT_NO_FATAL_FAILURE(
      UseOwnTemplate("picture.cwf",
                     "main {\n"
                     "  open_url(\"http://\" + CityCode + \"/page.html?hold=1\", \"page\");\n"
                     "  string imageURL0 = \"http://\" + CityCode + \"/radar.png\";\n"
                     "  add_day;\n"
                     "}\n",
                     "127.0.0.1:" + std::to_string(heldPort)));
  const std::u16string key = LocationKey(1);
  auto mapKey = [&](int n) { return key + u"\\Map" + nvtext::FromUtf8(std::to_string(n)); };
  auto mapUrl = [](int n) {
    return u"http://127.0.0.1/map" + nvtext::FromUtf8(std::to_string(n)) + u".png";
  };
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps", u"5"));
  for (int n = 0; n < 5; ++n) {
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, mapKey(n).c_str(), u"RadarImageURL",
                                        mapUrl(n).c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, mapKey(n).c_str(), u"Enable", 0));
  }

  RunOutcome outcome = Run(u"/manualdownloadweatherforecast 0", 60000, [&] {
    ASSERT_EQ(dltest::Fetch(heldBase + "/holds/began/1").body, "ok");
    // What the settings program stores while the page is held: the last map's key stays, as a
    // deletion leaves it.
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, mapKey(0).c_str(), u"RadarImageURL",
                               u"http://127.0.0.1/edited.png"));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps", u"4"));
    ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, key.c_str(), u"Options", 0));
    ASSERT_EQ(dltest::Fetch(heldBase + "/release").ok, true);
  });
  EXPECT_EQ(outcome.exitCode, 0) << dltest::ReadLog();

  std::u16string text;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, mapKey(0).c_str(), u"RadarImageURL", &text));
  EXPECT_EQ(nvtext::ToUtf8(text), "http://127.0.0.1/edited.png");
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps", &text));
  EXPECT_EQ(nvtext::ToUtf8(text), "5") << "the deleted map came back, or the offer was not stored";
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, mapKey(4).c_str(), u"RadarImageURL", &text));
  EXPECT_EQ(nvtext::ToUtf8(text), "http://127.0.0.1:" + std::to_string(heldPort) + "/radar.png");
  DWORD value = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, mapKey(4).c_str(), u"AutoAdded", &value) &&
              value == 1);
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, mapKey(4).c_str(), u"Enable", &value) && value == 1);
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, key.c_str(), u"Options", &value));
  EXPECT_EQ(value, (DWORD)LOCATION_OPTION_TEMPLATE_MAPS_ADDED);
  held.Stop();
}

// A run's steps share one deadline. A forecast page that stalls takes the weather pool's time
// limit, and the map pages after it each send a byte every half second: each map page used to
// wait out a time-out of its own, one after another, over a minute here. With the run shortened
// to 25 s, the maps get what the forecast left of it and the run ends by then.
TEST_F(DownloadRun, MapPagesAfterAStalledForecastEndByTheRunsDeadline) {
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 10000));
  AddLocations({"stall"});
  const std::u16string key = LocationKey(1);
  const int maps = 6;
  ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, key.c_str(), u"NumberOfMaps",
                                      nvtext::FromUtf8(std::to_string(maps)).c_str()));
  for (int m = 0; m < maps; ++m) {
    const std::u16string mapKey = key + u"\\Map" + nvtext::FromUtf8(std::to_string(m));
    const std::u16string url = nvtext::FromUtf8(
        Base() + "/drip?announce=100000&every=500&map=" + std::to_string(m));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, mapKey.c_str(), u"RadarImageURL",
                                        url.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, mapKey.c_str(), u"DisplayRadarImage", 1));
  }
  ASSERT_EQ(setenv("NIMBOVA_RUN_LIMIT_MS", "25000", 1), 0);
  RunOutcome outcome = Run(u"/manualdownload 0", 150000);
  unsetenv("NIMBOVA_RUN_LIMIT_MS");
  const std::string log = dltest::ReadLog();
  EXPECT_NE(outcome.exitCode, -1) << "still running after " << outcome.elapsedMs << " ms";
  // The run's 25 s and room for a machine under load; the pages one after another took 70 s.
  EXPECT_LT(outcome.elapsedMs, 45000u) << log;
  EXPECT_NE(log.find("DownloadMaps starting"), std::string::npos) << log;
  EXPECT_NE(log.find("DownloadMaps ending"), std::string::npos) << log;
}

}  // namespace
