// The elapsed-time count over the wrapping tick count, with its two rules for a step backwards.
#include "core/time/ElapsedTicks.h"

#include "platform/kernel/kernel.h"

CElapsedTicks::CElapsedTicks(TickStepBack rule) : CElapsedTicks(rule, GetTickCount()) {}

CElapsedTicks::CElapsedTicks(TickStepBack rule, DWORD startTick)
    : m_rule(rule), m_start(startTick), m_counted(0) {}

void CElapsedTicks::Restart() {
  m_start = GetTickCount();
  m_counted = 0;
}

DWORD CElapsedTicks::Elapsed() { return ElapsedAt(GetTickCount()); }

DWORD CElapsedTicks::ElapsedAt(DWORD now) {
  // Unsigned subtraction gives the true time across the wrap.
  const DWORD passed = now - m_start;
  if (static_cast<LONG>(passed) >= 0) {
    m_counted = passed;
    return m_counted;
  }
  if (m_rule == TickStepBack::RestartCount) m_counted = 0;
  m_start = now - m_counted;
  return m_counted;
}
