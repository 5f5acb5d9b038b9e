#include "core/update/DownloadCounters.h"

#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

namespace {

// The counters' lock exists from before the program's first download thread to its exit.
struct CounterLock {
  CounterLock() { InitializeCriticalSection(&section); }
  ~CounterLock() { DeleteCriticalSection(&section); }
  CRITICAL_SECTION section;
};

CRITICAL_SECTION* GetCounterLock() {
  static CounterLock lock;
  return &lock.section;
}

DWORD ReadCounter(LPCWSTR name) {
  DWORD value = 0;
  if (!RegReadUserDword(nullptr, NV_REGISTRY_KEY, name, &value)) return 0;
  return value;
}

// True when LastNetworkAccess reads and names another day than today (local time).
bool LastNetworkAccessIsFromAnotherDay() {
  SYSTEMTIME last = {};
  if (!RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, &last)) return false;
  SYSTEMTIME today;
  GetLocalTime(&today);
  return !IsSameDate(&last, &today);
}

// The counters are a statistic for the user: one not stored is logged, and the download that
// counted it goes on.
void WriteCounter(LPCWSTR name, DWORD value) {
  if (!RegWriteUserDword(nullptr, NV_REGISTRY_KEY, name, value))
    LogMessage(u"Download counter %s not saved", name);
}

}  // namespace

DWORD GetDownloadCounterTotal(bool cellular) {
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_TOTAL : NV_COUNTER_TOTAL);
}

DWORD GetDownloadCounterLatest(bool cellular) {
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_LATEST : NV_COUNTER_LATEST);
}

DWORD GetDownloadCounterToday(bool cellular) {
  if (LastNetworkAccessIsFromAnotherDay()) ResetDownloadCountersToday();
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_TODAY : NV_COUNTER_TODAY);
}

void ResetDownloadCountersToday() {
  WriteCounter(NV_COUNTER_CELLULAR_TODAY, 0);
  WriteCounter(NV_COUNTER_TODAY, 0);
}

void ResetDownloadCountersTotal() {
  WriteCounter(NV_COUNTER_CELLULAR_TOTAL, 0);
  WriteCounter(NV_COUNTER_TOTAL, 0);
}

void ResetLatestDownloadCounters() {
  CAutoLock lock(GetCounterLock());
  WriteCounter(NV_COUNTER_LATEST, 0);
  WriteCounter(NV_COUNTER_CELLULAR_LATEST, 0);
}

void AddDownloadedBytes(DWORD amount) {
  CAutoLock lock(GetCounterLock());
  bool cellular = GetConnectionState().IsUsingCellularConnection() && !g_NVUpdateOptions.IgnoreCellular();

  if (LastNetworkAccessIsFromAnotherDay()) ResetDownloadCountersToday();

  SYSTEMTIME now;
  GetLocalTime(&now);
  if (!RegWriteUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, now))
    LogMessage(u"AddDownloadedBytes - last network access not saved");

  const LPCWSTR names[3] = {cellular ? NV_COUNTER_CELLULAR_TOTAL : NV_COUNTER_TOTAL,
                            cellular ? NV_COUNTER_CELLULAR_TODAY : NV_COUNTER_TODAY,
                            cellular ? NV_COUNTER_CELLULAR_LATEST : NV_COUNTER_LATEST};
  for (LPCWSTR name : names) WriteCounter(name, ReadCounter(name) + amount);
}
