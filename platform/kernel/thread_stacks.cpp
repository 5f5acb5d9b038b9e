// Stacks are private anonymous mappings with a guard page below; an ended thread is joined
// without waiting (pthread_tryjoin_np), so a stack is reused only once the kernel has said its
// thread is gone, and nobody ever blocks on a thread that is still on its way out.
#include "platform/kernel/thread_stacks.h"

#include <sys/mman.h>
#include <unistd.h>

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

void ThreadStacks::Ending(pthread_t thread, const ThreadStack& stack) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_ending.push_back({thread, stack});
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
