// The download counters: what a transfer adds and where, the day rollover of the Today counters
// on a device clock the test sets, the resets, cellular transfers, additions from many download
// threads at once, and the gathering of additions into one change a second, at the end of a run
// and at the program's exit.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/update/ConnectionState.h"
#include "core/update/DownloadCounters.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/environment_testutil.h"
#include "core/tests/support/signalling_testutil.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

using namespace envtest;

namespace {

// The updater's connection manager answers for itself; this one reports a cellular link.
class CellularConnection : public CConnectionState {
 public:
  bool IsNICConnectionActive() override { return false; }
  bool IsCellularConnectionActive() override { return true; }
};

DWORD Stored(LPCWSTR name) {
  DWORD value = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, &value)) return 0xDEADBEEF;
  return value;
}

std::u16string StoredText(LPCWSTR name) {
  std::u16string text;
  if (!RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, &text)) return u"<missing>";
  return text;
}

const LPCWSTR kAll[] = {NV_COUNTER_TOTAL,          NV_COUNTER_TODAY,          NV_COUNTER_LATEST,
                        NV_COUNTER_CELLULAR_TOTAL, NV_COUNTER_CELLULAR_TODAY, NV_COUNTER_CELLULAR_LATEST};

void PutAll(DWORD value) {
  for (LPCWSTR name : kAll) PutUserDword(NV_REGISTRY_KEY, name, value);
}

class DownloadCounters : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceZone(u"UTC");
    NVUpdateOptions().Load(nullptr);
  }
  void TearDown() override {
    SetProgramConnectionState(nullptr);
    nvk::SetTickCountOffsetForTests(0);
  }
};

}  // namespace

TEST_F(DownloadCounters, FirstTransferCreatesTheValuesAndStampsLocalTime) {
  SetDeviceZone(u"Europe/Berlin");
  SetClockUtc(Time(2026, 7, 1, 22, 30, 5));  // 00:30:05 on 2 July in Berlin
  AddDownloadedBytes(1500);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 1500u);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 1500u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 1500u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 0xDEADBEEFu);
  std::u16string stamp = StoredText(NV_LAST_NETWORK_ACCESS);
  EXPECT_TRUE(stamp == u"2026/07/02 00:30:05" || stamp == u"2026/07/02 00:30:06") << nvtext::ToUtf8(stamp);

  AddDownloadedBytes(500);
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 2000u);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 2000u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 2000u);
  EXPECT_EQ(GetDownloadCounterTotal(false), 2000u);
  EXPECT_EQ(GetDownloadCounterToday(false), 2000u);
  EXPECT_EQ(GetDownloadCounterLatest(false), 2000u);
  EXPECT_EQ(GetDownloadCounterTotal(true), 0u);
}

TEST_F(DownloadCounters, NewDayResetsBothTodayCountersBeforeAdding) {
  SetClockUtc(Time(2026, 3, 10, 0, 0, 30));
  PutAll(700);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2026/03/09 23:59:50");
  AddDownloadedBytes(40);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 40u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 740u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 740u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 700u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_LATEST), 700u);
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS).substr(0, 10), u"2026/03/10");

  // Later the same day nothing is reset.
  AddDownloadedBytes(2);
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 42u);
}

// A counter near the largest DWORD stops there, where it wrapped to a few bytes.
TEST_F(DownloadCounters, ACounterStopsAtItsLargestValue) {
  SetClockUtc(Time(2026, 3, 10, 12, 0, 0));
  PutAll(0xFFFFFF00u);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2026/03/10 11:00:00");
  AddDownloadedBytes(0x200);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 0xFFFFFFFFu);
  AddDownloadedBytes(0xFFFFFFFFu);
  AddDownloadedBytes(0xFFFFFFFFu);
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 0xFFFFFF00u);
}

TEST_F(DownloadCounters, ReadingTodayAfterMidnightResetsTheStoredValues) {
  SetClockUtc(Time(2026, 12, 31, 0, 1, 0));
  PutAll(300);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2026/12/30 18:00:00");
  EXPECT_EQ(GetDownloadCounterToday(true), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 0u);
  EXPECT_EQ(GetDownloadCounterToday(false), 0u);
  EXPECT_EQ(GetDownloadCounterTotal(true), 300u);
  // Reading alone never stamps the access time.
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS), u"2026/12/30 18:00:00");

  // The same day, or an access time that does not read, leaves the counters alone.
  PutAll(300);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2026/12/31 00:00:10");
  EXPECT_EQ(GetDownloadCounterToday(false), 300u);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"never");
  EXPECT_EQ(GetDownloadCounterToday(true), 300u);
  // The year counts as much as the day does.
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2025/12/31 00:00:10");
  EXPECT_EQ(GetDownloadCounterToday(true), 0u);
}

TEST_F(DownloadCounters, Resets) {
  PutAll(55);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"2020/01/02 03:04:05");
  ResetLatestDownloadCounters();
  // A run that moves nothing leaves the access time as it was.
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS), u"2020/01/02 03:04:05");
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_LATEST), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 55u);
  ResetDownloadCountersToday();
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 55u);
  ResetDownloadCountersTotal();
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 0u);
  // Missing values read as 0.
  ASSERT_TRUE(RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_COUNTER_LATEST));
  EXPECT_EQ(GetDownloadCounterLatest(false), 0u);
}

TEST_F(DownloadCounters, CellularTransfersUnlessCellularIsTreatedLikeAnyOther) {
  CellularConnection cellular;
  SetProgramConnectionState(&cellular);
  AddDownloadedBytes(10);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 10u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 10u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_LATEST), 10u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 0xDEADBEEFu);

  NVUpdateOptions().m_UpdateType |= NV_UPDATE_IGNORE_CELLULAR;
  AddDownloadedBytes(7);
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 10u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 7u);
}

TEST_F(DownloadCounters, AdditionsFromManyThreadsAllCount) {
  const int kThreads = 6, kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) AddDownloadedBytes(3);
    });
  for (std::thread& thread : threads) thread.join();
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 3u * kThreads * kRounds);
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 3u * kThreads * kRounds);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 3u * kThreads * kRounds);
}

TEST_F(DownloadCounters, AdditionsWithinASecondAreStoredTogetherAndWhole) {
  SetClockUtc(Time(2026, 5, 4, 10, 0, 0));
  AddDownloadedBytes(100);  // the first addition after a quiet second is stored at once
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 100u);
  PutUserString(NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, u"marker");

  CellularConnection cellular;
  SetProgramConnectionState(&cellular);
  AddDownloadedBytes(20);
  SetProgramConnectionState(nullptr);
  AddDownloadedBytes(30);
  // Nothing of them yet: neither the stamp nor a counter.
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS), u"marker");
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 100u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 0xDEADBEEFu);

  // A second later the next addition stores everything gathered, each kind in its counters.
  nvk::SetTickCountOffsetForTests(1000);
  AddDownloadedBytes(1);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 131u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 131u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TOTAL), 20u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 20u);
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS).substr(0, 10), u"2026/05/04");

  // Reading or resetting the counters in the program that gathers them sees its own additions.
  AddDownloadedBytes(9);
  EXPECT_EQ(GetDownloadCounterTotal(false), 140u);
  AddDownloadedBytes(5);
  ResetLatestDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 145u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 0u);
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 0u);
}

TEST_F(DownloadCounters, GatheredAdditionsOfTheDayBeforeAreStoredApartFromTheNewDays) {
  PutAll(1000);
  SetClockUtc(Time(2026, 8, 1, 23, 59, 58));
  AddDownloadedBytes(5);  // stored at once
  AddDownloadedBytes(3);  // gathered, of 1 August
  SetClockUtc(Time(2026, 8, 2, 0, 0, 1));
  AddDownloadedBytes(4);  // of 2 August: the 3 bytes of the day before are stored first
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 1008u);
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS).substr(0, 10), u"2026/08/01");
  FlushDownloadCounters();
  EXPECT_EQ(Stored(NV_COUNTER_TODAY), 4u);
  EXPECT_EQ(Stored(NV_COUNTER_CELLULAR_TODAY), 0u);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 1012u);
  EXPECT_EQ(StoredText(NV_LAST_NETWORK_ACCESS).substr(0, 10), u"2026/08/02");
}

namespace {

// Adds twice within a second and ends as a program does, by returning from main.
NV_TEST_CHILD(counters_gather_then_exit) {
  AddDownloadedBytes(11);
  AddDownloadedBytes(22);
  return 0;
}

}  // namespace

TEST_F(DownloadCounters, TheProgramsExitStoresWhatItGathered) {
  PROCESS_INFORMATION pi = sigtest::StartChild("counters_gather_then_exit", "");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(sigtest::WaitExit(pi.hProcess), 0);
  sigtest::CloseProcess(pi);
  EXPECT_EQ(Stored(NV_COUNTER_TOTAL), 33u);
  EXPECT_EQ(Stored(NV_COUNTER_LATEST), 33u);
}
