// CGpsClock: sets the device clock from GPS fixes, but only from fixes that can be trusted with
// it. A damaged sentence must not turn the clock back to 1601 and date every log line after it,
// so a fix time that is not a real date and time, or lies before the suite existed, is never
// used; one that moves the clock by more than a day waits for a second fix that agrees.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

class CGpsClock {
 public:
  // Sets the device clock (UTC) to the fix when it may; true when it did. `real` says whether
  // the fix time is the sentence's own valid time.
  [[nodiscard]] bool Offer(const SYSTEMTIME& fixUtc, bool real);
  // Forgets a large move still waiting for its second fix.
  void Forget() { m_HavePending = false; }

 private:
  bool m_HavePending = false;
  int64_t m_PendingOffset = 0;  // fix minus device clock, in 100 ns ticks
};
