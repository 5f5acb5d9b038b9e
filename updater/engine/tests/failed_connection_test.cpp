// A download that could not connect, with a real nvupdater in the test's device and no check
// page answering: the failure is stored with its time and why, the time of the last download
// that connected stays, the bubble of failed downloads tells it while that notification is on,
// and nvdevice status shows it as a failure instead of a download that stored its records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/registry/Registry.h"
#include "core/tests/support/signalling_testutil.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
const char16_t kLocationKey[] = NV_REGISTRY_KEY u"\\XXAA0001";
const char16_t kNotificationsKey[] = NV_REGISTRY_KEY u"\\Notifications";
const char kEarlier[] = "2026/12/14 10:00:00";

std::string Text(LPCWSTR key, LPCWSTR name) {
  std::u16string text;
  return RegReadString(HKEY_CURRENT_USER, key, name, &text) ? nvtext::ToUtf8(text) : "<missing>";
}

class FailedConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole suite: the bubble's texts come from the language library.
    std::string out;
    ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' install --files-only '" +
                                     nvtest::BuildDir() + "' 2>&1",
                                 &out),
              0)
        << out;
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"disconnected");
    // No page of the connection check answers: the connection fails at once.
    const std::u16string dead =
        nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()) + "/one");
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                          dead.c_str()));
    // One location whose forecast an earlier download, that had a connection, stored.
    const std::u16string earlier = nvtext::FromUtf8(kEarlier);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"CityCode1", u"XXAA0001"));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kLocationKey, u"CityName", u"Alpha"));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kLocationKey, u"DownloadResult", 200));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, kLocationKey, u"ForecastDownloadTimeStamp", earlier.c_str()));
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LastConnectedDownloadTimeStamp",
                                        earlier.c_str()));
  }

  void RunUpdater(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(sigtest::WaitExit(pi.hProcess, 60000), 0);
    sigtest::CloseProcess(pi);
  }

  std::string Nv(const std::string& arguments) {
    std::string out;
    (void)nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' " + arguments + " 2>&1", &out);
    return out;
  }
};

}  // namespace

TEST_F(FailedConnection, IsStoredWithItsTimeAndShownAsAFailureByStatus) {
  RunUpdater(u"/manualdownload");
  const std::string failure = Text(NV_REGISTRY_KEY, u"DownloadConnectionFailure");
  ASSERT_GE(failure.size(), 20u) << failure;
  EXPECT_EQ(failure.substr(19), " no connection could be made");
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"LastConnectedDownloadTimeStamp"), kEarlier)
      << "the last download that connected is still the earlier one";

  const std::string status = Nv("status");
  for (const std::string& line : std::vector<std::string>{
           "location 1 XXAA0001 Alpha: the last download had no connection; what is shown is from an earlier "
           "one: forecast at 2026/12/14 10:00:00 UTC",
           "connection failed at " + failure.substr(0, 19) + " UTC: no connection could be made",
           std::string("last download: ") + kEarlier + " UTC\n",
       }) {
    EXPECT_NE(status.find(line), std::string::npos) << line << "\nin\n" << status;
  }
  EXPECT_EQ(status.find("(result 200)"), std::string::npos) << status;

  // A download that connects again forgets the failure (the check pages answer now).
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port));
  const std::u16string page = nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/one");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                        page.c_str()));
  dltest::SetPlatformText(u"Network", u"connected");
  RunUpdater(u"/manualdownload");
  server.Stop();
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"DownloadConnectionFailure"), "<missing>");
  EXPECT_NE(Text(NV_REGISTRY_KEY, u"LastConnectedDownloadTimeStamp"), kEarlier);
  EXPECT_EQ(Nv("status").find("connection failed"), std::string::npos);
}

TEST_F(FailedConnection, IsToldByTheBubbleOfFailedDownloadsWhileThatIsOn) {
  struct Case {
    DWORD options;
    bool told;
  } cases[] = {{0x1010E, true}, {0x1010E & ~0x2u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    (void)RegDeleteKeyW(HKEY_CURRENT_USER, (std::u16string(kNotificationsKey) + u"\\Events").c_str());
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kNotificationsKey, u"Options", c.options));
    RunUpdater(u"/manualdownload");
    const std::string events = Nv("reg export 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Notifications\\Events'");
    EXPECT_EQ(events.find("Download failed: no connection could be made") != std::string::npos, c.told) << events;
  }
}

// Check pages that answer their headers and then keep the answer alive a byte at a time once
// held a download for minutes: every probe of the set-up (the four pages, the user agents, the
// six proxy entries, the network card) waited out a time-out of its own, one after another. The
// set-up now ends by its share of the run, three probes' time-outs from the run's start, and the
// download ends there, telling the failed connection.
TEST_F(FailedConnection, CheckPagesThatDripEndTheSetUpWithinItsShareOfTheRun) {
  peers::Peer server;
  int port = 0;
  ASSERT_TRUE(peers::StartHttpServer(&server, &port));
  const std::u16string drip =
      nvtext::FromUtf8("http://127.0.0.1:" + std::to_string(port) + "/drip?announce=100000&every=500");
  for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i)
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(i),
                                        drip.c_str()));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"DownloadTimeout_ms", 10000));
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 1));
  dltest::SetPlatformText(u"Network", u"connected");
  std::u16string line = u"/manualdownloadweather 0";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  // The share is 30 s; the probes one after another took more than three minutes.
  const long code = sigtest::WaitExit(pi.hProcess, 150000);
  if (code == -1) TerminateProcess(pi.hProcess, 1);
  sigtest::CloseProcess(pi);
  server.Stop();
  EXPECT_EQ(code, 0) << "the download was still setting up its connection after 150 s";
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("the time the run gives the connection set-up has passed"), std::string::npos) << log;
  EXPECT_NE(log.find("EstablishConnection - Unsuccessful"), std::string::npos) << log;
  EXPECT_EQ(Text(NV_REGISTRY_KEY, u"DownloadConnectionFailure").substr(19), " no connection could be made");
}
