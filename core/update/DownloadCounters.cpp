#include "core/update/DownloadCounters.h"
#include "core/time/RegistryTimeStamp.h"

#include <cstdlib>
#include <vector>

#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "platform/base/device_reset.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/registry/value_batch.h"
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

namespace {

// The product key's values that one addition reads and writes, through one handle.
class CounterKey {
 public:
  CounterKey() {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, const_cast<LPWSTR>(u""), 0,
                        KEY_ALL_ACCESS, nullptr, &m_Key, nullptr) != ERROR_SUCCESS)
      m_Key = nullptr;
  }
  ~CounterKey() {
    if (m_Key) RegCloseKey(m_Key);
  }
  CounterKey(const CounterKey&) = delete;
  CounterKey& operator=(const CounterKey&) = delete;

  [[nodiscard]] bool IsOpen() const { return m_Key != nullptr; }
  [[nodiscard]] HKEY Handle() const { return m_Key; }

  // 0 when missing, as ReadCounter reads it.
  [[nodiscard]] DWORD Dword(LPCWSTR name) const {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(m_Key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
      return 0;
    return value;
  }

 private:
  HKEY m_Key = nullptr;
};

nvreg::ValueWrite DwordWrite(LPCWSTR name, const DWORD* value) {
  return {name, REG_DWORD, reinterpret_cast<const BYTE*>(value), sizeof(DWORD)};
}

void LogNotSaved(const LPCWSTR* names, size_t count) {
  LogMessage(u"AddDownloadedBytes - last network access not saved");
  for (size_t i = 0; i < count; ++i) LogMessage(u"Download counter %s not saved", names[i]);
}

// The additions not yet stored, by kind (0 other, 1 cellular), and the local time of the latest;
// all of them fall on that time's day.
struct PendingCounts {
  DWORD amount[2] = {0, 0};
  bool any = false;
  SYSTEMTIME stamp = {};
  // The tick count of the latest change written; none yet in this process (or on this device).
  bool written = false;
  DWORD writtenTick = 0;
};

PendingCounts& Pending() {
  static PendingCounts pending;
  return pending;
}

// A gap of a second between changes at most loses a second of counting when the program is
// killed outright.
const DWORD kCountersWriteIntervalMs = 1000;

void ForgetPendingCounts() { Pending() = PendingCounts(); }
const bool kForgetsPendingCounts = nvbase::AddDeviceReset(&ForgetPendingCounts);

// True when LastNetworkAccess reads and names another day than the given one.
bool LastNetworkAccessIsFromAnotherDayThan(const SYSTEMTIME& day) {
  SYSTEMTIME last = {};
  if (!RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_LAST_NETWORK_ACCESS, &last)) return false;
  return !IsSameDate(&last, &day);
}

// A counter plus an amount, stopping at the largest DWORD: a counter that wrapped after 4 GB
// would start again near 0 and tell a person far less than was downloaded.
DWORD AddCounted(DWORD count, DWORD amount) {
  return amount > 0xFFFFFFFFu - count ? 0xFFFFFFFFu : count + amount;
}

void AddKindWrites(const CounterKey& key, bool cellular, DWORD amount, bool newDay, DWORD* counts,
                   std::vector<nvreg::ValueWrite>* writes) {
  const LPCWSTR names[3] = {cellular ? NV_COUNTER_CELLULAR_TOTAL : NV_COUNTER_TOTAL,
                            cellular ? NV_COUNTER_CELLULAR_TODAY : NV_COUNTER_TODAY,
                            cellular ? NV_COUNTER_CELLULAR_LATEST : NV_COUNTER_LATEST};
  for (int i = 0; i < 3; ++i) {
    counts[i] = AddCounted(newDay && i == 1 ? 0 : key.Dword(names[i]), amount);
    writes->push_back(DwordWrite(names[i], &counts[i]));
  }
}

// Everything the gathered additions change (the Today counters' reset on a new day, the access
// stamp and the counters of each kind) goes into the registry as one change, so that a reader
// never sees the stamp without the bytes. Called with the counter lock held.
void StorePendingCounts() {
  PendingCounts& pending = Pending();
  if (!pending.any) return;
  pending.written = true;
  pending.writtenTick = GetTickCount();
  const PendingCounts stored = pending;
  pending.amount[0] = pending.amount[1] = 0;
  pending.any = false;

  const LPCWSTR all[6] = {NV_COUNTER_TOTAL,          NV_COUNTER_TODAY,
                          NV_COUNTER_LATEST,         NV_COUNTER_CELLULAR_TOTAL,
                          NV_COUNTER_CELLULAR_TODAY, NV_COUNTER_CELLULAR_LATEST};
  CounterKey key;
  if (!key.IsOpen()) {
    LogNotSaved(all, 6);
    return;
  }
  const bool newDay = LastNetworkAccessIsFromAnotherDayThan(stored.stamp);
  const SYSTEMTIME& at = stored.stamp;
  WCHAR stamp[64];
  swprintf(stamp, 64, u"%04d/%02d/%02d %02d:%02d:%02d", at.wYear, at.wMonth, at.wDay, at.wHour,
           at.wMinute, at.wSecond);

  static const DWORD kZero = 0;
  DWORD counts[2][3];
  std::vector<nvreg::ValueWrite> writes;
  writes.reserve(9);
  if (newDay) {
    writes.push_back(DwordWrite(NV_COUNTER_CELLULAR_TODAY, &kZero));
    writes.push_back(DwordWrite(NV_COUNTER_TODAY, &kZero));
  }
  writes.push_back({NV_LAST_NETWORK_ACCESS, REG_SZ, reinterpret_cast<const BYTE*>(stamp),
                    (DWORD)((wcslen(stamp) + 1) * sizeof(WCHAR))});
  for (int kind = 0; kind < 2; ++kind)
    if (stored.amount[kind])
      AddKindWrites(key, kind == 1, stored.amount[kind], newDay, counts[kind], &writes);
  if (nvreg::SetValues(key.Handle(), writes.data(), writes.size()) != ERROR_SUCCESS)
    LogNotSaved(all, 6);
}

void StorePendingCountsAtExit() {
  CAutoLock lock(GetCounterLock());
  StorePendingCounts();
}

void StoreAtExitOnce() {
  if (!Pending().written) return;
  static const bool kRegistered = [] {
    std::atexit(StorePendingCountsAtExit);
    return true;
  }();
  (void)kRegistered;
}

}  // namespace

void AddDownloadedBytes(DWORD amount) {
  if (amount == 0) return;
  CAutoLock lock(GetCounterLock());
  const bool cellular =
      GetConnectionState().IsUsingCellularConnection() && !NVUpdateOptions().IgnoreCellular();
  SYSTEMTIME now;
  GetLocalTime(&now);
  PendingCounts& pending = Pending();
  if (pending.any && !IsSameDate(&pending.stamp, &now)) StorePendingCounts();
  DWORD& pendingAmount = pending.amount[cellular ? 1 : 0];
  pendingAmount = AddCounted(pendingAmount, amount);
  pending.stamp = now;
  pending.any = true;
  if (!pending.written || GetTickCount() - pending.writtenTick >= kCountersWriteIntervalMs)
    StorePendingCounts();
  // Registered once the registry has been used here, so that the exit runs it before the
  // registry's own clean-up.
  StoreAtExitOnce();
}

void FlushDownloadCounters() {
  CAutoLock lock(GetCounterLock());
  StorePendingCounts();
}

DWORD GetDownloadCounterTotal(bool cellular) {
  FlushDownloadCounters();
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_TOTAL : NV_COUNTER_TOTAL);
}

DWORD GetDownloadCounterLatest(bool cellular) {
  FlushDownloadCounters();
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_LATEST : NV_COUNTER_LATEST);
}

DWORD GetDownloadCounterToday(bool cellular) {
  FlushDownloadCounters();
  if (LastNetworkAccessIsFromAnotherDay()) ResetDownloadCountersToday();
  return ReadCounter(cellular ? NV_COUNTER_CELLULAR_TODAY : NV_COUNTER_TODAY);
}

void ResetDownloadCountersToday() {
  FlushDownloadCounters();
  WriteCounter(NV_COUNTER_CELLULAR_TODAY, 0);
  WriteCounter(NV_COUNTER_TODAY, 0);
}

void ResetDownloadCountersTotal() {
  FlushDownloadCounters();
  WriteCounter(NV_COUNTER_CELLULAR_TOTAL, 0);
  WriteCounter(NV_COUNTER_TOTAL, 0);
}

void ResetLatestDownloadCounters() {
  CAutoLock lock(GetCounterLock());
  StorePendingCounts();
  WriteCounter(NV_COUNTER_LATEST, 0);
  WriteCounter(NV_COUNTER_CELLULAR_LATEST, 0);
}
