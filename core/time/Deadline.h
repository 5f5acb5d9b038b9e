// CDeadline: the moment by which a task of limited length (an add by GPS, a probe of a port, a
// run) must be done, fixed once when the task starts. Every read and wait of the task takes the
// deadline as a required argument and waits no longer than what is left of it, so that no step,
// however it is cut (a line that never ends, byte after byte), outlives the task's limit.
#pragma once

#include "core/time/ElapsedTicks.h"
#include "platform/base/types.h"

class CDeadline {
 public:
  // limitMs from now.
  explicit CDeadline(DWORD limitMs);

  [[nodiscard]] DWORD LimitMs() const { return m_limit; }
  // Milliseconds left; 0 once the deadline has passed.
  [[nodiscard]] DWORD RemainingMs() const;
  [[nodiscard]] bool HasPassed() const { return RemainingMs() == 0; }
  // The shorter of a wait and what is left: what one step of the task may wait.
  [[nodiscard]] DWORD Cap(DWORD waitMs) const;

 private:
  // A step of the tick count backwards never hands time back to the task.
  mutable CElapsedTicks m_clock;
  DWORD m_limit;
};
