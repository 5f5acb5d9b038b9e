// The updater's process shell: the real nvupdater program, and the shell run with commands of
// the test's own in child programs.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/BaseOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "updater/engine/UpdaterShell.h"
#include "updater/engine/tests/download_testutil.h"

using sigtest::Receiver;

namespace {

const char16_t kUpdaterPath[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";

void EnableDebugLog() {
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
}

using dltest::Count;

// ---- the shell in a child program, with commands of the test's own ----

// Loads the base options as the real dispatch does (so Debug applies), tells the test that the
// run has begun, then behaves like a download loop that tests the abort flag.
DWORD CommandThatStopsOnAbort(LPCWSTR) {
  g_BaseOptions.Load(nullptr);
  sigtest::SignalNamed("run started");
  while (!g_bAbortDownload.IsSet()) Sleep(10);
  return 0;
}

// A command stuck in a wait that ignores the abort flag.
DWORD CommandThatIgnoresAbort(LPCWSTR) {
  g_BaseOptions.Load(nullptr);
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
  int times = std::stoi(args);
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
    if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    sigtest::CloseProcess(pi);
  }
};

TEST(UpdaterShell, ARunEndsByItselfWithTheQuitMessageAndOneAbortRequest) {
  std::string built = std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(built, kUpdaterPath));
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

  SetMessageWindowTitle(u"Nimbova VGA Resource Remover");
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Nimbova VGA Resource Remover"), window);

  DestroyTopLevelWindowToCatchMessages();
  EXPECT_EQ(g_hUpdaterMessageWindow, nullptr);
  EXPECT_FALSE(IsWindow(window));
  SetMessageWindowTitle(u"ignored without a window");
}

}  // namespace
