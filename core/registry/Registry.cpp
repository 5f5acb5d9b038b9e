/*
 * Reads, writes and deletes single registry values, and lets a settings file stand in for the
 * registry. The lower functions each open a key, do one operation and close it. The ReadSetting
 * and WriteSetting functions choose the target: a non-null CSettingsFile takes the call alone,
 * otherwise it goes to HKEY_CURRENT_USER. The RegReadUser and RegWriteUser functions only forward
 * to that choice, so a change of routing belongs in the Setting functions.
 */
#include "core/registry/Registry.h"

#include <vector>

#include "core/registry/SettingsFile.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

bool RegReadDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value) {
  if (!value) return false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  LONG rc = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
  RegCloseKey(hKey);
  // The query also succeeds for a four-byte value of another type, and a REG_DWORD can be stored
  // with fewer bytes, so type and size are both checked. Reading into a local first leaves *value
  // untouched on failure.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

bool RegReadString(HKEY root, LPCWSTR key, LPCWSTR name, std::u16string* text) {
  if (!text) return false;
  // Cleared before the key is opened, so that a key that does not open also leaves an empty text.
  text->clear();
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  const bool read = RegReadStringFromKey(hKey, name, text);
  RegCloseKey(hKey);
  return read;
}

bool RegReadStringFromKey(HKEY hKey, LPCWSTR name, std::u16string* text) {
  if (!text) return false;
  text->clear();
  // Most texts fit a first buffer, and then one query reads them; a longer one is queried again
  // into a buffer twice its reported size. Both are zero-filled beyond what they are declared to
  // hold, so the text ends in a NUL even when the stored one lacks it.
  const DWORD kFirstChars = 256;
  WCHAR first[kFirstChars + 1] = {};
  DWORD type = 0;
  // The size leaves out the extra last element: a stored text of 256 characters without a NUL
  // fills the 512 bytes and still ends at first[256].
  DWORD size = kFirstChars * sizeof(WCHAR);
  LONG rc = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(first), &size);
  if (rc == ERROR_SUCCESS) {
    if (type != REG_SZ) return false;
    // A value of at most one byte (no whole character) is an empty text.
    if (size >= sizeof(WCHAR)) text->assign(first);
    return true;
  }
  // Only ERROR_MORE_DATA leaves the needed byte count in size; after another error there is
  // nothing to size a buffer by.
  if (rc != ERROR_MORE_DATA) return false;
  // Doubling leaves room for a value that grows between the two queries: 600 reported bytes give a
  // 1200-byte limit and 601 characters, the last staying zero. One that outgrows even that fails
  // with *text empty.
  DWORD bytes = size * 2;
  std::vector<WCHAR> buffer(bytes / sizeof(WCHAR) + 1, 0);
  size = bytes;
  rc = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  text->assign(buffer.data());
  return true;
}

namespace {

bool WriteValue(HKEY hKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  return RegSetValueExW(hKey, name, 0, type, data, size) == ERROR_SUCCESS;
}

bool WriteDwordTo(HKEY hKey, LPCWSTR name, DWORD value) {
  return WriteValue(hKey, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value must not be null, which both callers check first. The stored size includes the ending
// NUL, so "abc" is written as 8 bytes.
bool WriteStringTo(HKEY hKey, LPCWSTR name, LPCWSTR value) {
  DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR));
  return WriteValue(hKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

// Opens the key when it exists and otherwise creates it, with any missing parent keys. On success
// the caller must close *hKey.
bool CreateKeyForWrite(HKEY root, LPCWSTR key, HKEY* hKey) {
  DWORD disposition = 0;
  return RegCreateKeyExW(root, key, 0, const_cast<LPWSTR>(u""), 0, KEY_WRITE, nullptr, hKey,
                         &disposition) == ERROR_SUCCESS;
}

}  // namespace

bool RegWriteDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_WRITE, &hKey) != ERROR_SUCCESS) return false;
  bool ok = WriteDwordTo(hKey, name, value);
  RegCloseKey(hKey);
  return ok;
}

bool RegWriteString(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  if (!value) return false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_WRITE, &hKey) != ERROR_SUCCESS) return false;
  bool ok = WriteStringTo(hKey, name, value);
  RegCloseKey(hKey);
  return ok;
}

bool RegWriteDwordCreateKey(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value) {
  HKEY hKey = nullptr;
  if (!CreateKeyForWrite(root, key, &hKey)) return false;
  bool ok = WriteDwordTo(hKey, name, value);
  RegCloseKey(hKey);
  return ok;
}

bool RegWriteStringCreateKey(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  if (!value) return false;
  HKEY hKey = nullptr;
  if (!CreateKeyForWrite(root, key, &hKey)) return false;
  bool ok = WriteStringTo(hKey, name, value);
  RegCloseKey(hKey);
  return ok;
}

bool RegDeleteValueByName(HKEY root, LPCWSTR key, LPCWSTR name) {
  // An empty name would address the key's unnamed default value, so it is refused before anything
  // is opened.
  if (!name || !name[0]) return false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_WRITE, &hKey) != ERROR_SUCCESS) return false;
  // A value that was not there counts as a failure here, unlike in RegClearValue.
  bool ok = RegDeleteValueW(hKey, name) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  return ok;
}

bool RegClearValue(HKEY root, LPCWSTR key, LPCWSTR name) {
  if (!name || !name[0]) return false;
  HKEY hKey = nullptr;
  LONG rc = RegOpenKeyExW(root, key, 0, KEY_WRITE, &hKey);
  // Without the key there can be no value, so the goal is already met; other open errors leave
  // that unknown and fail.
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  rc = RegDeleteValueW(hKey, name);
  RegCloseKey(hKey);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool ReadSettingDword(CSettingsFile* file, LPCWSTR key, LPCWSTR name, DWORD* value) {
  // A value missing from the file is not looked up in the registry, so the caller sees it as
  // missing.
  if (file) return file->GetDword(key, name, value);
  return RegReadDword(HKEY_CURRENT_USER, key, name, value);
}

bool ReadSettingString(CSettingsFile* file, LPCWSTR key, LPCWSTR name, std::u16string* text) {
  if (file) return file->GetString(key, name, text);
  return RegReadString(HKEY_CURRENT_USER, key, name, text);
}

bool WriteSettingDword(CSettingsFile* file, LPCWSTR key, LPCWSTR name, DWORD value) {
  if (file) return file->SetDword(key, name, value);
  // Tries the existing key first; any failure, not just a missing key, leads to the second
  // attempt, whose result is returned.
  if (RegWriteDword(HKEY_CURRENT_USER, key, name, value)) return true;
  return RegWriteDwordCreateKey(HKEY_CURRENT_USER, key, name, value);
}

bool WriteSettingString(CSettingsFile* file, LPCWSTR key, LPCWSTR name, LPCWSTR text) {
  // Checked before the routing, so a null text is refused alike for a file and the registry.
  if (!text) return false;
  if (file) return file->SetString(key, name, text);
  if (RegWriteString(HKEY_CURRENT_USER, key, name, text)) return true;
  return RegWriteStringCreateKey(HKEY_CURRENT_USER, key, name, text);
}

bool RegReadUserDword(CSettingsFile* source, LPCWSTR key, LPCWSTR name, DWORD* value) {
  return ReadSettingDword(source, key, name, value);
}

bool RegReadUserString(CSettingsFile* source, LPCWSTR key, LPCWSTR name, std::u16string* text) {
  return ReadSettingString(source, key, name, text);
}

// A stored 0 is returned as 0, not replaced by the default; a stored 0xFFFFFFFF comes back as -1.
int RegReadUserInt(CSettingsFile* source, LPCWSTR key, LPCWSTR name, int defaultValue) {
  DWORD value = 0;
  return RegReadUserDword(source, key, name, &value) ? (int)value : defaultValue;
}

bool RegWriteUserDword(CSettingsFile* source, LPCWSTR key, LPCWSTR name, DWORD value) {
  return WriteSettingDword(source, key, name, value);
}

bool RegWriteUserString(CSettingsFile* source, LPCWSTR key, LPCWSTR name, LPCWSTR value) {
  return WriteSettingString(source, key, name, value);
}
