// The real nvupdater killed (SIGKILL, no chance to tidy up) at moments of a download on loopback
// that the test picks from the server's events: when a location's forecast request has reached
// the server, in the middle of its answer, and once the answer is whole (the updater then reads
// and stores it). After each kill every location's forecast list must be the whole list of the
// download before or the whole list of this one, never a mix, and no updater marker may be left
// behind (the console's busy state ends on that alone). A last run to the end must then store
// the new lists as if nothing had happened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/UpdaterProtocol.h"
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

namespace fs = std::filesystem;

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kTemplates[] = u"\\program files\\quelmor\\nimbova\\templates\\";
const char kServiceHost[] = "https://api.open-meteo.com";
constexpr const char* kFixtures = NV_SOURCE_DIR "/fetch/tests/template/fixtures/outside";

// The default locations and the latitude that picks each one's forecast answer.
struct Place {
  const char16_t* code;
  const char* latitude;
};
const Place kPlaces[] = {{u"UKXX0085", "51.5000"}, {u"USNY0996", "40.6700"}, {u"ASXX0112", "-33.8700"}};
constexpr int kPlaceCount = 3;

// A location's forecast list as stored: value name to text.
using List = std::map<std::u16string, std::u16string>;

List StoredForecast(const std::u16string& code) {
  List list;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, loctest::Key(code).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return list;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    static char16_t data[32768];
    DWORD size = sizeof data;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) !=
        ERROR_SUCCESS)
      break;
    const std::u16string text(name, nameLength);
    if (text.size() < 3 || text.compare(0, 2, u"WD") != 0 || type != REG_SZ) continue;
    list[text] = std::u16string(data, size / 2).c_str();
  }
  RegCloseKey(key);
  return list;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UpdaterKill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    // The answers are rewritten between runs, so the server serves a copy of its own.
    m_root = fs::path(peers::TempDir()) / "outside";
    fs::copy(kFixtures, m_root, fs::copy_options::recursive);
    for (int i = 0; i < kPlaceCount; ++i) m_answers[i] = ReadFile(ForecastFile(i));
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &m_port, m_root.string()));
    const std::u16string check = nvtext::FromUtf8(Base() + "/one");
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                          check.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"connected");
    for (const char* name : {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"})
      ASSERT_NO_FATAL_FAILURE(InstallTemplate(name));
    loctest::SetClock(timetest::Time(2026, 12, 14, 12, 0));
  }

  void TearDown() override { m_server.Stop(); }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  fs::path ForecastFile(int place) const {
    return m_root / "v1" / (std::string("forecast@latitude=") + kPlaces[place].latitude + "@hourly");
  }

  // The shipped template as it is, with the service's address pointed at the test server.
  void InstallTemplate(const std::string& name) {
    std::string text = ReadFile(std::string(NV_SOURCE_DIR) + "/data/templates/" + name);
    ASSERT_NE(text.find(kServiceHost), std::string::npos) << name;
    for (size_t at = text.find(kServiceHost); at != std::string::npos; at = text.find(kServiceHost, at))
      text.replace(at, sizeof(kServiceHost) - 1, Base());
    const std::string host = peers::TempDir() + "/" + name;
    std::ofstream(host, std::ios::binary) << text;
    ASSERT_TRUE(nvtest::InstallIntoDevice(host, kTemplates + nvtext::FromUtf8(name)));
  }

  // Which answer each place is served: its own (0) or the next place's (1), so that the two
  // downloads store lists that differ in every record. A hold line (bytes sent before the answer
  // holds) goes in front of the place's answer when one is given.
  void Serve(int place, int answer, int hold = -1) {
    const std::string& body = m_answers[(place + answer) % kPlaceCount];
    std::ofstream out(ForecastFile(place), std::ios::binary | std::ios::trunc);
    if (hold >= 0) out << "hold: " << hold << "\n";
    out << body;
  }

  size_t AnswerSize(int place, int answer) const { return m_answers[(place + answer) % kPlaceCount].size(); }

  bool Start(const std::u16string& commandLine, PROCESS_INFORMATION* pi) {
    std::u16string line = commandLine;
    return CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, pi);
  }

  // Runs the updater with the command line until it ends; its exit code.
  long RunToTheEnd(const std::u16string& commandLine) {
    PROCESS_INFORMATION pi = {};
    if (!Start(commandLine, &pi)) return -1;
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

  std::string Ask(const std::string& page) { return dltest::Fetch(Base() + page).body; }

  fs::path m_root;
  std::string m_answers[kPlaceCount];
  peers::Peer m_server;
  int m_port = 0;
};

}  // namespace

namespace {

std::string Describe(const List& list) {
  std::string text;
  for (const auto& [name, value] : list) text += nvtext::ToUtf8(name) + "=" + nvtext::ToUtf8(value).substr(0, 40) + "\n";
  return text;
}

}  // namespace

// Its rounds are dealt to 6 tests, so that each stays short on a busy machine.
constexpr int kUpdaterKillShards = 6;
class UpdaterKillRounds : public UpdaterKill, public ::testing::WithParamInterface<int> {};

TEST_P(UpdaterKillRounds, AKilledDownloadLeavesEachListWholeAndNoMarker) {
  ASSERT_EQ(RunToTheEnd(u"/configuredefaultlocations"), 0);
  // A manual download of forecasts alone: the rest of a run (pictures, quakes, the clock, current
  // conditions) has nothing to do with the lists and would only make each round slower.
  NVUpdateOptions().Load(nullptr);
  NVUpdateOptions().SetImagesEnabled(false, false, false);
  NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
  NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
  NVUpdateOptions().SetCurrentConditionsEnabled(false, false, false);
  ASSERT_EQ(nvtext::ToUtf8(loctest::GetString(NV_REGISTRY_KEY, u"CityCode3")), "ASXX0112");

  // The list each answer stores over the other's, from whole downloads: the one and the other
  // answer that every location may hold after a kill.
  List lists[kPlaceCount][2];
  for (int answer : {1, 0, 1}) {
    for (int p = 0; p < kPlaceCount; ++p) Serve(p, answer);
    ASSERT_EQ(RunToTheEnd(u"/manualdownload"), 0) << dltest::ReadLog();
    for (int p = 0; p < kPlaceCount; ++p) lists[p][answer] = StoredForecast(kPlaces[p].code);
  }
  for (int p = 0; p < kPlaceCount; ++p) {
    ASSERT_GE(lists[p][0].size(), 10u) << Describe(lists[p][0]);
    ASSERT_NE(lists[p][0], lists[p][1]);
  }

  int stored[kPlaceCount] = {1, 1, 1};
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int holds = 0;
  constexpr int kRounds = 6;
  for (int round = GetParam(); round < kRounds; round += kUpdaterKillShards) {
    // Which place's answer holds, and where: at its start (the request has reached the server),
    // inside it, or after its last byte (the updater reads and stores it then).
    const int held = static_cast<int>(random() % kPlaceCount);
    const int moment = round % 3;
    const int size = static_cast<int>(AnswerSize(held, 1 - stored[held]));
    const int hold = moment == 0 ? 0 : moment == 1 ? 1 + static_cast<int>(random() % (size - 1)) : size;
    SCOPED_TRACE("round " + std::to_string(round) + ": " + nvtext::ToUtf8(kPlaces[held].code) + " held after " +
                 std::to_string(hold) + " of " + std::to_string(size) + " bytes");
    for (int p = 0; p < kPlaceCount; ++p) Serve(p, 1 - stored[p], p == held ? hold : -1);

    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(Start(u"/manualdownload", &pi));
    ASSERT_EQ(Ask("/holds/began/" + std::to_string(++holds)), "ok");
    if (moment < 2) {
      EXPECT_TRUE(IsUpdaterAtWork());
    } else {
      // The store follows the answer's end within milliseconds: a random pause of up to that
      // long spreads the kills over the reading and the store (it waits for nothing).
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    }
    TerminateProcess(pi.hProcess, 9);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    sigtest::CloseProcess(pi);
    EXPECT_FALSE(IsUpdaterAtWork());
    ASSERT_EQ(Ask("/release"), "released");

    for (int p = 0; p < kPlaceCount; ++p) {
      const List now = StoredForecast(kPlaces[p].code);
      if (now == lists[p][1 - stored[p]]) {
        stored[p] = 1 - stored[p];
      } else {
        ASSERT_EQ(now, lists[p][stored[p]]) << nvtext::ToUtf8(kPlaces[p].code) << " holds neither whole list:\n"
                                            << Describe(now);
      }
    }
  }

  // Nothing a kill left behind stands in the way of the next whole download.
  for (int p = 0; p < kPlaceCount; ++p) Serve(p, 1 - stored[p]);
  ASSERT_EQ(RunToTheEnd(u"/manualdownload"), 0) << dltest::ReadLog();
  for (int p = 0; p < kPlaceCount; ++p)
    EXPECT_EQ(StoredForecast(kPlaces[p].code), lists[p][1 - stored[p]]) << nvtext::ToUtf8(kPlaces[p].code);
  EXPECT_FALSE(IsUpdaterAtWork());
}

INSTANTIATE_TEST_SUITE_P(Shards, UpdaterKillRounds, ::testing::Range(0, kUpdaterKillShards));
