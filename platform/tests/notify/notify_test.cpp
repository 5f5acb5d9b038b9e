// The notification database: records added, listed, read back whole, replaced and cleared, and
// what the runner thinks is due as the device clock moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "platform/testing/testing.h"

namespace {

// These tests drive the notification calls from outside, through return values, the last error and
// the records read back. Add builds a trigger for one program and one start time and hands back
// the new record's handle, and Handles fetches the current list, so a test can compare what it
// stored with what is listed. The tests count records from nothing and leave some behind, so each
// one needs an empty database when it starts. The last test also moves the device clock forward to
// make a record due.
SYSTEMTIME At(int year, int month, int day, int hour, int minute) {
  SYSTEMTIME t = {};
  t.wYear = (WORD)year;
  t.wMonth = (WORD)month;
  t.wDay = (WORD)day;
  t.wHour = (WORD)hour;
  t.wMinute = (WORD)minute;
  return t;
}

// The strings are copied because the trigger takes pointers to writable text. The copies die when
// Add returns, so the pointers are good only during the call. A refused record comes back as a
// null handle.
HANDLE Add(const std::u16string& application, const std::u16string& arguments, const SYSTEMTIME& start,
           DWORD type = CNT_TIME) {
  std::u16string app = application;
  std::u16string args = arguments;
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = type;
  trigger.lpszApplication = app.data();
  trigger.lpszArguments = args.data();
  trigger.stStartTime = start;
  return CeSetUserNotificationEx(nullptr, &trigger, nullptr);
}

// Asks twice: a call with no array yields the count, a second one fills an array of that size. An
// empty database skips the second call, since an empty vector may give a null pointer, which would
// be the counting form again.
std::vector<HANDLE> Handles() {
  DWORD count = 0;
  EXPECT_TRUE(CeGetUserNotificationHandles(nullptr, 0, &count));
  std::vector<HANDLE> handles(count);
  if (count) {
    EXPECT_TRUE(CeGetUserNotificationHandles(handles.data(), count, &count));
  }
  return handles;
}

TEST(NotificationDatabase, RecordsAreListedReadBackAndCleared) {
  const SYSTEMTIME first = At(2030, 5, 6, 7, 8);
  HANDLE a = Add(u"\\windows\\nvcmstub.exe", u"", first);
  // The path has spaces, so it is quoted. The quotes belong to the stored text and must come back
  // unchanged below.
  HANDLE b = Add(u"\"\\program files\\x\\run me.exe\"", u"/now 1", At(2030, 5, 6, 9, 0));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  std::vector<HANDLE> handles = Handles();
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0], a);

  // Too small an array: the count needed and ERROR_INSUFFICIENT_BUFFER.
  HANDLE one[1];
  DWORD needed = 0;
  EXPECT_FALSE(CeGetUserNotificationHandles(one, 1, &needed));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 2u);

  // Eight bytes cannot hold the record. The refused call still reports the full size in needed,
  // and that sizes the buffer for the second try.
  BYTE small[8];
  EXPECT_FALSE(CeGetUserNotification(b, sizeof small, &needed, small));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(CeGetUserNotification(b, (UINT)buffer.size(), &needed, buffer.data()));
  // info points into buffer, so the vector must stay alive and unresized while the fields are
  // read.
  const auto* info = (const CE_NOTIFICATION_INFO_HEADER*)buffer.data();
  EXPECT_EQ(info->hNotification, b);
  ASSERT_TRUE(info->pcent);
  EXPECT_EQ(info->pcent->dwType, (DWORD)CNT_TIME);
  EXPECT_EQ(std::u16string(info->pcent->lpszApplication), u"\"\\program files\\x\\run me.exe\"");
  EXPECT_EQ(std::u16string(info->pcent->lpszArguments), u"/now 1");
  EXPECT_EQ(info->pcent->stStartTime.wHour, 9);

  EXPECT_TRUE(CeClearUserNotification(a));
  // A handle ends with its record: clearing it twice fails the second time and leaves the other
  // record alone.
  EXPECT_FALSE(CeClearUserNotification(a));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_EQ(Handles().size(), 1u);
}

TEST(NotificationDatabase, RefusesWhatCannotBeStarted) {
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  EXPECT_EQ(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);  // no application
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Add(u"\\windows\\a.exe", u"", At(2030, 2, 30, 0, 0)), nullptr);  // no such date
  // The fields filled in next are all acceptable, so the size is the one thing left to refuse. The
  // empty list at the end shows that no refused call stored anything.
  trigger.dwSize = 52;
  std::u16string app = u"\\windows\\a.exe";
  trigger.lpszApplication = app.data();
  trigger.stStartTime = At(2030, 1, 1, 0, 0);
  EXPECT_EQ(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);  // wrong record size
  EXPECT_TRUE(Handles().empty());
}

// An existing handle as first argument overwrites that record, so the count stays 1. An unknown
// handle such as 999 is refused and does not become a new record.
TEST(NotificationDatabase, ReplacingARecordKeepsItsHandle) {
  HANDLE a = Add(u"\\windows\\a.exe", u"", At(2030, 1, 1, 0, 0));
  std::u16string app = u"\\windows\\b.exe";
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = app.data();
  trigger.stStartTime = At(2031, 1, 1, 0, 0);
  EXPECT_EQ(CeSetUserNotificationEx(a, &trigger, nullptr), a);
  EXPECT_EQ(Handles().size(), 1u);
  EXPECT_EQ(CeSetUserNotificationEx((HANDLE)(uintptr_t)999, &trigger, nullptr), nullptr);
}

TEST(NotificationDatabase, TheNextStartFollowsTheDeviceClock) {
  // -1 stands for nothing waiting, 0 for a start already due, and a positive value for the
  // milliseconds left.
  EXPECT_EQ(nvk::MillisecondsToNextUserNotification(), -1);
  SYSTEMTIME now;
  GetLocalTime(&now);
  SYSTEMTIME later = now;
  later.wYear = (WORD)(now.wYear + 1);
  // 29 February does not exist in the following year, and a date that does not exist is refused,
  // so the day steps back to 28.
  if (later.wMonth == 2 && later.wDay == 29) later.wDay = 28;
  ASSERT_TRUE(Add(u"\\windows\\a.exe", u"", later));
  EXPECT_GT(nvk::MillisecondsToNextUserNotification(), 300LL * 24 * 3600 * 1000);
  // Moving the device clock two years ahead makes the start due; it is removed when it fires,
  // also when its program cannot be started.
  SYSTEMTIME utc;
  // The start was given in local time but this clock is UTC. Two years ahead passes the start by
  // about a year, far more than a time zone can shift it.
  GetSystemTime(&utc);
  utc.wYear = (WORD)(utc.wYear + 2);
  if (utc.wMonth == 2 && utc.wDay == 29) utc.wDay = 28;
  ASSERT_TRUE(SetSystemTime(&utc));
  EXPECT_EQ(nvk::MillisecondsToNextUserNotification(), 0);
  // The result is 0 although the record goes away, so it is not a count of records removed.
  EXPECT_EQ(nvk::RunDueUserNotifications(), 0);
  EXPECT_TRUE(Handles().empty());
}

}  // namespace
