// The stub's wake-up path: the running programs hear that the device woke up, that downloads
// must stop and that every location is to be reloaded; nothing is started.
#include <gtest/gtest.h>

#include "core/signalling/Signalling.h"
#include "core/tests/support/signalling_testutil.h"
#include "stub/ConnectionStub.h"
#include "stub/tests/stub_testutil.h"

namespace {

using namespace stubtest;

TEST(StubWakeup, TellsTheRunningProgramsAndStartsNothing) {
  InitDevice();
  InstallStub();
  InstallRecordingUpdater();
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  ASSERT_TRUE(receiver.Window());

  // The wake-up word anywhere in the command line.
  HANDLE stub = StartStub(u"/first AppRunAfterWakeup /last");
  ASSERT_TRUE(stub);
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_Reload, 60000));
  EXPECT_EQ(WaitExitCode(stub), kStubWakeupDone);
  CloseHandle(stub);

  std::vector<sigtest::Received> told;
  for (const sigtest::Received& r : receiver.Messages()) {
    if (r.message == m_NV_Msg_Device_Wakeup || r.message == m_NV_Msg_AbortDownload ||
        r.message == m_NV_Msg_UpdateFinished || r.message == m_NV_Msg_Reload)
      told.push_back(r);
  }
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0].message, m_NV_Msg_Device_Wakeup);
  EXPECT_EQ(told[0].wParam, 0u);
  EXPECT_EQ(told[1].message, m_NV_Msg_AbortDownload);
  EXPECT_EQ(told[2].message, m_NV_Msg_UpdateFinished);
  EXPECT_EQ(told[3].message, m_NV_Msg_Reload);
  EXPECT_EQ((int)told[3].wParam, -1);
  EXPECT_TRUE(RecordedStarts().empty());
}

TEST(StubWakeup, ASecondWakeupRunEndsAtOnce) {
  InitDevice();
  InstallStub();
  HANDLE first = CreateEventW(nullptr, TRUE, TRUE, NV_STUB_WAKEUP_MARKER);
  ASSERT_TRUE(first);
  const DWORD begin = GetTickCount();
  EXPECT_EQ(RunStub(u"AppRunAfterWakeup"), kStubNothingDone);
  EXPECT_LT(GetTickCount() - begin, 8000u);
  CloseHandle(first);
}

}  // namespace
