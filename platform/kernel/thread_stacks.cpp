// Stacks are private anonymous mappings with a guard page below; an ended thread is joined
// without waiting (pthread_tryjoin_np), so a stack is reused only once the kernel has said its
// thread is gone, and nobody ever blocks on a thread that is still on its way out. At the
// program's end the threads still unjoined are joined with a bounded wait: a thread left
// unjoined at exit is a leak to the thread checker, and its stack was never given back.
#include "platform/kernel/thread_stacks.h"

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace nvk {
namespace {

size_t PageSize() {
  long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

void Unmap(const ThreadStack& stack) {
  const size_t guard = PageSize();
  munmap(static_cast<char*>(stack.base) - guard, stack.size + guard);
}

void JoinEndedThreadsAtTheEnd() { ThreadStacks::Instance().JoinEnded(ThreadStacks::kEndJoinMs); }

// Registered before any of the program's own objects is made, so that at exit() it runs after
// their destructors, which stop the threads they own (the debug log's writer), and still before
// the thread checker looks for threads left unjoined (it was set up before any of this).
// ExitProcess, which skips these, joins them itself. In a library that carries its own layer it runs at the unload,
// after the library's own objects are gone.
__attribute__((constructor(101))) void JoinEndedThreadsAtExit() { (void)std::atexit(JoinEndedThreadsAtTheEnd); }

}  // namespace

ThreadStacks& ThreadStacks::Instance() {
  static auto* stacks = new ThreadStacks;  // threads may still end while the program exits
  return *stacks;
}

bool ThreadStacks::Take(size_t size, ThreadStack* out) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    ReapLocked();
    for (size_t i = m_idle.size(); i-- > 0;) {
      if (m_idle[i].size != size) continue;
      *out = m_idle[i];
      m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
      m_idleBytes -= size;
      return true;
    }
  }
  const size_t guard = PageSize();
  void* map = mmap(nullptr, size + guard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return false;
  if (mprotect(map, guard, PROT_NONE) != 0) {
    munmap(map, size + guard);
    return false;
  }
  out->base = static_cast<char*>(map) + guard;
  out->size = size;
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_mapped;
  return true;
}

void ThreadStacks::Give(const ThreadStack& stack) {
  std::lock_guard<std::mutex> guard(m_lock);
  KeepLocked(stack);
}

void ThreadStacks::Leaving() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_leaving;
}

void ThreadStacks::Ending(pthread_t thread, const ThreadStack& stack) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_ending.push_back({thread, stack});
  if (m_leaving > 0 && --m_leaving == 0) m_handedOver.notify_all();
}

void ThreadStacks::JoinEnded(unsigned limitMs) {
  std::vector<EndingThread> ending;
  {
    std::unique_lock<std::mutex> guard(m_lock);
    (void)m_handedOver.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return m_leaving == 0; });
    ending.swap(m_ending);
  }
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += static_cast<time_t>(limitMs / 1000);
  until.tv_nsec += static_cast<long>(limitMs % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  std::vector<EndingThread> unjoined;
  for (const EndingThread& thread : ending) {
    // Joined outside the lock: a thread on its way out may still end another's record.
    if (pthread_timedjoin_np(thread.thread, nullptr, &until) != 0) {
      unjoined.push_back(thread);
      continue;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    KeepLocked(thread.stack);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_ending.insert(m_ending.end(), unjoined.begin(), unjoined.end());
}

size_t ThreadStacks::Unjoined() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ending.size();
}

size_t ThreadStacks::Mapped() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_mapped;
}

void ThreadStacks::ReapLocked() {
  for (size_t i = 0; i < m_ending.size();) {
    if (pthread_tryjoin_np(m_ending[i].thread, nullptr) != 0) {
      ++i;
      continue;
    }
    KeepLocked(m_ending[i].stack);
    m_ending[i] = m_ending.back();
    m_ending.pop_back();
  }
}

void ThreadStacks::KeepLocked(const ThreadStack& stack) {
  if (m_idleBytes + stack.size > kKeepBytes) {
    Unmap(stack);
    return;
  }
  m_idle.push_back(stack);
  m_idleBytes += stack.size;
}

}  // namespace nvk
