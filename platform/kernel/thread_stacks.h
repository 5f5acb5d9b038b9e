// The stacks of the device's threads, kept for the next thread once a thread has ended.
//
// The updater starts many short threads in a run (each location's forecast, history and map
// threads). With the C library's own stacks each ending
// thread hands the unused part of its stack back to the kernel, which flushes the address
// translations of every other thread of the program, and the next thread faults the same pages
// in afresh. Stacks of our own are kept whole: a thread's stack is taken again by a later thread
// once the first has fully ended.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace nvk {

struct ThreadStack {
  void* base = nullptr;  // lowest usable address; a guard page lies below it
  size_t size = 0;       // usable bytes
};

class ThreadStacks {
 public:
  // Idle stacks kept, in bytes: about sixty of the updater's short threads.
  static constexpr size_t kKeepBytes = 24u * 1024 * 1024;
  // How long a program's end waits for the threads that ended to be gone (JoinEnded).
  static constexpr unsigned kEndJoinMs = 2000;

  static ThreadStacks& Instance();

  // A stack of `size` usable bytes (a multiple of the page size): an idle one of that size when
  // there is one, else a new mapping. False when the system has no memory for one.
  [[nodiscard]] bool Take(size_t size, ThreadStack* out);
  // A stack that no thread ran on after all (the thread could not be created).
  void Give(const ThreadStack& stack);
  // Called by a thread on a kept stack before it tells its end to those who wait for it: from
  // then on it is counted until it hands its stack over, so that JoinEnded waits for it too.
  void Leaving();
  // Called by `thread`, created joinable on `stack`, as the last thing it does: the stack is
  // taken again only after the thread has been joined.
  void Ending(pthread_t thread, const ThreadStack& stack);

  // Joins every thread that has told its end, waiting at most `limitMs` in all: they are past
  // their last step of their own, so this waits only for them to hand their stacks over and for
  // the system to finish them. For the end of the program (or of a library carrying its own
  // layer), where no later start would join them.
  void JoinEnded(unsigned limitMs);

  // How many stacks this process has mapped, and how many ended threads wait to be joined, for
  // tests.
  [[nodiscard]] size_t Mapped();
  [[nodiscard]] size_t Unjoined();

 private:
  ThreadStacks() = default;
  void ReapLocked();
  void KeepLocked(const ThreadStack& stack);

  struct EndingThread {
    pthread_t thread;
    ThreadStack stack;
  };
  std::mutex m_lock;
  std::condition_variable m_handedOver;
  size_t m_leaving = 0;  // threads between Leaving and Ending
  std::vector<EndingThread> m_ending;
  std::vector<ThreadStack> m_idle;
  size_t m_idleBytes = 0;
  size_t m_mapped = 0;
};

}  // namespace nvk
