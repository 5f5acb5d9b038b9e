// Reading LastNetworkAccess and the retry spacing measured against it.
#include <gtest/gtest.h>

#include "stub/RetrySpacing.h"

namespace {

// Day of week and milliseconds stay 0, as in a parsed stamp.
SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second = 0) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)year;
  t.wMonth = (WORD)month;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  t.wSecond = (WORD)second;
  return t;
}

TEST(StubRetrySpacing, ReadsTheStampAndADateAloneAsMidnight) {
  SYSTEMTIME t = {};
  ASSERT_TRUE(ParseNetworkAccessTime(u"2026/03/04 05:06:07", &t));
  EXPECT_EQ(t.wYear, 2026);
  EXPECT_EQ(t.wMonth, 3);
  EXPECT_EQ(t.wDay, 4);
  EXPECT_EQ(t.wHour, 5);
  EXPECT_EQ(t.wMinute, 6);
  EXPECT_EQ(t.wSecond, 7);
  // t still holds 05:06 from the first stamp, so the zeros expected below prove that the time was
  // overwritten.
  ASSERT_TRUE(ParseNetworkAccessTime(u"2026/3/4", &t));
  EXPECT_EQ(t.wDay, 4);
  EXPECT_EQ(t.wHour, 0);
  EXPECT_EQ(t.wMinute, 0);
  SYSTEMTIME kept = At(1999, 1, 1, 1, 1);
  // The time alone has three numbers but the wrong separators, and 2026/03 has one number too few.
  // t is reset for each text, so a write by one cannot hide behind another.
  for (const char16_t* bad : {u"", u"12:30:00", u"2026/03", u"never"}) {
    t = kept;
    EXPECT_FALSE(ParseNetworkAccessTime(bad, &t));
    EXPECT_EQ(t.wYear, 1999);
  }
}

TEST(StubRetrySpacing, HoldsBackOnlyWithinTheWaitAndNotTooFarAhead) {
  // The wait is 5 minutes in all cases below; the stamp of the day before lies 722 minutes back.
  const SYSTEMTIME now = At(2026, 6, 1, 12, 0);
  struct Case {
    SYSTEMTIME last;
    bool holdsBack;
  } cases[] = {
      {At(2026, 6, 1, 11, 57), true},    // three minutes ago
      {At(2026, 6, 1, 11, 54), false},   // six minutes ago
      {At(2026, 6, 1, 12, 5), true},     // five minutes ahead
      {At(2026, 6, 1, 12, 15), false},   // fifteen minutes ahead
      {At(2026, 5, 31, 23, 58), false},  // another day
  };
  for (const Case& c : cases) {
    // The minute alone identifies the case, since no two stamps share it.
    SCOPED_TRACE(c.last.wMinute);
    EXPECT_EQ(IsWithinRetrySpacing(now, c.last, 5), c.holdsBack);
  }
  // With a wait of 0, even 3 minutes ago is long enough.
  EXPECT_FALSE(IsWithinRetrySpacing(now, At(2026, 6, 1, 11, 57), 0));
}

}  // namespace
