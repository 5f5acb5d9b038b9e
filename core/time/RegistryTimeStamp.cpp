/*
 * Carries time stamps between SYSTEMTIME and the registry's text. Reading fails at a missing value
 * before any parsing; writing uses the public formatter, so its layout must stay one that
 * ParseDateTimeString accepts.
 */
#include "core/time/RegistryTimeStamp.h"

#include <string>

#include "core/registry/Registry.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"

bool RegReadUserTimeStamp(CSettingsFile* source, LPCWSTR key, LPCWSTR name, SYSTEMTIME* time) {
  std::u16string text;
  if (!RegReadUserString(source, key, name, &text)) return false;
  return ParseDateTimeString(text.c_str(), time);
}

std::u16string FormatUserTimeStamp(const SYSTEMTIME& time) {
  WCHAR text[64];
  // Milliseconds and the day of week are not stored.
  swprintf(text, 64, u"%04d/%02d/%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
           time.wHour, time.wMinute, time.wSecond);
  return text;
}

bool RegWriteUserTimeStamp(CSettingsFile* source, LPCWSTR key, LPCWSTR name,
                           const SYSTEMTIME& time) {
  return RegWriteUserString(source, key, name, FormatUserTimeStamp(time).c_str());
}
