// A task's deadline over the device's tick count.
#include "core/time/Deadline.h"

CDeadline::CDeadline(DWORD limitMs) : m_clock(TickStepBack::LowerStart), m_limit(limitMs) {}

DWORD CDeadline::RemainingMs() const {
  const DWORD passed = m_clock.Elapsed();
  return passed >= m_limit ? 0 : m_limit - passed;
}

DWORD CDeadline::Cap(DWORD waitMs) const {
  const DWORD left = RemainingMs();
  return waitMs < left ? waitMs : left;
}
