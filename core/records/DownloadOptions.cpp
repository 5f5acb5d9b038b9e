#include "core/records/DownloadOptions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/base/StoredValues.h"
#include "core/settings/OptionsPatch.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/registry/UpdateKeys.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "core/update/ConnectionState.h"
#include "platform/base/device_reset.h"
#include "platform/text/wtext.h"

CDownloadOptions& DownloadOptions() {
  static CDownloadOptions instance;
  return instance;
}

namespace {

// What was read of a device and learned from its downloads; a new device starts from the
// defaults.
const bool kForgetsDownloadOptions = nvbase::AddDeviceReset([] { DownloadOptions().SetDefaults(); });

const LPCWSTR kCellularKey = NV_UPDATE_CELLULAR_KEY;
const LPCWSTR kOtherKey = NV_UPDATE_OTHER_KEY;

const DWORD kDefaultDownloadTimeout = 120000;
// The learned speed before the first download of a run: slow enough that the first downloads
// get the whole DownloadTimeout_ms.
const double kInitialTimePerByte = 10.0;
// The size assumed for a download whose size is not known.
const DWORD kAssumedSize = 30000;
const DWORD kTimeoutFloor = 10000;
// A stored password holds at most this many characters.
const int kMaxPasswordLength = 64;

LPCWSTR OrEmpty(LPCWSTR text) { return text ? text : u""; }

// Durations in the report.
LONG Minutes(DWORD ms) { return (LONG)(ms / 60000); }
LONG Seconds(DWORD ms) { return (LONG)((ms / 1000) % 60); }

// Bytes per second of a rate in ms per byte.
double BytesPerSecond(double msPerByte) { return msPerByte > 0.0 ? 1000.0 / msPerByte : 0.0; }

}  // namespace

// ---- CProxyEntry ----

CProxyEntry::CProxyEntry()
    : m_Proxy(nullptr), m_HasPassword(0), m_UserName(nullptr), m_Password(nullptr) {}

CProxyEntry::~CProxyEntry() { Free(); }

void CProxyEntry::Free() {
  delete[] m_Proxy;
  m_Proxy = nullptr;
  delete[] m_UserName;
  m_UserName = nullptr;
  delete[] m_Password;
  m_Password = nullptr;
  m_HasPassword = 0;
}

void CProxyEntry::SetUserName(LPCWSTR text) { SetOwnedString(&m_UserName, text); }

void CProxyEntry::SetProxy(LPCWSTR text) { SetOwnedString(&m_Proxy, text); }

void CProxyEntry::SetPassword(LPCWSTR text) {
  SetOwnedString(&m_Password, text);
  m_HasPassword = text && *text;
}

void SetOwnedString(WCHAR** owned, LPCWSTR text) {
  if (!owned) return;
  WCHAR* copy = CopyText(text).release();
  delete[] * owned;
  *owned = copy;
}

namespace {

// The key's character that mixes byte i. The older UTF-8 form left the bytes beyond the key
// unmixed; the stored form now repeats the key.
WCHAR KeyAt(LPCWSTR key, size_t keyLength, size_t i, bool repeated) {
  if (keyLength == 0) return 0;
  if (i < keyLength) return key[i];
  return repeated ? key[i % keyLength] : 0;
}

// The stored bytes of a password, each XORed with the key's character at its position.
std::string DecodeBytes(LPCWSTR digits, size_t count, LPCWSTR key, bool repeated) {
  const size_t keyLength = key ? wcslen(key) : 0;
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(digits[2 * i]);
    const int low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) continue;
    const WCHAR k = KeyAt(key, keyLength, i, repeated);
    bytes[i] = (char)((((high << 4) | low) ^ k) & 0xFF);
  }
  return bytes;
}

// The length of the mark the stored text begins with (0 for none); repeated tells which.
size_t StoredMark(LPCWSTR stored, bool* repeated) {
  for (LPCWSTR mark : {NV_PROXY_PASSWORD_UTF8_REPEATED_MARK, NV_PROXY_PASSWORD_UTF8_MARK}) {
    const size_t length = wcslen(mark);
    if (!wcsncmp(stored, mark, length)) {
      *repeated = wcscmp(mark, NV_PROXY_PASSWORD_UTF8_REPEATED_MARK) == 0;
      return length;
    }
  }
  return 0;
}

// The password's first characters, as many as a stored password holds, without splitting a
// character that takes two.
std::u16string StoredPart(LPCWSTR password) {
  std::u16string text(password, std::min(wcslen(password), (size_t)kMaxPasswordLength));
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  return text;
}

bool IsAscii(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

}  // namespace

std::unique_ptr<WCHAR[]> DecodeProxyPassword(LPCWSTR stored, LPCWSTR key) {
  if (!stored) return nullptr;
  const size_t storedLength = wcslen(stored);
  bool repeated = false;
  if (const size_t markLength = StoredMark(stored, &repeated)) {
    // The stored text is the registry's: only as many bytes as a password may take are read.
    const size_t count =
        std::min((storedLength - markLength) / 2, (size_t)kMaxPasswordLength * 4);
    std::u16string password =
        nvtext::FromUtf8(DecodeBytes(stored + markLength, count, key, repeated));
    if (password.size() > (size_t)kMaxPasswordLength) password.resize(kMaxPasswordLength);
    std::unique_ptr<WCHAR[]> out(new WCHAR[password.size() + 1]());
    std::copy(password.begin(), password.end(), out.get());
    return out;
  }
  // The older form, one byte per character.
  const size_t count = std::min(storedLength / 2, (size_t)kMaxPasswordLength);
  std::unique_ptr<WCHAR[]> password(new WCHAR[count + 1]());
  size_t keyLength = key ? wcslen(key) : 0;
  for (size_t i = 0; i < count; ++i) {
    int high = HexDigit(stored[2 * i]);
    int low = HexDigit(stored[2 * i + 1]);
    if (high < 0 || low < 0) continue;
    WCHAR k = i < keyLength ? key[i] : 0;
    password[i] = (WCHAR)(((high << 4) | low) ^ k);
  }
  return password;
}

std::u16string ProxyPasswordKey() {
  std::u16string storedKey;
  if (RegReadUserString(nullptr, NV_REGISTRY_KEY, NV_PROXY_PASSWORD_KEY_VALUE, &storedKey) &&
      storedKey.size() == NV_PROXY_PASSWORD_KEY_LENGTH) {
    return storedKey;
  }
  return NV_PROXY_PASSWORD_KEY_DEFAULT;
}

std::unique_ptr<WCHAR[]> EncodeProxyPassword(LPCWSTR password, LPCWSTR key) {
  if (!password) return nullptr;
  const std::u16string kept = StoredPart(password);
  // A password of ASCII characters has the same bytes in either form; it keeps the form older
  // versions read.
  const bool marked = !IsAscii(kept);
  const std::string bytes = nvtext::ToUtf8(kept);
  const size_t keyLength = key ? wcslen(key) : 0;
  // Bytes beyond the key need the mark of the repeated key; fewer keep the mark every version
  // reads.
  const bool repeated = bytes.size() > keyLength;
  std::u16string stored = !marked   ? u""
                          : repeated ? NV_PROXY_PASSWORD_UTF8_REPEATED_MARK
                                     : NV_PROXY_PASSWORD_UTF8_MARK;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const WCHAR k = KeyAt(key, keyLength, i, true);
    WCHAR digits[3];
    swprintf(digits, 3, u"%02x", (unsigned)(((unsigned char)bytes[i] ^ k) & 0xFF));
    stored += digits;
  }
  std::unique_ptr<WCHAR[]> out(new WCHAR[stored.size() + 1]());
  std::copy(stored.begin(), stored.end(), out.get());
  return out;
}

// ---- CDownloadOptions ----

namespace {

using Table = CStoredTable<CDownloadOptions>;
using D = CDownloadOptions;

// The record's number values; the proxy entries and the time-out (removed at its default) are
// read and written beside them. A selection outside the table means the device's own settings,
// as no selection does; a thread count below one is one, and one far beyond what any connection
// takes is a stray value.
const Table& Values() {
  static const Table table({
      Table::ByteFlag(NV_REGISTRY_KEY, u"WebProxyAutomaticSelection", &D::m_AutomaticProxySelection,
                      true),
      Table::Int(NV_REGISTRY_KEY, u"WebProxySelected", &D::m_SelectedProxy,
                 NV_PROXY_ENTRY_DEVICE, 0, NV_PROXY_ENTRY_COUNT - 1),
      Table::ByteFlag(NV_REGISTRY_KEY, u"MultiThreadedDownloads", &D::m_MultiThreadedDownloads,
                      true),
      Table::Int(NV_REGISTRY_KEY, u"MultiThreadedMaximumThreads", &D::m_MaximumDownloadThreads, 4,
                 1, 64, StoredOutside::kRaise),
      Table::ByteFlag(NV_REGISTRY_KEY, u"DeviceKeepAlive", &D::m_DeviceKeepAlive, false),
      Table::Int(kCellularKey, u"BrowserNameIndexCellular", &D::m_BrowserNameIndexCellular, 1),
      Table::Int(kOtherKey, u"BrowserNameIndexNonCellular", &D::m_BrowserNameIndexOther, 1),
  });
  return table;
}

// The wait for one page: from a second to a day, the most the connection page offers.
const CStoredNumber& TimeoutValue() {
  static const CStoredNumber value = {NV_REGISTRY_KEY, u"DownloadTimeout_ms", StoredKind::kDword,
                                      kDefaultDownloadTimeout, 1000, 86400000,
                                      StoredOutside::kDefault, nullptr};
  return value;
}

}  // namespace

void CDownloadOptions::SaveValues(CSettingsFile* file) const { Values().Save(*this, file); }

void CDownloadOptions::SetAutomaticProxySelection(bool on) {
  (void)StoreOptionValue(Values(), this, &D::m_AutomaticProxySelection, (BYTE)(on ? 1 : 0));
}

void CDownloadOptions::SetMultiThreadedDownloads(bool on) {
  (void)StoreOptionValue(Values(), this, &D::m_MultiThreadedDownloads, (BYTE)(on ? 1 : 0));
}

void CDownloadOptions::SetMaximumDownloadThreads(int threads) {
  (void)StoreOptionValue(Values(), this, &D::m_MaximumDownloadThreads, threads);
}

void CDownloadOptions::SetDeviceKeepAlive(bool on) {
  (void)StoreOptionValue(Values(), this, &D::m_DeviceKeepAlive, (BYTE)(on ? 1 : 0));
}

CDownloadOptions::CDownloadOptions() {
  InitializeCriticalSection(&m_Lock);
  m_DownloadTimeoutValue.SetName(u"DownloadTimeout_ms");
  m_DownloadTimeoutValue.SetDefault((int)kDefaultDownloadTimeout);
  SetDefaults();
}

void CDownloadOptions::SetDefaults() {
  m_BrowserNameIndexCellular = 1;
  m_BrowserNameIndexOther = 1;
  m_AutomaticProxySelection = 1;
  m_SelectedProxy = NV_PROXY_ENTRY_DIRECT;
  FreeProxyEntries();
  CAutoLock lock(&m_Lock);
  m_AverageTimePerByte = kInitialTimePerByte;
  m_DownloadCount = 0;
  m_TotalTime = 0;
  m_TotalSize = 0;
  m_RunStartTick = 0;
  m_ShortestCurrentConditions = INT_MAX;
  m_LongestCurrentConditions = 0;
  m_ShortestLocationName.Clear();
  m_LongestLocationName.Clear();
  m_LongestLocationIndex = 0;
  m_ShortestLocationIndex = 0;
  m_ImageDownloadTime = 0;
  m_ForecastDownloadTime = 0;
  m_HistoricalDownloadTime = 0;
  m_CurrentConditionsDownloadTime = 0;
  m_ShortestTransfer = 0;
  m_FastestRate = 0.0;
  m_SmallestTransfer = 0;
  m_LongestTransfer = 0;
  m_SlowestRate = 0.0;
  m_LargestTransfer = 0;
  m_MultiThreadedDownloads = 1;
  m_MaximumDownloadThreads = 4;
  m_DeviceKeepAlive = 0;
  m_DownloadTimeout = kDefaultDownloadTimeout;
}

CDownloadOptions::~CDownloadOptions() {
  DeleteCriticalSection(&m_Lock);
  m_DownloadTimeoutValue.FreeName();
  FreeProxyEntries();
}

void CDownloadOptions::FreeProxyEntries() {
  for (CProxyEntry& entry : m_Proxies) entry.Free();
}

void CDownloadOptions::LoadProxyTable() {
  // The key of the stored passwords is a setting shared with the settings program; one of
  // another length cannot have encoded them and is not used.
  const std::u16string storedKey = ProxyPasswordKey();
  LPCWSTR key = storedKey.c_str();

  bool anyProxy = false;
  for (int n = NV_PROXY_ENTRY_FIRST_NAMED; n < NV_PROXY_ENTRY_COUNT; ++n) {
    CProxyEntry& entry = m_Proxies[n];
    entry.Free();
    WCHAR name[32];
    swprintf(name, 32, u"%s%d", NV_PROXY_ADDRESS_VALUE, n);
    std::u16string text;
    if (RegReadUserString(nullptr, NV_REGISTRY_KEY, name, &text))
      SetOwnedString(&entry.m_Proxy, text.c_str());
    swprintf(name, 32, u"%s%d", NV_PROXY_USER_VALUE, n);
    if (RegReadUserString(nullptr, NV_REGISTRY_KEY, name, &text)) {
      SetOwnedString(&entry.m_UserName, text.c_str());
      swprintf(name, 32, u"%s%d", NV_PROXY_PASSWORD_VALUE, n);
      if (RegReadUserString(nullptr, NV_REGISTRY_KEY, name, &text)) {
        entry.m_Password = DecodeProxyPassword(text.c_str(), key).release();
        if (entry.m_Password) entry.m_HasPassword = 1;
      }
    }
    if (entry.m_Proxy && entry.m_Proxy[0]) anyProxy = true;
  }

  if (!anyProxy) {
    SetOwnedString(&m_Proxies[2].m_Proxy, NV_EXAMPLE_PROXY_1);
    SetOwnedString(&m_Proxies[3].m_Proxy, NV_EXAMPLE_PROXY_2);
    SetOwnedString(&m_Proxies[4].m_Proxy, u"");
    SetOwnedString(&m_Proxies[5].m_Proxy, u"");
  }
}

void CDownloadOptions::LoadDownloadOptions() {
  LoadProxyTable();
  Values().Load(this, nullptr);
  if (!m_MultiThreadedDownloads) m_MaximumDownloadThreads = 1;

  int timeout = (int)kDefaultDownloadTimeout;
  // Not stored: the default time-out.
  (void)m_DownloadTimeoutValue.Load(nullptr, NV_REGISTRY_KEY, &timeout);
  m_DownloadTimeout = (DWORD)TimeoutValue().Checked((unsigned)timeout);
}

DWORD CDownloadOptions::GetAdaptiveTimeout(DWORD expectedSize) {
  CAutoLock lock(&m_Lock);
  double size = expectedSize < 1 ? (double)kAssumedSize : (double)expectedSize;
  double wanted = m_AverageTimePerByte * 2.0 * size;
  // Beyond the limit the product need not even fit a DWORD.
  if (wanted >= (double)m_DownloadTimeout) return m_DownloadTimeout;
  DWORD timeout = (DWORD)wanted + kTimeoutFloor;
  return timeout < m_DownloadTimeout ? timeout : m_DownloadTimeout;
}

void CDownloadOptions::RecordDownloadResult(DWORD durationMs, DWORD sizeBytes) {
  if (durationMs == 0 || sizeBytes == 0) return;
  CAutoLock lock(&m_Lock);
  bool first = m_DownloadCount == 0;
  m_DownloadCount += 1;
  m_TotalTime += durationMs;
  m_TotalSize += sizeBytes;

  double sample = (double)durationMs / (double)sizeBytes;
  if (sample <= 10.0 * m_AverageTimePerByte) {
    m_AverageTimePerByte = (m_AverageTimePerByte + sample) * 0.5;
  } else {
    // An outlier moves the average only a little.
    m_AverageTimePerByte = sample * 0.001 + m_AverageTimePerByte * 0.999;
  }

  if (first) {
    m_RunStartTick = GetTickCount();
    m_ShortestTransfer = m_LongestTransfer = durationMs;
    m_FastestRate = m_SlowestRate = sample;
    m_SmallestTransfer = m_LargestTransfer = sizeBytes;
    return;
  }
  if (durationMs < m_ShortestTransfer) m_ShortestTransfer = durationMs;
  if (durationMs > m_LongestTransfer) m_LongestTransfer = durationMs;
  if (sample < m_FastestRate) m_FastestRate = sample;
  if (sample > m_SlowestRate) m_SlowestRate = sample;
  if (sizeBytes < m_SmallestTransfer) m_SmallestTransfer = sizeBytes;
  if (sizeBytes > m_LargestTransfer) m_LargestTransfer = sizeBytes;
}

void CDownloadOptions::RecordDownloadTime(DWORD durationMs, LPCWSTR locationName,
                                          int locationIndex) {
  if (durationMs == 0) return;
  CAutoLock lock(&m_Lock);
  if (durationMs > m_LongestCurrentConditions) {
    m_LongestCurrentConditions = durationMs;
    m_LongestLocationName.Set(OrEmpty(locationName));
    m_LongestLocationIndex = locationIndex;
  }
  if (durationMs < m_ShortestCurrentConditions) {
    m_ShortestCurrentConditions = durationMs;
    m_ShortestLocationName.Set(OrEmpty(locationName));
    m_ShortestLocationIndex = locationIndex;
  }
}

void CDownloadOptions::LogDownloadTimingReport() {
  CAutoLock lock(&m_Lock);
  if (m_DownloadCount <= 2 || !BaseOptions().m_Debug) return;
  LogMessage(u"Report for %d downloads:", m_DownloadCount);
  LogMessage(u"Largest Download Size  : %ldbytes", (LONG)m_LargestTransfer);
  LogMessage(u"Longest Download Time  : %ld:%02ld min:sec", Minutes(m_LongestTransfer),
             Seconds(m_LongestTransfer));
  LogMessage(u"Slowest Download Rate  : %lfbytes/s", BytesPerSecond(m_SlowestRate));
  LogMessage(u"Smallest Download Size : %ldbytes", (LONG)m_SmallestTransfer);
  LogMessage(u"Shortest Download Time : %ld:%02ld.%03ld min:sec", Minutes(m_ShortestTransfer),
             Seconds(m_ShortestTransfer), (LONG)(m_ShortestTransfer % 1000));
  LogMessage(u"Fastest  Download Rate : %lfbytes/s", BytesPerSecond(m_FastestRate));
  LogMessage(u"Total Download Size    : %ldbytes", (LONG)m_TotalSize);
  LogMessage(u"Total Download Time    : %ld:%02ld min:sec", Minutes(m_TotalTime),
             Seconds(m_TotalTime));
  LogMessage(u"Average Download Rate  : %lfbytes/s",
             m_TotalTime ? (double)m_TotalSize * 1000.0 / (double)m_TotalTime : 0.0);
  if (m_ForecastDownloadTime)
    LogMessage(u"Total Forecast Download took %ld:%02ld min:sec", Minutes(m_ForecastDownloadTime),
               Seconds(m_ForecastDownloadTime));
  if (m_HistoricalDownloadTime)
    LogMessage(u"Total Historical Download took %ld:%02ld min:sec",
               Minutes(m_HistoricalDownloadTime), Seconds(m_HistoricalDownloadTime));
  if (m_CurrentConditionsDownloadTime)
    LogMessage(u"Total Current Conditions Download took %ld:%02ld min:sec",
               Minutes(m_CurrentConditionsDownloadTime), Seconds(m_CurrentConditionsDownloadTime));
  if (m_ImageDownloadTime)
    LogMessage(u"Total Image Download took %ld:%02ld min:sec", Minutes(m_ImageDownloadTime),
               Seconds(m_ImageDownloadTime));
  if (m_CurrentConditionsDownloadTime && m_LongestCurrentConditions) {
    LogMessage(u"Longest : %s (%d) took %ld:%02ld min:sec",
               OrEmpty(m_LongestLocationName.GetText()), m_LongestLocationIndex,
               Minutes(m_LongestCurrentConditions), Seconds(m_LongestCurrentConditions));
    LogMessage(u"Shortest: %s (%d) took %ld:%02ld min:sec",
               OrEmpty(m_ShortestLocationName.GetText()), m_ShortestLocationIndex,
               Minutes(m_ShortestCurrentConditions), Seconds(m_ShortestCurrentConditions));
  }
  DWORD now = GetTickCount();
  if (now > m_RunStartTick)
    LogMessage(u"Download took %ld minutes (total elapsed)",
               (LONG)((now - m_RunStartTick) / 60000));
}

int CDownloadOptions::SetBrowserNameIndex(bool cellular, int index, bool store) {
  int D::*member = cellular ? &D::m_BrowserNameIndexCellular : &D::m_BrowserNameIndexOther;
  this->*member = index;
  if (store && !StoreOptionValue(Values(), this, member, index))
    LogMessage(u"SetBrowserNameIndex - ERROR - not saved");
  return GetBrowserNameIndex(cellular);
}

int CDownloadOptions::GetBrowserNameIndex(bool cellular) const {
  return cellular ? m_BrowserNameIndexCellular : m_BrowserNameIndexOther;
}

int CDownloadOptions::GetCurrentBrowserNameIndex() const {
  // Every page asks: when both connections name the same browser, the connections need not be
  // looked at.
  if (m_BrowserNameIndexCellular == m_BrowserNameIndexOther) return m_BrowserNameIndexOther;
  return GetBrowserNameIndex(GetConnectionState().IsUsingCellularConnection());
}

bool CDownloadOptions::SelectProxyEntry(int index, bool store) {
  if (index < 0 || index >= NV_PROXY_ENTRY_COUNT) return false;
  m_SelectedProxy = index;
  // Held for this run either way; false tells that later runs will not see it.
  if (store) return StoreOptionValue(Values(), this, &D::m_SelectedProxy, index);
  return true;
}

DWORD CDownloadOptions::GetAccessType() const {
  switch (m_SelectedProxy) {
    case NV_PROXY_ENTRY_DEVICE:
      return kAccessTypeDevice;
    case NV_PROXY_ENTRY_DIRECT:
      return kAccessTypeDirect;
    default:
      return kAccessTypeProxy;
  }
}

LPCWSTR CDownloadOptions::GetProxy() const {
  if (m_SelectedProxy < 0 || m_SelectedProxy >= NV_PROXY_ENTRY_COUNT) return u"";
  return OrEmpty(m_Proxies[m_SelectedProxy].m_Proxy);
}

LPCWSTR CDownloadOptions::GetProxyUserName() const {
  if (m_SelectedProxy < 0 || m_SelectedProxy >= NV_PROXY_ENTRY_COUNT) return u"";
  return OrEmpty(m_Proxies[m_SelectedProxy].m_UserName);
}

LPCWSTR CDownloadOptions::GetProxyPassword() const {
  if (m_SelectedProxy < 0 || m_SelectedProxy >= NV_PROXY_ENTRY_COUNT) return u"";
  return OrEmpty(m_Proxies[m_SelectedProxy].m_Password);
}
