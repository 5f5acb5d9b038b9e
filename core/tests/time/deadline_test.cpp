// A task's deadline: what is left of it, what one step of the task may wait, and its end.
#include <gtest/gtest.h>

#include "core/time/Deadline.h"
#include "platform/kernel/kernel.h"

namespace {

TEST(Deadline, LeavesWhatIsLeftAndCapsEveryWait) {
  const CDeadline passed(0);
  EXPECT_TRUE(passed.HasPassed());
  EXPECT_EQ(passed.RemainingMs(), 0u);
  EXPECT_EQ(passed.Cap(1000), 0u);

  const CDeadline minute(60000);
  EXPECT_FALSE(minute.HasPassed());
  EXPECT_LE(minute.RemainingMs(), 60000u);
  // A step shorter than what is left waits its own length; a longer one only what is left.
  EXPECT_EQ(minute.Cap(1000), 1000u);
  EXPECT_LE(minute.Cap(MAXDWORD), 60000u);
  EXPECT_GT(minute.Cap(MAXDWORD), 1000u);

  CDeadline soon(30);
  while (!soon.HasPassed()) Sleep(5);
  EXPECT_EQ(soon.Cap(1000), 0u);
  // A new deadline for the task starts afresh.
  soon = CDeadline(60000);
  EXPECT_FALSE(soon.HasPassed());
}

}  // namespace
