// The automatic update trigger: starting the real updater with the pending mark and the
// broadcast, and CheckUpdateNeeded's decision on a device clock the test sets: the first check
// after start, the daily window, the disabled bits, the spacing after an attempt (also when the
// clock goes back) and the cellular carrier.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/Signalling.h"
#include "core/tests/support/autoupdate_testutil.h"
#include "core/tests/support/signalling_testutil.h"

using namespace autotest;
using envtest::SetClockUtc;
using envtest::Time;

namespace {

// Posts a message to the receiver and pumps until it arrives: everything posted before it has
// arrived by then.
void Drain(sigtest::Receiver& receiver) {
  const UINT kSentinel = WM_USER + 55;
  PostMessageW(receiver.Window(), kSentinel, 0, 0);
  ASSERT_TRUE(receiver.WaitFor(kSentinel));
}

class CellularConnection : public CConnectionState {
 public:
  explicit CellularConnection(const std::u16string& provider) : m_provider(provider) {}
  bool IsNICConnectionActive() override { return false; }
  bool IsCellularConnectionActive() override { return true; }
  bool GetCurrentCellularProvider(WCHAR* buffer, int length) override {
    if ((int)m_provider.size() >= length) return false;
    memcpy(buffer, m_provider.c_str(), (m_provider.size() + 1) * sizeof(WCHAR));
    return true;
  }

 private:
  std::u16string m_provider;
};

WCHAR* Copy(const std::u16string& text) {
  WCHAR* copy = new WCHAR[text.size() + 1];
  memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

class DownloadWeatherDataTest : public AutomaticUpdateTest {};

TEST_F(DownloadWeatherDataTest, StartsTheUpdaterMarksPendingAndBroadcasts) {
  InstallUpdater();
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"Debug", 1));
  // The earthquakes were fetched a moment ago, so the updater finds nothing due.
  NothingDue();
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  ASSERT_TRUE(DownloadWeatherData(false));
  EXPECT_TRUE(IsUpdatePending());
  EXPECT_TRUE(receiver.WaitFor(m_NV_Msg_UpdateProcessHasBeenStarted));
  // The updater itself tells what it was asked to do, and ends by itself with nothing to fetch.
  EXPECT_TRUE(WaitForLogText("command=/automaticdownload -", "NV_upd.txt"));
  EXPECT_TRUE(WaitForLogText("NVUpdater ending - nothing to update", "NV_upd.txt"));
  // The updater forgets its process-id value at a normal end, so its id is read off its log line.
  const DWORD id = LoggingProcessId(ReadDeviceLog("NV_upd.txt"), "command=/automaticdownload -");
  ASSERT_NE(id, 0u);
  HANDLE updater = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (updater) {
    EXPECT_EQ(WaitForSingleObject(updater, 20000), (DWORD)WAIT_OBJECT_0);
    CloseHandle(updater);
  }
  EXPECT_EQ(RecordedId(NV_PROCID_UPDATER_DOWNLOAD), 0u) << "forgotten at the normal end";
}

TEST_F(DownloadWeatherDataTest, AfterActiveSyncTheUpdaterIsToldSo) {
  InstallStandInUpdater();
  ASSERT_TRUE(DownloadWeatherData(true));
  // Started programs run side by side: the second starts once the first has noted its line.
  EXPECT_TRUE(WaitForStandInStarts("/automaticactivesyncdownload\n")) << StandInStarts();
  ClearUpdatePending();
  ASSERT_TRUE(DownloadWeatherData(false));
  EXPECT_TRUE(WaitForStandInStarts("/automaticactivesyncdownload\n/automaticdownload\n")) << StandInStarts();
}

TEST_F(DownloadWeatherDataTest, NothingPendingWhenTheUpdaterDoesNotStart) {
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  // No updater installed.
  EXPECT_FALSE(DownloadWeatherData(false));
  EXPECT_FALSE(IsUpdatePending());
  Drain(receiver);
  EXPECT_FALSE(receiver.Got(m_NV_Msg_UpdateProcessHasBeenStarted));
}

TEST_F(DownloadWeatherDataTest, NothingStartsWhileAnUpdaterDownloadRuns) {
  InstallStandInUpdater();
  RegisterWindowMessages();
  sigtest::Receiver receiver;
  CNamedEventMarker running(u"NVUpdater", true);
  EXPECT_FALSE(DownloadWeatherData(false));
  EXPECT_FALSE(IsUpdatePending());
  Drain(receiver);
  EXPECT_FALSE(receiver.Got(m_NV_Msg_UpdateProcessHasBeenStarted));
}

class CheckUpdateNeededTest : public AutomaticUpdateTest {
 protected:
  void SetUp() override {
    AutomaticUpdateTest::SetUp();
    InstallStandInUpdater();
  }
  // One check; when it started the updater, the pending mark is cleared again, as the programs
  // do on "Nimbova Update Finished".
  bool Check() {
    size_t before = StandInStartCount();
    bool started = CheckUpdateNeeded(true);
    if (started) {
      EXPECT_TRUE(IsUpdatePending());
      ClearUpdatePending();
      // The stand-in has run before the test goes on (and before its device goes away).
      for (int i = 0; i < 2000 && StandInStartCount() == before; ++i) Sleep(5);
      EXPECT_EQ(StandInStartCount(), before + 1);
    }
    return started;
  }
};

TEST_F(CheckUpdateNeededTest, FirstCheckAfterStartWantsAnUpdateWhenNetworkChangesCount) {
  NothingDue();
  SYSTEMTIME before;
  GetSystemTime(&before);
  EXPECT_TRUE(Check());
  SYSTEMTIME attempt = GetLastAutomaticAttempt();
  EXPECT_LT(DiffMinutes(&attempt, &before), 0.1f);
  EXPECT_GE(DiffMinutes(&attempt, &before), 0.0f);
  // Connected already at the second check, and nothing is due.
  SetClockUtc(Time(2026, 6, 15, 12, 30, 0));
  EXPECT_FALSE(Check());

  ResetAutomaticUpdateState();
  NVUpdateOptions().m_UpdateType &= ~NV_UPDATE_ON_NETWORK_CHANGE;
  EXPECT_FALSE(Check());
}

TEST_F(CheckUpdateNeededTest, ANetworkChangeMarkedFromOutsideStartsOneUpdateDespiteTheSpacing) {
  NothingDue();
  EXPECT_TRUE(Check());
  // A minute after that attempt: nothing due, and the spacing would hold a due update back.
  SetClockUtc(Time(2026, 6, 15, 12, 1, 0));
  EXPECT_FALSE(Check());
  SetNetworkChangedMark();
  EXPECT_TRUE(Check());
  // The check used the mark up.
  SetClockUtc(Time(2026, 6, 15, 12, 2, 0));
  EXPECT_FALSE(Check());
  // Without updates on network changes the mark asks for nothing, and is used up all the same.
  NVUpdateOptions().m_UpdateType &= ~NV_UPDATE_ON_NETWORK_CHANGE;
  SetNetworkChangedMark();
  EXPECT_FALSE(Check());
  NVUpdateOptions().m_UpdateType |= NV_UPDATE_ON_NETWORK_CHANGE;
  EXPECT_FALSE(Check());
}

TEST_F(CheckUpdateNeededTest, NothingStartsWhileAnUpdateIsPending) {
  SetUpdatePending();
  EXPECT_FALSE(CheckUpdateNeeded(true));
  EXPECT_TRUE(IsUpdatePending());
  ClearUpdatePending();
  EXPECT_TRUE(CheckUpdateNeeded(true));
  EXPECT_TRUE(WaitForStandInStarts("/automaticdownload\n"));
}

TEST_F(CheckUpdateNeededTest, DailyWindow) {
  EnableLog();
  NothingDue();
  struct Case {
    int startHour, endHour, hour, minute;
    bool starts;
  } cases[] = {
      {22, 6, 23, 30, true},  {22, 6, 5, 0, true},   {22, 6, 12, 0, false},
      {6, 23, 12, 0, true},   {6, 23, 23, 30, false}, {6, 23, 5, 59, false},
      {8, 8, 3, 0, true},  // an empty window keeps nothing out
  };
  for (const Case& c : cases) {
    ResetAutomaticUpdateState();
    NVUpdateOptions().m_StartUpdateOther = Time(2000, 1, 1, c.startHour, 0, 0);
    NVUpdateOptions().m_EndUpdateOther = Time(2000, 1, 1, c.endHour, 0, 0);
    SetClockUtc(Time(2026, 6, 15, c.hour, c.minute, 0));
    NothingDue();
    EXPECT_EQ(Check(), c.starts) << c.startHour << "-" << c.endHour << " at " << c.hour << ":" << c.minute;
  }
  // Through midnight the end comes first in the log.
  EXPECT_TRUE(WaitForLogText("Update required, but outside refresh window of 06:00 and 22:00"));
  EXPECT_TRUE(WaitForLogText("Update required, but outside refresh window of 06:00 and 23:00"));
  EXPECT_TRUE(WaitForLogText("Update required, and update restriction window is empty"));
}

TEST_F(CheckUpdateNeededTest, DisabledAutomaticUpdatesStartNothing) {
  NVUpdateOptions().m_UpdateType |= NV_UPDATE_OTHER_AUTO_DISABLED;
  EXPECT_FALSE(Check());
  // Due data alone does not get through either.
  SetClockUtc(Time(2026, 6, 15, 14, 0, 0));
  EXPECT_FALSE(Check());
}

TEST_F(CheckUpdateNeededTest, SpacingAfterAnAttempt) {
  // Nothing was ever fetched, so data stays due after every attempt.
  ASSERT_EQ(NVUpdateOptions().GetFailedUpdateWaitTime(), 5);
  EXPECT_TRUE(Check());
  // Three minutes later a start is held back for two more.
  SetClockUtc(Time(2026, 6, 15, 12, 3, 0));
  EXPECT_FALSE(Check());
  SetClockUtc(Time(2026, 6, 15, 12, 4, 50));
  EXPECT_FALSE(Check());
  SetClockUtc(Time(2026, 6, 15, 12, 5, 30));
  EXPECT_TRUE(Check());
  SYSTEMTIME attempt = GetLastAutomaticAttempt();
  EXPECT_EQ(attempt.wMinute, 5);

  // The clock going back counts the last attempt as one full wait ago, so only this check is
  // held back.
  SetClockUtc(Time(2026, 6, 15, 11, 0, 0));
  EXPECT_FALSE(Check());
  SetClockUtc(Time(2026, 6, 15, 11, 0, 30));
  EXPECT_TRUE(Check());
}

TEST_F(CheckUpdateNeededTest, AForgottenAttemptHoldsNothingBack) {
  EXPECT_TRUE(Check());
  SetClockUtc(Time(2026, 6, 15, 12, 3, 0));
  EXPECT_FALSE(Check());
  ClearLastAutomaticAttempt();
  EXPECT_EQ(GetLastAutomaticAttempt().wYear, 0);
  EXPECT_TRUE(Check());
}

TEST_F(CheckUpdateNeededTest, FirstCheckIgnoresTheSpacingButLaterNetworkChangesToo) {
  // An attempt a minute ago by an earlier start of the program does not hold back the first
  // check after it; the spacing applies from the second on.
  EXPECT_TRUE(Check());
  SetClockUtc(Time(2026, 6, 15, 12, 1, 0));
  ResetAutomaticUpdateState();
  EXPECT_TRUE(Check());
}

TEST_F(CheckUpdateNeededTest, CellularCarrier) {
  CellularConnection cellular(u"Other Carrier");
  SetProgramConnectionState(&cellular);
  NVUpdateOptions().m_OnlyConnectUsingThisProvider = Copy(u"Home Carrier");
  EXPECT_FALSE(Check());
  SetProgramConnectionState(nullptr);
  CellularConnection home(u"Home Carrier");
  SetProgramConnectionState(&home);
  ResetAutomaticUpdateState();
  EXPECT_TRUE(Check());
}

TEST_F(CheckUpdateNeededTest, FinishedDesktopSyncStartsAnUpdateEvenOutsideTheWindow) {
  const LPCWSTR kAirSync = u"Software\\Microsoft\\AirSync\\Connection";
  NothingDue();
  EXPECT_TRUE(Check());  // the first check after start
  // Late evening, outside the window of 06:00 to 23:00; the last transfer two hours ago.
  SetClockUtc(Time(2026, 6, 15, 23, 30, 0));
  NothingDue();
  envtest::PutUserString(NV_REGISTRY_KEY, u"LastNetworkAccess", u"2026/06/15 21:30:00");
  EXPECT_FALSE(Check());
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kAirSync, u"LastActiveSyncTime", 77));
  EXPECT_TRUE(Check());
  EXPECT_TRUE(WaitForStandInStarts("/automaticdownload\n/automaticactivesyncdownload\n")) << StandInStarts();
  // The same synchronisation counts once.
  SetClockUtc(Time(2026, 6, 15, 23, 40, 0));
  NothingDue();
  EXPECT_FALSE(Check());

  // A synchronisation right after a transfer wants nothing.
  SetClockUtc(Time(2026, 6, 15, 23, 50, 0));
  NothingDue();
  envtest::PutUserString(NV_REGISTRY_KEY, u"LastNetworkAccess", u"2026/06/15 23:20:00");
  ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, kAirSync, u"LastActiveSyncTime", 78));
  EXPECT_FALSE(Check());
}
