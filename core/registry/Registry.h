// Registry helpers. Every setting and every stored record of the suite lives under
// HKEY_CURRENT_USER in the product key and its sub-keys. Each helper opens the key it needs
// (KEY_READ to read, KEY_WRITE to write) and closes it again before returning, so they keep no
// state and may be called from any thread. Failures come back as false and change nothing;
// callers then use their defaults, so every result says whether the registry did what was
// asked. A value of another type counts as missing.
#pragma once

#include <string>

#include "platform/base/types.h"

// The product key; sub-keys are written as NV_REGISTRY_KEY u"\\Update".
#define NV_REGISTRY_KEY u"SOFTWARE\\Quelmor\\Nimbova"
// The console's own settings; the skin engine reads the text and icon size chosen there.
#define NV_CONSOLE_SETTINGS_KEY NV_REGISTRY_KEY u"\\Skyloom"

// Where an option record reads and writes its values: the settings program passes a settings
// file (core/registry/SettingsFile.h) to load from or save to; without one (every other program)
// the registry is used.
class CSettingsFile;

// True only when the value exists and is a REG_DWORD of 4 bytes.
[[nodiscard]] bool RegReadDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD* value);

// Reads a REG_SZ value up to its first NUL (a stored text without one ends with the value). An
// empty REG_SZ reads as an empty text. On failure *text is empty and the result false.
[[nodiscard]] bool RegReadString(HKEY root, LPCWSTR key, LPCWSTR name, std::u16string* text);
// The same read through a key already open, for a reader of several values of one key.
[[nodiscard]] bool RegReadStringFromKey(HKEY hKey, LPCWSTR name, std::u16string* text);

// Write into an existing key; false when the key does not open or the write fails.
[[nodiscard]] bool RegWriteDword(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value);
[[nodiscard]] bool RegWriteString(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR value);

// Create the key when it is missing, then write.
[[nodiscard]] bool RegWriteDwordCreateKey(HKEY root, LPCWSTR key, LPCWSTR name, DWORD value);
[[nodiscard]] bool RegWriteStringCreateKey(HKEY root, LPCWSTR key, LPCWSTR name, LPCWSTR value);

// False for an empty name or when the key does not open for writing; otherwise whether the
// value was deleted.
[[nodiscard]] bool RegDeleteValueByName(HKEY root, LPCWSTR key, LPCWSTR name);

// Makes sure the value is not stored: true when it was deleted or was not there (nor its key);
// false for an empty name or when the registry refused the delete.
[[nodiscard]] bool RegClearValue(HKEY root, LPCWSTR key, LPCWSTR name);

// The routing of every load and save of a record: with a settings file, its value; without
// one, HKEY_CURRENT_USER. The writers create the key when a write into the existing key fails;
// WriteSettingString writes nothing (and returns false) for a null text. A read-mode file
// makes every write fail and a write-mode file every read.
[[nodiscard]] bool ReadSettingDword(CSettingsFile* file, LPCWSTR key, LPCWSTR name, DWORD* value);
[[nodiscard]] bool ReadSettingString(CSettingsFile* file, LPCWSTR key, LPCWSTR name,
                                     std::u16string* text);
[[nodiscard]] bool WriteSettingDword(CSettingsFile* file, LPCWSTR key, LPCWSTR name, DWORD value);
[[nodiscard]] bool WriteSettingString(CSettingsFile* file, LPCWSTR key, LPCWSTR name, LPCWSTR text);

// The older names of the same routing, used by the records' loads.
[[nodiscard]] bool RegReadUserDword(CSettingsFile* source, LPCWSTR key, LPCWSTR name, DWORD* value);
[[nodiscard]] bool RegReadUserString(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                                     std::u16string* text);
// The DWORD taken as an int (above INT_MAX it reads negative), or defaultValue when it cannot be
// read: how every option record reads its numbers.
[[nodiscard]] int RegReadUserInt(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                                 int defaultValue);
[[nodiscard]] bool RegWriteUserDword(CSettingsFile* source, LPCWSTR key, LPCWSTR name, DWORD value);
[[nodiscard]] bool RegWriteUserString(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                                      LPCWSTR value);
