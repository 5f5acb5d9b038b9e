// The hung-download check, with real processes installed as the device's updater: a download
// stuck for more than 30 minutes is ended and forgotten; a recent one, a clock before 2007 and
// an updater busy with another task are left alone.
#include <gtest/gtest.h>

#include <string>

#include "core/signalling/Signalling.h"
#include "core/tests/support/autoupdate_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/text/wtext.h"

using namespace autotest;
using envtest::PutUserString;
using envtest::SetClockUtc;
using envtest::Time;

namespace {

const UINT kPing = WM_USER + 7;

// A download that makes no progress: no window, no reaction, until it is ended.
NV_TEST_CHILD(hung_download) {
  sigtest::SignalNamed(args);
  for (int i = 0; i < 60; ++i) Sleep(1000);
  return 0;
}

std::string g_abortEvent, g_pingEvent;

LRESULT OtherTaskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != 0 && message == m_NV_Msg_AbortDownload) sigtest::SignalNamed(g_abortEvent);
  if (message == kPing) sigtest::SignalNamed(g_pingEvent);
  return DefWindowProcW(window, message, wParam, lParam);
}

// An updater busy with another task: its message window, titled like every updater's, notes an
// abort request (the suite's message or WM_QUIT) and answers pings. Args: "READY ABORT PING".
NV_TEST_CHILD(other_task_updater) {
  size_t a = args.find(' '), b = args.find(' ', a + 1);
  std::string ready = args.substr(0, a);
  g_abortEvent = args.substr(a + 1, b - a - 1);
  g_pingEvent = args.substr(b + 1);
  RegisterWindowMessages();
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OtherTaskProc;
  wc.lpszClassName = u"OtherTaskUpdater";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"OtherTaskUpdater", u"NVUpdater", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return 1;
  sigtest::SignalNamed(ready);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 60000) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) sigtest::SignalNamed(g_abortEvent);
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
  }
  return 0;
}

bool Running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

class HungDownload : public AutomaticUpdateTest {
 protected:
  void SetUp() override {
    AutomaticUpdateTest::SetUp();
    m_program = nvtest::InstallSelf(kUpdaterPath);
    ASSERT_FALSE(m_program.empty());
    RegisterWindowMessages();
  }
  void TearDown() override {
    for (PROCESS_INFORMATION& pi : m_children) {
      if (pi.hProcess && Running(pi.hProcess)) TerminateProcess(pi.hProcess, 1);
      sigtest::CloseProcess(pi);
    }
    AutomaticUpdateTest::TearDown();
  }

  // Starts a child as the device's updater and waits until it is ready.
  PROCESS_INFORMATION Start(const std::string& child, const std::string& ready, const std::string& more = "") {
    HANDLE event = sigtest::NamedEvent(ready);
    std::u16string commandLine = nvtext::FromUtf8("nvchild:" + child + " " + ready + more);
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessW(m_program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    EXPECT_EQ(WaitForSingleObject(event, 20000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(event);
    m_children.push_back(pi);
    return pi;
  }

  void Record(LPCWSTR value, DWORD id) {
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, id));
  }
  void StampMinutesAgo(int minutes) {
    PutUserString(NV_REGISTRY_KEY, NV_LAST_DOWNLOAD_TIMESTAMP, Stamp(UtcNowPlus(-minutes)).c_str());
  }

  std::u16string m_program;
  std::vector<PROCESS_INFORMATION> m_children;
};

void Drain(sigtest::Receiver& receiver) {
  PostMessageW(receiver.Window(), WM_USER + 55, 0, 0);
  ASSERT_TRUE(receiver.WaitFor(WM_USER + 55));
}

}  // namespace

TEST_F(HungDownload, AStampOlderThan30MinutesEndsTheRecordedDownload) {
  sigtest::Receiver receiver;
  PROCESS_INFORMATION download = Start("hung_download", "hung_ready");
  Record(NV_PROCID_UPDATER_DOWNLOAD, download.dwProcessId);
  StampMinutesAgo(31);
  SetUpdatePending();
  CheckHungDownload();
  EXPECT_EQ(WaitForSingleObject(download.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u);
  EXPECT_FALSE(IsUpdatePending());
  // With no other updater about, everybody hears that the download is over.
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_AbortDownload));
}

TEST_F(HungDownload, ARecentStampAClockBefore2007OrNoStampLeaveItAlone) {
  PROCESS_INFORMATION download = Start("hung_download", "hung_ready");
  Record(NV_PROCID_UPDATER_DOWNLOAD, download.dwProcessId);
  SetUpdatePending();

  StampMinutesAgo(29);
  CheckHungDownload();
  EXPECT_TRUE(Running(download.hProcess));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), download.dwProcessId);
  EXPECT_TRUE(IsUpdatePending());

  RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_LAST_DOWNLOAD_TIMESTAMP);
  CheckHungDownload();
  PutUserString(NV_REGISTRY_KEY, NV_LAST_DOWNLOAD_TIMESTAMP, u"");
  CheckHungDownload();
  EXPECT_TRUE(Running(download.hProcess));
  EXPECT_TRUE(IsUpdatePending());

  SetClockUtc(Time(2006, 12, 31, 23, 0, 0));
  PutUserString(NV_REGISTRY_KEY, NV_LAST_DOWNLOAD_TIMESTAMP, u"2006/01/01 00:00:00");
  CheckHungDownload();
  EXPECT_TRUE(Running(download.hProcess));
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), download.dwProcessId);
  EXPECT_TRUE(IsUpdatePending());
}

TEST_F(HungDownload, AnUpdaterBusyWithAnotherTaskIsLeftAlone) {
  sigtest::Receiver receiver;
  PROCESS_INFORMATION download = Start("hung_download", "hung_ready");
  PROCESS_INFORMATION other = Start("other_task_updater", "other_ready", " other_abort other_ping");
  HANDLE abortSeen = sigtest::NamedEvent("other_abort");
  HANDLE pinged = sigtest::NamedEvent("other_ping");
  Record(NV_PROCID_UPDATER_DOWNLOAD, download.dwProcessId);
  Record(NV_PROCID_UPDATER_ICONSEARCH, other.dwProcessId);
  StampMinutesAgo(45);
  SetUpdatePending();
  CheckHungDownload();
  EXPECT_EQ(WaitForSingleObject(download.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_FALSE(IsUpdatePending());

  // The other updater got neither the abort nor a quit request: everything posted to it before
  // the ping has arrived once the ping is answered.
  HWND otherWindow = FindWindowW(nullptr, u"NVUpdater");
  ASSERT_NE(otherWindow, nullptr);
  PostMessageW(otherWindow, kPing, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pinged, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(abortSeen, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_TRUE(Running(other.hProcess));
  Drain(receiver);
  EXPECT_FALSE(receiver.Got(m_NV_Msg_AbortDownload));
  CloseHandle(abortSeen);
  CloseHandle(pinged);
}

TEST_F(HungDownload, ARecordedIdNowUsedByAnotherTaskOrEndedIsNotEnded) {
  sigtest::Receiver receiver;
  PROCESS_INFORMATION other = Start("other_task_updater", "other_ready", " other_abort other_ping");
  HANDLE abortSeen = sigtest::NamedEvent("other_abort");
  HANDLE pinged = sigtest::NamedEvent("other_ping");
  // The download value is left over from a download whose id the other task now has.
  Record(NV_PROCID_UPDATER_DOWNLOAD, other.dwProcessId);
  Record(NV_PROCID_UPDATER_ICONSEARCH, other.dwProcessId);
  StampMinutesAgo(31);
  SetUpdatePending();
  CheckHungDownload();
  HWND otherWindow = FindWindowW(nullptr, u"NVUpdater");
  ASSERT_NE(otherWindow, nullptr);
  PostMessageW(otherWindow, kPing, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pinged, 10000), (DWORD)WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(abortSeen, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_TRUE(Running(other.hProcess));
  // The stale value is forgotten and the pending mark cleared.
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u);
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_ICONSEARCH), other.dwProcessId);
  EXPECT_FALSE(IsUpdatePending());
  Drain(receiver);
  EXPECT_FALSE(receiver.Got(m_NV_Msg_AbortDownload));

  // A download that ended long ago: only its value goes.
  PROCESS_INFORMATION ended = Start("hung_download", "ended_ready");
  TerminateProcess(ended.hProcess, 1);
  WaitForSingleObject(ended.hProcess, 10000);
  Record(NV_PROCID_UPDATER_DOWNLOAD, ended.dwProcessId);
  SetUpdatePending();
  CheckHungDownload();
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u);
  EXPECT_FALSE(IsUpdatePending());
  EXPECT_TRUE(Running(other.hProcess));
  CloseHandle(abortSeen);
  CloseHandle(pinged);
}
