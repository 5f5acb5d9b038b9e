// The time arithmetic the records and lists rely on: adding with carries, differences in days,
// hours and minutes, and reading stored time stamps.
#include <gtest/gtest.h>

#include "core/time/Calendar.h"
#include "core/tests/support/time_testutil.h"

namespace {

using timetest::Time;

// Seconds and the day of the week are not compared, so the tests that care about them check them
// on their own.
void ExpectDate(const SYSTEMTIME& t, int year, int month, int day, int hour, int minute) {
  EXPECT_EQ(t.wYear, year);
  EXPECT_EQ(t.wMonth, month);
  EXPECT_EQ(t.wDay, day);
  EXPECT_EQ(t.wHour, hour);
  EXPECT_EQ(t.wMinute, minute);
}

}  // namespace

TEST(RecordTime, AddingWithCarries) {
  SYSTEMTIME t = Time(2009, 1, 31);
  // One month on from 31 January is 31 February, and the surplus days carry over: 31 - 28 gives 3
  // March in 2009, 31 - 29 gives 2 March in 2008.
  AddToSystemTime(&t, 0, 1, 0, 0, 0, 0);
  ExpectDate(t, 2009, 3, 3, 0, 0);
  t = Time(2008, 1, 31);
  AddToSystemTime(&t, 0, 1, 0, 0, 0, 0);
  ExpectDate(t, 2008, 3, 2, 0, 0);
  t = Time(2009, 3, 1);
  AddToSystemTime(&t, 0, 0, -1, 0, 0, 0);
  ExpectDate(t, 2009, 2, 28, 0, 0);
  t = Time(2008, 3, 1);
  AddToSystemTime(&t, 0, 0, -1, 0, 0, 0);
  ExpectDate(t, 2008, 2, 29, 0, 0);
  t = Time(2009, 12, 31, 23, 0, 0, 4);
  // The return value is the new day of the week, counted on from the 4 in the start time: 90
  // minutes after 23:00 cross one midnight, so 5.
  EXPECT_EQ(AddToSystemTime(&t, 0, 0, 0, 0, 90, 0), 5);
  ExpectDate(t, 2010, 1, 1, 0, 30);
  t = Time(2009, 10, 14, 0, 0, 0, 0);
  // Going back over midnight wraps the day of the week from 0 to 6.
  EXPECT_EQ(AddToSystemTime(&t, 0, 0, 0, -1, 0, -1), 6);
  ExpectDate(t, 2009, 10, 13, 22, 59);
  EXPECT_EQ(t.wSecond, 59);
  // Offsets of far more than ten months settle too.
  t = Time(2009, 10, 14);
  AddToSystemTime(&t, 0, 0, -400, 0, 0, 0);
  ExpectDate(t, 2008, 9, 9, 0, 0);
  t = Time(2009, 10, 14);
  // 535681 minutes are 372 days and one minute, hence 23:59 on the day before 7 October 2008.
  AddToSystemTime(&t, 0, 0, 0, 0, -535681, 0);
  ExpectDate(t, 2008, 10, 6, 23, 59);
}

TEST(RecordTime, Differences) {
  SYSTEMTIME a = Time(2010, 1, 1, 0, 0, 0);
  SYSTEMTIME b = Time(2009, 12, 31, 23, 59, 30);
  // DiffDays counts dates, not spans of 24 hours: these times are 30 seconds apart and still one
  // day. Minutes keep their fraction.
  EXPECT_EQ(DiffDays(&a, &b), 1);
  EXPECT_FLOAT_EQ(DiffMinutes(&a, &b), 0.5f);
  a = Time(2010, 1, 1, 0, 0, 30);
  EXPECT_FLOAT_EQ(DiffMinutes(&a, &b), 1.0f);
  EXPECT_FLOAT_EQ(DiffHours(&b, &a), -1.0f / 60.0f);
  a = Time(2008, 3, 1);
  b = Time(2008, 2, 28);
  EXPECT_EQ(DiffDays(&a, &b), 2);
  a = Time(2009, 10, 16, 6, 0);
  b = Time(2009, 10, 14, 18, 0);
  EXPECT_FLOAT_EQ(DiffHours(&a, &b), 36.0f);
  EXPECT_EQ(DiffDays(&a, &b), 2);
  // Month-only times: day 0 is the last day of the month before.
  a = Time(2008, 7, 0);
  b = Time(2008, 6, 30);
  EXPECT_EQ(DiffDays(&a, &b), 0);
  EXPECT_EQ(DiffDays(nullptr, &b), 0);
  EXPECT_FLOAT_EQ(DiffHours(&a, nullptr), 0.0f);
}

TEST(RecordTime, ReadingTimeStamps) {
  // The start time holds nonzero values, so the checks show that parsing resets the parts a text
  // leaves out.
  SYSTEMTIME t = Time(1999, 1, 1, 1, 1, 1, 3);
  ASSERT_TRUE(ParseDateTimeString(u"2009/10/14 11:51:07", &t));
  ExpectDate(t, 2009, 10, 14, 11, 51);
  EXPECT_EQ(t.wSecond, 7);
  EXPECT_EQ(t.wDayOfWeek, 0);
  ASSERT_TRUE(ParseDateTimeString(u"2009/10/14", &t));
  ExpectDate(t, 2009, 10, 14, 0, 0);
  ASSERT_TRUE(ParseDateTimeString(u"11:51", &t));
  ExpectDate(t, 0, 0, 0, 11, 51);
  EXPECT_EQ(t.wSecond, 0);
  EXPECT_FALSE(ParseDateTimeString(u"5", &t));
  EXPECT_FALSE(ParseDateTimeString(u"", &t));
  EXPECT_FALSE(ParseDateTimeString(nullptr, &t));
  ExpectDate(t, 0, 0, 0, 11, 51);  // a failure leaves the time alone
}
