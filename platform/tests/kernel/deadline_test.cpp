// A run's deadline: what is left of it, what one step of the run may wait, and its end.
#include <gtest/gtest.h>

#include "platform/kernel/deadline.h"
#include "platform/kernel/kernel.h"

namespace {

TEST(Deadline, LeavesWhatIsLeftAndCapsEveryWait) {
  const Deadline passed = Deadline::In(0);
  EXPECT_TRUE(passed.Passed());
  EXPECT_EQ(passed.RemainingMs(), 0u);
  EXPECT_EQ(passed.Cap(1000), 0u);

  const Deadline minute = Deadline::In(60000);
  EXPECT_FALSE(minute.Passed());
  EXPECT_LE(minute.RemainingMs(), 60000u);
  // A step shorter than what is left waits its own length; a longer one only what is left.
  EXPECT_EQ(minute.Cap(1000), 1000u);
  EXPECT_LE(minute.Cap(MAXDWORD), 60000u);
  EXPECT_GT(minute.Cap(MAXDWORD), 1000u);
  // A part of the run ends by its own time-out and by the run's, whichever comes first.
  EXPECT_TRUE(Deadline::Earlier(minute, passed).Passed());
  EXPECT_FALSE(Deadline::Earlier(minute, Deadline::In(120000)).Passed());

  Deadline soon = Deadline::In(30);
  while (!soon.Passed()) Sleep(5);
  EXPECT_EQ(soon.Cap(1000), 0u);
  // A new deadline for the run starts afresh.
  soon = Deadline::In(60000);
  EXPECT_FALSE(soon.Passed());
}

}  // namespace
