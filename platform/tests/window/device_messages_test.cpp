// Messages between programs of the device, with real programs: broadcasts, registered numbers,
// finding and naming another program's windows, synchronous sends, WM_COPYDATA, and programs
// that end or die.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {


uint32_t Hash(const void* data, size_t size) {
  uint32_t h = 2166136261u;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The numbers both sides use, registered by name.
struct Protocol {
  UINT ready, seen, broadcast, flush, flushed, compute, quit, privateId, sequence, expect, hold, find,
      make, unmake, churn, worker;
  static Protocol Register() {
    Protocol p;
    p.ready = RegisterWindowMessageW(u"NV Test Ready");
    p.seen = RegisterWindowMessageW(u"NV Test Seen");
    p.broadcast = RegisterWindowMessageW(u"NV Test Broadcast");
    p.flush = RegisterWindowMessageW(u"NV Test Flush");
    p.flushed = RegisterWindowMessageW(u"NV Test Flushed");
    p.compute = RegisterWindowMessageW(u"NV Test Compute");
    p.quit = RegisterWindowMessageW(u"NV Test Quit");
    p.privateId = RegisterWindowMessageW(u"NV Test Private Id");
    p.sequence = RegisterWindowMessageW(u"NV Test Sequence");
    p.expect = RegisterWindowMessageW(u"NV Test Expect");
    p.hold = RegisterWindowMessageW(u"NV Test Hold");
    p.find = RegisterWindowMessageW(u"NV Test Find");
    p.make = RegisterWindowMessageW(u"NV Test Make");
    p.unmake = RegisterWindowMessageW(u"NV Test Unmake");
    p.churn = RegisterWindowMessageW(u"NV Test Churn");
    p.worker = RegisterWindowMessageW(u"NV Test Worker");
    return p;
  }
};
constexpr ULONG_PTR kCopyDataTag = 1324;

// ---- the other program ------------------------------------------------------------------------

Protocol g_peer;
HWND g_peerParent = nullptr;

// Numbered posts from the parent: how many came in order, whether one came out of order, and how
// many the parent said it made; the parent hears "flushed" with the count once all are in.
struct Sequence {
  WPARAM count = 0;
  bool broken = false;
  WPARAM expected = ~(WPARAM)0;
  void Report() {
    if (count == expected) PostMessageW(g_peerParent, g_peer.flushed, count, broken ? 0 : 1);
  }
};
Sequence g_sequence;

// Keeps this program's message loop from reading until the parent sets the named event.
void HoldUntilReleased() {
  HANDLE held = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NV Test Held");
  HANDLE release = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NV Test Release");
  if (held && release) {
    SetEvent(held);
    WaitForSingleObject(release, 60000);
  }
  if (held) CloseHandle(held);
  if (release) CloseHandle(release);
}

// Runs the messages of this thread without ever sleeping long: a wait of no time or of 1 ms, then
// every message there is, each followed by a little work, until the program is asked to quit.
void Churn() {
  for (unsigned round = 0;; ++round) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, round % 2, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage((int)m.wParam);  // for the loop outside
        return;
      }
      DispatchMessageW(&m);
      for (std::atomic<int> work = 0; work < 2000; ++work) {
      }
    }
  }
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A second thread of the program with a window of its own, which never waits for messages: it
// waits for the parent's release, then takes what its queue holds without waiting and reports the
// count (and 1 when it came in order).
struct Worker {
  HANDLE made = nullptr;
  HWND window = nullptr;
};

DWORD WINAPI WorkerThread(LPVOID arg) {
  Worker* worker = static_cast<Worker*>(arg);
  worker->window = CreateWindowW(u"NVTestPeer", u"Worker", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                 nullptr, nullptr);
  SetEvent(worker->made);
  HANDLE release = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"NV Test Release");
  if (!release || WaitForSingleObject(release, 60000) != WAIT_OBJECT_0) return 1;
  CloseHandle(release);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  PostMessageW(g_peerParent, g_peer.flushed, g_sequence.count, g_sequence.broken ? 0 : 1);
  DestroyWindow(worker->window);
  return 0;
}

// The worker's window, once made.
HWND StartWorker() {
  static Worker worker;
  worker.made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WorkerThread, &worker, 0, nullptr);
  if (!thread || WaitForSingleObject(worker.made, 60000) != WAIT_OBJECT_0) return nullptr;
  CloseHandle(thread);
  return worker.window;
}

LRESULT PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == g_peer.make) {
    // Another top-level window of this program, titled after the number.
    std::u16string title = u"Extra " + nvtext::FromUtf8(std::to_string(wParam));
    return (LRESULT)CreateWindowW(u"NVTestPeer", title.c_str(), WS_POPUP, 0, 0, 5, 5, nullptr,
                                  nullptr, nullptr, nullptr);
  }
  if (msg == g_peer.unmake) return DestroyWindow((HWND)wParam);
  if (msg == g_peer.churn) {
    Churn();
    return 0;
  }
  if (msg == g_peer.worker) return (LRESULT)StartWorker();
  if (msg == g_peer.sequence) {
    if (wParam != g_sequence.count) g_sequence.broken = true;
    ++g_sequence.count;
    g_sequence.Report();
    return 0;
  }
  if (msg == g_peer.expect) {
    g_sequence.expected = wParam;
    g_sequence.Report();
    return 0;
  }
  if (msg == g_peer.hold) {
    HoldUntilReleased();
    return 0;
  }
  if (msg == g_peer.broadcast) {
    PostMessageW(g_peerParent, g_peer.seen, (WPARAM)hwnd, (LPARAM)GetCurrentProcessId());
    return 0;
  }
  if (msg == g_peer.flush) {
    PostMessageW(g_peerParent, g_peer.flushed, (WPARAM)hwnd, 0);
    return 0;
  }
  if (msg == g_peer.compute) {
    if (lParam == 7) return 1000 + SendMessageW(g_peerParent, g_peer.compute, wParam, 0);
    if (lParam == 99) _exit(3);  // dies without answering
    return (LRESULT)(wParam * 3 + (WPARAM)lParam);
  }
  if (msg == g_peer.find) {
    // A fixed title stands for the one asked about: a title cannot travel in a message number.
    return (LRESULT)FindWindowW(nullptr, wParam == 0 ? u"Tau" : u"Sigma late");
  }
  if (msg == g_peer.quit) {
    PostQuitMessage(0);
    return 0;
  }
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->dwData != kCopyDataTag || wParam != (WPARAM)g_peerParent) return 1;
    if (cds->cbData > 0 && !cds->lpData) return 2;
    return (LRESULT)(((uint64_t)cds->cbData << 32) | Hash(cds->lpData, cds->cbData));
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// args: "<parent window> <title>". Makes a top-level window with the title and a child window,
// tells the parent both and the number it registered first for a name of its own, then runs its
// message loop until asked to quit.
NV_TEST_CHILD(peer) {
  size_t space = args.find(' ');
  g_peerParent = WindowIdToHandle((DWORD)strtoul(args.substr(0, space).c_str(), nullptr, 10));
  std::u16string title = nvtext::FromUtf8(args.substr(space + 1));
  g_peer = Protocol::Register();
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"NVTestPeer";
  if (!RegisterClassW(&wc)) return 10;
  HWND top = CreateWindowW(u"NVTestPeer", title.c_str(), WS_POPUP | WS_CAPTION, -20, -20, 10, 10,
                           nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowW(u"NVTestPeer", (title + u" child").c_str(), WS_CHILD, 0, 0, 5, 5, top,
                             nullptr, nullptr, nullptr);
  if (!top || !child) return 11;
  UINT own = RegisterWindowMessageW((u"Peer Private " + title).c_str());
  PostMessageW(g_peerParent, g_peer.privateId, own, 0);
  PostMessageW(g_peerParent, g_peer.ready, (WPARAM)top, (LPARAM)child);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

// ---- this program -----------------------------------------------------------------------------

Protocol g_host;
std::vector<HWND> g_hostSeen;  // own windows that got the broadcast

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == g_host.broadcast) {
    g_hostSeen.push_back(hwnd);
    return 0;
  }
  if (msg == g_host.compute) return (LRESULT)(wParam + 500);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct Peer {
  PROCESS_INFORMATION pi{};
  HWND top = nullptr;
  HWND child = nullptr;
  UINT privateId = 0;
};

class DeviceMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = nvtest::InstallSelf();
    ASSERT_FALSE(path_.empty());
    g_host = Protocol::Register();
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"NVTestHost";
    ASSERT_NE(RegisterClassW(&wc), 0);
    host_ = CreateWindowW(u"NVTestHost", u"Host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    hostChild_ = CreateWindowW(u"NVTestHost", u"Host child", WS_CHILD, 0, 0, 5, 5, host_, nullptr, nullptr, nullptr);
    ASSERT_NE(hostChild_, nullptr);
  }

  void TearDown() override {
    for (Peer& p : peers_) {
      if (p.top) PostMessageW(p.top, g_host.quit, 0, 0);
      if (WaitForSingleObject(p.pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(p.pi.hProcess, 1);
      CloseHandle(p.pi.hProcess);
      CloseHandle(p.pi.hThread);
    }
    if (IsWindow(host_)) DestroyWindow(host_);
    UnregisterClassW(u"NVTestHost", nullptr);
    g_hostSeen.clear();
  }

  // Starts a peer program and waits until it has told us its windows.
  Peer& StartPeer(const std::string& title) {
    peers_.emplace_back();
    Peer& p = peers_.back();
    std::u16string cmd = u"nvchild:peer " + nvtext::FromUtf8(std::to_string(HandleToWindowId(host_)) + " " + title);
    EXPECT_TRUE(CreateProcessW(path_.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &p.pi));
    MSG m;
    if (WaitFor(g_host.privateId, &m)) p.privateId = (UINT)m.wParam;
    if (WaitFor(g_host.ready, &m)) {
      p.top = (HWND)m.wParam;
      p.child = (HWND)m.lParam;
    }
    EXPECT_NE(p.top, nullptr) << "peer " << title << " did not report";
    return p;
  }

  // Runs this thread's messages until one of the number arrives; other messages are kept for
  // later waits.
  bool WaitFor(UINT message, MSG* out, DWORD timeoutMs = 60000) {
    for (auto it = backlog_.begin(); it != backlog_.end(); ++it) {
      if (it->message == message) {
        *out = *it;
        backlog_.erase(it);
        return true;
      }
    }
    DWORD start = GetTickCount();
    for (;;) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == message) {
          *out = m;
          return true;
        }
        if (m.hwnd && m.message != WM_PAINT) {
          DispatchMessageW(&m);  // the broadcast reaches HostProc this way
        }
        backlog_.push_back(m);
      }
      DWORD elapsed = GetTickCount() - start;
      if (elapsed >= timeoutMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    }
  }

  // Tells the peer how many numbered posts were made and waits until it has them all; true when
  // they came whole and in order.
  bool PeerGotSequence(Peer& p, WPARAM made) {
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(p.top, g_host.expect, made, 0, SMTO_NORMAL, 60000, &ignored)) return false;
    MSG m;
    if (!WaitFor(g_host.flushed, &m, 60000)) {
      ADD_FAILURE() << "the peer did not get all " << made << " posts";
      return false;
    }
    return m.wParam == made && m.lParam == 1;
  }

  std::u16string path_;
  HWND host_ = nullptr;
  HWND hostChild_ = nullptr;
  std::deque<Peer> peers_;
  std::deque<MSG> backlog_;
};

TEST_F(DeviceMessages, BroadcastReachesTopLevelWindowsOfEveryProgram) {
  Peer& a = StartPeer("Alpha");
  Peer& b = StartPeer("Beta");
  ASSERT_TRUE(a.top && b.top);
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0));
  // After the broadcast, each peer is asked to answer once it has handled what came before.
  PostMessageW(a.top, g_host.flush, 0, 0);
  PostMessageW(b.top, g_host.flush, 0, 0);
  MSG m;
  ASSERT_TRUE(WaitFor(g_host.flushed, &m));
  ASSERT_TRUE(WaitFor(g_host.flushed, &m));
  std::vector<std::pair<HWND, DWORD>> seen;
  while (WaitFor(g_host.seen, &m, 0)) seen.emplace_back((HWND)m.wParam, (DWORD)m.lParam);
  std::sort(seen.begin(), seen.end());
  std::vector<std::pair<HWND, DWORD>> expected{{a.top, a.pi.dwProcessId}, {b.top, b.pi.dwProcessId}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);  // the top-level windows, never the child windows
  // The sender's own top-level window got it too, its child window did not.
  while (WaitFor(0xFFFFFFFFu, &m, 0)) {
  }
  EXPECT_EQ(g_hostSeen, std::vector<HWND>{host_});
}

TEST_F(DeviceMessages, SentBroadcastIsHandledEverywhereBeforeItReturns) {
  Peer& a = StartPeer("Lambda");
  ASSERT_NE(a.top, nullptr);
  EXPECT_TRUE(SendMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0));
  // The own window ran it inside the call; the peer had run it before answering, so its note
  // is already on the way.
  EXPECT_EQ(g_hostSeen, std::vector<HWND>{host_});
  MSG m;
  ASSERT_TRUE(WaitFor(g_host.seen, &m));
  EXPECT_EQ((HWND)m.wParam, a.top);
}

TEST_F(DeviceMessages, RegisteredNumbersAgreeBetweenPrograms) {
  Peer& a = StartPeer("Gamma");
  ASSERT_NE(a.privateId, 0u);
  // The peer registered the name first; here it is asked in another case.
  EXPECT_EQ(RegisterWindowMessageW(u"peer private GAMMA"), a.privateId);
  EXPECT_NE(RegisterWindowMessageW(u"Peer Private Delta"), a.privateId);
}

BOOL CALLBACK CollectWindows(HWND hwnd, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

TEST_F(DeviceMessages, FindAndNameAnotherProgramsWindows) {
  Peer& a = StartPeer("NVUpdater");
  ASSERT_NE(a.top, nullptr);
  EXPECT_EQ(FindWindowW(u"NVTestPeer", u"NVUpdater"), a.top);
  EXPECT_EQ(FindWindowW(nullptr, u"nvupdater"), a.top);
  EXPECT_EQ(FindWindowW(u"nvtestpeer", nullptr), a.top);
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater child"), nullptr);  // child windows are not found
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdate"), nullptr);
  WCHAR text[1024];
  EXPECT_EQ(GetWindowTextW(a.top, text, 1024), 9);
  EXPECT_EQ(std::u16string(text), u"NVUpdater");
  EXPECT_EQ(GetWindowTextLengthW(a.top), 9);
  EXPECT_EQ(GetWindowTextW(a.top, text, 3), 2);
  EXPECT_EQ(std::u16string(text), u"NV");
  EXPECT_EQ(GetClassNameW(a.child, text, 1024), 10);
  EXPECT_EQ(std::u16string(text), u"NVTestPeer");
  EXPECT_EQ(GetParent(a.child), a.top);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(a.top, &pid), 0u);
  EXPECT_EQ(pid, a.pi.dwProcessId);
  EXPECT_TRUE(IsWindow(a.top));
  EXPECT_FALSE(IsWindowVisible(a.top));

  // Renamed from here: the other program's window takes the title.
  EXPECT_TRUE(SetWindowTextW(a.top, u"Renamed"));
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Renamed"), a.top);

  std::vector<HWND> all;
  EXPECT_TRUE(EnumWindows(CollectWindows, (LPARAM)&all));
  auto has = [&all](HWND h) { return std::find(all.begin(), all.end(), h) != all.end(); };
  EXPECT_TRUE(has(a.top));
  EXPECT_TRUE(has(host_));
  EXPECT_FALSE(has(a.child));
  EXPECT_FALSE(has(hostChild_));
}

TEST_F(DeviceMessages, SendAcrossProgramsReturnsTheAnswer) {
  Peer& a = StartPeer("Epsilon");
  ASSERT_NE(a.top, nullptr);
  EXPECT_EQ(SendMessageW(a.top, g_host.compute, 5, 2), 17);
  EXPECT_EQ(SendMessageW(a.child, g_host.compute, 1, 0), 3);
  // The other program sends back to this one while this one waits for its answer.
  EXPECT_EQ(SendMessageW(a.top, g_host.compute, 8, 7), 1508);
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(a.top, g_host.compute, 10, 1, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 31u);
  // Another program's pointers mean nothing here: such messages are refused before they leave.
  RECT r{};
  EXPECT_EQ(SendMessageW(a.top, WM_GETTEXT, 10, (LPARAM)&r), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
}

TEST_F(DeviceMessages, CopyDataArrivesWhole) {
  Peer& a = StartPeer("Zeta");
  ASSERT_NE(a.top, nullptr);
  std::vector<unsigned char> data(65536);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i % 7 == 0 ? 0 : i * 31);
  struct Case {
    DWORD cbData;
  } cases[] = {{65536}, {5000}, {10}, {1}, {0}};  // the largest one message may carry first
  for (const Case& c : cases) {
    COPYDATASTRUCT cds{kCopyDataTag, c.cbData, c.cbData ? data.data() : nullptr};
    LRESULT r = SendMessageW(a.top, WM_COPYDATA, (WPARAM)host_, (LPARAM)&cds);
    // Only the first cbData bytes travel, zeros included.
    EXPECT_EQ(r, (LRESULT)(((uint64_t)c.cbData << 32) | Hash(data.data(), c.cbData))) << c.cbData;
  }
  // Bytes beyond the bound of one message are refused, not cut.
  std::vector<unsigned char> big(70000);
  COPYDATASTRUCT tooBig{kCopyDataTag, (DWORD)big.size(), big.data()};
  EXPECT_EQ(SendMessageW(a.top, WM_COPYDATA, (WPARAM)host_, (LPARAM)&tooBig), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(PostMessageW(a.top, WM_COPYDATA, (WPARAM)host_, (LPARAM)&tooBig));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MESSAGE_SYNC_ONLY);
}

TEST_F(DeviceMessages, SendToAProgramThatDiesFails) {
  Peer& a = StartPeer("Eta");
  ASSERT_NE(a.top, nullptr);
  DWORD start = GetTickCount();
  SetLastError(0);
  EXPECT_EQ(SendMessageW(a.top, g_host.compute, 1, 99), 0);  // it ends without answering
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  // It fails when the program ends, not by running into a limit of its own (which would be far
  // longer than a busy machine takes to end a program).
  EXPECT_LT(GetTickCount() - start, 30000u);
  EXPECT_EQ(WaitForSingleObject(a.pi.hProcess, 60000), (DWORD)WAIT_OBJECT_0);
  a.top = nullptr;
}

TEST_F(DeviceMessages, WindowsOfAKilledProgramAreGone) {
  Peer& a = StartPeer("Theta");
  Peer& b = StartPeer("Iota");
  ASSERT_TRUE(a.top && b.top);
  ASSERT_EQ(FindWindowW(nullptr, u"Theta"), a.top);
  ASSERT_TRUE(TerminateProcess(a.pi.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(a.pi.hProcess, 60000), (DWORD)WAIT_OBJECT_0);
  HWND dead = a.top;
  a.top = nullptr;
  EXPECT_EQ(FindWindowW(nullptr, u"Theta"), nullptr);
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(IsWindow(a.child));
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(dead, text, 16), 0);
  EXPECT_FALSE(PostMessageW(dead, g_host.flush, 0, 0));
  EXPECT_EQ(SendMessageW(dead, g_host.compute, 1, 0), 0);
  std::vector<HWND> all;
  EnumWindows(CollectWindows, (LPARAM)&all);
  EXPECT_EQ(std::find(all.begin(), all.end(), dead), all.end());
  // The other program is untouched, and a broadcast still reaches it.
  EXPECT_EQ(FindWindowW(nullptr, u"Iota"), b.top);
  PostMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0);
  MSG m;
  ASSERT_TRUE(WaitFor(g_host.seen, &m));
  EXPECT_EQ((HWND)m.wParam, b.top);
}

TEST_F(DeviceMessages, WindowsMadeRenamedAndEndedAfterALookupAreSeenAtOnce) {
  // Each lookup comes right after a change made by another program, with no wait in between:
  // what a program read of the records before must never hide a change.
  EXPECT_EQ(FindWindowW(nullptr, u"Omicron"), nullptr);
  Peer& a = StartPeer("Omicron");
  ASSERT_NE(a.top, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Omicron"), a.top);
  ASSERT_TRUE(SetWindowTextW(a.top, u"Omicron renamed"));  // the other program renames it
  EXPECT_EQ(FindWindowW(nullptr, u"Omicron"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, u"Omicron renamed"), a.top);
  WCHAR title[32];
  ASSERT_GT(GetWindowTextW(a.top, title, 32), 0);
  EXPECT_EQ(std::u16string(title), u"Omicron renamed");
  // A program started after the broadcasts before it gets the next one.
  Peer& b = StartPeer("Pi");
  ASSERT_NE(b.top, nullptr);
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0));
  std::vector<HWND> seen;
  MSG m;
  for (int i = 0; i < 2 && WaitFor(g_host.seen, &m); ++i) seen.push_back((HWND)m.wParam);
  std::sort(seen.begin(), seen.end());
  std::vector<HWND> expected{a.top, b.top};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  // A program that ends by itself takes its windows along.
  ASSERT_TRUE(PostMessageW(a.top, g_host.quit, 0, 0));
  ASSERT_EQ(WaitForSingleObject(a.pi.hProcess, 60000), (DWORD)WAIT_OBJECT_0);
  HWND ended = a.top;
  a.top = nullptr;
  EXPECT_FALSE(IsWindow(ended));
  EXPECT_EQ(FindWindowW(nullptr, u"Omicron renamed"), nullptr);
  EXPECT_FALSE(PostMessageW(ended, g_host.flush, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(DeviceMessages, AProgramThatLookedBeforeFindsWindowsMadeSinceByOthers) {
  // The single-instance check of a running program: it has looked up windows before (its posts to
  // this program read the records), and must still see a program that started after that, and a
  // window this program makes after that, at its very next lookup.
  Peer& a = StartPeer("Sigma");
  ASSERT_NE(a.top, nullptr);
  EXPECT_EQ(SendMessageW(a.top, g_host.find, 0, 0), 0);
  EXPECT_EQ(SendMessageW(a.top, g_host.find, 1, 0), 0);
  Peer& b = StartPeer("Tau");
  ASSERT_NE(b.top, nullptr);
  EXPECT_EQ((HWND)SendMessageW(a.top, g_host.find, 0, 0), b.top);
  HWND late = CreateWindowW(u"NVTestHost", u"Sigma late", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ((HWND)SendMessageW(a.top, g_host.find, 1, 0), late);
  DestroyWindow(late);
  EXPECT_EQ(SendMessageW(a.top, g_host.find, 1, 0), 0);
}

// Descriptors this program holds on the message spool of the program pid: a link to that
// program holds one, with its socket and process watch beside it.
size_t SpoolsOpenOf(DWORD pid) {
  const std::string name = "/bus-" + std::to_string(pid) + "-";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (target.find(name) != std::string::npos && target.find(".spool") != std::string::npos) ++count;
  }
  return count;
}

TEST_F(DeviceMessages, WhatIsKeptOpenForEndedProgramsDoesNotPileUp) {
  // Programs come and go while this one talks to each (posts, a send, a broadcast); ended ones
  // are killed (their records stay behind) or quit (taking them along). At the next lookup of
  // windows, what this program kept open to reach an ended one is gone, though no other program
  // is reached in between.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    Peer& p = StartPeer("Rho" + std::to_string(round));
    ASSERT_NE(p.top, nullptr);
    const DWORD pid = p.pi.dwProcessId;
    ASSERT_TRUE(PostMessageW(p.top, g_host.sequence, 0, 0));
    EXPECT_EQ(SendMessageW(p.top, g_host.compute, 2, 1), 7);
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0));
    MSG m;
    ASSERT_TRUE(WaitFor(g_host.seen, &m));
    ASSERT_EQ(SpoolsOpenOf(pid), 1u);
    if (round % 2 == 0) {
      ASSERT_TRUE(TerminateProcess(p.pi.hProcess, 9));
    } else {
      ASSERT_TRUE(PostMessageW(p.top, g_host.quit, 0, 0));
    }
    ASSERT_EQ(WaitForSingleObject(p.pi.hProcess, 60000), (DWORD)WAIT_OBJECT_0);
    p.top = nullptr;
    CloseHandle(p.pi.hProcess);
    CloseHandle(p.pi.hThread);
    p.pi = PROCESS_INFORMATION{};
    EXPECT_EQ(FindWindowW(nullptr, nvtext::FromUtf8("Rho" + std::to_string(round)).c_str()), nullptr);
    EXPECT_EQ(SpoolsOpenOf(pid), 0u);
  }
}

// The state letter of a process in /proc ('T' once stopped).
char ProcessState(DWORD pid) {
  std::string stat;
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buf[512];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  stat.assign(buf, n);
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST_F(DeviceMessages, PostsToAStoppedProgramAreKeptInOrderWithoutWaiting) {
  Peer& a = StartPeer("Mu");
  ASSERT_NE(a.top, nullptr);
  ASSERT_EQ(kill((pid_t)a.pi.dwProcessId, SIGSTOP), 0);
  while (ProcessState(a.pi.dwProcessId) != 'T') Sleep(1);
  // Well beyond what the host's socket queue holds.
  constexpr WPARAM kPosts = 40;
  for (WPARAM i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(PostMessageW(a.top, g_host.sequence, i, 0)) << i << " error " << GetLastError();
  }
  ASSERT_EQ(kill((pid_t)a.pi.dwProcessId, SIGCONT), 0);
  EXPECT_TRUE(PeerGotSequence(a, kPosts));
}

// The other program's message spool in run/; empty when there is none.
std::string SpoolOf(DWORD pid) {
  for (const auto& e : std::filesystem::directory_iterator(nvdev::RunDir())) {
    const std::string n = e.path().filename().string();
    if (n.rfind("bus-" + std::to_string(pid) + "-", 0) == 0 && e.path().extension() == ".spool") {
      return e.path().string();
    }
  }
  return std::string();
}

TEST_F(DeviceMessages, PostsKeepTheirOrderWhenSomeWaitInTheSocketAndOthersInTheSpool) {
  // The other program is stopped while it waits: the first posts fill what its socket queue
  // holds, the rest go on in its spool, and none waits for it. It runs again while more come
  // (they go behind what it has not read yet, then straight to it once it has caught up). Every
  // post arrives once, in the order made, round after round.
  Peer& a = StartPeer("Omega");
  ASSERT_NE(a.top, nullptr);
  const std::string spool = SpoolOf(a.pi.dwProcessId);
  ASSERT_FALSE(spool.empty());
  // Beyond what any host's socket queue and send buffer hold, within what a queue may keep.
  constexpr WPARAM kWhileStopped = 1000;
  constexpr WPARAM kWhileRunning = 1000;
  WPARAM made = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(kill((pid_t)a.pi.dwProcessId, SIGSTOP), 0);
    while (ProcessState(a.pi.dwProcessId) != 'T') Sleep(1);
    for (WPARAM i = 0; i < kWhileStopped; ++i, ++made) {
      ASSERT_TRUE(PostMessageW(a.top, g_host.sequence, made, 0)) << made << " error " << GetLastError();
    }
    ASSERT_EQ(kill((pid_t)a.pi.dwProcessId, SIGCONT), 0);
    for (WPARAM i = 0; i < kWhileRunning; ++i, ++made) {
      ASSERT_TRUE(PostMessageW(a.top, g_host.sequence, made, 0)) << made << " error " << GetLastError();
    }
  }
  EXPECT_TRUE(PeerGotSequence(a, made));
  // What did not fit the socket went through the spool (whose size counts every append).
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(spool, ec), 4096u);
}

TEST_F(DeviceMessages, PostsBeyondAFullQueueAreKeptUntilTheBoundThenRefused) {
  Peer& a = StartPeer("Nu");
  ASSERT_NE(a.top, nullptr);
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, u"NV Test Held");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"NV Test Release");
  ASSERT_TRUE(PostMessageW(a.top, g_host.hold, 0, 0));
  ASSERT_EQ(WaitForSingleObject(held, 60000), WAIT_OBJECT_0);
  // The peer's queue holds 10,000; whatever is accepted beyond that must still arrive.
  constexpr WPARAM kTries = 30000;
  WPARAM accepted = 0;
  DWORD error = 0;
  while (accepted < kTries) {
    if (!PostMessageW(a.top, g_host.sequence, accepted, 0)) {
      error = GetLastError();
      break;
    }
    ++accepted;
  }
  EXPECT_GT(accepted, 10000u);
  EXPECT_LT(accepted, kTries);
  EXPECT_EQ(error, (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  SetEvent(release);
  EXPECT_TRUE(PeerGotSequence(a, accepted));
  CloseHandle(held);
  CloseHandle(release);
}

TEST_F(DeviceMessages, BroadcastReachesWindowsMadeSinceAndNotThoseDestroyed) {
  // Another program makes and destroys top-level windows between broadcasts (its own process
  // runs on): each broadcast reaches exactly the windows there are at that moment.
  Peer& a = StartPeer("Upsilon");
  ASSERT_NE(a.top, nullptr);
  MSG m;
  auto broadcastReaches = [&](std::vector<HWND> expected) {
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, g_host.broadcast, 0, 0));
    PostMessageW(a.top, g_host.flush, 0, 0);
    ASSERT_TRUE(WaitFor(g_host.flushed, &m));
    std::vector<HWND> seen;
    while (WaitFor(g_host.seen, &m, 0)) seen.push_back((HWND)m.wParam);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  };
  broadcastReaches({a.top});
  HWND one = (HWND)SendMessageW(a.top, g_host.make, 1, 0);
  HWND two = (HWND)SendMessageW(a.top, g_host.make, 2, 0);
  ASSERT_TRUE(one && two);
  broadcastReaches({a.top, one, two});
  ASSERT_TRUE(SendMessageW(a.top, g_host.unmake, (WPARAM)one, 0));
  broadcastReaches({a.top, two});
  HWND three = (HWND)SendMessageW(a.top, g_host.make, 3, 0);
  ASSERT_TRUE(SendMessageW(a.top, g_host.unmake, (WPARAM)two, 0));
  ASSERT_NE(three, nullptr);
  broadcastReaches({a.top, three});
}

TEST_F(DeviceMessages, PostsAndSendsReachAProgramThatKeepsComingInAndOutOfItsWaits) {
  // The other program waits no time or 1 ms at a time and works between its messages, so posts
  // arrive while it waits, while it is leaving its wait and while it works: every one is taken
  // in, in order, and none waits for a later wait to be found.
  Peer& a = StartPeer("Phi");
  ASSERT_NE(a.top, nullptr);
  ASSERT_TRUE(PostMessageW(a.top, g_host.churn, 0, 0));
  constexpr WPARAM kPosts = 3000;
  for (WPARAM i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(PostMessageW(a.top, g_host.sequence, i, 0)) << i << " error " << GetLastError();
    if (i % 500 == 0) {
      DWORD_PTR result = 0;
      EXPECT_TRUE(SendMessageTimeoutW(a.top, g_host.compute, i, 1, SMTO_NORMAL, 5000, &result));
      EXPECT_EQ(result, i * 3 + 1);
    }
    if (i % 50 == 0) Sleep(0);
  }
  EXPECT_TRUE(PeerGotSequence(a, kPosts));
}

TEST_F(DeviceMessages, AThreadThatDoesNotWaitHasItsMessagesWhenItLooks) {
  // The other program's main thread waits for messages; a second thread of it never does. Posts
  // to the second thread's window are in its queue once a send to the main thread that follows
  // them is answered, so it finds them all, in order, without waiting.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"NV Test Release");
  ASSERT_NE(release, nullptr);
  Peer& a = StartPeer("Chi");
  ASSERT_NE(a.top, nullptr);
  HWND worker = (HWND)SendMessageW(a.top, g_host.worker, 0, 0);
  ASSERT_NE(worker, nullptr);
  constexpr WPARAM kPosts = 200;
  for (WPARAM i = 0; i < kPosts; ++i) ASSERT_TRUE(PostMessageW(worker, g_host.sequence, i, 0));
  EXPECT_EQ(SendMessageW(a.top, g_host.compute, 1, 0), 3);
  SetEvent(release);
  MSG m;
  ASSERT_TRUE(WaitFor(g_host.flushed, &m));
  EXPECT_EQ(m.wParam, kPosts);
  EXPECT_EQ(m.lParam, 1);
  CloseHandle(release);
}

TEST_F(DeviceMessages, MalformedDatagramsAreDropped) {
  Peer& a = StartPeer("Kappa");
  ASSERT_NE(a.top, nullptr);
  // Whatever lands on the other program's socket or spool that is not a well-formed message is
  // ignored.
  std::vector<std::string> socketPaths;
  std::string spoolPath;
  for (auto& e : std::filesystem::directory_iterator(nvdev::RunDir())) {
    std::string n = e.path().filename().string();
    if (n.rfind("bus-" + std::to_string(a.pi.dwProcessId) + "-", 0) != 0) continue;
    if (e.path().extension() == ".spool") {
      spoolPath = e.path().string();
    } else {
      socketPaths.push_back(e.path().string());
    }
  }
  ASSERT_FALSE(socketPaths.empty());
  ASSERT_FALSE(spoolPath.empty());
  std::vector<std::string> records = {
      std::string("NVSQ") + std::string(4, '\0'),                 // an empty record
      std::string("NVSQ\x10\0\0\0") + std::string(16, '\x01'),  // a record too short for a message
      std::string(100, '\xff'),                                   // no record at all
  };
  for (const std::string& r : records) {
    FILE* f = fopen(spoolPath.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fwrite(r.data(), 1, r.size(), f), r.size());
    fclose(f);
  }
  // Junk on each of its sockets.
  std::vector<std::string> junk = {std::string(1, 'x'), std::string(64, '\0'), std::string(100, '\xff'),
                                   std::string("NVBU") + std::string(200, '\x01')};
  for (const std::string& socketPath : socketPaths) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, socketPath.data(), socketPath.size());
    for (const std::string& d : junk) {
      EXPECT_EQ(sendto(s, d.data(), d.size(), 0, (sockaddr*)&addr, sizeof addr), (ssize_t)d.size());
    }
    close(s);
  }
  EXPECT_EQ(SendMessageW(a.top, g_host.compute, 2, 0), 6);
}

}  // namespace
