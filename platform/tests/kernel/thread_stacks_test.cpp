// Threads run on kept stacks: a thread that follows an ended one runs on a stack already mapped,
// threads alive at the same time never share one, ExitThread hands its stack back as a return
// does, and the threads that ended are all joined by the program's end, their stacks kept.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/thread_stacks.h"

namespace {

struct StackSeen {
  ULONG_PTR low = 0, high = 0;
  HANDLE noted = nullptr;    // set once the stack is noted, when given
  HANDLE release = nullptr;  // the thread waits for it before it ends, when given
  bool viaExitThread = false;
};

DWORD NoteStack(LPVOID p) {
  auto* seen = static_cast<StackSeen*>(p);
  GetCurrentThreadStackLimits(&seen->low, &seen->high);
  // Touches the stack, so that a stack shared by two threads would show as a crash too.
  volatile char deep[16 * 1024];
  for (size_t i = 0; i < sizeof deep; i += 512) deep[i] = 1;
  if (seen->noted) SetEvent(seen->noted);
  if (seen->release) WaitForSingleObject(seen->release, INFINITE);
  if (seen->viaExitThread) ExitThread(7);
  return 3;
}

DWORD RunToEnd(StackSeen* seen) {
  HANDLE h = CreateThread(nullptr, 256 * 1024, NoteStack, seen, 0, nullptr);
  EXPECT_NE(h, nullptr);
  if (!h) return 0;
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  CloseHandle(h);
  return code;
}

TEST(ThreadStacks, ThreadsOneAfterAnotherReuseStacks) {
  const int kThreads = 60;
  const size_t before = nvk::ThreadStacks::Instance().Mapped();
  std::set<ULONG_PTR> stacks;
  for (int i = 0; i < kThreads; ++i) {
    StackSeen seen;
    seen.viaExitThread = (i % 2) == 1;
    EXPECT_EQ(RunToEnd(&seen), seen.viaExitThread ? 7u : 3u);
    EXPECT_GE(seen.high - seen.low, 256u * 1024);
    stacks.insert(seen.low);
  }
  // A thread's stack is taken again once its thread has gone, which the next start finds
  // nearly always; without reuse every thread would have a mapping of its own.
  const size_t mapped = nvk::ThreadStacks::Instance().Mapped() - before;
  EXPECT_LT(mapped, static_cast<size_t>(kThreads) / 2);
  EXPECT_LT(stacks.size(), static_cast<size_t>(kThreads) / 2);
}

TEST(ThreadStacks, LiveThreadsNeverShareAStack) {
  // Warm the pool with ended threads, then hold many alive at once.
  for (int i = 0; i < 8; ++i) {
    StackSeen seen;
    RunToEnd(&seen);
  }
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  const int kAlive = 16;
  std::vector<StackSeen> seen(kAlive);
  std::vector<HANDLE> threads;
  for (StackSeen& s : seen) {
    s.noted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(s.noted, nullptr);
    s.release = release;
    HANDLE h = CreateThread(nullptr, 256 * 1024, NoteStack, &s, 0, nullptr);
    ASSERT_NE(h, nullptr);
    threads.push_back(h);
  }
  for (StackSeen& s : seen) {
    EXPECT_EQ(WaitForSingleObject(s.noted, INFINITE), WAIT_OBJECT_0);
    CloseHandle(s.noted);
  }
  std::vector<std::pair<ULONG_PTR, ULONG_PTR>> ranges;
  for (const StackSeen& s : seen) ranges.emplace_back(s.low, s.high);
  for (size_t i = 0; i < ranges.size(); ++i)
    for (size_t j = i + 1; j < ranges.size(); ++j)
      EXPECT_TRUE(ranges[i].second <= ranges[j].first || ranges[j].second <= ranges[i].first)
          << "threads " << i << " and " << j << " overlap";
  SetEvent(release);
  for (HANDLE h : threads) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    CloseHandle(h);
  }
  CloseHandle(release);
}

// The program's end joins every thread that ended and that no later start joined (the last
// threads a program stops, such as the log's writer): none is left for the thread checker to
// report, and their stacks serve again.
TEST(ThreadStacks, TheEndJoinsEveryEndedThread) {
  nvk::ThreadStacks& stacks = nvk::ThreadStacks::Instance();
  for (const bool viaExitThread : {false, true}) {
    StackSeen seen;
    seen.viaExitThread = viaExitThread;
    RunToEnd(&seen);
  }
  // Waited for also when it has told its end but not yet handed its stack over.
  stacks.JoinEnded(60000);
  EXPECT_EQ(stacks.Unjoined(), 0u);
  const size_t mapped = stacks.Mapped();
  StackSeen next;
  RunToEnd(&next);
  EXPECT_EQ(stacks.Mapped(), mapped) << "a joined thread's stack is taken again";
}

}  // namespace
