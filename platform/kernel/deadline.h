// Deadline: the moment by which a run (a page, a download run, a template run) must be over,
// fixed once at the run's start and handed to every transfer, read and wait of the run. An idle
// timer restarts with every byte; a deadline never moves, so a peer that keeps sending a little
// (a byte at a time, header lines, interim answers, redirects) cannot keep a run alive past it.
//
// There is no default: a deadline is made from a time-out at the moment the run starts, so a
// call that takes one cannot be written without deciding when its run ends. The clock is the
// monotonic one, which neither the device clock's setting nor the tick count's test offset moves.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/base/types.h"

class Deadline {
 public:
  // The moment `ms` milliseconds from now.
  static Deadline In(DWORD ms) { return Deadline(Clock::now() + std::chrono::milliseconds(ms)); }
  // The earlier of two deadlines: a part of a run ends by its own time-out and by the run's.
  static Deadline Earlier(const Deadline& a, const Deadline& b) { return a.m_at < b.m_at ? a : b; }
  // A step of this run with a time-out of its own, counted from now: it ends by the earlier of
  // the two, so that no step outlives its run.
  [[nodiscard]] Deadline Within(DWORD ms) const { return Earlier(*this, In(ms)); }

  [[nodiscard]] bool Passed() const { return Clock::now() >= m_at; }
  // The shorter of a wait and what is left: what one step of the run may wait.
  [[nodiscard]] DWORD Cap(DWORD waitMs) const {
    const DWORD left = RemainingMs();
    return waitMs < left ? waitMs : left;
  }
  // Milliseconds left, 0 once passed; at most 0xFFFFFFFE, so that it never reads as "no limit".
  [[nodiscard]] DWORD RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_at - Clock::now()).count();
    if (left <= 0) return 0;
    return left >= 0xFFFFFFFELL ? 0xFFFFFFFEu : static_cast<DWORD>(left);
  }

 private:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(Clock::time_point at) : m_at(at) {}
  Clock::time_point m_at;
};
