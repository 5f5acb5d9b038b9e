// nvdevice notifyd: a timed start registered in the device's notification database starts its
// program when the device clock reaches it, and not before.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "tools/nvdevice/tests/nvdevice_testing.h"

using nvdevtest::Nv;

namespace {

const char16_t kRanEvent[] = u"notifyd test program ran";

// The program the runner starts: it tells the test by a named event, with its command line.
NV_TEST_CHILD(timedstart) {
  HANDLE ran = OpenEventW(EVENT_ALL_ACCESS, FALSE, kRanEvent);
  if (!ran) return 2;
  SetEvent(ran);
  CloseHandle(ran);
  return args == "/from notifyd" ? 0 : 3;
}

TEST(NvDeviceNotifyd, StartsAProgramWhenTheDeviceClockReachesItsTime) {
  ASSERT_EQ(Nv("init"), 0);
  const std::u16string program = nvtest::InstallSelf(u"\\windows\\timed start.exe");
  HANDLE ran = CreateEventW(nullptr, TRUE, FALSE, kRanEvent);
  ASSERT_TRUE(ran);

  SYSTEMTIME start;
  GetLocalTime(&start);
  start.wYear = (WORD)(start.wYear + 1);
  if (start.wMonth == 2 && start.wDay == 29) start.wDay = 28;
  std::u16string application = u"\"" + program + u"\"";
  std::u16string arguments = u"nvchild:timedstart /from notifyd";
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = application.data();
  trigger.lpszArguments = arguments.data();
  trigger.stStartTime = start;
  ASSERT_TRUE(CeSetUserNotificationEx(nullptr, &trigger, nullptr));

  std::string out;
  ASSERT_EQ(Nv("notifyd --once", &out), 0) << out;
  EXPECT_EQ(out, "0 started\n");

  SYSTEMTIME utc;
  GetSystemTime(&utc);
  utc.wYear = (WORD)(utc.wYear + 2);
  if (utc.wMonth == 2 && utc.wDay == 29) utc.wDay = 28;
  ASSERT_TRUE(SetSystemTime(&utc));
  ASSERT_EQ(Nv("notifyd --once", &out), 0) << out;
  EXPECT_EQ(out, "1 started\n");
  EXPECT_EQ(WaitForSingleObject(ran, 20000), WAIT_OBJECT_0);
  // A start fires once.
  ASSERT_EQ(Nv("notifyd --once", &out), 0) << out;
  EXPECT_EQ(out, "0 started\n");
  CloseHandle(ran);
}

TEST(NvDeviceNotifyd, RefusesUnknownArguments) {
  ASSERT_EQ(Nv("init"), 0);
  std::string out;
  EXPECT_EQ(Nv("notifyd --twice", &out), 1);
  EXPECT_NE(out.find("unknown argument --twice"), std::string::npos) << out;
}

}  // namespace
