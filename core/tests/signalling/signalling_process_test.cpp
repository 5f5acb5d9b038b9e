// Recorded process ids and ending other programs of the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/signalling/ProcessControl.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"

using sigtest::Receiver;

namespace {

// A program with a window of the given title that runs its message loop until it ends.
// Exits 10 when "Nimbova Abort Download" reached the window before the loop ended with WM_QUIT,
// 11 for WM_QUIT alone, 20 when "Nimbova Redraw all views now" came first (it was left alone).
// Args: "<ready event> <window title>".
NV_TEST_CHILD(titled_window) {
  RegisterWindowMessages();
  sigtest::ReadyReceiver receiver(args);
  if (!receiver.Window()) return 1;
  MSG msg;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_ALLINPUT);
    if (r == (DWORD)WAIT_TIMEOUT) return 2;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return receiver.Got(m_NV_Msg_AbortDownload) ? 10 : 11;
      if (msg.message == m_NV_Msg_RedrawAllViewsNow) return receiver.Got(m_NV_Msg_AbortDownload) ? 21 : 20;
      DispatchMessageW(&msg);
    }
  }
}

// A program that only waits to be ended. Args: "<ready event>".
NV_TEST_CHILD(sleeper) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  sigtest::SignalNamed(args);
  WaitForSingleObject(never, 30000);
  return 0;
}

NV_TEST_CHILD(quick) { return 5; }

// A helper that does as it is asked: it ends with 7 once "Nimbova Abort Download" reaches its
// window. Args: "<ready event> <window title>".
NV_TEST_CHILD(ends_on_abort) {
  RegisterWindowMessages();
  sigtest::ReadyReceiver receiver(args);
  if (!receiver.Window()) return 1;
  return receiver.WaitFor(m_NV_Msg_AbortDownload, 30000) ? 7 : 2;
}

constexpr char16_t kInstallFolder[] = u"\\program files\\quelmor\\nimbova\\";

std::u16string ProgramFile(const char16_t* name) { return std::u16string(kInstallFolder) + name; }

struct Sleeper {
  PROCESS_INFORMATION pi;
  // Runs as the named program file of the installation folder.
  explicit Sleeper(const std::string& name, const char16_t* program = u"nvchild.exe") {
    HANDLE ready = sigtest::NamedEvent(name);
    pi = sigtest::StartChild("sleeper", name, ProgramFile(program));
    ready_ = pi.hProcess && WaitForSingleObject(ready, 20000) == WAIT_OBJECT_0;
    CloseHandle(ready);
  }
  ~Sleeper() {
    if (pi.hProcess && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    sigtest::CloseProcess(pi);
  }
  bool Ready() const { return ready_; }
  bool Running() const { return WaitForSingleObject(pi.hProcess, 0) == (DWORD)WAIT_TIMEOUT; }
  bool ready_;
};

// A process of the host that is no program of this device; ended again by the destructor.
struct HostProcess {
  DWORD pid = 0;
  HostProcess() {
    std::string out;
    nvtest::RunCommand("sleep 60 >/dev/null 2>&1 & echo $!", &out);
    (void)ScanWholeNumber(out.c_str(), 0, UINT32_MAX, &pid);
  }
  ~HostProcess() { nvtest::RunCommand("kill " + std::to_string(pid) + " 2>/dev/null"); }
  bool Running() const { return nvtest::RunCommand("kill -0 " + std::to_string(pid) + " 2>/dev/null") == 0; }
};

// The id of a program of this device that has ended.
DWORD StaleProcessId() {
  PROCESS_INFORMATION pi = sigtest::StartChild("quick", "");
  DWORD id = pi.dwProcessId;
  EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 5);
  sigtest::CloseProcess(pi);
  return id;
}

TEST(SignallingProcess, RequestOtherInstanceToQuitEndsTheLoopOfAWindowOfExactlyThatTitle) {
  RegisterWindowMessages();
  Receiver own(u"NVUpdater");  // the caller's own window is never asked
  HANDLE ready[2] = {sigtest::NamedEvent("exact_ready"), sigtest::NamedEvent("longer_ready")};
  PROCESS_INFORMATION exact = sigtest::StartChild("titled_window", "exact_ready NVUpdater");
  PROCESS_INFORMATION longer = sigtest::StartChild("titled_window", "longer_ready NVUpdaterX");
  ASSERT_EQ(WaitForMultipleObjects(2, ready, TRUE, 20000), (DWORD)WAIT_OBJECT_0);

  EXPECT_TRUE(RequestOtherInstanceToQuit(u"NVUpdater", own.Window()));
  EXPECT_EQ(sigtest::WaitExit(exact.hProcess), 10);

  // Whatever was posted to the other windows is ahead of this broadcast in their queues.
  PostMessageW(HWND_BROADCAST, m_NV_Msg_RedrawAllViewsNow, 0, 0);
  EXPECT_EQ(sigtest::WaitExit(longer.hProcess), 20);
  ASSERT_TRUE(own.WaitFor(m_NV_Msg_RedrawAllViewsNow));
  EXPECT_FALSE(own.Got(m_NV_Msg_AbortDownload));
  EXPECT_FALSE(own.Got(WM_QUIT));

  sigtest::CloseProcess(exact);
  sigtest::CloseProcess(longer);
  CloseHandle(ready[0]);
  CloseHandle(ready[1]);
}

TEST(SignallingProcess, RequestOtherInstanceToQuitWithoutOwnWindowAsksEveryMatch) {
  RegisterWindowMessages();
  Receiver own(u"NVUpdater");
  EXPECT_FALSE(RequestOtherInstanceToQuit(u"NVUpdater", own.Window()));
  EXPECT_TRUE(RequestOtherInstanceToQuit(u"NVUpdater", nullptr));
  ASSERT_TRUE(sigtest::PumpUntil([&] { return own.Got(WM_QUIT); }));
  const std::vector<sigtest::Received>& got = own.Messages();
  // Abort first, so that a loop that ends at WM_QUIT has already seen it.
  auto abort = std::find_if(got.begin(), got.end(), [](auto& r) { return r.message == m_NV_Msg_AbortDownload; });
  auto quit = std::find_if(got.begin(), got.end(), [](auto& r) { return r.message == WM_QUIT; });
  ASSERT_NE(abort, got.end());
  EXPECT_LT(abort - got.begin(), quit - got.begin());
  EXPECT_FALSE(RequestOtherInstanceToQuit(u"Nothing of that name", nullptr));
}

TEST(SignallingProcess, TerminateProcessByIdEndsOnlyARunningProgramOfThisDevice) {
  Sleeper child("sleeper ready");
  ASSERT_TRUE(child.Ready());
  HostProcess host;
  ASSERT_TRUE(host.Running());
  DWORD stale = StaleProcessId();

  EXPECT_FALSE(TerminateProcessById(host.pid));
  EXPECT_FALSE(TerminateProcessById(stale));
  EXPECT_FALSE(TerminateProcessById(GetCurrentProcessId()));
  EXPECT_TRUE(host.Running());

  EXPECT_TRUE(TerminateProcessById(child.pi.dwProcessId));
  EXPECT_EQ(sigtest::WaitExit(child.pi.hProcess), 999);
}

TEST(SignallingProcess, StopAllHelperProcessesEndsTheRecordedHelpersOnly) {
  RegisterWindowMessages();
  Receiver own;
  Sleeper download("download ready", u"nvupdater.exe"), stub("stub ready", u"nvcmstub.exe");
  Sleeper settings("settings ready", u"Skytune.exe");
  // Ids are reused: a value may name another program of the device by now.
  Sleeper reused("reused ready", u"Skyloom.exe");
  ASSERT_TRUE(download.Ready() && stub.Ready() && settings.Ready() && reused.Ready());
  HostProcess host;
  DWORD stale = StaleProcessId();
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD,
                                     download.pi.dwProcessId));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_NVCMSTUB, stub.pi.dwProcessId));
  // The settings program runs the stop-all routine itself and is never among the helpers.
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYTUNE, settings.pi.dwProcessId));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_ABOUT, host.pid));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_TESTCOMMS, stale));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_ONLINECHECK,
                            reused.pi.dwProcessId));

  StopAllHelperProcesses(0);

  EXPECT_EQ(sigtest::WaitExit(download.pi.hProcess), 999);
  EXPECT_EQ(sigtest::WaitExit(stub.pi.hProcess), 999);
  EXPECT_TRUE(settings.Running());
  EXPECT_TRUE(reused.Running()) << "the console that has the online check's old id by now";
  EXPECT_TRUE(host.Running());

  // Abort first, then the end of the update and a reload of every location.
  ASSERT_TRUE(own.WaitFor(m_NV_Msg_Reload));
  std::vector<UINT> order;
  for (const sigtest::Received& r : own.Messages())
    if (r.message == m_NV_Msg_AbortDownload || r.message == m_NV_Msg_UpdateFinished || r.message == m_NV_Msg_Reload)
      order.push_back(r.message);
  EXPECT_EQ(order, (std::vector<UINT>{m_NV_Msg_AbortDownload, m_NV_Msg_UpdateFinished, m_NV_Msg_Reload}));
  EXPECT_EQ((int)own.Of(m_NV_Msg_Reload)[0].wParam, -1);

  DWORD recorded = 0;
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD, &recorded));
  EXPECT_EQ(recorded, download.pi.dwProcessId);
}

DWORD WINAPI StopAllWithALongWait(LPVOID) {
  StopAllHelperProcesses(60000);
  return 0;
}

// The routine runs on a thread of its own; whether it came back is seen by its end.
bool StopAllReturnsBeforeItsLimit() {
  HANDLE thread = CreateThread(nullptr, 0, StopAllWithALongWait, nullptr, 0, nullptr);
  if (!thread) return false;
  const bool returned = WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0;
  if (!returned) {
    TerminateThread(thread, 1);
    WaitForSingleObject(thread, INFINITE);
  }
  CloseHandle(thread);
  return returned;
}

TEST(SignallingProcess, StopAllHelperProcessesWaitsOnlyForHelpersThatRun) {
  RegisterWindowMessages();
  // Nothing recorded runs: no wait at all.
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD,
                                     StaleProcessId()));
  EXPECT_TRUE(StopAllReturnsBeforeItsLimit());

  // A helper that ends when asked is waited for, not ended.
  HANDLE ready = sigtest::NamedEvent("about_ready");
  PROCESS_INFORMATION about = sigtest::StartChild("ends_on_abort", "about_ready About", ProgramFile(u"about.exe"));
  ASSERT_EQ(WaitForSingleObject(ready, 20000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(ready);
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_ABOUT, about.dwProcessId));
  EXPECT_TRUE(StopAllReturnsBeforeItsLimit());
  EXPECT_EQ(sigtest::WaitExit(about.hProcess), 7) << "it ended by itself";
  sigtest::CloseProcess(about);
}

TEST(SignallingProcess, RecordProcessIdCreatesTheProductKey) {
  ASSERT_TRUE(RecordProcessId(NV_PROCID_SKYLOOM));
  DWORD recorded = 0;
  ASSERT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYLOOM, &recorded));
  EXPECT_EQ(recorded, GetCurrentProcessId());

  // At a normal end the program's own record goes; a later start's record stays.
  ForgetProcessId(NV_PROCID_SKYLOOM);
  EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYLOOM, &recorded));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYLOOM, GetCurrentProcessId() + 1));
  ForgetProcessId(NV_PROCID_SKYLOOM);
  EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_SKYLOOM, &recorded));
}

}  // namespace
