// CAutoLock: holds a critical section for the lifetime of a scope. The suite takes every
// critical section through it, so no early return can leave one held.
#pragma once

#include "platform/kernel/kernel.h"

class CAutoLock {
 public:
  // Enters the critical section when lock is true (and the section is given).
  explicit CAutoLock(CRITICAL_SECTION* section, bool lock = true);
  // Leaves it only when it was entered here.
  ~CAutoLock();
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
  bool m_entered;
};
