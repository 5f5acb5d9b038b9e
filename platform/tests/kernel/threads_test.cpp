// Threads, events, mutexes, waits, the stop-a-thread rule, critical sections, Interlocked
// counters, the tick count and memory status, within one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time from distorting a measurement. The cast drops
// the fraction, so 59.9 ms reads as 59; lower bounds on elapsed time have to allow for that.
long MsSince(Clock::time_point t) {
  return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Closes a handle at the end of a test, whatever happens.
struct Handle {
  // Owned: the destructor closes it, so one kernel handle belongs in one Handle, and a test that
  // closes a handle itself keeps it as a plain HANDLE.
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  // Lets a Handle stand where a HANDLE is expected, in calls and in the arrays given to
  // WaitForMultipleObjects. Ownership stays with the Handle.
  operator HANDLE() const { return h; }
};

TEST(Events, AutoResetReleasesOneWaitAndResets) {
  // The second argument FALSE asks for auto-reset, the third TRUE for an event that starts
  // signalled. So the first wait takes that signal without any SetEvent and the second finds none.
  Handle ev(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  ASSERT_NE(ev.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(ev));
  EXPECT_TRUE(SetEvent(ev));  // setting twice still releases only one wait
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  // TRUE as second argument makes it manual-reset: a wait that succeeds leaves the signal in
  // place, so two waits in a row both succeed until ResetEvent.
  Handle ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  ResetEvent(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Events, PulseReleasesWaitersAndLeavesEventReset) {
  Handle ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle waiting(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // 0xDEAD is none of the results a wait gives, so as long as it stands the waiter has not
  // returned yet.
  std::atomic<DWORD> result{0xDEAD};
  std::thread t([&] {
    SetEvent(waiting);
    result = WaitForSingleObject(ev, 10000);
  });
  // This shows that the thread has started, not that it already blocks on ev, which is why a
  // single pulse would not be enough.
  ASSERT_EQ(WaitForSingleObject(waiting, 5000), WAIT_OBJECT_0);
  // The waiter may not have blocked yet; a pulse before that releases nobody.
  while (result == 0xDEAD) {
    // Repeated until the waiter has stored its result. Each pulse leaves the event reset, so a
    // pulse that comes too early does not satisfy the wait that follows it.
    PulseEvent(ev);
    std::this_thread::yield();
  }
  t.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);

  // A pulse with nobody waiting leaves a set event reset.
  SetEvent(ev);
  // The event is set here and nobody waits, so the time-out below can come only from the pulse
  // having reset it.
  PulseEvent(ev);
  EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Waits, AnyReturnsLowestSignalledIndexAndTakesOnlyThatEvent) {
  Handle a(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle b(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle c(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  // Only b and c start signalled. The first wait reports index 1 and resets b alone, the second
  // then finds c at index 2, and the third finds nothing left.
  HANDLE all[] = {a, b, c};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Waits, AllTakesNothingUntilEveryObjectIsSignalled) {
  Handle a(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle b(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {a, b};
  // b is never set during these 20 ms, so the wait has to time out although a is signalled all
  // along.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), (DWORD)WAIT_TIMEOUT);
  // The unsatisfied wait did not take a.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // The wait just above took a's signal, so a is set again before the wait for both.
  SetEvent(a);

  std::thread setter([&] { SetEvent(b); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
  setter.join();
  // Both auto-reset events were taken together.
  EXPECT_EQ(WaitForSingleObject(a, 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT);
}

TEST(Waits, WokenBySetFromAnotherThread) {
  Handle ev(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Either order passes: if the set comes before the wait, the auto-reset event keeps its signal
  // until the wait takes it.
  std::thread setter([&] { SetEvent(ev); });
  EXPECT_EQ(WaitForSingleObject(ev, 5000), WAIT_OBJECT_0);
  setter.join();
}

TEST(Waits, TimeOutAfterTheGivenTime) {
  Handle ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto t0 = Clock::now();
  EXPECT_EQ(WaitForSingleObject(ev, 60), (DWORD)WAIT_TIMEOUT);
  long ms = MsSince(t0);
  // One less than the 60 asked for, because MsSince rounds down. The upper bound is wide so that a
  // busy machine does not fail the test.
  EXPECT_GE(ms, 59);
  EXPECT_LT(ms, 20000) << "the wait did not end by its time-out";
}

TEST(Waits, FailuresAreToldApart) {
  // A plain HANDLE, because the test closes it and then uses the closed value on purpose; a Handle
  // would close it once more.
  HANDLE ev = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(ev));
  // Cleared first, so that the code read after the wait was set by that wait.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(ev));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(ev));

  Handle live(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE none[1] = {live};
  // A count of zero is refused even though the array pointer is valid.
  EXPECT_EQ(WaitForMultipleObjects(0, none, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // The same object listed twice is refused when all are waited for, even though it is signalled
  // and a wait on it alone would succeed.
  HANDLE twice[] = {live, live};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// ---- Mutexes --------------------------------------------------------------------------------

TEST(Mutexes, OwnerReentersOthersWaitAbandonedIsToldApart) {
  // TRUE makes this thread the owner from the start. With the wait below it owns the mutex twice,
  // so two releases succeed and the third fails.
  Handle m(CreateMutexW(nullptr, TRUE, nullptr));
  ASSERT_NE(m.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // re-entered by its owner
  DWORD other = 0;
  // Joined within the same statement, so other is written before it is read. The 0 time-out makes
  // the thread report the mutex as taken instead of blocking.
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, (DWORD)WAIT_TIMEOUT);
  // The last error belongs to the thread that made the call, so it is read inside the thread whose
  // release failed.
  std::thread([&] { other = ReleaseMutex(m) ? 0 : GetLastError(); }).join();
  EXPECT_EQ(other, (DWORD)ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));

  // A thread that ends while owning it abandons it.
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  Handle ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE list[] = {ev, m};
  // ev is unsignalled at index 0 and m stands at index 1, hence the + 1. An abandoned mutex is
  // still handed to the waiter, so this thread now owns it and has to release it.
  EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // no longer abandoned
  EXPECT_TRUE(ReleaseMutex(m));
}

// ---- Threads --------------------------------------------------------------------------------

struct ThreadArgs {
  HANDLE go;
  DWORD seenId = 0;
  DWORD result = 0;
};

DWORD WaitForGo(LPVOID p) {
  auto* a = static_cast<ThreadArgs*>(p);
  a->seenId = GetCurrentThreadId();
  a->result = WaitForSingleObject(a->go, INFINITE);
  return 42;
}

TEST(Threads, RunReportIdAndExitCodeAndSignalTheirHandle) {
  Handle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The thread works on this object in the test's stack frame, so the test must see the thread end
  // before it returns.
  ThreadArgs args{go};
  DWORD id = 0;
  Handle t(CreateThread(nullptr, 983040, WaitForGo, &args, STACK_SIZE_PARAM_IS_A_RESERVATION, &id));
  ASSERT_NE(t.h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), (DWORD)WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  // Read only after the wait on the thread's handle succeeded, so the thread has finished writing
  // it.
  EXPECT_EQ(args.seenId, id);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
}

// ExitThread does not come back, so there is no return; its argument becomes the exit code.
DWORD CallsExitThread(LPVOID) { ExitThread(7); }

DWORD CountsRuns(LPVOID p) {
  static_cast<std::atomic<int>*>(p)->fetch_add(1);
  return 3;
}

TEST(Threads, ExitThreadAndCreateSuspended) {
  Handle t(CreateThread(nullptr, 0, CallsExitThread, nullptr, 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);

  std::atomic<int> runs{0};
  Handle s(CreateThread(nullptr, 0, CountsRuns, &runs, CREATE_SUSPENDED, nullptr));
  // The thread was created suspended: after 50 ms its handle is still unsignalled and, as the next
  // line checks, its function has not been entered.
  EXPECT_EQ(WaitForSingleObject(s, 50), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(runs.load(), 0);
  // ResumeThread returns the suspend count from before the call: 1 means that this call let the
  // thread run.
  EXPECT_EQ(ResumeThread(s), 1u);
  EXPECT_EQ(WaitForSingleObject(s, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(runs.load(), 1);
}

struct StackLook {
  ULONG_PTR low = 0, high = 0, here = 0;
};

DWORD LookAtStack(LPVOID parameter) {
  StackLook* look = static_cast<StackLook*>(parameter);
  volatile char local = 0;
  // The address of a local serves as a point known to lie inside the running thread's stack, to be
  // compared with the reported limits.
  look->here = (ULONG_PTR)&local;
  GetCurrentThreadStackLimits(&look->low, &look->high);
  return 0;
}

TEST(Threads, StackLimitsEncloseTheStackOfTheGivenSize) {
  for (DWORD size : {256u * 1024u, 983040u}) {
    StackLook look;
    HANDLE thread =
        CreateThread(nullptr, size, LookAtStack, &look, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_LT(look.low, look.here) << size;
    EXPECT_LT(look.here, look.high) << size;
    // The whole reservation, less what the C library keeps at its top, is usable.
    EXPECT_GE(look.here - look.low, size / 2) << size;
    // The reported range may be smaller than the size asked for, but never larger.
    EXPECT_LE(look.high - look.low, (ULONG_PTR)size) << size;
  }
  // The test's own thread has limits too.
  StackLook own;
  // Called directly, so it looks at the stack of the thread that runs the test instead of a new
  // one.
  LookAtStack(&own);
  EXPECT_LT(own.low, own.here);
  EXPECT_LT(own.here, own.high);
}

TEST(Threads, PriorityIsKeptAndReported) {
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  // Put back to normal, as later tests may run on this same thread; the refused value 99 below
  // must not change it.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 99));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));  // a pseudo handle needs no closing
}

// ---- The stop-a-thread rule -------------------------------------------------------------------

struct Blocked {
  HANDLE never;
  bool useSleep;
  // Starts at a value that no wait returns. The fields the test polls are atomic because it reads
  // them while the thread still runs.
  std::atomic<DWORD> result{0xDEAD};
  std::atomic<DWORD> error{0};
  std::atomic<long> blockedMs{0};
  std::atomic<bool> returned{false};
  // Holds the thread after its blocking call returned, outside the layer.
  std::mutex lock;
  std::condition_variable cv;
  bool release = false;
};

// Blocks by the chosen call, records how that ended, tries a second blocking call, and then stays
// alive until the test releases it, so that the test can look at a thread that was told to stop
// but has not ended.
DWORD BlockUntilStopped(LPVOID p) {
  auto* b = static_cast<Blocked*>(p);
  auto t0 = Clock::now();
  if (b->useSleep) {
    Sleep(60000);
    // Sleep returns nothing to check, so 0 only marks that it came back; that it was cut short
    // shows in blockedMs.
    b->result = 0;
  } else {
    b->result = WaitForSingleObject(b->never, INFINITE);
  }
  // Read at once, before a later call can replace the error left by the wait.
  DWORD first = GetLastError();
  b->blockedMs = MsSince(t0);
  // Every later blocking call fails at once too.
  bool laterFails = WaitForSingleObject(b->never, 60000) == WAIT_FAILED;
  // GetLastError here gives the error of the second wait. It is stored only if that wait failed
  // and, in the wait case, the first one had been aborted too; otherwise 0 makes the test fail.
  b->error = laterFails && (b->useSleep || first == ERROR_OPERATION_ABORTED) ? GetLastError() : 0;
  b->returned = true;
  // A standard condition variable, not one of the waits under test: TerminateThread does not cut
  // it short, so the thread stays until release is set.
  std::unique_lock<std::mutex> lk(b->lock);
  b->cv.wait(lk, [&] { return b->release; });
  return 5;  // replaced by the code given to TerminateThread
}

class StopThread : public ::testing::TestWithParam<bool> {};

TEST_P(StopThread, EndsABlockedWaitOrSleepAtOnce) {
  Handle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Blocked b;
  b.never = never;
  b.useSleep = GetParam();
  Handle t(CreateThread(nullptr, 0, BlockUntilStopped, &b, 0, nullptr));
  // Let the thread block (if it has not yet, its wait fails at once anyway).
  EXPECT_EQ(WaitForSingleObject(t, 100), (DWORD)WAIT_TIMEOUT);
  auto t0 = Clock::now();
  // Ends the blocking call and fixes the exit code at 1, while the thread's function goes on
  // running until it returns.
  EXPECT_TRUE(TerminateThread(t, 1));
  // The thread is still running its own code: not ended, no exit code yet.
  while (!b.returned && MsSince(t0) < 60000) std::this_thread::yield();
  EXPECT_LT(MsSince(t0), 20000);
  EXPECT_LT(b.blockedMs.load(), 30000);  // far short of its own 60 s
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  if (!b.useSleep) {
    EXPECT_EQ(b.result.load(), WAIT_FAILED);
  }
  EXPECT_EQ(b.error.load(), (DWORD)ERROR_OPERATION_ABORTED);
  {
    std::lock_guard<std::mutex> lk(b.lock);
    // Changed under the lock, so the thread cannot miss the notification between testing release
    // and going to sleep.
    b.release = true;
  }
  b.cv.notify_all();
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  // The function returned 5, so 1 shows that the code given to TerminateThread wins over the
  // return value.
  EXPECT_EQ(code, 1u);
}

// The parameter goes into useSleep: false blocks in WaitForSingleObject, true in Sleep.
INSTANTIATE_TEST_SUITE_P(WaitAndSleep, StopThread, ::testing::Values(false, true));

TEST(StopThread, TerminatedBeforeItRanNeverRuns) {
  std::atomic<int> runs{0};
  Handle s(CreateThread(nullptr, 0, CountsRuns, &runs, CREATE_SUSPENDED, nullptr));
  EXPECT_TRUE(TerminateThread(s, 9));
  // Nobody resumes the thread: TerminateThread alone has to bring a suspended thread to its end
  // and signal its handle.
  EXPECT_EQ(WaitForSingleObject(s, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(runs.load(), 0);
  DWORD code = 0;
  GetExitCodeThread(s, &code);
  EXPECT_EQ(code, 9u);
}

// ---- Critical sections and Interlocked ------------------------------------------------------

CRITICAL_SECTION g_section;  // usable as a plain global

TEST(CriticalSections, AreReentrantAndExclusive) {
  InitializeCriticalSection(&g_section);
  EnterCriticalSection(&g_section);
  EXPECT_TRUE(TryEnterCriticalSection(&g_section));
  // Undoes one of the two entries. The section is still held once, so the other thread's attempt
  // must fail until the second leave.
  LeaveCriticalSection(&g_section);
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&g_section); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&g_section);
  std::thread([&] {
    other = TryEnterCriticalSection(&g_section);
    // Left by the thread that entered it, as only the holder may leave a section.
    if (other) LeaveCriticalSection(&g_section);
  }).join();
  EXPECT_TRUE(other);

  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        EnterCriticalSection(&g_section);
        // Deliberately a plain long: two threads inside the section at once could lose an
        // increment, and the sum would fall short of 4 * 20000 = 80000.
        ++counter;
        LeaveCriticalSection(&g_section);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&g_section);
}

// Leaving a section the thread does not hold, or deleting one a thread holds, is a fault of the
// caller's: the program stops where it happens, naming the broken condition.
TEST(CriticalSectionsDeathTest, LeavingOrDeletingASectionWronglyStopsTheProgram) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // EXPECT_DEATH runs the statement in a child process, so the stop happens there and this process
  // goes on with its section unchanged.
  EXPECT_DEATH(LeaveCriticalSection(&section),
               "thread\\.cpp:[0-9]+: NV_VERIFY\\(rc == 0\\) failed");
  // The thread ends without leaving, so the section stays held by a thread other than this one for
  // both checks below.
  std::thread([&] { EnterCriticalSection(&section); }).join();
  EXPECT_DEATH(LeaveCriticalSection(&section), "NV_VERIFY\\(rc == 0\\) failed");
  EXPECT_DEATH(DeleteCriticalSection(&section), "NV_VERIFY\\(rc == 0\\) failed");
}

TEST(Interlocked, ReturnTheDocumentedValues) {
  volatile LONG v = 5;
  // Increment and decrement return the new value, while the exchange calls return the old one:
  // InterlockedExchangeAdd gives 10 and leaves 13.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 10), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 10);
  EXPECT_EQ(v, 13);
  EXPECT_EQ(InterlockedCompareExchange(&v, 20, 99), 13);  // no match: unchanged
  EXPECT_EQ(v, 13);
  EXPECT_EQ(InterlockedCompareExchange(&v, 20, 13), 13);
  EXPECT_EQ(v, 20);

  volatile LONG shared = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50000; ++k) InterlockedIncrement(&shared);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 200000);
}

// ---- Tick count and memory ------------------------------------------------------------------

TEST(TickCount, WrapsAroundAfter32Bits) {
  DWORD plain = GetTickCount();
  // The offset is taken modulo 2^32, so plain plus offset comes to 0xFFFFFFC0 whatever the count
  // was.
  nvk::SetTickCountOffsetForTests(0xFFFFFFC0u - plain);  // 64 ms before the wrap
  DWORD before = GetTickCount();
  EXPECT_GE(before, 0xFFFFFFC0u);
  // Longer than the 64 ms left, so the count passes zero. If it reads 36 afterwards, 36 -
  // 0xFFFFFFC0 in 32 bits is 100, the time slept.
  Sleep(100);
  DWORD after = GetTickCount();
  EXPECT_LT(after, 0x10000u);
  DWORD elapsed = after - before;  // unsigned difference survives the wrap
  EXPECT_GE(elapsed, 99u);
  EXPECT_LT(elapsed, 5000u);
  // Back to no offset, so later tests in this process read the plain count.
  nvk::SetTickCountOffsetForTests(0);
}

TEST(Memory, StatusIsFilledAndConsistent) {
  MEMORYSTATUS ms;
  GlobalMemoryStatus(&ms);
  // The test does not fill in dwLength beforehand; the call has to set it.
  EXPECT_EQ(ms.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(ms.dwTotalPhys, 0u);
  EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  EXPECT_GE(ms.dwTotalPageFile, ms.dwTotalPhys);
  // 2 GiB, a fixed figure the call reports whatever the size of the host's own address space.
  EXPECT_EQ(ms.dwTotalVirtual, 0x80000000u);
  EXPECT_GT(ms.dwAvailVirtual, 8u * 1024 * 1024);
  EXPECT_LT(ms.dwAvailVirtual, ms.dwTotalVirtual);
}

}  // namespace
