// WindowsFriendlyMsgWait: waiting for an event while the thread's messages keep flowing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "core/signalling/Signalling.h"
#include "core/signalling/WindowsFriendlyMsgWait.h"
#include "core/tests/support/signalling_testutil.h"

namespace {

const UINT kPing = WM_USER + 7;

// A thread with a window that answers kPing by setting an event, and that runs one
// WindowsFriendlyMsgWait on the test's event.
class Waiter {
 public:
  Waiter(DWORD timeoutMs, bool useStopFlag = true) : m_timeoutMs(timeoutMs), m_useStopFlag(useStopFlag) {
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_ack = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &Waiter::Run, this, 0, &m_threadId);
    WaitForSingleObject(m_ready, 10000);
  }
  ~Waiter() {
    SetEvent(m_event);
    WaitForSingleObject(m_thread, 10000);
    CloseHandle(m_thread);
    CloseHandle(m_event);
    CloseHandle(m_ready);
    CloseHandle(m_ack);
  }

  // Posts kPing to the waiter's window and waits for the answer: true when the wait is still
  // dispatching messages.
  bool Ping() {
    PostMessageW(m_window.load(), kPing, 0, 0);
    HANDLE both[2] = {m_ack, m_thread};
    return WaitForMultipleObjects(2, both, FALSE, 10000) == WAIT_OBJECT_0;
  }
  // Waits for the wait to return.
  bool Returned(DWORD timeoutMs = 10000) { return WaitForSingleObject(m_thread, timeoutMs) == WAIT_OBJECT_0; }
  void Signal() { SetEvent(m_event); }
  DWORD ThreadId() const { return m_threadId; }
  HWND Window() const { return m_window.load(); }

  CStopFlag stop;
  bool messageLeft = false;
  DWORD elapsedMs = 0;

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Waiter* self = (Waiter*)GetWindowLongW(window, GWL_USERDATA);
    if (self && message == kPing) {
      SetEvent(self->m_ack);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static DWORD Run(LPVOID param) {
    Waiter* self = (Waiter*)param;
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"SignallingWaiter";
      RegisterClassW(&wc);
      registered = true;
    }
    HWND window = CreateWindowExW(0, u"SignallingWaiter", u"waiter", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
    SetWindowLongW(window, GWL_USERDATA, (LONG_PTR)self);
    self->m_window.store(window);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(self->m_ready);
    DWORD start = GetTickCount();
    WindowsFriendlyMsgWait(self->m_useStopFlag ? &self->stop : nullptr, nullptr, self->m_event,
                           self->m_timeoutMs);
    self->elapsedMs = GetTickCount() - start;
    self->messageLeft = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    DestroyWindow(window);
    return 0;
  }

  DWORD m_timeoutMs;
  bool m_useStopFlag;
  HANDLE m_event, m_ready, m_ack, m_thread;
  DWORD m_threadId = 0;
  std::atomic<HWND> m_window{nullptr};
};

TEST(SignallingMsgWait, ASetStopFlagOrAClearRunFlagReturnsBeforeWaiting) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    CStopFlag* stop;
    CStopFlag* run;
  };
  CStopFlag set, clear;
  set.Set();
  const Case cases[] = {{&set, nullptr}, {nullptr, &clear}, {&set, &set}};
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its queue
  for (const Case& c : cases) {
    // A message waiting in the queue stays there: nothing was taken off or dispatched.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0));
    DWORD start = GetTickCount();
    WindowsFriendlyMsgWait(c.stop, c.run, never, 20000);
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }
  EXPECT_TRUE(set.IsSet());
  CloseHandle(never);
}

TEST(SignallingMsgWait, TheEndingMessagesSetTheStopFlagAndAreConsumed) {
  RegisterWindowMessages();
  struct Case {
    const char* what;
    UINT message;
  };
  const Case cases[] = {{"WM_QUIT", WM_QUIT},
                        {"WM_HIBERNATE", WM_HIBERNATE},
                        {"ShutdownNow", m_NV_Msg_ShutdownNow},
                        {"AbortDownload", m_NV_Msg_AbortDownload}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Waiter waiter(20000);
    ASSERT_TRUE(waiter.Ping());
    PostThreadMessageW(waiter.ThreadId(), c.message, 0, 0);
    ASSERT_TRUE(waiter.Returned());
    EXPECT_TRUE(waiter.stop.IsSet());
    EXPECT_FALSE(waiter.messageLeft);
  }
}

TEST(SignallingMsgWait, AnAbortBroadcastFromAnotherThreadEndsTheWaitOfAWindowThread) {
  Waiter waiter(20000);
  ASSERT_TRUE(waiter.Ping());
  BroadcastAbortDownload();
  ASSERT_TRUE(waiter.Returned());
  EXPECT_TRUE(waiter.stop.IsSet());
}

TEST(SignallingMsgWait, OtherMessagesAreDispatchedAndTheWaitGoesOnUntilTheEvent) {
  Waiter waiter(20000);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(waiter.Ping());
  EXPECT_FALSE(waiter.Returned(0));
  waiter.Signal();
  ASSERT_TRUE(waiter.Returned());
  EXPECT_FALSE(waiter.stop.IsSet());
}

TEST(SignallingMsgWait, TheTimeOutEndsTheWaitWithoutTouchingTheStopFlag) {
  Waiter waiter(150);
  ASSERT_TRUE(waiter.Returned());
  EXPECT_FALSE(waiter.stop.IsSet());
  EXPECT_GE(waiter.elapsedMs, 150u);
}

TEST(SignallingMsgWait, AWrappingTickCountRestartsTheElapsedTime) {
  // The tick count is moved by the test: Tick(t) makes GetTickCount read about t.
  DWORD offset = 0;
  auto tick = [&](DWORD target) {
    DWORD plain = GetTickCount() - offset;
    offset = target - plain;
    nvk::SetTickCountOffsetForTests(offset);
  };
  tick(0xFFFFFFFFu - 5000);
  Waiter waiter(3000);
  ASSERT_TRUE(waiter.Ping());  // the wait runs and has noted its start near the top

  // Wrapped: the elapsed time starts again from here rather than ending the wait.
  tick(1000);
  ASSERT_TRUE(waiter.Ping());
  // 2 s after the wrap, 7 s after the start: still inside the 3 s counted from the wrap.
  tick(3000);
  ASSERT_TRUE(waiter.Ping());
  EXPECT_FALSE(waiter.Returned(0));
  // 3.5 s after the wrap the time is up at the next wake-up.
  tick(4500);
  PostMessageW(waiter.Window(), WM_USER + 1, 0, 0);
  ASSERT_TRUE(waiter.Returned());
  EXPECT_FALSE(waiter.stop.IsSet());
  nvk::SetTickCountOffsetForTests(0);
}

}  // namespace
