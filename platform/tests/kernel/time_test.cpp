// The device clock, local time in the device's zone, and time conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel_test_util.h"
#include "platform/kernel/device_clock.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"

namespace {

namespace fs = std::filesystem;

int64_t Ticks(const FILETIME& ft) {
  return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)((uint64_t)t & 0xFFFFFFFFu);
  ft.dwHighDateTime = (DWORD)((uint64_t)t >> 32);
  return ft;
}

SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = (WORD)y;
  st.wMonth = (WORD)mo;
  st.wDay = (WORD)d;
  st.wHour = (WORD)h;
  st.wMinute = (WORD)mi;
  st.wSecond = (WORD)s;
  st.wMilliseconds = (WORD)ms;
  return st;
}

int64_t TicksOf(const SYSTEMTIME& st) {
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return Ticks(ft);
}

const int64_t kSecond = 10000000;


TEST(TimeConversion, KnownMomentsAndDaysOfTheWeek) {
  struct Case {
    SYSTEMTIME st;
    int64_t ticks;
    WORD dayOfWeek;
  } cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), 116444736000000000LL, 4},
      {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000LL, 2},
      {Make(2009, 10, 14, 2, 12, 44, 734), 128999599647340000LL, 3},
      {Make(2038, 1, 19, 3, 14, 8), 137919572480000000LL, 2},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
  }
}

TEST(TimeConversion, InvalidTimesAreRefused) {
  const SYSTEMTIME bad[] = {Make(2001, 2, 29), Make(2000, 13, 1), Make(2000, 0, 1), Make(2000, 4, 31),
                            Make(2000, 1, 1, 24),  Make(2000, 1, 1, 0, 60), Make(2000, 1, 1, 0, 0, 60),
                            Make(2000, 1, 1, 0, 0, 0, 1000), Make(1600, 12, 31)};
  for (const auto& st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  FILETIME huge = {0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));

  FILETIME a = FromTicks(5), b = FromTicks(7), c = FromTicks(0x100000000LL);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
  EXPECT_EQ(CompareFileTime(&b, &c), -1);  // the high part decides
}

// Writes the device's system time (as ticks) to clock.txt in the device root.
NV_TEST_CHILD(clock) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  std::ofstream(fs::path(nvtest::DeviceRoot()) / "clock.txt") << Ticks(ft);
  return 0;
}

TEST(DeviceClock, SettingItMovesTheDeviceNotTheHost) {
  const SYSTEMTIME target = Make(2009, 10, 14, 2, 12, 44, 734);
  ASSERT_TRUE(SetSystemTime(&target));
  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  EXPECT_LT(Ticks(ft) - TicksOf(target), 5 * kSecond);
  EXPECT_GE(Ticks(ft) - TicksOf(target), 0);
  EXPECT_LT(TicksOf(now) - TicksOf(target), 5 * kSecond);
  EXPECT_GT(time(nullptr), 1600000000);  // the host clock was left alone

  // Another program of the device sees the same clock.
  kt::Child child;
  ASSERT_TRUE(kt::Start(&child, u"nvchild:clock"));
  ASSERT_EQ(child.Finish(), 0u);
  std::ifstream in(fs::path(nvtest::DeviceRoot()) / "clock.txt");
  int64_t childTicks = 0;
  in >> childTicks;
  EXPECT_GE(childTicks, Ticks(ft));
  EXPECT_LT(childTicks - TicksOf(target), 10 * kSecond);

  SYSTEMTIME invalid = Make(2009, 2, 30);
  EXPECT_FALSE(SetSystemTime(&invalid));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// The clock setting is text anyone may write. The lowest 64-bit number made every program stop
// at start under the sanitizers (its milliseconds overflowed on the way to 100 ns), and one of
// 31,000 years put stored data "in the future": a setting outside a few centuries, or no number
// at all, now reads as none, in every program.
TEST(DeviceClock, ASettingNoClockCouldHaveReadsAsNone) {
  const int64_t host = ((int64_t)time(nullptr)) * kSecond + 116444736000000000LL;
  const int64_t hundredYears = 100LL * 365 * 86400 * kSecond;
  struct Case {
    const char16_t* setting;
    int64_t offset;  // of the clock a started program sees from the host's, in 100 ns
  } cases[] = {
      {u"-9223372036854775808", 0},
      {u"9223372036854775807", 0},
      {u"99999999999999999999", 0},
      {u"1000000000000000", 0},
      {u"-1000000000000000", 0},
      {u"12abc", 0},
      {u"", 0},
      {u"3155760000000", hundredYears + 25 * 86400 * kSecond},  // 100 years of 365.25 days
      {u"-3155760000000", -hundredYears - 25 * 86400 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting, c.setting + std::char_traits<char16_t>::length(c.setting)));
    nvtest::SetDeviceText(u"ClockOffsetMs", c.setting);
    std::error_code gone;
    fs::remove(fs::path(nvtest::DeviceRoot()) / "clock.txt", gone);
    kt::Child child;
    ASSERT_TRUE(kt::Start(&child, u"nvchild:clock"));
    ASSERT_EQ(child.Finish(), 0u);
    std::ifstream in(fs::path(nvtest::DeviceRoot()) / "clock.txt");
    int64_t childTicks = 0;
    ASSERT_TRUE(in >> childTicks);
    // Minutes of margin for a slow start; the faults were years away.
    EXPECT_LT(std::llabs(childTicks - host - c.offset), 600 * kSecond) << childTicks;
    // This program reads the setting alike, and its calendar follows.
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2020 + (c.offset > 0 ? 100 : c.offset < 0 ? -100 : 0));
    EXPECT_LE(now.wYear, 2200 + (c.offset > 0 ? 100 : c.offset < 0 ? -100 : 0));
  }
  // Nor can the clock be set so far that its setting would read as none.
  const SYSTEMTIME far = Make(30000, 1, 1);
  EXPECT_FALSE(SetSystemTime(&far));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  const SYSTEMTIME near = Make(2120, 1, 1);
  EXPECT_TRUE(SetSystemTime(&near));
}

TEST(DeviceClock, LocalTimeFollowsTheDeviceZone) {
  nvtest::SetDeviceText(u"TimeZone", u"Europe/Berlin");
  struct Case {
    SYSTEMTIME utc;
    WORD localHour;
  } cases[] = {{Make(2021, 7, 1, 10, 0, 0), 12}, {Make(2021, 1, 15, 10, 0, 0), 11},
               {Make(2021, 12, 31, 23, 30, 0), 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetSystemTime(&c.utc));
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(local.wHour, c.localHour) << c.utc.wMonth;
    EXPECT_LT(local.wSecond, 5);
  }
  // New Year arrived an hour earlier in Berlin.
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2022);
  EXPECT_EQ(local.wDay, 1);

  nvtest::SetDeviceText(u"TimeZone", u"America/New_York");
  const SYSTEMTIME summer = Make(2021, 7, 1, 10, 0, 0);
  ASSERT_TRUE(SetSystemTime(&summer));
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 6);
}

TEST(DeviceClock, SetLocalTimeAndFileTimeConversionsUseTheZone) {
  nvtest::SetDeviceText(u"TimeZone", u"Europe/Berlin");
  const SYSTEMTIME summerNoon = Make(2021, 7, 1, 12, 0, 0);
  ASSERT_TRUE(SetLocalTime(&summerNoon));
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wHour, 10);
  EXPECT_EQ(utc.wMonth, 7);

  // As on the handheld, the conversions apply the offset in force now (summer: 2 hours), even
  // to a winter time.
  FILETIME winter = FromTicks(TicksOf(Make(2021, 1, 15, 10, 0, 0)));
  FILETIME local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
  EXPECT_EQ(Ticks(local) - Ticks(winter), 2 * 3600 * kSecond);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(winter));

  const SYSTEMTIME winterNoon = Make(2021, 1, 15, 12, 0, 0);
  ASSERT_TRUE(SetLocalTime(&winterNoon));
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wHour, 11);
  ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
  EXPECT_EQ(Ticks(local) - Ticks(winter), 3600 * kSecond);
}

}  // namespace
