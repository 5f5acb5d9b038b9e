#include "core/time/RegistryTimeStamp.h"
#include "core/update/DownloadCounters.h"

#include <vector>

#include "core/log/DebugLog.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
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

namespace {

// The product key's values that one addition reads and writes, through one handle.
class CounterKey {
 public:
  CounterKey() {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, const_cast<LPWSTR>(u""), 0, KEY_ALL_ACCESS, nullptr,
                        &m_Key, nullptr) != ERROR_SUCCESS)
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
    if (RegQueryValueExW(m_Key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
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

}  // namespace

// Everything one addition changes (the Today counters' reset on a new day, the access stamp and
// the three counters of the connection's kind) goes into the registry as one change, so that a
// transfer costs one transaction and a reader never sees the stamp without the bytes.
void AddDownloadedBytes(DWORD amount) {
  CAutoLock lock(GetCounterLock());
  bool cellular = GetConnectionState().IsUsingCellularConnection() && !g_NVUpdateOptions.IgnoreCellular();

  const LPCWSTR names[3] = {cellular ? NV_COUNTER_CELLULAR_TOTAL : NV_COUNTER_TOTAL,
                            cellular ? NV_COUNTER_CELLULAR_TODAY : NV_COUNTER_TODAY,
                            cellular ? NV_COUNTER_CELLULAR_LATEST : NV_COUNTER_LATEST};
  CounterKey key;
  if (!key.IsOpen()) {
    LogNotSaved(names, 3);
    return;
  }
  const bool newDay = LastNetworkAccessIsFromAnotherDay();
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR stamp[64];
  swprintf(stamp, 64, u"%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);

  static const DWORD kZero = 0;
  DWORD counts[3];
  for (int i = 0; i < 3; ++i) counts[i] = (newDay && i == 1 ? 0 : key.Dword(names[i])) + amount;
  std::vector<nvreg::ValueWrite> writes;
  if (newDay) {
    writes.push_back(DwordWrite(NV_COUNTER_CELLULAR_TODAY, &kZero));
    writes.push_back(DwordWrite(NV_COUNTER_TODAY, &kZero));
  }
  writes.push_back({NV_LAST_NETWORK_ACCESS, REG_SZ, reinterpret_cast<const BYTE*>(stamp),
                    (DWORD)((wcslen(stamp) + 1) * sizeof(WCHAR))});
  for (int i = 0; i < 3; ++i) writes.push_back(DwordWrite(names[i], &counts[i]));
  if (nvreg::SetValues(key.Handle(), writes.data(), writes.size()) != ERROR_SUCCESS) LogNotSaved(names, 3);
}
