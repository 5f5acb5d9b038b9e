// The updater's process shell: the real nvupdater program, and the shell run with commands of
// the test's own in child programs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/options/GPSOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "fetch/tests/support/download_testutil.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/shell/UpdaterShell.h"

using sigtest::Receiver;

namespace {

// The quit requests an abort posted to this thread: left in its queue, they would end the
// message loop of whatever the next test runs on this thread (a download waiting for its
// worker).
void DrainQuitRequests() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

void EnableDebugLog() {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
}

using dltest::Count;

// ---- the shell in a child program, with commands of the test's own ----

// Loads the base options as the real dispatch does (so Debug applies), tells the test that the
// run has begun, then behaves like a download loop that tests the abort flag.
DWORD CommandThatStopsOnAbort(LPCWSTR) {
  BaseOptions().Load(nullptr);
  sigtest::SignalNamed("run started");
  while (!g_bAbortDownload.IsSet()) Sleep(10);
  return 0;
}

// A command stuck in a wait that ignores the abort flag.
DWORD CommandThatIgnoresAbort(LPCWSTR) {
  BaseOptions().Load(nullptr);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sigtest::SignalNamed("run started");
  WaitForSingleObject(never, INFINITE);
  CloseHandle(never);
  return 0;
}

// Args: "stops" or "stuck".
NV_TEST_CHILD(updater_shell) {
  UpdaterCommandProc command = args == "stuck" ? CommandThatIgnoresAbort : CommandThatStopsOnAbort;
  return RunUpdaterShell(GetModuleHandleW(nullptr), u"/manualdownload", command);
}

// Calls HandleAbortMessage as the keep-alive watchdog's last stage does. Args: how many times.
NV_TEST_CHILD(abort_requests) {
  int times = 0;
  (void)ScanWholeNumber(args.c_str(), 0, 1000, &times);
  for (int i = 0; i < times; ++i) HandleAbortMessage(true);
  return 0;
}

struct ShellRun {
  PROCESS_INFORMATION pi;
  bool started = false;
  explicit ShellRun(const std::string& mode) {
    HANDLE started_event = sigtest::NamedEvent("run started");
    pi = sigtest::StartChild("updater_shell", mode);
    HANDLE both[2] = {started_event, pi.hProcess};
    started = pi.hProcess && WaitForMultipleObjects(2, both, FALSE, 20000) == WAIT_OBJECT_0;
    CloseHandle(started_event);
  }
  ~ShellRun() {
    if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0)
      TerminateProcess(pi.hProcess, 1);
    sigtest::CloseProcess(pi);
  }
};

TEST(UpdaterShell, ARunEndsByItselfWithTheQuitMessageAndOneAbortRequest) {
  std::string built = std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(built, kUpdaterPath));
  ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
  EnableDebugLog();
  RegisterWindowMessages();
  Receiver own;

  std::u16string commandLine = u"/automaticdownload";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdaterPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 0);
  sigtest::CloseProcess(pi);
  // Every run ends with the abort flag set, and so tells the others the update is over.
  EXPECT_TRUE(own.WaitFor(m_NV_Msg_UpdateFinished));

  std::string log = dltest::ReadLog();
  EXPECT_EQ(Count(log, "NVUpdater - command=/automaticdownload - auto=1"), 1) << log;
  EXPECT_EQ(Count(log, "NVUpdater worker thread stopping"), 1) << log;
  EXPECT_EQ(Count(log, "NVUpdater main received quit message"), 1) << log;
  EXPECT_EQ(Count(log, "HandleAbortMessage - signally exit"), 1) << log;
  EXPECT_EQ(Count(log, "HandleAbortMessage - Quit requested"), 0) << log;
}

TEST(UpdaterShell, TheUpdaterSpeaksTheLanguageTheUserChose) {
  const std::u16string install = u"\\program files\\quelmor\\nimbova";
  ASSERT_TRUE(
      nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", kUpdaterPath));
  ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
  EnableDebugLog();
  envtest::BuildLibrary(install + u"\\NV_ENU.dll",
                        {{IDS_DEFAULT_LOCATIONS_USE_GPS, "Use the GPS receiver?"}});
  envtest::BuildLibrary(install + u"\\NV_DEU.dll",
                        {{IDS_DEFAULT_LOCATIONS_USE_GPS, "GPS-Empfaenger nutzen?"}});
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"LocaleFilename", 0x0407));
  ASSERT_TRUE(
      RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"GPSOptions", GPS_OPTION_IN_USE));
  std::ofstream(nvtest::DeviceRoot() + "/run/msgbox-script") << "IDNO\n";

  std::u16string commandLine = u"/configuredefaultlocations";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(kUpdaterPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, nullptr, &pi));
  EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 0);
  sigtest::CloseProcess(pi);

  std::ifstream boxes(nvtest::DeviceRoot() + "/run/msgbox.log");
  const std::string shown((std::istreambuf_iterator<char>(boxes)),
                          std::istreambuf_iterator<char>());
  EXPECT_NE(shown.find("GPS-Empfaenger nutzen?"), std::string::npos) << shown;
  const std::string log = dltest::ReadLog();
  EXPECT_NE(log.find("NV_DEU.dll"), std::string::npos) << log;
}

TEST(UpdaterShell, AnAbortBroadcastDuringARunEndsIt) {
  EnableDebugLog();
  RegisterWindowMessages();
  Receiver own;
  ShellRun run("stops");
  ASSERT_TRUE(run.started);
  BroadcastAbortDownload();
  EXPECT_EQ(sigtest::WaitExit(run.pi.hProcess), 0);
  EXPECT_TRUE(own.WaitFor(m_NV_Msg_UpdateFinished));
  std::string log = dltest::ReadLog();
  EXPECT_EQ(Count(log, "TopLevelWindowProc m_NV_Msg_AbortDownload message received"), 1) << log;
  // The worker finished its step and ended the run the normal way.
  EXPECT_EQ(Count(log, "NVUpdater worker thread stopping"), 1) << log;
  EXPECT_EQ(Count(log, "NVUpdater main received quit message"), 1) << log;
  EXPECT_EQ(Count(log, "HandleAbortMessage - signally exit"), 2) << log;
}

TEST(UpdaterShell, TheThirdAbortRequestEndsTheLoopAndAStuckWorkerIsStopped) {
  EnableDebugLog();
  RegisterWindowMessages();
  ShellRun run("stuck");
  ASSERT_TRUE(run.started);
  for (int i = 0; i < 3; ++i) BroadcastAbortDownload();
  EXPECT_EQ(sigtest::WaitExit(run.pi.hProcess), 0);
  std::string log = dltest::ReadLog();
  EXPECT_GE(Count(log, "HandleAbortMessage - Quit requested"), 1) << log;
  EXPECT_EQ(Count(log, "NVUpdater main received quit message"), 1) << log;
  // A worker that had to be stopped skips its clean-up.
  EXPECT_EQ(Count(log, "NVUpdater worker thread stopping"), 0) << log;
}

TEST(UpdaterShell, TheFifthAbortRequestWithTerminateAllowedEndsTheProcessWith912) {
  PROCESS_INFORMATION four = sigtest::StartChild("abort_requests", "4");
  EXPECT_EQ(sigtest::WaitExit(four.hProcess), 0);
  sigtest::CloseProcess(four);
  PROCESS_INFORMATION five = sigtest::StartChild("abort_requests", "5");
  EXPECT_EQ(sigtest::WaitExit(five.hProcess), 912);
  sigtest::CloseProcess(five);
}

TEST(UpdaterShell, AbortRequestsRaiseTheFlagAndFromTheThirdOnQuitTheCallingThread) {
  MSG msg;
  EXPECT_FALSE(g_bAbortDownload.IsSet());
  HandleAbortMessage(false);
  EXPECT_TRUE(g_bAbortDownload.IsSet());
  HandleAbortMessage(false);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  HandleAbortMessage(false);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, (WPARAM)911);
  // Without permission to terminate, the fifth request is one more quit request.
  HandleAbortMessage(false);
  HandleAbortMessage(false);
  EXPECT_EQ(GetAbortRequestCount(), 5);
  EXPECT_TRUE(g_bAbortDownload.IsSet());
  DrainQuitRequests();
}

TEST(UpdaterShell, UnloadingTheResourceLibrariesLetsTheNextUseLoadTheNewFile) {
  const char16_t kQvga[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";
  imgtest::SetScreenDpi(96);
  imgtest::BuildLibrary("library_qvga.txt", kQvga);
  DataPaths().Load();
  int width = 0, height = 0;
  ASSERT_TRUE(GetResourceImageSize(133, &width, &height));
  EXPECT_EQ(width, 5);

  // An installer replaces the library and asks every program to let go of its copy.
  imgtest::BuildLibrary("library_vga.txt", kQvga);
  RegisterWindowMessages();
  ASSERT_TRUE(CreateWindowToCatchMessages(GetModuleHandleW(nullptr)));
  EXPECT_EQ(SendMessageW(g_hUpdaterMessageWindow, m_NV_Msg_UnloadDLLResources, 0, 0), 0);
  ASSERT_TRUE(GetResourceImageSize(133, &width, &height));
  EXPECT_EQ(width, 10);
  DestroyTopLevelWindowToCatchMessages();
}

TEST(UpdaterShell, TheMessageWindowIsFoundByItsTitleAndHandlesTheSuitesMessages) {
  RegisterWindowMessages();
  ASSERT_TRUE(CreateWindowToCatchMessages(GetModuleHandleW(nullptr)));
  HWND window = g_hUpdaterMessageWindow;
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater"), window);

  // Unloading the resource libraries does not disturb the run.
  EXPECT_EQ(SendMessageW(window, m_NV_Msg_UnloadDLLResources, 0, 0), 0);
  EXPECT_FALSE(g_bAbortDownload.IsSet());
  EXPECT_EQ(GetAbortRequestCount(), 0);

  // A wake-up on a connection that is not cellular aborts the run: the abort broadcast comes
  // back to this window.
  EXPECT_EQ(SendMessageW(window, m_NV_Msg_Device_Wakeup, 0, 0), 0);
  EXPECT_TRUE(sigtest::PumpUntil([] { return GetAbortRequestCount() == 1; }));
  EXPECT_TRUE(g_bAbortDownload.IsSet());

  EXPECT_EQ(SendMessageW(window, WM_HIBERNATE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(window, m_NV_Msg_ShutdownNow, 0, 0), 0);
  EXPECT_EQ(GetAbortRequestCount(), 3);
  DrainQuitRequests();

  SetMessageWindowTitle(u"Nimbova VGA Resource Remover");
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Nimbova VGA Resource Remover"), window);

  DestroyTopLevelWindowToCatchMessages();
  EXPECT_EQ(g_hUpdaterMessageWindow, nullptr);
  EXPECT_FALSE(IsWindow(window));
  SetMessageWindowTitle(u"ignored without a window");
}

}  // namespace
