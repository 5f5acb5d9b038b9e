// The updater's location object and its download threads: template downloads against a real
// HTTP server on loopback, the results and broadcasts they leave, AddDay's routing, the station
// thread tables, and stopping threads that hang (a server that never answers).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "core/time/RegistryTimeStamp.h"
#include "fetch/locations/UpdateNeed.h"
#include "fetch/locations/UpdaterLocation.h"
#include "fetch/locations/MetarDownload.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/template/FeedRunner.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterShell.h"

namespace {

const LPCWSTR kCode = u"FEEDTEST";

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(NV_TEST_DATA_DIR) + "/fixtures/feed/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// A fixture script with its server's port filled in, written to a device path.
// A fixture script with the test server's port and, where it names them, the weekdays of today
// and the two days after it (@DAY0@ to @DAY2@).
bool InstallScript(const std::string& fixture, int port, const std::u16string& path) {
  std::string text = ReadFixture(fixture);
  size_t at = text.find("@PORT@");
  if (at == std::string::npos) return false;
  text.replace(at, 6, std::to_string(port));
  SYSTEMTIME today;
  GetLocalTime(&today);
  for (int day = 0; day < 3; ++day) {
    const std::string mark = "@DAY" + std::to_string(day) + "@";
    at = text.find(mark);
    if (at != std::string::npos)
      text.replace(at, mark.size(), std::to_string((today.wDayOfWeek + day) % 7));
  }
  return WriteDeviceFile(path, text);
}

// The test server, whose pages can stall, and "\custom\stall.cwf" fetching from it.
bool StartStallingScript(peers::Peer* stall) {
  int port = 0;
  return peers::StartHttpServer(stall, &port) &&
         InstallScript("stall.cwf", port, u"\\custom\\stall.cwf");
}

int OsThreadCount() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) {
      int threads = -1;
      size_t used = 0;
      (void)ScanLeadingWholeNumber(line.c_str() + 8, 0, INT_MAX, &threads, &used);
      return threads;
    }
  return -1;
}

// Waits (bounded) until the process runs at most `count` threads.
bool WaitForThreadCount(int count, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (OsThreadCount() > count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Polls a state that no event announces (bounded).
template <class Done>
bool WaitUntil(Done done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

DWORD ReadDword(LPCWSTR key, LPCWSTR name, bool* present) {
  DWORD value = 0;
  *present = RegReadDword(HKEY_CURRENT_USER, key, name, &value);
  return value;
}

bool HasValue(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, key, name, &text);
}

using dltest::Count;

// The debug log once every line written so far has reached the file.
std::string FlushedLog() {
  static int markers = 0;
  std::string marker = "weather feed test marker " + std::to_string(++markers);
  LogMessage(u"%s", nvtext::FromUtf8(marker).c_str());
  EXPECT_TRUE(dltest::WaitForLog(marker));
  return dltest::ReadLog();
}

struct LocationDeleter {
  void operator()(CWeatherForecast* location) const { DestroyUpdaterLocation(location); }
};
using LocationPtr = std::unique_ptr<CWeatherForecast, LocationDeleter>;

class WeatherFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test before may have raised the process-wide abort flag on purpose.
    g_bAbortDownload.Clear();
    dltest::EnableDebugLog();
    DataPaths().Load();
    NVUpdateOptions().Load(nullptr);
    for (LPCWSTR folder :
         {u"\\program files", u"\\program files\\quelmor", u"\\program files\\quelmor\\nimbova",
          u"\\program files\\quelmor\\nimbova\\templates", u"\\custom"}) {
      CreateDirectoryW(folder, nullptr);
    }
    RegisterWindowMessages();
  }

  void StartPages() {
    ASSERT_TRUE(peers::StartHttpServer(&pages, &pagePort, NV_TEST_DATA_DIR "/fixtures/feed"));
  }

  // The default forecast script and a custom one, both over the fixture pages.
  void InstallForecastScripts() {
    ASSERT_TRUE(InstallScript("forecast.cwf", pagePort,
                              GetDefaultTemplatePath(TEMPLATE_DEFAULT_FORECAST).GetText()));
    ASSERT_TRUE(InstallScript("forecast.cwf", pagePort, u"\\custom\\custom.cwf"));
  }

  LocationPtr MakeLocation(int index) {
    LocationPtr location(CreateUpdaterLocation());
    location->SetCityCode(kCode);
    // Listed: a location's values are written under its key only while it is listed.
    (void)RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", kCode);
    location->SetCityName(u"Feedville");
    location->m_Index = index;
    location->m_Enabled = true;
    location->m_ManualTimezone = true;
    location->m_CurrentConditionsSource = 0;
    location->m_HistoricalSource = 0;
    EXPECT_TRUE(
        RegWriteDwordCreateKey(HKEY_CURRENT_USER, location->GetRegistryKey(), u"AutoUpdate", 1));
    return location;
  }

  // The highs of the location's forecast days, in list order.
  static std::vector<int> Highs(CWeatherForecast* location) {
    std::vector<int> highs;
    for (int i = 0; i < location->m_ForecastList.GetCount(); ++i) {
      const CWeatherRecord* r = location->m_ForecastList.GetRecord(i);
      if (r && r->TempHigh.IsValid()) highs.push_back(r->TempHigh.GetRounded(0));
    }
    return highs;
  }

  peers::Peer pages;
  int pagePort = 0;
};

TEST_F(WeatherFeedTest, ForecastThroughTheCustomTemplateSavesDaysResultAndBroadcasts) {
  StartPages();
  InstallForecastScripts();
  for (int index : {0, 1}) {  // without a list, location 0 is the home location
    SCOPED_TRACE(index);
    LocationPtr location = MakeLocation(index);
    location->m_ForecastSource = 3;
    CWeatherFeed* feed = GetFeed(location.get());
    feed->SetCustomForecastTemplate(u"  \\custom\\custom.cwf ");
    feed->SetCustomForecastCityCode(u"customcode");
    EXPECT_TRUE(RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));

    sigtest::Receiver receiver;
    CStopFlag started;
    bool updated = false;
    int result = 0;
    EXPECT_TRUE(feed->DownloadForecastWeather(60000, false, &started, &updated, &result, Deadline::In(120000)));
    EXPECT_TRUE(started.IsSet());
    EXPECT_TRUE(updated);
    EXPECT_EQ(result, 200);
    EXPECT_EQ(Highs(location.get()), (std::vector<int>{28, 29, 31}));
    EXPECT_TRUE(HasValue(location->GetRegistryKey(), u"WD001"));
    EXPECT_TRUE(HasValue(location->GetRegistryKey(), LOCATION_VALUE_FORECAST_TIMESTAMP));
    bool present = false;
    EXPECT_EQ(ReadDword(location->GetRegistryKey(), u"DownloadResult", &present), 200u);
    EXPECT_TRUE(present);
    EXPECT_EQ(location->m_DownloadResult, 200);

    BroadcastUpdateFinished();  // everything posted before it has arrived once it has
    ASSERT_TRUE(receiver.WaitFor(m_NV_Msg_UpdateFinished));
    bool stage4 = false;
    for (const sigtest::Received& r : receiver.Of(m_NV_Msg_Updating)) stage4 |= r.wParam == 4;
    EXPECT_TRUE(stage4);
    std::vector<sigtest::Received> reloads = receiver.Of(m_NV_Msg_Reload);
    ASSERT_EQ(reloads.size(), 1u);
    EXPECT_EQ((int)reloads[0].wParam, index);
    EXPECT_EQ(receiver.Got(m_NV_Msg_HomeLocationForecastUpdated), index == 0);
  }
}

// The days and their stamp are stored in one change; what another copy of the location reads
// back is what the downloading one holds: the same days, the same stamp, and so a fresh forecast.
TEST_F(WeatherFeedTest, TheStoredForecastAndStampReadBackAsTheDownloadLeftThem) {
  StartPages();
  InstallForecastScripts();
  LocationPtr location = MakeLocation(1);
  location->m_ForecastSource = 2;
  bool updated = false;
  int result = 0;
  ASSERT_TRUE(
      GetFeed(location.get())->DownloadForecastWeather(60000, false, nullptr, &updated, &result, Deadline::In(120000)));

  SYSTEMTIME stored = {};
  ASSERT_TRUE(RegReadUserTimeStamp(nullptr, location->GetRegistryKey(),
                                   LOCATION_VALUE_FORECAST_TIMESTAMP, &stored));
  const SYSTEMTIME& held = location->m_ForecastTimeStamp;
  EXPECT_EQ((std::vector<int>{stored.wYear, stored.wMonth, stored.wDay, stored.wHour,
                              stored.wMinute, stored.wSecond}),
            (std::vector<int>{held.wYear, held.wMonth, held.wDay, held.wHour, held.wMinute,
                              held.wSecond}));

  LocationPtr copy = MakeLocation(1);
  copy->m_ForecastSource = 2;
  ASSERT_TRUE(copy->LoadStoredWeather(nullptr, false));
  // Days already past when read back are left out, so only the newest are compared.
  const std::vector<int> heldHighs = Highs(location.get()), readHighs = Highs(copy.get());
  ASSERT_FALSE(readHighs.empty());
  ASSERT_LE(readHighs.size(), heldHighs.size());
  EXPECT_TRUE(std::equal(readHighs.rbegin(), readHighs.rend(), heldHighs.rbegin()));
  const SYSTEMTIME& read = copy->m_ForecastTimeStamp;
  EXPECT_EQ((std::vector<int>{read.wYear, read.wMonth, read.wDay, read.wHour, read.wMinute,
                              read.wSecond}),
            (std::vector<int>{held.wYear, held.wMonth, held.wDay, held.wHour, held.wMinute,
                              held.wSecond}));
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_FALSE(IsUpdateNeeded(copy->GetForecastUpdateState(now), true));
}

TEST_F(WeatherFeedTest, ForecastSourceChoosesTheTemplates) {
  StartPages();
  InstallForecastScripts();
  struct Case {
    int source;
    bool customPageExists;
    bool defaultScriptExists;
    bool ok;
    std::vector<int> highs;
    int runs;  // template runs started
  };
  const Case cases[] = {
      // 1: the default template (the custom settings are replaced by it).
      {1, true, true, true, {18, 20, 22}, 1},
      // 1: a failed run is followed by the run of the default template.
      {1, true, false, false, {}, 0},
      // 2: only the default template, whatever is configured.
      {2, true, true, true, {18, 20, 22}, 1},
      // 3: only the custom template; its failure does not fall back.
      {3, true, true, true, {28, 29, 31}, 1},
      {3, false, true, false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << " custom " << c.customPageExists
                                    << " default " << c.defaultScriptExists);
    std::u16string defaultPath = GetDefaultTemplatePath(TEMPLATE_DEFAULT_FORECAST).GetText();
    if (c.defaultScriptExists) {
      ASSERT_TRUE(InstallScript("forecast.cwf", pagePort, defaultPath));
    } else {
      DeleteFileW(defaultPath.c_str());
    }
    LocationPtr location = MakeLocation(1);
    EXPECT_TRUE(RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));
    location->m_ForecastSource = c.source;
    CWeatherFeed* feed = GetFeed(location.get());
    feed->SetCustomForecastTemplate(u"\\custom\\custom.cwf");
    feed->SetCustomForecastCityCode(c.customPageExists ? u"customcode" : u"nosuchpage");
    std::string before = FlushedLog();
    bool updated = false;
    int result = 0;
    EXPECT_EQ(feed->DownloadForecastWeather(60000, false, nullptr, &updated, &result, Deadline::In(120000)), c.ok);
    EXPECT_EQ(Highs(location.get()), c.highs);
    EXPECT_EQ(result, c.ok ? 200 : 400);
    bool present = false;
    ReadDword(location->GetRegistryKey(), u"DownloadResult", &present);
    EXPECT_EQ(present, c.ok);
    std::string log = FlushedLog().substr(before.size());
    EXPECT_EQ(Count(log, "Forecast Data for \"FEEDTEST\" using code"), c.runs);
    if (c.source == 1 && !c.defaultScriptExists) {
      // Both runs looked for the default script.
      EXPECT_EQ(Count(log, "Forecast Weather template file"), 2);
    }
    // The location's own data is cleared for the next case.
    location->ClearWeatherData(true);
  }
}

TEST_F(WeatherFeedTest, AutomaticUpdateOfAFreshForecastWritesNothing) {
  StartPages();
  InstallForecastScripts();
  LocationPtr location = MakeLocation(1);
  location->m_ForecastSource = 2;
  CWeatherFeed* feed = GetFeed(location.get());
  int result = 0;
  bool updated = false;
  ASSERT_TRUE(feed->DownloadForecastWeather(60000, false, nullptr, &updated, &result, Deadline::In(120000)));
  ASSERT_TRUE(
      RegDeleteValueByName(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, location->GetRegistryKey(), u"WD001"));

  CStopFlag started;
  updated = false;
  result = 0;
  EXPECT_TRUE(feed->DownloadForecastWeather(60000, true, &started, &updated, &result, Deadline::In(120000)));
  EXPECT_EQ(result, 200);
  EXPECT_FALSE(started.IsSet());
  EXPECT_FALSE(updated);
  bool present = true;
  ReadDword(location->GetRegistryKey(), u"DownloadResult", &present);
  EXPECT_FALSE(present);
  EXPECT_FALSE(HasValue(location->GetRegistryKey(), u"WD001"));
  EXPECT_TRUE(dltest::WaitForLog(
      "DownloadForecastWeather for FEEDTEST - automatic update - does not need updating"));

  // A manual request downloads the fresh forecast again.
  EXPECT_TRUE(feed->DownloadForecastWeather(60000, false, &started, &updated, &result, Deadline::In(120000)));
  EXPECT_TRUE(started.IsSet());
  EXPECT_TRUE(HasValue(location->GetRegistryKey(), u"WD001"));
}

TEST_F(WeatherFeedTest, ForecastThreadRunsTheDownloadAndClearsItsHandle) {
  StartPages();
  InstallForecastScripts();
  LocationPtr location = MakeLocation(1);
  location->m_ForecastSource = 2;
  CWeatherFeed* feed = GetFeed(location.get());
  CStopFlag started;
  ASSERT_TRUE(feed->StartForecastThread(60000, false, &started, Deadline::In(120000)));
  EXPECT_TRUE(feed->ForecastThreadExists());
  EXPECT_FALSE(feed->StartForecastThread(60000, false, &started, Deadline::In(120000)));  // one at a time
  EXPECT_EQ(feed->ForecastStarts, 1);
  ASSERT_TRUE(
      dltest::WaitForLog("CWeatherFeed::DownloadForecastThread for FEEDTEST completed", 20000));
  EXPECT_FALSE(feed->ForecastThreadExists());
  EXPECT_TRUE(feed->ForecastSucceeded);
  EXPECT_EQ(feed->ForecastResult, 200);
  EXPECT_TRUE(feed->ForecastUpdated);
  EXPECT_TRUE(started.IsSet());
}

TEST_F(WeatherFeedTest, CurrentConditionsFromTheTemplateOnly) {
  StartPages();
  ASSERT_TRUE(InstallScript("current.cwf", pagePort, u"\\custom\\current.cwf"));
  LocationPtr location = MakeLocation(1);
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  // A station that would be downloaded if the source used stations.
  CStationRecord station;
  station.SetCode(u"EDDF");
  location->AddICAOStation(station, false);
  CWeatherFeed* feed = GetFeed(location.get());
  feed->SetCustomCurrentTemplate(u"\\custom\\current.cwf");
  feed->SetCustomCurrentCityCode(u"FEEDTEST");
  EXPECT_TRUE(RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));

  CStopFlag started;
  bool updated = false;
  int result = 0;
  EXPECT_FALSE(feed->DownloadCurrentWeather(4, 20000, false, &started, &updated, &result, Deadline::In(120000)));
  EXPECT_EQ(feed->CurrentResult, 200);
  EXPECT_EQ(result, 200);
  bool present = false;
  EXPECT_EQ(ReadDword(location->GetRegistryKey(), u"DownloadResult", &present), 200u);
  EXPECT_TRUE(present);
  EXPECT_TRUE(HasValue(location->GetRegistryKey(), LOCATION_VALUE_CC_TIMESTAMP));
  EXPECT_TRUE(location->m_CurrentRecord.Temperature.IsValid());
  EXPECT_EQ(location->m_CurrentRecord.Temperature.GetRounded(0), 21);
  EXPECT_FALSE(feed->CurrentThreadExists());
  std::string log = FlushedLog();
  EXPECT_EQ(Count(log, "CWeatherFeed::StartCurrentConditionsThread for FEEDTEST"), 1);
  EXPECT_EQ(Count(log, "DownloadAllMETARS"), 0);

  EXPECT_FALSE(HasValue(location->GetRegistryKey(), u"CurrentConditionsDownloadFailure"));

  // A template that fails leaves the stored result and the time stamp of what is shown alone,
  // and keeps why for the status report.
  EXPECT_TRUE(RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));
  EXPECT_TRUE(
      RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), LOCATION_VALUE_CC_TIMESTAMP));
  feed->SetCustomCurrentCityCode(u"nosuchpage");
  EXPECT_FALSE(feed->DownloadCurrentWeather(4, 20000, false, &started, &updated, &result, Deadline::In(120000)));
  EXPECT_EQ(feed->CurrentResult, 400);
  EXPECT_EQ(result, 400);
  ReadDword(location->GetRegistryKey(), u"DownloadResult", &present);
  EXPECT_FALSE(present);
  EXPECT_FALSE(HasValue(location->GetRegistryKey(), LOCATION_VALUE_CC_TIMESTAMP));
  EXPECT_TRUE(HasValue(location->GetRegistryKey(), u"CurrentConditionsDownloadFailure"));
  EXPECT_EQ(Count(FlushedLog(), "Current Conditions Data for \"FEEDTEST\" failed - "), 1);
}

TEST_F(WeatherFeedTest, AddDayPlacesRecordsByKind) {
  LocationPtr location = MakeLocation(1);
  location->LoadStoredWeather(nullptr, true);
  CWeatherFeed* feed = GetFeed(location.get());
  SYSTEMTIME now;
  GetSystemTime(&now);

  auto record = [&](int year, int month, int day, int hour) {
    auto r = std::make_unique<CWeatherRecord>();
    r->Time = now;
    r->Time.wYear = (WORD)year;
    r->Time.wMonth = (WORD)month;
    r->Time.wDay = (WORD)day;
    r->Time.wHour = (WORD)hour;
    r->Time.wMinute = 0;
    r->Time.wSecond = 0;
    r->Time.wMilliseconds = 0;
    return r;
  };

  // A monthly average goes to the historical list whatever the mode.
  for (int mode : {(int)TEMPLATE_KIND_CURRENT, (int)TEMPLATE_KIND_FORECAST, 0}) {
    feed->AddDayMode = mode;
    auto average = record(0, 7, 0, 0);
    average->TempHigh.Set(25.0 + mode, 0);
    EXPECT_FALSE(feed->AddDay(*average));
  }
  ASSERT_EQ(location->m_HistoricalList.GetCount(), 1);  // merged into one July
  EXPECT_EQ(location->m_HistoricalList.GetRecord(0)->Time.wMonth, 7);

  // Year 0 month 0 is dropped.
  auto invalid = record(0, 0, 0, 0);
  invalid->TempHigh.Set(10.0, 0);
  EXPECT_FALSE(feed->AddDay(*invalid));
  EXPECT_EQ(location->m_HistoricalList.GetCount(), 1);
  EXPECT_TRUE(dltest::WaitForLog("AddDay - invalid date"));

  // A forecast day without a high takes the stored day's high; an hourly record stays as given.
  feed->AddDayMode = TEMPLATE_KIND_FORECAST;
  auto first = record(now.wYear, now.wMonth, now.wDay, 0);
  first->TempHigh.Set(30.0, 0);
  first->TempLow.Set(15.0, 0);
  first->Icon = 32;
  EXPECT_TRUE(feed->AddDay(*first));
  auto second = record(now.wYear, now.wMonth, now.wDay, 0);
  second->TempLow.Set(12.0, 0);
  second->Icon = 30;
  EXPECT_TRUE(feed->AddDay(*second));
  EXPECT_TRUE(second->TempHigh.IsValid());
  EXPECT_EQ(second->TempHigh.GetRounded(0), 30);
  EXPECT_EQ(second->TempLow.GetRounded(0), 12);
  auto hourly = record(now.wYear, now.wMonth, now.wDay, 15);
  hourly->HasTimeOfDay = true;
  hourly->Temperature.Set(22.0, 0);
  EXPECT_TRUE(feed->AddDay(*hourly));
  EXPECT_FALSE(hourly->TempHigh.IsValid());
  EXPECT_FALSE(hourly->TempLow.IsValid());

  // Current conditions go into the location's own record.
  feed->AddDayMode = TEMPLATE_KIND_CURRENT;
  auto current = record(now.wYear, now.wMonth, now.wDay, now.wHour);
  current->Temperature.Set(17.0, 0);
  EXPECT_TRUE(feed->AddDay(*current));
  EXPECT_EQ(location->m_CurrentRecord.Temperature.GetRounded(0), 17);
  EXPECT_FALSE(location->m_CurrentRecord.FromList);

  // A mode that wants nothing.
  feed->AddDayMode = 0;
  auto unwanted = record(now.wYear, now.wMonth, now.wDay, 0);
  EXPECT_FALSE(feed->AddDay(*unwanted));
  EXPECT_TRUE(dltest::WaitForLog("AddDay - does not want any data"));

  EXPECT_EQ(CWeatherFeed::GetSkyTextIdForIcon(49), 32001);
  EXPECT_EQ(CWeatherFeed::GetSkyTextIdForIcon(-1), 32001);
  EXPECT_EQ(CWeatherFeed::GetSkyTextIdForIcon(5), 32031);
}

TEST_F(WeatherFeedTest, StationThreadsKeepToTheMaximumAndTheTimeLimit) {
  LocationPtr location = MakeLocation(1);
  location->m_CurrentConditionsSource = CC_SOURCE_CHOSEN_STATION;
  const LPCWSTR codes[] = {u"EDDA", u"EDDB", u"EDDC", u"EDDD", u"EDDE"};
  for (LPCWSTR code : codes) {
    CStationRecord station;
    station.SetCode(code);
    location->AddICAOStation(station, false);
  }
  CWeatherFeed* feed = GetFeed(location.get());

  // Each station thread sleeps a second before its download, so within half a second only the
  // first two get a thread; the others keep result 0.
  ASSERT_TRUE(feed->StartAllMETARThreads(2, 500, Deadline::In(120000)));
  EXPECT_EQ(feed->GetMetarStationCount(), 5);
  EXPECT_EQ(feed->GetMetarRunning(), 2);
  EXPECT_TRUE(feed->MetarThreadExists(0));
  EXPECT_TRUE(feed->MetarThreadExists(1));
  for (int i = 2; i < 5; ++i) {
    EXPECT_FALSE(feed->MetarThreadExists(i));
    EXPECT_EQ(feed->GetMetarResult(i), 0);
  }
  // The station download is not built yet: both end with E_FAIL and clear their handles.
  ASSERT_TRUE(WaitUntil([&] { return feed->GetMetarRunning() == 0; }, 5000));
  EXPECT_EQ((unsigned)feed->GetMetarResult(0), 0x80004005u);
  EXPECT_EQ((unsigned)feed->GetMetarResult(1), 0x80004005u);
  EXPECT_FALSE(feed->MetarThreadExists(0));
  EXPECT_TRUE(feed->AbortDownloadAllMETARs());
  EXPECT_EQ(feed->GetMetarStationCount(), 0);

  // A whole run over two stations that both fail: not complete, no time stamp (nothing was
  // stored), the reason kept for the status, tables freed.
  location->ClearICAOStations(false);
  for (int i = 0; i < 2; ++i) {
    CStationRecord station;
    station.SetCode(codes[i]);
    location->AddICAOStation(station, false);
  }
  EXPECT_TRUE(
      RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), LOCATION_VALUE_CC_TIMESTAMP));
  bool any = false;
  EXPECT_FALSE(feed->DownloadAllMETARS(4, 5000, &any, Deadline::In(120000)));
  EXPECT_FALSE(any);
  EXPECT_FALSE(HasValue(location->GetRegistryKey(), LOCATION_VALUE_CC_TIMESTAMP));
  std::u16string failure;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"CurrentConditionsDownloadFailure",
                            &failure));
  EXPECT_NE(failure.find(u"no station report (EDDA: "), std::u16string::npos) << nvtext::ToUtf8(failure);
  EXPECT_EQ(feed->GetMetarStationCount(), 0);
  EXPECT_TRUE(dltest::WaitForLog("DownloadAllMETARS for FEEDTEST - EDDA failed with 0x80004005"));

  // Stopped while their threads still sleep: they end by themselves, nothing left behind.
  ASSERT_TRUE(feed->StartAllMETARThreads(4, 5000, Deadline::In(120000)));
  EXPECT_EQ(feed->GetMetarRunning(), 2);
  EXPECT_TRUE(feed->AbortDownloadAllMETARs());
  EXPECT_EQ(feed->GetMetarStationCount(), 0);
  EXPECT_EQ(feed->GetMetarRunning(), 0);
}

// Two stations fail, the first with 404 at each source, the second with a 503 that comes last.
// The first station's failure once was told with the status the station threads wrote last,
// whichever station's that was; each station's failure is now told with its own.
TEST_F(WeatherFeedTest, AStationsFailureIsToldWithItsOwnStatus) {
  const std::filesystem::path root = std::filesystem::path(peers::TempDir()) / "metar-failures";
  std::filesystem::create_directories(root / "api/data");
  // The second station's last source answers 503 and holds its answer until released.
  std::ofstream(root / "api/data/taf@ids=EDDB", std::ios::binary) << "status: 503\nhold: 0\nbusy";
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port, root.string()));
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  for (LPCWSTR setting : {METAR_SERVER_AVIATION_DATA, METAR_SERVER_STATION_FILES})
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting,
                                        nvtext::FromUtf8(base).c_str()));
  StartMetarRun(-1);

  LocationPtr location = MakeLocation(1);
  location->m_CurrentConditionsSource = CC_SOURCE_CHOSEN_STATION;
  for (LPCWSTR code : {u"EDDA", u"EDDB"}) {
    CStationRecord station;
    station.SetCode(code);
    location->AddICAOStation(station, false);
  }
  CWeatherFeed* feed = GetFeed(location.get());
  // The second station's 503 is let go once the first station has ended with its 404s.
  std::thread release([&] {
    EXPECT_EQ(peers::AskHttpServer(base + "/holds/began/1"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return feed->GetMetarResult(0) != 0; }, 60000));
    peers::AskHttpServer(base + "/release");
  });
  bool any = true;
  EXPECT_FALSE(feed->DownloadAllMETARS(4, 90000, &any, Deadline::In(120000)));
  release.join();
  EXPECT_FALSE(any);
  std::u16string failure;
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, location->GetRegistryKey(), u"CurrentConditionsDownloadFailure",
                            &failure));
  const std::string told = nvtext::ToUtf8(failure);
  EXPECT_NE(told.find(" no station report (EDDA: HTTP 404)"), std::string::npos) << told;
  // The feed's last status is the last page's, the 503.
  EXPECT_EQ(*feed->LastMetarStatus.Lock(), 503);
}

TEST_F(WeatherFeedTest, TheTemplateThreadCountsAgainstTheStationMaximum) {
  peers::Peer stall;
  ASSERT_TRUE(StartStallingScript(&stall));
  // Five stations and a time limit shorter than a station thread's first sleep: exactly the
  // threads the maximum allows are started, and each ends early when the run stops them.
  struct Case {
    int source;
    int started;
  };
  for (const Case& c : {Case{CC_SOURCE_CHOSEN_OR_OWN, 3}, Case{CC_SOURCE_CHOSEN_STATION, 4}}) {
    SCOPED_TRACE(c.source);
    LocationPtr location = MakeLocation(1);
    location->m_CurrentConditionsSource = c.source;
    for (LPCWSTR code : {u"EDDA", u"EDDB", u"EDDC", u"EDDD", u"EDDE"}) {
      CStationRecord station;
      station.SetCode(code);
      location->AddICAOStation(station, false);
    }
    CWeatherFeed* feed = GetFeed(location.get());
    feed->SetCustomCurrentTemplate(u"\\custom\\stall.cwf");
    feed->SetCustomCurrentCityCode(u"stall");
    std::string before = FlushedLog();
    int result = 0;
    EXPECT_FALSE(feed->DownloadCurrentWeather(4, 600, false, nullptr, nullptr, &result, Deadline::In(120000)));
    EXPECT_FALSE(feed->CurrentThreadExists());
    location.reset();  // every thread has ended once the location is gone
    std::string log = FlushedLog().substr(before.size());
    EXPECT_EQ(Count(log, "CWeatherFeed::DownloadMETARThread for FEEDTEST stopping early"),
              c.started);
    EXPECT_EQ(Count(log, "DownloadMETARForStation"), 0);
    EXPECT_EQ(Count(log, "CWeatherFeed::StartCurrentConditionsThread"),
              c.source == CC_SOURCE_CHOSEN_OR_OWN ? 1 : 0);
  }
}

TEST_F(WeatherFeedTest, AbortOfAStalledForecastEndsPromptly) {
  peers::Peer stall;
  ASSERT_TRUE(StartStallingScript(&stall));
  FlushedLog();  // the log's writer runs from here on
  const int baseline = OsThreadCount();

  LocationPtr location = MakeLocation(1);
  location->m_ForecastSource = 3;
  location->m_CurrentConditionsSource = CC_SOURCE_OWN_RECORD;
  CWeatherFeed* feed = GetFeed(location.get());
  feed->SetCustomForecastTemplate(u"\\custom\\stall.cwf");
  feed->SetCustomForecastCityCode(u"stall");
  EXPECT_TRUE(RegClearValue(HKEY_CURRENT_USER, location->GetRegistryKey(), u"DownloadResult"));

  ASSERT_TRUE(feed->StartForecastThread(60000, false, nullptr, Deadline::In(120000)));
  ASSERT_TRUE(dltest::WaitForLog("Forecast Data for \"FEEDTEST\" using code \"stall\"", 10000));
  DWORD start = GetTickCount();
  feed->SignalStopForecast();
  EXPECT_TRUE(feed->AbortDownloadForecastWeatherThread());
  EXPECT_FALSE(feed->ForecastThreadExists());
  // The stopped run ends by itself without saving anything.
  ASSERT_TRUE(
      dltest::WaitForLog("CWeatherFeed::DownloadForecastThread for FEEDTEST completed", 5000));
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_FALSE(feed->ForecastSucceeded);
  EXPECT_NE(feed->ForecastResult, 200);
  bool present = true;
  ReadDword(location->GetRegistryKey(), u"DownloadResult", &present);
  EXPECT_FALSE(present);

  // The process abort flag ends a stalled current-conditions wait as well.
  feed->SetCustomCurrentTemplate(u"\\custom\\stall.cwf");
  feed->SetCustomCurrentCityCode(u"stall");
  std::thread raise([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    g_bAbortDownload.Set();
  });
  start = GetTickCount();
  int result = 0;
  EXPECT_FALSE(feed->DownloadCurrentWeather(4, 60000, false, nullptr, nullptr, &result, Deadline::In(120000)));
  raise.join();
  EXPECT_LT(GetTickCount() - start, 5000u);
  ReadDword(location->GetRegistryKey(), u"DownloadResult", &present);
  EXPECT_FALSE(present);

  location.reset();
  EXPECT_TRUE(WaitForThreadCount(baseline, 5000))
      << OsThreadCount() << " threads, " << baseline << " before";
}

TEST_F(WeatherFeedTest, DestroyingALocationStopsItsRunningThreads) {
  peers::Peer stall;
  ASSERT_TRUE(StartStallingScript(&stall));
  FlushedLog();  // the log's writer runs from here on
  const int baseline = OsThreadCount();

  LocationPtr location = MakeLocation(1);
  location->m_ForecastSource = 3;
  location->m_HistoricalSource = 3;
  location->m_CurrentConditionsSource = CC_SOURCE_CHOSEN_OR_OWN;
  for (LPCWSTR code : {u"EDDA", u"EDDB"}) {
    CStationRecord station;
    station.SetCode(code);
    location->AddICAOStation(station, false);
  }
  CWeatherFeed* feed = GetFeed(location.get());
  for (int which = 0; which < 6; which += 2) {
    location->SetCustomTemplate(which, u"\\custom\\stall.cwf");
    location->SetCustomTemplate(which + 1, u"stall");
  }
  ASSERT_TRUE(feed->StartForecastThread(60000, false, nullptr, Deadline::In(120000)));
  ASSERT_TRUE(feed->StartHistoricalThread(60000, false, nullptr, Deadline::In(120000)));
  ASSERT_TRUE(feed->StartCurrentConditionsThread(Deadline::In(120000)));
  ASSERT_TRUE(feed->StartAllMETARThreads(4, 5000, Deadline::In(120000)));
  ASSERT_TRUE(dltest::WaitForLog("Forecast Data for \"FEEDTEST\" using code \"stall\"", 10000));

  DWORD start = GetTickCount();
  location.reset();
  EXPECT_LT(GetTickCount() - start, 4000u);
  EXPECT_TRUE(WaitForThreadCount(baseline, 5000))
      << OsThreadCount() << " threads, " << baseline << " before";
}

}  // namespace
