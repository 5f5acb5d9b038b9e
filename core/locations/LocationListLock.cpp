// The location list's lock and the per-thread count of how often a thread holds it.
#include "core/locations/LocationListLock.h"

#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

CRITICAL_SECTION g_LocationListLock;
std::atomic<bool> g_LockCreated{false};
thread_local int t_ListLockDepth = 0;

// The list works even in a program that never creates the lock itself.
struct LockCreator {
  LockCreator() { CLocationListLock::Create(); }
} g_LockCreator;

}  // namespace

CLocationListLock::CLocationListLock() {
  EnterCriticalSection(&g_LocationListLock);
  ++t_ListLockDepth;
}

CLocationListLock::~CLocationListLock() {
  --t_ListLockDepth;
  LeaveCriticalSection(&g_LocationListLock);
}

bool CLocationListLock::IsHeldByThisThread() { return t_ListLockDepth > 0; }

void CLocationListLock::HandBackDuring(const std::function<void()>& wait) {
  const int depth = t_ListLockDepth;
  for (int i = 0; i < depth; ++i) LeaveCriticalSection(&g_LocationListLock);
  t_ListLockDepth = 0;
  wait();
  for (int i = 0; i < depth; ++i) EnterCriticalSection(&g_LocationListLock);
  t_ListLockDepth = depth;
}

void CLocationListLock::Create() {
  bool expected = false;
  if (g_LockCreated.compare_exchange_strong(expected, true)) InitializeCriticalSection(&g_LocationListLock);
}

bool CLocationListLock::Exists() { return g_LockCreated.load(); }

void CLocationListLock::Destroy() {
  bool expected = true;
  if (g_LockCreated.compare_exchange_strong(expected, false)) DeleteCriticalSection(&g_LocationListLock);
}
