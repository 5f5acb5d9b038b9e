// The notification database kept in the device's registry store, and its runner. The registry
// is the one store every program of the device shares, so a record added by the updater is seen
// by `nvdevice notifyd` at once; new record numbers are handed out under a device-wide lock so
// that two programs adding at the same moment never share one.
#include "platform/notify/notify.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/device/device_lock.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Keeps requests to start programs as registry records and starts the timed ones when they fall
// due. Each record is a subkey of kDatabaseKey named by its decimal number, and that number cast
// to a HANDLE is what callers hold. The Ce functions check, store, list, copy out and delete
// records. RunDueUserNotifications removes and starts the due ones, and
// MillisecondsToNextUserNotification tells how long its caller can wait before the next. No record
// is cached in memory, so every call reads the registry afresh; only handing out a number takes
// the device-wide lock.
const char16_t kDatabaseKey[] = u"Platform\\Notifications";

struct Record {
  DWORD id = 0;
  DWORD type = 0;
  DWORD event = 0;
  std::u16string application;
  std::u16string arguments;
  SYSTEMTIME start = {};
  SYSTEMTIME end = {};
};

// Record 7 is stored under Platform\Notifications\7. RecordIds turns the last part back into the
// number, so the two must agree on decimal.
std::u16string KeyOf(DWORD id) { return std::u16string(kDatabaseKey) + u"\\" + nvtext::FromUtf8(std::to_string(id)); }

bool WriteDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value) == ERROR_SUCCESS;
}

// The size is in bytes and includes the terminator, as REG_SZ expects: "ab" is stored as 6 bytes.
bool WriteText(HKEY key, LPCWSTR name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)text.c_str(),
                        (DWORD)((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Succeeds only for a REG_DWORD of exactly four bytes, so a value of another type under the same
// name counts as missing.
bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)value, &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof(DWORD);
}

bool ReadText(HKEY key, LPCWSTR name, std::u16string* text) {
  DWORD type = 0, size = 0;
  // The first query fetches only type and size, the second the text. If the value grows in
  // between, the second query fails and the text counts as unreadable.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // One unit more than the stored size and zero-filled, so text stored without a terminator still
  // ends: 6 bytes give a buffer of 4 units. The resize below then cuts at the first terminator.
  std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)buffer.data(), &size) != ERROR_SUCCESS) return false;
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  *text = buffer;
  return true;
}

// The stored form of a time: eight 16-bit fields as REG_BINARY, so nothing is lost.
bool WriteTime(HKEY key, LPCWSTR name, const SYSTEMTIME& t) {
  return RegSetValueExW(key, name, 0, REG_BINARY, (const BYTE*)&t, sizeof t) == ERROR_SUCCESS;
}

bool ReadTime(HKEY key, LPCWSTR name, SYSTEMTIME* t) {
  DWORD type = 0, size = sizeof *t;
  return RegQueryValueExW(key, name, nullptr, &type, (LPBYTE)t, &size) == ERROR_SUCCESS && type == REG_BINARY &&
         size == sizeof *t;
}

// Type, Application and Start are required. Event, Arguments and End are read if present and
// otherwise keep the defaults of a fresh Record, so callers pass a new one each time.
bool LoadRecord(DWORD id, Record* record) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyOf(id).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  record->id = id;
  bool ok = ReadDword(key, u"Type", &record->type) && ReadText(key, u"Application", &record->application) &&
            ReadTime(key, u"Start", &record->start);
  (void)ReadDword(key, u"Event", &record->event);
  (void)ReadText(key, u"Arguments", &record->arguments);
  (void)ReadTime(key, u"End", &record->end);
  RegCloseKey(key);
  return ok;
}

bool StoreRecord(const Record& record) {
  HKEY key = nullptr;
  // Creates the key or opens the existing one, so the same path serves new records and changes in
  // place.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyOf(record.id).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The chain stops at the first failed write and leaves the earlier values in the key; removing a
  // half-written new record is up to the caller.
  bool ok = WriteDword(key, u"Type", record.type) && WriteDword(key, u"Event", record.event) &&
            WriteText(key, u"Application", record.application) && WriteText(key, u"Arguments", record.arguments) &&
            WriteTime(key, u"Start", record.start) && WriteTime(key, u"End", record.end);
  RegCloseKey(key);
  return ok;
}

std::vector<DWORD> RecordIds() {
  std::vector<DWORD> ids;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDatabaseKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return ids;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Reset on every round, because the call takes the buffer's capacity here and replaces it with
    // the length of the name.
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    std::string text = nvtext::ToUtf8(std::u16string(name, length));
    char* end = nullptr;
    unsigned long id = strtoul(text.c_str(), &end, 10);
    // Only names that are a whole nonzero number count: "12" is taken, "12x" and "0" are passed
    // over. NextId is a value and not a subkey, so it does not turn up here.
    if (id != 0 && end && *end == 0) ids.push_back((DWORD)id);
  }
  RegCloseKey(key);
  // Numeric order, whatever order the registry lists the names in; as text, "10" would come before
  // "9".
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A new record number, unique on the device.
DWORD AllocateId() {
  // Held until the function returns, so reading, raising and writing NextId is one step for the
  // whole device.
  nvdev::DeviceFileLock lock(nvdev::RunDir() + "/notify.lock");
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDatabaseKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 0;
  DWORD next = 0;
  // A missing or zero counter starts at 1: the first call returns 1 and stores 2. Zero is never
  // given out, because it means failure here and a null handle to callers.
  if (!ReadDword(key, u"NextId", &next) || next == 0) next = 1;
  DWORD id = next;
  // After 0xFFFFFFFF the sum wraps to 0, and 1 is stored instead.
  bool ok = WriteDword(key, u"NextId", next + 1 == 0 ? 1 : next + 1);
  RegCloseKey(key);
  return ok ? id : 0;
}

DWORD IdOf(HANDLE handle) { return (DWORD)(uintptr_t)handle; }
HANDLE HandleOf(DWORD id) { return (HANDLE)(uintptr_t)id; }

bool ValidTime(const SYSTEMTIME& t) {
  FILETIME ft;
  return SystemTimeToFileTime(&t, &ft) != FALSE;
}

// The time as one count of 100-nanosecond units, so that times can be compared and subtracted. A
// time that cannot be converted gives the largest value, so a damaged start never looks due.
int64_t TicksOf(const SYSTEMTIME& t) {
  FILETIME ft;
  if (!SystemTimeToFileTime(&t, &ft)) return INT64_MAX;
  return (int64_t)(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
}

// The types the runner acts on. Records of other types are stored and listed, but never started or
// removed by it.
bool IsTimedStart(const Record& r) { return r.type == CNT_TIME || r.type == CNT_CLASSICTIME; }

// The application path without the double quotes that a path with blanks is given in.
std::u16string Unquoted(const std::u16string& path) {
  if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') return path.substr(1, path.size() - 2);
  return path;
}

bool DeleteRecord(DWORD id) {
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyOf(id).c_str()) == ERROR_SUCCESS;
}

}  // namespace

// A null handle adds a record; an existing one has all its fields replaced and keeps its handle.
// Everything is checked before a number is allocated, so a refused call uses none up. The user
// notification argument is ignored.
HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt, CE_USER_NOTIFICATION*) {
  if (!pcnt || pcnt->dwSize != sizeof(CE_NOTIFICATION_TRIGGER) || !pcnt->lpszApplication ||
      !*pcnt->lpszApplication || pcnt->dwType < CNT_EVENT || pcnt->dwType > CNT_CLASSICTIME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Record record;
  record.type = pcnt->dwType;
  record.event = pcnt->dwEvent;
  record.application = pcnt->lpszApplication;
  record.arguments = pcnt->lpszArguments ? pcnt->lpszArguments : u"";
  record.start = pcnt->stStartTime;
  record.end = pcnt->stEndTime;
  if (IsTimedStart(record) && !ValidTime(record.start)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (hNotification) {
    Record old;
    if (!LoadRecord(IdOf(hNotification), &old)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    record.id = old.id;
  } else {
    record.id = AllocateId();
  }
  if (record.id == 0 || !StoreRecord(record)) {
    // Only a record added by this call is taken back; one that existed before is left in place.
    if (!hNotification && record.id) DeleteRecord(record.id);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return HandleOf(record.id);
}

BOOL CeGetUserNotificationHandles(HANDLE* rghNotifications, DWORD cHandles, LPDWORD pcHandlesNeeded) {
  std::vector<DWORD> ids = RecordIds();
  if (pcHandlesNeeded) *pcHandlesNeeded = (DWORD)ids.size();
  // No buffer and a count of 0 is a pure size query, which succeeds once the number of records has
  // been written.
  if (cHandles == 0 && !rghNotifications) return TRUE;
  // All or nothing: with 3 records and room for 2, no handle is written, and the caller learns the
  // 3 through pcHandlesNeeded.
  if (!rghNotifications || cHandles < ids.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  for (size_t i = 0; i < ids.size(); ++i) rghNotifications[i] = HandleOf(ids[i]);
  return TRUE;
}

BOOL CeGetUserNotification(HANDLE hNotification, UINT cBufferSize, LPDWORD pcBytesNeeded, LPBYTE pBuffer) {
  Record record;
  if (!LoadRecord(IdOf(hNotification), &record)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const size_t header = sizeof(CE_NOTIFICATION_INFO_HEADER);
  const size_t trigger = sizeof(CE_NOTIFICATION_TRIGGER);
  const size_t app = (record.application.size() + 1) * sizeof(WCHAR);
  const size_t args = (record.arguments.size() + 1) * sizeof(WCHAR);
  // One block holds the header, the trigger and both strings with their terminators; "a.exe" takes
  // 12 bytes. The needed size is reported before the buffer is tested, so a first call without a
  // buffer can ask for it.
  const size_t needed = header + trigger + app + args;
  if (pcBytesNeeded) *pcBytesNeeded = (DWORD)needed;
  if (!pBuffer || cBufferSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* info = (CE_NOTIFICATION_INFO_HEADER*)pBuffer;
  auto* cent = (CE_NOTIFICATION_TRIGGER*)(pBuffer + header);
  auto* appText = (WCHAR*)(pBuffer + header + trigger);
  auto* argText = (WCHAR*)(pBuffer + header + trigger + app);
  memcpy(appText, record.application.c_str(), app);
  memcpy(argText, record.arguments.c_str(), args);
  memset(cent, 0, trigger);
  cent->dwSize = (DWORD)trigger;
  cent->dwType = record.type;
  cent->dwEvent = record.event;
  // These pointers lead into the caller's own buffer, so they hold only while that buffer stays
  // where it is.
  cent->lpszApplication = appText;
  cent->lpszArguments = argText;
  cent->stStartTime = record.start;
  cent->stEndTime = record.end;
  info->hNotification = hNotification;
  info->dwStatus = 0;
  info->pcent = cent;
  info->pceun = nullptr;
  return TRUE;
}

BOOL CeClearUserNotification(HANDLE hNotification) {
  Record record;
  // Loading first limits the deletion to a complete record; an unknown number and one already
  // cleared both give ERROR_INVALID_HANDLE.
  if (!LoadRecord(IdOf(hNotification), &record) || !DeleteRecord(record.id)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace nvk {

int RunDueUserNotifications() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int64_t nowTicks = TicksOf(now);
  int started = 0;
  // The numbers are collected before the loop starts, so deleting records inside it does not
  // disturb the enumeration. A record that vanishes in the meantime simply fails to load and is
  // skipped.
  for (DWORD id : RecordIds()) {
    Record record;
    if (!LoadRecord(id, &record) || !IsTimedStart(record) || TicksOf(record.start) > nowTicks) continue;
    // Removed first: a start fires once, also when the program cannot be started.
    if (!DeleteRecord(id)) continue;
    std::u16string path = Unquoted(record.application);
    // A copy of its own, because CreateProcessW takes the command line as a writable buffer.
    std::u16string commandLine = record.arguments;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                       &info)) {
      // Closing the handles does not end the program; it runs on, and the runner does not wait for
      // it.
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
      ++started;
    } else {
      fprintf(stderr, "notifyd: cannot start %s (error %u)\n", nvtext::ToUtf8(path).c_str(),
              (unsigned)GetLastError());
    }
  }
  return started;
}

// Returns -1 when no timed record exists and 0 when one is already due.
long long MillisecondsToNextUserNotification() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int64_t nowTicks = TicksOf(now);
  long long best = -1;
  for (DWORD id : RecordIds()) {
    Record record;
    if (!LoadRecord(id, &record) || !IsTimedStart(record)) continue;
    // 10000 units of 100 nanoseconds make a millisecond: a start 25000000 units ahead is 2500 ms
    // away. An overdue start comes out negative and is raised to 0, which keeps it apart from the
    // -1 for none.
    long long ms = (TicksOf(record.start) - nowTicks) / 10000;
    if (ms < 0) ms = 0;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

}  // namespace nvk
