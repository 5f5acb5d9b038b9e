// The clock check against real Time Protocol servers on loopback: the answer read in the era
// nearest the device clock (also past 2036), the clock left alone within 2 minutes, set only
// when two servers agree, a refusing server skipped, a stalling one given up on, and when a
// check is due.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/registry/Registry.h"
#include "core/tests/support/time_testutil.h"
#include "core/time/Calendar.h"
#include "core/time/RegistryTimeStamp.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "fetch/device/ClockSync.h"
#include "core/records/DownloadOptions.h"

namespace {

// FILETIME counts steps of 100 ns from 1601. This is its value at the start of 1900, 109207 days
// or 9435484800 seconds later, where the protocol's count begins.
const int64_t kTicks1900 = 94354848000000000LL;

// The protocol's 32-bit count of a UTC time.
uint32_t ProtocolSeconds(const SYSTEMTIME& t) {
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
  const int64_t ticks = (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
  // Keeping the low 32 bits makes the count wrap in February 2036, so a later time gives a small
  // number, just as a server would send it.
  return (uint32_t)((uint64_t)((ticks - kTicks1900) / 10000000LL) & 0xFFFFFFFFu);
}

std::string Text(const SYSTEMTIME& t) {
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
           t.wMinute, t.wSecond);
  return text;
}

SYSTEMTIME DeviceNow() {
  SYSTEMTIME t;
  GetSystemTime(&t);
  // The protocol carries whole seconds only, so the fraction could never come back from a server.
  t.wMilliseconds = 0;
  return t;
}

SYSTEMTIME Moved(SYSTEMTIME t, int seconds) {
  AddToSystemTime(&t, 0, 0, 0, 0, 0, seconds);
  return t;
}

class ClockCheck : public ::testing::Test {
 protected:
  void SetUp() override { DownloadOptions().LoadDownloadOptions(); }
  // A server answering with the time given; its "127.0.0.1:port" entry.
  std::string Answering(const SYSTEMTIME& t) {
    // The vector owns each peer until the test ends, so a server outlives the call that started
    // it. Holding pointers keeps a peer at its address when the vector grows.
    peers_.emplace_back(std::make_unique<peers::Peer>());
    int port = 0;
    EXPECT_TRUE(peers::StartTimeServer(peers_.back().get(), &port, "answer", ProtocolSeconds(t)));
    return "127.0.0.1:" + std::to_string(port);
  }
  std::string Stalling() {
    peers_.emplace_back(std::make_unique<peers::Peer>());
    int port = 0;
    EXPECT_TRUE(peers::StartTimeServer(peers_.back().get(), &port, "stall"));
    return "127.0.0.1:" + std::to_string(port);
  }
  static std::string Refusing() { return "127.0.0.1:" + std::to_string(peers::RefusingLoopbackPort()); }
  static void UseServers(const std::string& list) {
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"TimeServers",
                                        nvtext::FromUtf8(list).c_str()));
  }
  static double MinutesOff(const SYSTEMTIME& reference) {
    const SYSTEMTIME now = DeviceNow();
    return std::fabs(DiffMinutes(&now, &reference));
  }
  std::vector<std::unique_ptr<peers::Peer>> peers_;
};

// A count fits two dates 2^32 seconds apart, and the reference picks the nearer. The count 100 is
// either 1900-01-01 00:01:40 or 2036-02-07 06:29:56; seen from 2030 the second is six years away
// and the first 130.
TEST(TimeProtocol, AnswersAreReadInTheEraNearestTheClock) {
  struct Case {
    uint32_t seconds;
    SYSTEMTIME reference;
    const char* expected;
  };
  const Case cases[] = {
      {3524016512u, timetest::Time(2026, 12, 14, 0, 0, 0), "2011-09-03 05:28:32"},
      // Past the 2036 wrap the count starts again near 0.
      {ProtocolSeconds(timetest::Time(2040, 1, 1, 0, 0, 30)), timetest::Time(2040, 1, 1, 0, 0, 0),
       "2040-01-01 00:00:30"},
      {100u, timetest::Time(2030, 1, 1, 0, 0, 0), "2036-02-07 06:29:56"},
      // A clock far in the past still reads a 1900-era count as such.
      {0u, timetest::Time(1905, 1, 1, 0, 0, 0), "1900-01-01 00:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(TimeProtocolToSystemTime(c.seconds, c.reference)), c.expected);
}

TEST(TimeProtocol, ServerListsReadAsSettings) {
  // Only the first two entries are valid. A word, an octet above 255 and port 0 are dropped, and
  // so are 4294967306 and 4294967333, which are 2^32 + 10 and 2^32 + 37. An entry without a port
  // gets 37.
  const std::vector<CTimeServer> servers =
      ParseTimeServers(u"10.0.0.1; 127.0.0.1:3737;bad;300.1.1.1;1.2.3.4:0;"
                       u"4294967306.0.0.1;1.2.3.4:4294967333");  // not wrapped into 10 and 37
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].address, 0x0A000001u);
  EXPECT_EQ(servers[0].port, 37);
  EXPECT_EQ(servers[1].address, 0x7F000001u);
  EXPECT_EQ(servers[1].port, 3737);
  // This test writes no list to the registry, and six servers are expected all the same.
  EXPECT_EQ(GetTimeServers().size(), 6u);
}

TEST_F(ClockCheck, ARefusingServerIsSkippedForTheNext) {
  const SYSTEMTIME server = timetest::Time(2031, 3, 4, 5, 6, 7);
  UseServers(Refusing() + ";" + Answering(server));
  SYSTEMTIME got = {};
  // Starts as true, so the check below proves that the call itself reports a time that only one
  // server gave.
  bool confirmed = true;
  ASSERT_TRUE(GetTimeFromServer(&got, &confirmed));
  EXPECT_EQ(Text(got), "2031-03-04 05:06:07");
  EXPECT_FALSE(confirmed);
}

TEST_F(ClockCheck, WithinTwoMinutesTheClockStaysAndTheStampIsWritten) {
  const SYSTEMTIME now = DeviceNow();
  UseServers(Answering(now) + ";" + Answering(now));
  // 90 seconds is 1.5 minutes, inside the limit; a clock that had been set would be close to 0 off
  // and fail the check against 1.0.
  const SYSTEMTIME fast = Moved(now, 90);
  ASSERT_TRUE(SetSystemTime(&fast));
  EXPECT_TRUE(CheckDeviceClock(true));
  EXPECT_GT(MinutesOff(now), 1.0);  // still 90 s fast
  EXPECT_NE(ReadClockCheckTimestamp().wYear, 0);
}

TEST_F(ClockCheck, ThreeMinutesOffIsCorrectedWhenTwoServersAgree) {
  const SYSTEMTIME now = DeviceNow();
  // The answers lie 20 seconds apart and still count as agreeing. Whichever is used, the clock
  // ends about a third of a minute off at most, below the 1.0 checked at the end.
  UseServers(Answering(now) + ";" + Answering(Moved(now, 20)));
  SYSTEMTIME fast = Moved(now, 180);
  ASSERT_TRUE(SetSystemTime(&fast));
  // With false the call reports the wrong clock but neither sets it nor writes a stamp, so the
  // same fixture serves for the second call.
  EXPECT_FALSE(CheckDeviceClock(false));  // asked only to check
  EXPECT_GT(MinutesOff(now), 2.5);
  EXPECT_EQ(ReadClockCheckTimestamp().wYear, 0);
  EXPECT_TRUE(CheckDeviceClock(true));
  EXPECT_LT(MinutesOff(now), 1.0);
  EXPECT_NE(ReadClockCheckTimestamp().wYear, 0);
}

TEST_F(ClockCheck, OneServerAloneOrServersThatDisagreeDoNotMoveTheClock) {
  const SYSTEMTIME now = DeviceNow();
  SYSTEMTIME fast = Moved(now, 180);
  // In the first case just one server answers; in the second both do, an hour apart. The clock is
  // set wrong again for each case, and both ways of updating it must refuse.
  const std::string cases[] = {Refusing() + ";" + Answering(now),
                               Answering(now) + ";" + Answering(Moved(now, 3600))};
  for (const std::string& servers : cases) {
    SCOPED_TRACE(servers);
    UseServers(servers);
    ASSERT_TRUE(SetSystemTime(&fast));
    EXPECT_FALSE(CheckDeviceClock(true));
    EXPECT_FALSE(UpdateClockFromServer());
    EXPECT_GT(MinutesOff(now), 2.5);
  }
}

// The servers' count has wrapped by 2040; read in the first era it would mean late December 1903.
// The clock runs 300 seconds fast, so there is something to correct.
TEST_F(ClockCheck, PastThe2036WrapTheClockIsNotSetTo1900) {
  const SYSTEMTIME future = timetest::Time(2040, 2, 1, 12, 0, 0);
  const SYSTEMTIME late = Moved(future, 300);
  ASSERT_TRUE(SetSystemTime(&late));
  UseServers(Answering(future) + ";" + Answering(future));
  EXPECT_TRUE(UpdateClockFromServer());
  const SYSTEMTIME now = DeviceNow();
  EXPECT_EQ(now.wYear, 2040);
  EXPECT_LT(MinutesOff(future), 1.0);
}

TEST_F(ClockCheck, AStallingServerIsGivenUpOn) {
  // With so short a timeout the stalling server uses up the whole wait, and the call fails
  // although the second server would answer.
  DownloadOptions().m_DownloadTimeout = 1000;
  const SYSTEMTIME now = DeviceNow();
  UseServers(Stalling() + ";" + Answering(now));
  SYSTEMTIME got = {};
  EXPECT_FALSE(GetTimeFromServer(&got));
}

TEST_F(ClockCheck, AServerThatNeverAnswersHasAFewSecondsThenTheNextIsAsked) {
  const SYSTEMTIME now = DeviceNow();
  // An hour away from the device clock, so a result near it can only have come from the second
  // server.
  const SYSTEMTIME later = Moved(now, 3600);
  UseServers(Stalling() + ";" + Answering(later));
  SYSTEMTIME got = {};
  ASSERT_TRUE(GetTimeFromServer(&got));
  EXPECT_LT(std::fabs(DiffMinutes(&got, &later)), 1.0);
}

// 95 percent of 10080 minutes is 9576: a check exactly that old is not yet due, one a minute older
// is. Without a stamp a check is due at once.
TEST(ClockCheckDue, AfterNinetyFivePercentOfTheRate) {
  const SYSTEMTIME now = timetest::Time(2030, 5, 1, 12, 0, 0);
  EXPECT_TRUE(IsClockCheckDueAt(now, 10080));  // no stamp yet
  struct Case {
    int minutesAgo;
    bool due;
  };
  // The age is negated when the stamp is made, so -5 puts it five minutes ahead of now; a stamp
  // from the future makes the check due.
  const Case cases[] = {{9576, false}, {9577, true}, {60, false}, {-5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutesAgo);
    SYSTEMTIME stamp = now;
    AddToSystemTime(&stamp, 0, 0, 0, 0, -c.minutesAgo, 0);
    ASSERT_TRUE(
        RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"LastSystemClockCheckTimeStamp", stamp));
    EXPECT_EQ(IsClockCheckDueAt(now, 10080), c.due);
  }
  // Passing true clears the stamp, which then reads as year 0, the same as never checked.
  SaveClockCheckTimestamp(true);
  EXPECT_EQ(ReadClockCheckTimestamp().wYear, 0);
}

}  // namespace
