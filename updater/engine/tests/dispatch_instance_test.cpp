// One instance per task, with real nvupdater programs in the test's device: a download that is
// running keeps automatic downloads out, a newer manual download ends the older one, and
// neither a title nor a stale process id ever ends an updater doing another task (or a program
// that is no updater at all). The running download is held in its connection check by a check
// page that never answers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <deque>

#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/text/wtext.h"
#include "fetch/tests/support/download_testutil.h"
#include "fetch/download/ConnectionManager.h"

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

// A program of the device that is no updater; it waits for the test to let it go.
NV_TEST_CHILD(bystander) {
  HANDLE release = sigtest::NamedEvent("release bystander");
  WaitForSingleObject(release, 60000);
  CloseHandle(release);
  return 0;
}

DWORD RecordedId(LPCWSTR value) {
  DWORD id = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, &id)) return 0;
  return id;
}

// The lines the process wrote into the updater's log.
std::string LogOf(DWORD processId) {
  std::ifstream in(nvtest::DeviceRoot() + "/fs/NV_upd.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back((char16_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
  std::string all = nvtext::ToUtf8(text);
  char prefix[16];
  snprintf(prefix, sizeof prefix, "0x%08X:", (unsigned)processId);
  std::string own;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    if (line.find(prefix) != std::string::npos) own += line + "\n";
    at = end + 1;
  }
  return own;
}

bool Has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string built = std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe";
    ASSERT_TRUE(nvtest::InstallIntoDevice(built, kUpdaterPath));
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", 0));
    dltest::SetPlatformText(u"Network", u"disconnected");
    int port = 0;
    ASSERT_TRUE(peers::StartHttpServer(&m_server, &port));
    int dead = peers::RefusingLoopbackPort();
    // The first page holds a download in its connection check; the others never answer.
    SetCheckPage(0, "http://127.0.0.1:" + std::to_string(port) + "/stall-headers");
    for (int i = 1; i < NV_CHECK_PAGE_COUNT; ++i) SetCheckPage(i, "http://127.0.0.1:" + std::to_string(dead) + "/one");
    m_deadPages = "http://127.0.0.1:" + std::to_string(dead) + "/one";
  }

  void TearDown() override {
    for (PROCESS_INFORMATION& pi : m_started) {
      if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
      sigtest::CloseProcess(pi);
    }
    m_server.Stop();
  }

  void SetCheckPage(int index, const std::string& url) {
    std::u16string text = nvtext::FromUtf8(url);
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, GetConnectionCheckPageValueName(index),
                                        text.c_str()));
  }
  // No page answers any more: a new download's connection check fails at once.
  void MakeEveryPageDead() {
    for (int i = 0; i < NV_CHECK_PAGE_COUNT; ++i) SetCheckPage(i, m_deadPages);
  }

  PROCESS_INFORMATION& Start(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(kUpdaterPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    m_started.push_back(pi);
    return m_started.back();
  }

  // Waits until the task's process-id value names the process (the updater records itself
  // after its single-instance step, just before its task begins).
  bool WaitRecorded(LPCWSTR value, const PROCESS_INFORMATION& pi) {
    for (int i = 0; i < 2000; ++i) {
      if (RecordedId(value) == pi.dwProcessId) return true;
      if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) return RecordedId(value) == pi.dwProcessId;
    }
    return false;
  }

  static bool Running(const PROCESS_INFORMATION& pi) { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

  peers::Peer m_server;
  std::string m_deadPages;
  // A deque keeps the references handed out by Start valid.
  std::deque<PROCESS_INFORMATION> m_started;
};

TEST_F(SingleInstance, ANewerManualDownloadEndsTheOlderOneAndProceeds) {
  PROCESS_INFORMATION& older = Start(u"/manualdownload");
  ASSERT_TRUE(WaitRecorded(NV_PROCID_UPDATER_DOWNLOAD, older));
  ASSERT_TRUE(Running(older));

  PROCESS_INFORMATION& newer = Start(u"/manualdownload 2");
  // Asked to quit through its window, it tells what it gathered and ends by itself; only one
  // that has not ended in its time is ended by its recorded id.
  const long olderExit = sigtest::WaitExit(older.hProcess);
  EXPECT_TRUE(olderExit == 0 || olderExit == 999) << olderExit;
  // Without the check server the newer one's connection check fails at once.
  m_server.Stop();
  EXPECT_EQ(sigtest::WaitExit(newer.hProcess), 0);
  // A normal end forgets the value, as every program of the suite does.
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u);

  std::string log = LogOf(newer.dwProcessId);
  EXPECT_TRUE(Has(log, "Requesting other instance of NVUpdater to terminate")) << log;
  const bool ended = Has(log, "Found existing NVUpdater process ProcID_NVUpdater_Download - requested it to terminate");
  EXPECT_EQ(ended, olderExit == 999) << log;
  EXPECT_TRUE(Has(log, "NVUpdater - command=/manualdownload 2 - auto=0 locid=2 mapid=99")) << log;
  EXPECT_TRUE(Has(log, "EstablishConnection - Unsuccessful")) << log;
  EXPECT_TRUE(Has(log, "NVUpdater ending")) << log;
}

TEST_F(SingleInstance, AutomaticDownloadsStartedWhileADownloadRunsEndAtOnce) {
  PROCESS_INFORMATION& running = Start(u"/manualdownload");
  ASSERT_TRUE(WaitRecorded(NV_PROCID_UPDATER_DOWNLOAD, running));

  // Three at once: none of them ends the running download or starts its own.
  PROCESS_INFORMATION& a = Start(u"/automaticdownload");
  PROCESS_INFORMATION& b = Start(u"/automaticdownload");
  PROCESS_INFORMATION& c = Start(u"/cmdownload");
  for (PROCESS_INFORMATION* pi : {&a, &b, &c}) {
    EXPECT_EQ(sigtest::WaitExit(pi->hProcess), 0);
    std::string log = LogOf(pi->dwProcessId);
    EXPECT_TRUE(Has(log, "NVUpdater - another instance found - terminating")) << log;
    EXPECT_FALSE(Has(log, "NVUpdater - command=")) << log;
    EXPECT_FALSE(Has(log, "connection manager request")) << log;
  }
  EXPECT_TRUE(Running(running));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), running.dwProcessId);
}

TEST_F(SingleInstance, TheSettingsProgramsMarkerKeepsAutomaticDownloadsOutButNotManualOnes) {
  MakeEveryPageDead();
  CNamedEventMarker settings(u"NVUpdater", true);
  ASSERT_FALSE(settings.Existed());
  PROCESS_INFORMATION& automatic = Start(u"/automaticdownload");
  EXPECT_EQ(sigtest::WaitExit(automatic.hProcess), 0);
  EXPECT_TRUE(Has(LogOf(automatic.dwProcessId), "NVUpdater - another instance found - terminating"));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u);

  PROCESS_INFORMATION& manual = Start(u"/manualdownloadweather");
  EXPECT_EQ(sigtest::WaitExit(manual.hProcess), 0);
  std::string log = LogOf(manual.dwProcessId);
  EXPECT_FALSE(Has(log, "another instance found")) << log;
  EXPECT_TRUE(Has(log, "NVUpdater ending")) << log;
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u) << "forgotten at the normal end";
}

TEST_F(SingleInstance, AnUpdaterDoingAnotherTaskIsNeverEnded) {
  PROCESS_INFORMATION& checker = Start(u"/checkversions");
  ASSERT_TRUE(WaitRecorded(NV_PROCID_UPDATER_ONLINECHECK, checker));
  // A stale download id that now names the version checker, and the download marker held (as
  // the settings program holds it): the new download must still leave the checker alone.
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD, checker.dwProcessId));
  CNamedEventMarker settings(u"NVUpdater", true);

  PROCESS_INFORMATION& download = Start(u"/manualdownload");
  ASSERT_TRUE(WaitRecorded(NV_PROCID_UPDATER_DOWNLOAD, download));
  // Asked to quit, the checker would be gone within about three seconds.
  EXPECT_EQ(WaitForSingleObject(checker.hProcess, 4000), (DWORD)WAIT_TIMEOUT);
  TerminateProcess(download.hProcess, 1);
  WaitForSingleObject(download.hProcess, 10000);
  std::string log = LogOf(download.dwProcessId);
  EXPECT_TRUE(Has(log, "runs another task - left alone")) << log;
  EXPECT_FALSE(Has(log, "Requesting other instance")) << log;
}

TEST_F(SingleInstance, AStaleIdOfAProgramThatIsNoUpdaterIsLeftAlone) {
  MakeEveryPageDead();
  PROCESS_INFORMATION bystander = sigtest::StartChild("bystander", "");
  ASSERT_NE(bystander.hProcess, nullptr);
  m_started.push_back(bystander);
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD,
                                     bystander.dwProcessId));
  CNamedEventMarker settings(u"NVUpdater", true);

  PROCESS_INFORMATION& download = Start(u"/manualdownload");
  EXPECT_EQ(sigtest::WaitExit(download.hProcess), 0);
  EXPECT_TRUE(Running(m_started.front()));
  std::string log = LogOf(download.dwProcessId);
  EXPECT_TRUE(Has(log, "is not a running updater - left alone")) << log;
  sigtest::SignalNamed("release bystander");
  EXPECT_EQ(sigtest::WaitExit(m_started.front().hProcess), 0);
}

TEST_F(SingleInstance, LocalCommandsNeverRefuseAndNeverEndADownload) {
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  PROCESS_INFORMATION& running = Start(u"/manualdownload");
  ASSERT_TRUE(WaitRecorded(NV_PROCID_UPDATER_DOWNLOAD, running));

  PROCESS_INFORMATION& clear = Start(u"/clearweather 3");
  PROCESS_INFORMATION& rebuild = Start(u"/rebuildimageicons");
  EXPECT_EQ(sigtest::WaitExit(clear.hProcess), 0);
  EXPECT_EQ(sigtest::WaitExit(rebuild.hProcess), 0);
  EXPECT_TRUE(Running(running));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_LOCALPROCESSING), 0u) << "forgotten at the normal end";
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_REBUILDIMAGEICONS), 0u);
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), running.dwProcessId) << "the running one keeps its own";
  EXPECT_FALSE(Has(LogOf(clear.dwProcessId), "another instance"));
  EXPECT_FALSE(Has(LogOf(rebuild.dwProcessId), "another instance"));

  // Both tell the readers to reload: everything after a clear, the images after a rebuild.
  EXPECT_TRUE(sigtest::PumpUntil([&] { return receiver.Of(m_NV_Msg_Reload).size() >= 2; }));
  bool all = false;
  bool images = false;
  for (const sigtest::Received& r : receiver.Of(m_NV_Msg_Reload)) {
    all = all || (int)r.wParam == -1;
    images = images || (int)r.wParam == -7;
  }
  EXPECT_TRUE(all);
  EXPECT_TRUE(images);
}

TEST_F(SingleInstance, ATaskWithItsOwnMarkerRefusesWhileItIsHeld) {
  CNamedEventMarker search(u"NVUpdaterIconSearch", true);
  PROCESS_INFORMATION& icons = Start(u"/installiconsquietly");
  EXPECT_EQ(sigtest::WaitExit(icons.hProcess), 0);
  EXPECT_TRUE(Has(LogOf(icons.dwProcessId), "NVUpdater - another instance found - terminating"));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_ICONSEARCH), 0u);
  search.Close();

  PROCESS_INFORMATION& again = Start(u"/installicons");
  EXPECT_EQ(sigtest::WaitExit(again.hProcess), 0);
  EXPECT_FALSE(Has(LogOf(again.dwProcessId), "another instance found"));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_ICONSEARCH), 0u) << "recorded while it ran, forgotten at its end";
}

TEST_F(SingleInstance, ImmediateCommandsRunWithoutMarkerOrProcessId) {
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  CNamedEventMarker settings(u"NVUpdater", true);
  PROCESS_INFORMATION& install = Start(u"/cmnotificationinstall");
  PROCESS_INFORMATION& defaults = Start(u"/configuredefaultlocations");
  EXPECT_EQ(sigtest::WaitExit(install.hProcess), 0);
  EXPECT_EQ(sigtest::WaitExit(defaults.hProcess), 0);
  std::string log = LogOf(install.dwProcessId);
  EXPECT_TRUE(Has(log, "nvupdate::Registered automatic\n")) << log;
  EXPECT_TRUE(Has(log, "nvupdate::Registered automatic updates")) << log;
  EXPECT_FALSE(Has(log, "another instance")) << log;
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_OptionsChanged));
  for (LPCWSTR value : {NV_PROCID_UPDATER_DOWNLOAD, NV_PROCID_UPDATER_LOCALPROCESSING}) EXPECT_EQ(RecordedId(value), 0u);
}

}  // namespace
