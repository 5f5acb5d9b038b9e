// The elapsed-time count over the wrapping tick count: the wrap always gives the true time, and
// a step backwards follows the rule its user chose.
#include <gtest/gtest.h>

#include <string>

#include "core/time/ElapsedTicks.h"
#include "platform/kernel/kernel.h"

namespace {

struct TickCase {
  const char* what;
  TickStepBack rule;
  DWORD start;
  DWORD readings[3];  // read in turn; the last gives the answer
  DWORD elapsed;
  DWORD startAfter;
};

const TickCase kCases[] = {
    {"normal", TickStepBack::RestartCount, 1000, {1500, 2000, 4000}, 3000, 1000},
    {"normal", TickStepBack::LowerStart, 1000, {1500, 2000, 4000}, 3000, 1000},
    // 2048 ms before the wrap to 4096 ms after it.
    {"across the wrap", TickStepBack::RestartCount, 0xFFFFF800u, {0xFFFFFC00u, 0x400, 0x1000}, 6144, 0xFFFFF800u},
    {"across the wrap", TickStepBack::LowerStart, 0xFFFFF800u, {0xFFFFFC00u, 0x400, 0x1000}, 6144, 0xFFFFF800u},
    // 5000 ms counted, then the count steps back 3000 ms below the start, then 100 ms pass.
    {"backwards", TickStepBack::RestartCount, 10000, {15000, 7000, 7100}, 100, 7000},
    {"backwards", TickStepBack::LowerStart, 10000, {15000, 7000, 7100}, 5100, 2000},
    // A step back across the wrap is a step back too.
    {"backwards over the wrap", TickStepBack::RestartCount, 0x100, {0x200, 0xFFFFFF00u, 0xFFFFFF00u}, 0,
     0xFFFFFF00u},
    {"backwards over the wrap", TickStepBack::LowerStart, 0x100, {0x200, 0xFFFFFF00u, 0xFFFFFF00u}, 0x100,
     0xFFFFFE00u},
};

TEST(ElapsedTicks, WrapAndStepsBackwardsFollowTheirRules) {
  for (const TickCase& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + (c.rule == TickStepBack::RestartCount ? " / restart" : " / lower"));
    CElapsedTicks clock(c.rule, c.start);
    DWORD elapsed = 0;
    for (DWORD reading : c.readings) elapsed = clock.ElapsedAt(reading);
    EXPECT_EQ(elapsed, c.elapsed);
    EXPECT_EQ(clock.StartTick(), c.startAfter);
  }
}

TEST(ElapsedTicks, CountsFromTheDeviceTickCount) {
  const DWORD before = GetTickCount();
  CElapsedTicks clock(TickStepBack::RestartCount);
  const DWORD after = GetTickCount();
  EXPECT_LE(clock.StartTick() - before, after - before);
  const DWORD elapsed = clock.Elapsed();
  EXPECT_LE(elapsed, GetTickCount() - clock.StartTick());
  clock.Restart();
  EXPECT_GE(clock.StartTick() - before, elapsed);
}

}  // namespace
