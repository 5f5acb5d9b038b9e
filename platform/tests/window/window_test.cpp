// Windows and messages within one program: classes, creation and destruction, window data,
// titles, the queue and its filters, sends between threads, timers, painting, waits.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/kobject.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"

namespace {

// A window procedure that notes every message it gets, per window.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
LPVOID g_createParam = nullptr;
std::u16string g_createTitle;

LRESULT LogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(Seen{hwnd, msg, wParam, lParam});
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    g_createParam = cs->lpCreateParams;
    g_createTitle = cs->lpszName ? cs->lpszName : u"";
  }
  if (msg == WM_USER + 7) return (LRESULT)(wParam * 10 + (WPARAM)lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ATOM RegisterLogClass(const char16_t* name, int extra = 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = LogProc;
  wc.lpszClassName = name;
  wc.cbWndExtra = extra;
  return RegisterClassW(&wc);
}

std::vector<UINT> MessagesOf(HWND hwnd) {
  std::vector<UINT> out;
  for (const Seen& s : g_seen) {
    if (s.hwnd == hwnd) out.push_back(s.msg);
  }
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    ASSERT_NE(RegisterLogClass(u"LogWindow", 12), 0);
  }
  void TearDown() override { UnregisterClassW(u"LogWindow", nullptr); }
};

TEST_F(WindowTest, ClassRegistrationErrors) {
  EXPECT_EQ(RegisterLogClass(u"logwindow"), 0);  // the same name in another case
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowW(u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowW(u"LogWindow", u"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TLW_WITH_WSCHILD);

  HWND w = CreateWindowW(u"LOGWINDOW", u"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClassW(u"LogWindow", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(u"LogWindow", nullptr));
  EXPECT_FALSE(UnregisterClassW(u"LogWindow", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_NE(RegisterLogClass(u"LogWindow"), 0);  // registered again after it went
}

TEST_F(WindowTest, CreationAndDestructionOrder) {
  int param = 0;
  HWND top = CreateWindowExW(0, u"LogWindow", u"Top", WS_POPUP | WS_CAPTION, -20, -20, 10, 10,
                             nullptr, nullptr, nullptr, &param);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(g_createParam, &param);
  EXPECT_EQ(g_createTitle, u"Top");
  HWND child = CreateWindowW(u"LogWindow", u"Child", WS_CHILD, 0, 0, 5, 5, top, (HMENU)(uintptr_t)42,
                             nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_NE(top, child);
  // Handles are 32-bit device-wide numbers.
  EXPECT_EQ(WindowIdToHandle(HandleToWindowId(top)), top);
  // A new window learns its size and place right after it is made.
  EXPECT_EQ(MessagesOf(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_EQ(GetWindowLongW(child, GWL_ID), 42);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(top, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());

  g_seen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY parent first, then the child; WM_NCDESTROY child first, then the parent.
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) order.emplace_back(s.hwnd, s.msg);
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{
                       {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

// A parent that destroys its child in its own WM_DESTROY, as a home screen does with its items.
HWND g_childToDestroy = nullptr;
LRESULT DestroysChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(Seen{hwnd, msg, wParam, lParam});
  if (msg == WM_DESTROY && g_childToDestroy) {
    EXPECT_TRUE(DestroyWindow(g_childToDestroy));
    EXPECT_FALSE(IsWindow(g_childToDestroy)) << "gone when DestroyWindow returns";
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, AChildItsParentDestroysInItsOwnDestroyGoesThenAndHearsNothingMore) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DestroysChildProc;
  wc.lpszClassName = u"DestroysChild";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowW(u"DestroysChild", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(top, nullptr);
  HWND child =
      CreateWindowW(u"LogWindow", u"", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  HWND grandchild =
      CreateWindowW(u"LogWindow", u"", WS_CHILD, 0, 0, 2, 2, child, nullptr, nullptr, nullptr);
  HWND sibling =
      CreateWindowW(u"LogWindow", u"", WS_CHILD, 5, 0, 5, 5, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(child && grandchild && sibling);
  g_seen.clear();
  g_childToDestroy = child;
  EXPECT_TRUE(DestroyWindow(top));
  g_childToDestroy = nullptr;
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : g_seen) order.emplace_back(s.hwnd, s.msg);
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{top, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {grandchild, WM_DESTROY},
                                                       {grandchild, WM_NCDESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {sibling, WM_DESTROY},
                                                       {sibling, WM_NCDESTROY},
                                                       {top, WM_NCDESTROY}}));
  for (HWND w : {top, child, grandchild, sibling}) EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(UnregisterClassW(u"DestroysChild", nullptr));
}

LRESULT RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return -1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, CreateRefusedByTheProcedure) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = u"Refusing";
  ASSERT_NE(RegisterClassW(&wc), 0);
  EXPECT_EQ(CreateWindowW(u"Refusing", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_TRUE(UnregisterClassW(u"Refusing", nullptr));  // no window of it is left
  EXPECT_EQ(FindWindowW(u"Refusing", nullptr), nullptr);
}

WNDPROC g_oldProc = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) {
    return 1 + CallWindowProcW(g_oldProc, hwnd, msg, wParam, lParam);
  }
  return CallWindowProcW(g_oldProc, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, WindowDataAndSubclassing) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // User data and procedures are pointers, kept whole.
  static int object;
  EXPECT_EQ(SetWindowLongW(w, GWL_USERDATA, (LONG_PTR)&object), 0);
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), (LONG_PTR)&object);
  EXPECT_EQ(SendMessageW(w, WM_USER + 7, 4, 2), 42);
  g_oldProc = (WNDPROC)SetWindowLongW(w, GWL_WNDPROC, (LONG_PTR)SubclassProc);
  EXPECT_EQ(g_oldProc, &LogProc);
  EXPECT_EQ(GetWindowLongW(w, GWL_WNDPROC), (LONG_PTR)SubclassProc);
  EXPECT_EQ(SendMessageW(w, WM_USER + 7, 4, 2), 43);
  EXPECT_EQ((DWORD)GetWindowLongW(w, GWL_STYLE), (DWORD)WS_POPUP);
  // Extra bytes: 12 of them hold one pointer-sized value at 0 and a 32-bit one at 8.
  SetWindowLongW(w, 0, (LONG_PTR)&object);
  SetWindowLongW(w, 8, -5);
  EXPECT_EQ(GetWindowLongW(w, 0), (LONG_PTR)&object);
  EXPECT_EQ(GetWindowLongW(w, 8), -5);
  EXPECT_EQ(GetWindowLongW(w, 10), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongW((HWND)(uintptr_t)0x12345678, GWL_USERDATA), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(w);
}

TEST_F(WindowTest, TitlesAndClassNames) {
  HWND w = CreateWindowW(u"LogWindow", u"NVUpdater", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  WCHAR buf[64];
  EXPECT_EQ(GetWindowTextW(w, buf, 64), 9);
  EXPECT_EQ(std::u16string(buf), u"NVUpdater");
  EXPECT_EQ(GetWindowTextLengthW(w), 9);
  EXPECT_EQ(GetWindowTextW(w, buf, 4), 3);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(buf), u"NVU");
  EXPECT_TRUE(SetWindowTextW(w, u"Renamed"));
  EXPECT_EQ(GetWindowTextW(w, buf, 64), 7);
  EXPECT_EQ(std::u16string(buf), u"Renamed");
  EXPECT_EQ(FindWindowW(nullptr, u"renamed"), w);
  EXPECT_EQ(FindWindowW(nullptr, u"NVUpdater"), nullptr);
  EXPECT_EQ(GetClassNameW(w, buf, 64), 9);
  EXPECT_EQ(std::u16string(buf), u"LogWindow");
  DestroyWindow(w);
  EXPECT_EQ(FindWindowW(u"LogWindow", nullptr), nullptr);
}

TEST_F(WindowTest, QueueOrderFiltersAndQuit) {
  HWND a = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  PostQuitMessage(7);  // comes only once nothing else is posted
  ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessageW(a, WM_USER + 3, 3, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 4, 0));
  EXPECT_FALSE(PostMessageW(a, WM_SETTEXT, 0, (LPARAM)u"x"));  // points into memory
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MESSAGE_SYNC_ONLY);

  MSG msg;
  // Peeking without removing leaves the message.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
  // A window filter takes that window's messages only; a range filter only those numbers.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 2);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 3);
  EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));  // the quit request is not b's
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
  EXPECT_EQ(msg.hwnd, a);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, (UINT)WM_USER + 4);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit request was taken

  // A WM_QUIT posted to a window ends GetMessage too.
  PostMessageW(a, WM_QUIT, 0, 0);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.hwnd, a);
  // Posts to a window that went are dropped with it.
  PostMessageW(b, WM_USER + 9, 0, 0);
  DestroyWindow(b);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(b, WM_USER + 9, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  DestroyWindow(a);
}

// A thread with a window that runs its message loop until WM_QUIT.
struct LoopThread {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<int> loopResult{0};
  std::atomic<DWORD> loopError{0};
  std::thread thread;

  void Start(WNDPROC proc) {
    thread = std::thread([this, proc] {
      static std::atomic<int> n{0};
      std::u16string cls = u"Loop" + std::u16string(1, (char16_t)(u'A' + n++));
      WNDCLASSW wc{};
      wc.lpfnWndProc = proc;
      wc.lpszClassName = cls.c_str();
      RegisterClassW(&wc);
      hwnd = CreateWindowW(cls.c_str(), u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      SetEvent(ready);
      MSG msg;
      int r;
      while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
      loopError = GetLastError();
      loopResult = r;
    });
    WaitForSingleObject(ready, 5000);
  }
  ~LoopThread() {
    if (thread.joinable()) thread.join();
    CloseHandle(ready);
  }
};

HWND g_mainWindow = nullptr;

LRESULT AskBackProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    // Sends back to the sending thread while it waits for this answer.
    return 1000 + SendMessageW(g_mainWindow, WM_USER + 7, wParam, lParam);
  }
  if (msg == WM_USER + 2) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SendToAnotherThreadRunsThereAndAnswers) {
  g_mainWindow = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(g_mainWindow, nullptr);
  LoopThread loop;
  loop.Start(AskBackProc);
  ASSERT_NE(loop.hwnd.load(), nullptr);
  EXPECT_FALSE(InSendMessage());
  // The receiver asks this thread back inside the send: no deadlock, both answers arrive.
  EXPECT_EQ(SendMessageW(loop.hwnd, WM_USER + 1, 3, 4), 1034);
  DWORD_PTR result = 0;
  EXPECT_TRUE(SendMessageTimeoutW(loop.hwnd, WM_USER + 1, 5, 0, SMTO_NORMAL, 2000, &result));
  EXPECT_EQ(result, 1050u);
  EXPECT_FALSE(DestroyWindow(loop.hwnd));  // only its own thread may
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HWND gone = loop.hwnd;
  SendMessageW(loop.hwnd, WM_USER + 2, 0, 0);
  loop.thread.join();
  EXPECT_EQ(loop.loopResult, 0);
  // The thread ended and its window with it: a send fails at once.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(gone, WM_USER + 1, 3, 4), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(gone));
  DestroyWindow(g_mainWindow);
}

DWORD BlockedLoop(LPVOID arg) {
  auto* out = static_cast<std::pair<int, DWORD>*>(arg);
  MSG msg;
  out->first = GetMessageW(&msg, nullptr, 0, 0);
  out->second = GetLastError();
  return 0;
}

TEST_F(WindowTest, ThreadAskedToStopLeavesGetMessageAtOnce) {
  std::pair<int, DWORD> out{99, 0};
  HANDLE t = CreateThread(nullptr, 0, BlockedLoop, &out, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 100), (DWORD)WAIT_TIMEOUT);  // blocked in GetMessage
  DWORD start = GetTickCount();
  TerminateThread(t, 1);
  EXPECT_EQ(WaitForSingleObject(t, 60000), (DWORD)WAIT_OBJECT_0);
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(out.first, -1);
  EXPECT_EQ(out.second, (DWORD)ERROR_OPERATION_ABORTED);
  CloseHandle(t);
}

std::vector<std::pair<HWND, UINT_PTR>> g_timerCalls;
void CALLBACK TimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, (UINT)WM_TIMER);
  g_timerCalls.emplace_back(hwnd, id);
}

TEST_F(WindowTest, TimersFireAndCoalesce) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(SetTimer(w, 5, 20, nullptr), 5u);
  MSG msg;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.wParam, 5u);
  }
  // Late by several intervals: still one WM_TIMER.
  Sleep(100);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_TIMER);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));

  // A thread timer with a procedure: DispatchMessage calls it.
  UINT_PTR id = SetTimer(nullptr, 0, 10, TimerProc);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, (UINT)WM_TIMER);
  EXPECT_EQ(msg.hwnd, nullptr);
  DispatchMessageW(&msg);
  ASSERT_EQ(g_timerCalls.size(), 1u);
  EXPECT_EQ(g_timerCalls[0], std::make_pair((HWND) nullptr, id));
  KillTimer(nullptr, id);
  // A WM_TIMER that no timer of this thread stands behind does not call the address it names.
  MSG forged{nullptr, WM_TIMER, id, (LPARAM)TimerProc, 0, {0, 0}};
  DispatchMessageW(&forged);
  EXPECT_EQ(g_timerCalls.size(), 1u);
  DestroyWindow(w);
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsOtherwiseEmpty) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 30, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // hidden: nothing to paint
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(w));
  PostMessageW(w, WM_USER + 1, 0, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_USER + 1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_PAINT);
  // Not validated yet: it comes again; the default procedure validates it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_PAINT);
  DispatchMessageW(&msg);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  RECT part{0, 0, 5, 5};
  InvalidateRect(w, &part, FALSE);
  PAINTSTRUCT ps;
  ASSERT_NE(BeginPaint(w, &ps), nullptr);
  EXPECT_EQ(ps.rcPaint.right, 5);
  EXPECT_FALSE(ps.fErase);
  EndPaint(w, &ps);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(w, nullptr, FALSE);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // UpdateWindow paints at once, outside the queue.
  InvalidateRect(w, nullptr, FALSE);
  g_seen.clear();
  UpdateWindow(w);
  EXPECT_EQ(MessagesOf(w), std::vector<UINT>{WM_PAINT});
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(w));
  DestroyWindow(w);
}

TEST_F(WindowTest, MsgWaitWakesForInputForAnEventAndRunsSentMessages) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);

  std::thread setter([ev] {
    Sleep(20);
    SetEvent(ev);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  setter.join();

  HWND target = w;
  std::thread poster([target] {
    Sleep(20);
    PostMessageW(target, WM_USER + 1, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0 + 1);
  poster.join();
  // Input of a kind not asked for does not end the wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 50, QS_TIMER), (DWORD)WAIT_TIMEOUT);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // A message sent from another thread is run inside the wait, which goes on.
  std::atomic<LRESULT> answer{0};
  std::thread sender([target, &answer, ev] {
    answer = SendMessageW(target, WM_USER + 7, 2, 3);
    SetEvent(ev);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 5000, QS_POSTMESSAGE), (DWORD)WAIT_OBJECT_0);
  sender.join();
  EXPECT_EQ(answer.load(), 23);

  // WaitMessage returns for input already there.
  PostMessageW(w, WM_USER + 2, 0, 0);
  EXPECT_TRUE(WaitMessage());
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)) & QS_POSTMESSAGE, QS_POSTMESSAGE);
  CloseHandle(ev);
  DestroyWindow(w);
}

// Posted stylus and keys are input of their own kinds: a wait for QS_MOUSE ends at a posted
// stylus-up though it ignores other posts, and a wait for QS_POSTMESSAGE does not end for them.
TEST_F(WindowTest, AWaitEndsForPostedInputOfTheKindsItAsksFor) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  struct Case {
    UINT msg;
    DWORD wake;     // the kinds the wait asks for
    bool ends;
    DWORD status;   // what GetQueueStatus tells of the message
  } cases[] = {
      {WM_LBUTTONUP, QS_MOUSE, true, QS_MOUSEBUTTON},
      {WM_LBUTTONDOWN, QS_MOUSEBUTTON, true, QS_MOUSEBUTTON},
      {WM_MOUSEMOVE, QS_MOUSEMOVE, true, QS_MOUSEMOVE},
      {WM_MOUSEMOVE, QS_MOUSEBUTTON, false, QS_MOUSEMOVE},
      {WM_KEYDOWN, QS_KEY, true, QS_KEY},
      {WM_KEYDOWN, QS_MOUSE, false, QS_KEY},
      {WM_CHAR, QS_INPUT, true, QS_KEY},
      {WM_LBUTTONUP, QS_POSTMESSAGE, false, QS_MOUSEBUTTON},
      {WM_USER + 3, QS_MOUSE, false, QS_POSTMESSAGE},
      {WM_USER + 3, QS_POSTMESSAGE, true, QS_POSTMESSAGE},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PostMessageW(w, c.msg, 0, 0));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, c.wake),
              c.ends ? (DWORD)WAIT_OBJECT_0 : (DWORD)WAIT_TIMEOUT)
        << std::hex << c.msg << " waited with " << c.wake;
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)), c.status) << std::hex << c.msg;
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, c.msg) << "whatever the wait, GetMessage and PeekMessage see every kind";
  }
  DestroyWindow(w);
}

TEST_F(WindowTest, RegisteredMessagesOneNumberPerName) {
  UINT a = RegisterWindowMessageW(u"Nimbova Update Finished");
  UINT b = RegisterWindowMessageW(u"nimbova update finished");
  UINT c = RegisterWindowMessageW(u"Nimbova Reload");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

TEST_F(WindowTest, ForegroundWindow) {
  HWND w = CreateWindowW(u"LogWindow", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // The low bit (bring the owned windows too) is accepted.
  EXPECT_TRUE(SetForegroundWindow((HWND)((uintptr_t)w | 1)));
  EXPECT_EQ(GetForegroundWindow(), w);
  DestroyWindow(w);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_FALSE(SetForegroundWindow(w));
}

// A window procedure may wait, send or destroy: it never runs under the state lock that guards
// the windows, on any of the ways into it.
bool g_lockHeldInProcedure = false;
LRESULT LockWatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (nvk::StateLock().HeldByThisThread()) g_lockHeldInProcedure = true;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(WindowLockDeathTest, AProcedureNeverRunsUnderTheWindowsLock) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = LockWatchProc;
  wc.lpszClassName = u"LockWatch";
  ASSERT_NE(RegisterClassW(&wc), 0);
  g_lockHeldInProcedure = false;
  HWND w = CreateWindowW(u"LockWatch", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SendMessageW(w, WM_USER, 0, 0);
  PostMessageW(w, WM_USER + 1, 0, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // A send from another thread is answered inside this thread's message wait.
  std::atomic<bool> answered{false};
  std::thread sender([&] {
    SendMessageW(w, WM_USER + 2, 0, 0);
    answered = true;
    PostMessageW(w, WM_NULL, 0, 0);
  });
  while (!answered) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else WaitMessage();
  }
  sender.join();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(g_lockHeldInProcedure);

  // Calling into a procedure with the lock held is the caller's fault: it stops there instead
  // of deadlocking or letting the procedure stall every other thread.
  EXPECT_DEATH(
      {
        std::lock_guard<nvk::OwnedMutex> lk(nvk::StateLock());
        CallWindowProcW(LockWatchProc, w, WM_USER, 0, 0);
      },
      "windows\\.cpp:[0-9]+: NV_VERIFY\\(!Lock\\(\\)\\.HeldByThisThread\\(\\)\\) failed");
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(g_lockHeldInProcedure);
  EXPECT_TRUE(UnregisterClassW(u"LockWatch", nullptr));
}

}  // namespace
