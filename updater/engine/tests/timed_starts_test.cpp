// Scheduled updates: with a device clock the test sets, the timed starts of the connection stub
// registered for the next 24 hours of the daily window, NextScheduledUpdateTime, and their
// removal by "/cmnotificationuninstall" in the real updater.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/tests/support/environment_testutil.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/notify/notify.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "core/update/TimedStarts.h"

namespace {

// ScheduleRunApp takes the folder and the file name apart, while a registered start reports this
// joined path, which Starts() checks on each entry it reads.
const char16_t kStub[] = u"\\windows\\nvcmstub.exe";

SYSTEMTIME At(int day, int hour, int minute) {
  SYSTEMTIME t = {};
  t.wYear = 2030;
  t.wMonth = 6;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  return t;
}

// The date fields stay zero because a window bound is only a time of day.
SYSTEMTIME TimeOfDay(int hour, int minute) {
  SYSTEMTIME t = {};
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  return t;
}

// The registered starts as "DD HH:MM", in the order they were added.
std::vector<std::string> Starts() {
  std::vector<std::string> starts;
  DWORD count = 0;
  // The first call has no buffer and only yields the count, which sizes the vector for the second
  // call.
  CeGetUserNotificationHandles(nullptr, 0, &count);
  std::vector<HANDLE> handles(count + 1);
  if (count) {
    EXPECT_TRUE(CeGetUserNotificationHandles(handles.data(), count, &count));
  }
  for (DWORD i = 0; i < count; ++i) {
    BYTE buffer[8192];
    DWORD needed = 0;
    // An entry that can't be read is left out, so the comparison of the lists in the test shows it
    // as a missing start.
    if (!CeGetUserNotification(handles[i], sizeof buffer, &needed, buffer)) continue;
    // The trigger lies inside buffer, which the next round reuses, so its time is turned into text
    // before the loop goes on.
    const CE_NOTIFICATION_TRIGGER* t = ((const CE_NOTIFICATION_INFO_HEADER*)buffer)->pcent;
    EXPECT_EQ(std::u16string(t->lpszApplication), kStub);
    char text[32];
    snprintf(text, sizeof text, "%02d %02d:%02d", t->stStartTime.wDay, t->stStartTime.wHour, t->stStartTime.wMinute);
    starts.push_back(text);
  }
  return starts;
}

// A value that was never written reads as "", which is how a test tells that no time was stored.
std::string NextScheduled() {
  std::u16string text;
  (void)RegReadString(HKEY_CURRENT_USER, u"Software\\Quelmor\\Nimbova\\Update", u"NextScheduledUpdateTime", &text);
  return nvtext::ToUtf8(text);
}

class TimedStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the device in UTC, the clock set through SetClockUtc and the local times of the window
    // and the starts are the same numbers.
    envtest::SetDeviceZone(u"UTC");
    envtest::WriteDeviceFile(kStub);
    CNVUpdateOptions& o = NVUpdateOptions();
    // Loading comes first, since it would otherwise replace the values set below.
    o.Load(nullptr);
    o.m_UpdateType = NV_UPDATE_SCHEDULED_MODE | NV_UPDATE_FORCE_POWER | NV_UPDATE_IGNORE_CELLULAR;
    o.m_UpdateRateOther = 120;
    // These rates are multiples of the 120 minutes above, so they add no slots between those of
    // the shortest rate.
    o.m_ForecastUpdateRateOther = 240;
    o.m_ImageUpdateRateOther = 360;
    o.m_EarthquakesUpdateRateOther = 480;
    o.m_HistoricalUpdateRateOther = 30;  // takes no part
  }
  // A start hour later than the end hour makes a window across midnight, as 22 to 6 does.
  void Window(int startHour, int endHour) {
    NVUpdateOptions().m_StartUpdateOther = TimeOfDay(startHour, 0);
    NVUpdateOptions().m_EndUpdateOther = TimeOfDay(endHour, 0);
  }
};

TEST_F(TimedStarts, SlotsOfTheNext24HoursInsideTheWindow) {
  struct Case {
    const char* name;
    int windowStart, windowEnd, rate;
    SYSTEMTIME now;
    std::vector<std::string> starts;
    std::string next;
  };
  // Slots count from the window's start and may fall on its end: 22:00 plus eight hours gives
  // 06:00, still listed, while 07:00 plus steps of two hours stops at 21:00 because 23:00 is
  // outside. Each list closes with the first slot past the 24 hours: from day 10 21:30 they end on
  // day 11 21:30, and the next slot is day 12 07:00.
  const Case cases[] = {
      {"day window, late evening", 7, 22, 120, At(10, 21, 30),
       {"11 07:00", "11 09:00", "11 11:00", "11 13:00", "11 15:00", "11 17:00", "11 19:00", "11 21:00", "12 07:00"},
       "2030/06/11 07:00:00"},
      {"window across midnight", 22, 6, 60, At(10, 12, 0),
       {"10 22:00", "10 23:00", "11 00:00", "11 01:00", "11 02:00", "11 03:00", "11 04:00", "11 05:00", "11 06:00",
        "11 22:00"},
       "2030/06/10 22:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so the starts of the case before are cleared here.
    RemoveScheduledRuns(u"nvcmstub.exe", false);
    Window(c.windowStart, c.windowEnd);
    NVUpdateOptions().m_UpdateRateOther = c.rate;
    envtest::SetClockUtc(c.now);
    EXPECT_TRUE(ConfigureNextScheduledUpdateEvents(NVUpdateOptions()));
    EXPECT_EQ(Starts(), c.starts);
    EXPECT_EQ(NextScheduled(), c.next);
  }
}

TEST_F(TimedStarts, ASlotLessThanNineMinutesAheadIsSkipped) {
  Window(0, 0);  // start equal to end: the whole day
  NVUpdateOptions().m_UpdateRateOther = 60;
  // 13:00 is only five minutes ahead and drops out, so the hourly starts run from 14:00 to 13:00
  // the next day, 24 in all.
  envtest::SetClockUtc(At(10, 12, 55));
  ConfigureNextScheduledUpdateEvents(NVUpdateOptions());
  const std::vector<std::string> starts = Starts();
  ASSERT_EQ(starts.size(), 24u);
  EXPECT_EQ(starts.front(), "10 14:00");
  EXPECT_EQ(starts.back(), "11 13:00");
}

TEST_F(TimedStarts, WithoutTheWakeUpOptionOnlyTheTimeIsWritten) {
  Window(7, 22);
  envtest::SetClockUtc(At(10, 21, 30));
  ConfigureNextScheduledUpdateEvents(NVUpdateOptions());
  // Without starts to begin with, the empty list expected below would prove nothing.
  ASSERT_FALSE(Starts().empty());
  NVUpdateOptions().m_UpdateType &= ~NV_UPDATE_FORCE_POWER;
  ConfigureNextScheduledUpdateEvents(NVUpdateOptions());
  EXPECT_TRUE(Starts().empty());  // the old ones went, no new one came
  EXPECT_EQ(NextScheduled(), "2030/06/11 07:00:00");
}

TEST_F(TimedStarts, OutsideScheduledModeNothingIsTouched) {
  Window(7, 22);
  envtest::SetClockUtc(At(10, 21, 30));
  SYSTEMTIME slot = At(11, 7, 0);
  // A start planted by hand shows whether the call below removes or adds anything; the same window
  // and clock would give nine starts in scheduled mode.
  ASSERT_EQ(ScheduleRunApp(u"\\windows", u"nvcmstub.exe", nullptr, &slot, false), 0);
  NVUpdateOptions().m_UpdateType &= ~NV_UPDATE_SCHEDULED_MODE;
  EXPECT_TRUE(ConfigureNextScheduledUpdateEvents(NVUpdateOptions()));
  EXPECT_EQ(Starts(), std::vector<std::string>{"11 07:00"});
  EXPECT_EQ(NextScheduled(), "");
}

TEST_F(TimedStarts, AMissingStubIsNotRegisteredButTheTimeIsStillWritten) {
  ASSERT_TRUE(DeleteFileW(kStub));
  Window(7, 22);
  envtest::SetClockUtc(At(10, 21, 30));
  // Here both the file and the time are missing; the second call has a valid time, so the missing
  // file alone is enough for the refusal.
  EXPECT_EQ(ScheduleRunApp(u"\\windows", u"nvcmstub.exe", nullptr, nullptr, false), E_INVALIDARG);
  SYSTEMTIME slot = At(11, 7, 0);
  EXPECT_EQ(ScheduleRunApp(u"\\windows", u"nvcmstub.exe", nullptr, &slot, false), E_INVALIDARG);
  // A refused registration does not make the whole call fail.
  EXPECT_TRUE(ConfigureNextScheduledUpdateEvents(NVUpdateOptions()));
  EXPECT_TRUE(Starts().empty());
  EXPECT_EQ(NextScheduled(), "2030/06/11 07:00:00");
}

TEST_F(TimedStarts, TheUpdaterRemovesThemOnRequest) {
  Window(7, 22);
  envtest::SetClockUtc(At(10, 21, 30));
  ConfigureNextScheduledUpdateEvents(NVUpdateOptions());
  // A start of another program stays.
  envtest::WriteDeviceFile(u"\\windows\\other.exe");
  SYSTEMTIME slot = At(11, 8, 0);
  ASSERT_EQ(ScheduleRunApp(u"\\windows", u"other.exe", u"/x", &slot, false), 0);
  const std::u16string updater = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
  ASSERT_TRUE(nvtest::InstallIntoDevice(std::string(NV_BUILD_DIR) + "/bin/nvupdater.exe", updater));
  // CreateProcessW takes a writable command line, hence a string of its own and not a literal.
  std::u16string line = u"/cmnotificationuninstall";
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(updater.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  // The handles are counted directly because Starts() expects the stub's path on every entry and
  // would fail on other.exe. The one left of ten is that program's start.
  DWORD count = 0;
  CeGetUserNotificationHandles(nullptr, 0, &count);
  EXPECT_EQ(count, 1u);
}

}  // namespace
