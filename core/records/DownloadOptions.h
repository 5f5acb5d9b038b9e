// CDownloadOptions: the updater's one record of how to reach the network and how long to wait.
//
// It holds the user-agent kind for cellular and for other connections, the six proxy entries
// with the one selected (entry 0 stands for the device's own proxy settings, entry 1 for a
// direct connection, entries 2 to 5 are named proxies from WebProxy2..5), whether the connection
// set-up may try other entries, the download thread limits, the device keep-alive switch and the
// longest time a page download may take. It also learns from every successful download how fast
// the network is (milliseconds per byte) and derives the next download's time-out from that,
// and keeps the timing figures the updater writes to its log at the end of a run.
//
// Loaded once per command before any network work. Every caller of the download engine takes
// the access type, proxy, user name and password of the selected entry and the time-out of
// GetAdaptiveTimeout, and reports a successful download back through RecordDownloadResult.
#pragma once

#include <memory>

#include <string>

#include "core/registry/RegValue.h"
#include "core/text/ShortString.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

class COptionsPatch;
class CSettingsFile;

// The proxy entries.
#define NV_PROXY_ENTRY_COUNT 6
#define NV_PROXY_ENTRY_DEVICE 0  // the device's own proxy settings
#define NV_PROXY_ENTRY_DIRECT 1  // no proxy
#define NV_PROXY_ENTRY_FIRST_NAMED 2

// How a download reaches the network; the numbers are the ones the stored options and the
// WinINet session use, so they pass through unchanged.
constexpr int kAccessTypeDevice = 0;  // the device's own proxy settings
constexpr int kAccessTypeDirect = 1;  // no proxy
constexpr int kAccessTypeProxy = 3;   // a named proxy, with its user name and password

// The addresses that entries 2 and 3 get when no named proxy is configured at all; the
// settings program offers the same two.
#define NV_EXAMPLE_PROXY_1 u"proxy:8080"
#define NV_EXAMPLE_PROXY_2 u"localhost:8080"

// The text value of the product key that holds the key of the stored proxy passwords, and the
// key used when it is missing. The settings program encodes WebPassword2..5 with the same
// setting and the same default, so the stored format is shared by both programs and by
// settings files.
#define NV_PROXY_PASSWORD_KEY_VALUE u"WebPasswordKey"
#define NV_PROXY_PASSWORD_KEY_DEFAULT \
  u"Qm7#vT2k!Nimbova*Rx9$Lp4&Quelmor^Wd6@Hs1%Zf8+Jc3=Gy5?Ke0~Ub7:Ta2;X"
#define NV_PROXY_PASSWORD_KEY_LENGTH 66
// Marks a stored password kept as UTF-8 bytes; a stored password without it holds one byte per
// character, as older versions wrote every password. Under this mark the bytes past the key's
// length were stored unmixed, as older versions wrote them; under the second mark the key
// repeats over every byte. A password whose bytes the key covers once keeps the first mark,
// which every version reads.
#define NV_PROXY_PASSWORD_UTF8_MARK u"u8:"
#define NV_PROXY_PASSWORD_UTF8_REPEATED_MARK u"u8r:"

// The value names of named proxy entry n: each followed by n ("WebProxy2").
#define NV_PROXY_ADDRESS_VALUE u"WebProxy"
#define NV_PROXY_USER_VALUE u"WebUsername"
#define NV_PROXY_PASSWORD_VALUE u"WebPassword"

// One proxy entry. The texts are owned heap copies (delete[]); the password is kept decoded.
struct CProxyEntry {
  CProxyEntry();
  ~CProxyEntry();
  CProxyEntry(const CProxyEntry&) = delete;
  CProxyEntry& operator=(const CProxyEntry&) = delete;

  void Free();
  // The settings page's edits: a copy of the text (null: none). The name says nothing of a
  // password (some proxies ask for a name alone); a non-empty password marks the entry as one
  // that has one, an empty one as one that does not.
  void SetUserName(LPCWSTR text);
  void SetProxy(LPCWSTR text);
  void SetPassword(LPCWSTR text);
  // Stores entry n (2 ... 5) under the key path: WebProxy<n> when there is a proxy text (none
  // leaves the stored one), WebUsername<n> when there is a user name, WebPassword<n> encoded when
  // there is a password. Without a settings file a missing user name or password is removed
  // from the registry; a settings file never receives a password.
  void Save(CSettingsFile* file, LPCWSTR keyPath, int n) const;
  // The same values of entry n into the registry, named in a patch (the password encoded).
  void Name(COptionsPatch* patch, LPCWSTR keyPath, int n) const;

  WCHAR* m_Proxy;  // "address:port"
  BYTE m_HasPassword;
  WCHAR* m_UserName;
  WCHAR* m_Password;
};

// Replaces an owned text by a heap copy of another (null stays null).
void SetOwnedString(WCHAR** owned, LPCWSTR text);

// Decodes a stored proxy password: two hexadecimal digits per byte, each value XORed with the
// key's character at the same position (after NV_PROXY_PASSWORD_UTF8_REPEATED_MARK the key
// starts again where it ends). After either UTF-8 mark the bytes are the password's UTF-8;
// without one each byte is one character (the older form), stored length / 2 of them. At most
// 64 characters; bytes whose digits do not read stay 0. Null for a null stored text.
[[nodiscard]] std::unique_ptr<WCHAR[]> DecodeProxyPassword(LPCWSTR stored, LPCWSTR key);
// The stored form of a password's first 64 characters: its UTF-8 bytes, each XORed with the
// key's character at the same position (the key repeating), as two lower-case hexadecimal
// digits, so no byte is stored as it is. A password of ASCII characters is stored without a
// mark, in the form older versions read; any other carries a UTF-8 mark, so that every
// character reads back unchanged. Null for a null password.
[[nodiscard]] std::unique_ptr<WCHAR[]> EncodeProxyPassword(LPCWSTR password, LPCWSTR key);
// The key of the stored passwords: the product key's setting when it has the right length, else
// the built-in one.
[[nodiscard]] std::u16string ProxyPasswordKey();

class CDownloadOptions {
 public:
  CDownloadOptions();
  ~CDownloadOptions();
  CDownloadOptions(const CDownloadOptions&) = delete;
  CDownloadOptions& operator=(const CDownloadOptions&) = delete;

  // Reads every value from HKEY_CURRENT_USER with its default. The learned figures are kept.
  void LoadDownloadOptions();
  // The whole record into a settings file (an export; a file never receives a password).
  void Export(CSettingsFile& file) const { Save(&file); }

  // The connection page's stores: each keeps its value and stores it alone, at once.
  // StoreProxyEntry stores named entry n (2 ... 5) as held now, after the page's edits of it.
  bool StoreProxyEntry(int n) const;
  void SetAutomaticProxySelection(bool on);
  void SetMultiThreadedDownloads(bool on);
  void SetMaximumDownloadThreads(int threads);
  void SetDeviceKeepAlive(bool on);
  // Removed from the registry at its default, as the whole save does.
  void SetDownloadTimeout(DWORD milliseconds);

  // The time-out in ms for a download of about expectedSize bytes (0 when not known).
  DWORD GetAdaptiveTimeout(DWORD expectedSize);
  // Learns from one successful download; a zero duration or size changes nothing.
  void RecordDownloadResult(DWORD durationMs, DWORD sizeBytes);
  // Keeps the shortest and the longest current-conditions download of a location.
  void RecordDownloadTime(DWORD durationMs, LPCWSTR locationName, int locationIndex);
  // The timing report of the run, into the debug log.
  void LogDownloadTimingReport();

  // Sets the user-agent kind of one connection kind, writing it to the registry when asked;
  // returns the kind now in force for that connection kind.
  int SetBrowserNameIndex(bool cellular, int index, bool store);
  int GetBrowserNameIndex(bool cellular) const;
  // The kind for the connection in use.
  int GetCurrentBrowserNameIndex() const;

  // Selects a proxy entry (0..5), writing WebProxySelected when asked. An index outside the
  // table is refused (false); a selection that was to be stored and was not is false too.
  bool SelectProxyEntry(int index, bool store);
  // The download arguments of the selected entry: access type 0 (device settings), 1 (direct)
  // or 3 (named proxy), and the entry's texts ("" when it has none).
  DWORD GetAccessType() const;
  LPCWSTR GetProxy() const;
  LPCWSTR GetProxyUserName() const;
  LPCWSTR GetProxyPassword() const;

  // Frees the texts of the six entries (the updater's worker does so at its end).
  void FreeProxyEntries();
  // Back to the values of a new process: nothing read, nothing learned.
  void SetDefaults();

  int m_BrowserNameIndexCellular;
  int m_BrowserNameIndexOther;
  BYTE m_AutomaticProxySelection;
  int m_SelectedProxy;
  CProxyEntry m_Proxies[NV_PROXY_ENTRY_COUNT];

  // Learned speed and the figures of the run; guarded by m_Lock.
  double m_AverageTimePerByte;
  int m_DownloadCount;
  DWORD m_TotalTime;
  DWORD m_TotalSize;
  DWORD m_RunStartTick;
  DWORD m_ShortestCurrentConditions;
  DWORD m_LongestCurrentConditions;
  CShortString m_ShortestLocationName;
  CShortString m_LongestLocationName;
  int m_LongestLocationIndex;
  int m_ShortestLocationIndex;
  // Durations of the download phases of a run, stored by the download run.
  DWORD m_ImageDownloadTime;
  DWORD m_ForecastDownloadTime;
  DWORD m_HistoricalDownloadTime;
  DWORD m_CurrentConditionsDownloadTime;
  DWORD m_ShortestTransfer;
  double m_FastestRate;
  DWORD m_SmallestTransfer;
  DWORD m_LongestTransfer;
  double m_SlowestRate;
  DWORD m_LargestTransfer;
  CRITICAL_SECTION m_Lock;

  BYTE m_MultiThreadedDownloads;
  int m_MaximumDownloadThreads;
  BYTE m_DeviceKeepAlive;
  DWORD m_DownloadTimeout;
  CRegDwordValue m_DownloadTimeoutValue;

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h). The named proxies, the selection,
  // thread, keep-alive and time-out settings and the two user-agent kinds; the time-out is
  // removed from the registry at its default.
  friend void SaveAllOptions(CSettingsFile* file);
  void Save(CSettingsFile* file) const;
  void LoadProxyTable();
  // The number values of the record's table (the save side's part of it).
  void SaveValues(CSettingsFile* file) const;
};

// The updater's download options.
CDownloadOptions& DownloadOptions();
