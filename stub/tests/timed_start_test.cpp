// The stub's timed path: started by the notification database at a scheduled update, it starts
// the updater with "/cmdownload" only when no download runs, the last network access is not too
// recent and the device's local time lies inside the update window.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/Registry.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "platform/kernel/kernel.h"
#include "platform/notify/notify.h"
#include "platform/testing/testing.h"
#include "stub/ConnectionStub.h"
#include "stub/tests/stub_testutil.h"

namespace {

using namespace stubtest;

class StubTimedStart : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDevice();
    InstallStub();
    // Noon lies inside the default update window (6:00 to 23:00).
    SetLocalClock(12, 0);
  }
};

TEST_F(StubTimedStart, ATimedStartOfTheNotificationDatabaseStartsTheUpdater) {
  InstallRecordingUpdater();
  SetLastNetworkAccess(30);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, kStartedEvent);
  ASSERT_TRUE(started);

  // As the updater registers it: the stub in \windows, no arguments, at a local time now due.
  SYSTEMTIME due;
  GetLocalTime(&due);
  AddToSystemTime(&due, 0, 0, 0, 0, -1, 0);
  std::u16string application = kStubPath;
  std::u16string arguments;
  CE_NOTIFICATION_TRIGGER trigger = {};
  trigger.dwSize = sizeof trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = application.data();
  trigger.lpszArguments = arguments.data();
  trigger.stStartTime = due;
  ASSERT_TRUE(CeSetUserNotificationEx(nullptr, &trigger, nullptr));

  std::string out;
  ASSERT_EQ(nvtest::RunCommand("'" + nvtest::BuildDir() + "/bin/nvdevice' notifyd --once", &out), 0)
      << out;
  EXPECT_EQ(out, "1 started\n");
  ASSERT_EQ(WaitForSingleObject(started, 60000), WAIT_OBJECT_0);
  CloseHandle(started);
  EXPECT_EQ(RecordedStarts(), std::vector<std::u16string>{u"/cmdownload"});
  // The stub recorded itself while it ran and forgets the value as it ends normally.
  DWORD stubId = 0;
  bool recorded = true;
  for (int i = 0; i < 6000 && recorded; ++i) {
    recorded = RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_NVCMSTUB, &stubId);
    if (recorded) Sleep(10);
  }
  EXPECT_FALSE(recorded) << "still recorded: " << stubId;
}

TEST_F(StubTimedStart, ARecentNetworkAccessHoldsTheRunBack) {
  InstallRecordingUpdater();
  // FailedUpdateWaitTime is 5 minutes by default; a stamp up to ten minutes ahead counts too.
  for (int minutesAgo : {3, -5}) {
    SCOPED_TRACE(minutesAgo);
    SetLastNetworkAccess(minutesAgo);
    EXPECT_EQ(RunStub(u""), kStubTooSoon);
    DWORD stubId = 0;
    EXPECT_FALSE(RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_NVCMSTUB, &stubId))
        << "a stub that ended normally leaves no process id for the stop-all routine";
  }
  EXPECT_TRUE(RecordedStarts().empty());
}

TEST_F(StubTimedStart, OutsideTheUpdateWindowItEndsAtOnceWithoutStarting) {
  InstallRecordingUpdater();
  SetLocalClock(3, 0);
  const DWORD begin = GetTickCount();
  EXPECT_EQ(RunStub(u""), kStubNothingDone);
  // Without the ten-second pause.
  EXPECT_LT(GetTickCount() - begin, 8000u);
  EXPECT_TRUE(RecordedStarts().empty());
}

TEST_F(StubTimedStart, ARunningDownloadOrAnotherTimedRunMakesItStepAside) {
  InstallRecordingUpdater();
  for (const char16_t* marker : {u"NVUpdater", NV_STUB_NETWORK_MARKER}) {
    SCOPED_TRACE(nvtext::ToUtf8(marker));
    HANDLE held = CreateEventW(nullptr, TRUE, TRUE, marker);
    ASSERT_TRUE(held);
    EXPECT_EQ(RunStub(u""), kStubNothingDone);
    CloseHandle(held);
  }
  EXPECT_TRUE(RecordedStarts().empty());
}

TEST(StubUpdaterProbe, SeesAHeldMarkerAndNeverTakesTheName) {
  InitDevice();
  EXPECT_FALSE(IsMarkerHeld(u"NVUpdater"));
  // The look alone leaves the name free for an updater starting right then.
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"NVUpdater"), nullptr);
  HANDLE updater = CreateEventW(nullptr, TRUE, TRUE, u"NVUpdater");
  ASSERT_TRUE(updater);
  EXPECT_TRUE(IsMarkerHeld(u"NVUpdater"));
  CloseHandle(updater);
  EXPECT_FALSE(IsMarkerHeld(u"NVUpdater"));
}

TEST_F(StubTimedStart, AnUpdaterStartingDuringThePauseWins) {
  InstallRecordingUpdater();
  ASSERT_TRUE(RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_NVCMSTUB));
  HANDLE stub = StartStub(u"");
  ASSERT_TRUE(stub);
  // The stub records its id just before its pause.
  DWORD stubId = 0;
  for (int i = 0;
       i < 1000 && !RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_NVCMSTUB, &stubId); ++i)
    Sleep(5);
  ASSERT_NE(stubId, 0u);
  HANDLE updater = CreateEventW(nullptr, TRUE, TRUE, u"NVUpdater");
  ASSERT_TRUE(updater);
  EXPECT_EQ(WaitExitCode(stub), kStubNothingDone);
  CloseHandle(updater);
  CloseHandle(stub);
  EXPECT_TRUE(RecordedStarts().empty());
}

TEST_F(StubTimedStart, AMissingUpdaterStillEndsTheRunWithTwo) {
  EXPECT_EQ(RunStub(u""), kStubTimedDone);
}

}  // namespace
