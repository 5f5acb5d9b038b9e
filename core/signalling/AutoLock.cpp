/*
 * Pairs entering a critical section with leaving it, using m_entered to remember whether the
 * constructor entered.
 */
#include "core/signalling/AutoLock.h"

CAutoLock::CAutoLock(CRITICAL_SECTION* section, bool lock) : m_section(section), m_entered(false) {
  if (lock && m_section) {
    EnterCriticalSection(m_section);
    m_entered = true;
  }
}

CAutoLock::~CAutoLock() {
  if (m_entered) LeaveCriticalSection(m_section);
}
