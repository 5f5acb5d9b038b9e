// CLocationListLock: the location list's one re-entrant lock, held for the lifetime of a scope.
// Every user of the list takes it through this class, which counts per thread how often the
// thread holds it: the wait for the default locations hands the lock back completely by that
// count, and code that needs its caller to hold the lock can check that it does.
#pragma once

#include <functional>

class CLocationListLock {
 public:
  CLocationListLock();
  ~CLocationListLock();
  CLocationListLock(const CLocationListLock&) = delete;
  CLocationListLock& operator=(const CLocationListLock&) = delete;

  // Whether the calling thread holds the lock.
  [[nodiscard]] static bool IsHeldByThisThread();
  // Leaves the lock as often as this thread holds it, runs wait, and takes the lock back as
  // often, so that the program's other threads use the list meanwhile.
  static void HandBackDuring(const std::function<void()>& wait);

  // The lock exists before any program code runs; Create is for programs that want to say so
  // at start. Destroy deletes it at exit.
  static void Create();
  [[nodiscard]] static bool Exists();
  static void Destroy();
};
