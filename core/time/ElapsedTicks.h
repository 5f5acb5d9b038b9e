// CElapsedTicks: milliseconds since a start, over the device's 32-bit tick count, which wraps
// about every 49.7 days. Across the wrap the count is always the true time passed. A reading that
// lies behind the start (the tick count stepped backwards) cannot be told apart from a long wait
// by the numbers alone, so a reading behind the start by less than half the count's range counts
// as a step backwards, and each user says what such a step means for its count.
#pragma once

#include "platform/base/types.h"

enum class TickStepBack {
  // The count starts again at the reading: what had passed before is forgotten (a wait gets its
  // whole length again).
  RestartCount,
  // The start is lowered by the step, so that the time already counted stays counted (a time
  // limit is never handed back).
  LowerStart,
};

class CElapsedTicks {
 public:
  // Starts at the current tick count.
  explicit CElapsedTicks(TickStepBack rule);
  CElapsedTicks(TickStepBack rule, DWORD startTick);

  // Starts again at the current tick count.
  void Restart();
  [[nodiscard]] DWORD StartTick() const { return m_start; }
  // Milliseconds since the start, at the current tick count.
  [[nodiscard]] DWORD Elapsed();
  // The same at a given reading of the tick count.
  [[nodiscard]] DWORD ElapsedAt(DWORD now);

 private:
  TickStepBack m_rule;
  DWORD m_start;
  DWORD m_counted;
};
