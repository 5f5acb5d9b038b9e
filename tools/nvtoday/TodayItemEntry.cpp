/*
 * Builds the home screen's item list from the registry: each subkey of the list key is opened, its
 * values are read with a check of their type, and the entries that name a library are collected
 * and sorted. A missing list key gives an empty list, and a subkey that cannot be opened is passed
 * over.
 */
#include "tools/nvtoday/TodayItemEntry.h"

#include <algorithm>

#include "platform/registry/registry.h"

namespace nvtoday {

namespace {

bool ReadText(HKEY key, const char16_t* name, std::u16string* text) {
  WCHAR buffer[MAX_PATH] = {};
  DWORD type = 0;
  // One character is held back from the size, so the zeroed buffer stays terminated even when the
  // stored text has no terminator.
  DWORD size = sizeof buffer - sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  *text = buffer;
  return true;
}

DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return fallback;
  }
  return value;
}

}  // namespace

std::vector<TodayItemEntry> ReadTodayItems() {
  std::vector<TodayItemEntry> items;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTodayItemsKey, 0, KEY_READ, &list) != ERROR_SUCCESS) return items;
  for (DWORD index = 0;; ++index) {
    WCHAR name[MAX_PATH] = {};
    // The call overwrites this count with the name's length, so it is set afresh each round.
    DWORD chars = MAX_PATH;
    if (RegEnumKeyExW(list, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyExW(list, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    TodayItemEntry item;
    item.name = name;
    if (ReadText(key, u"DLL", &item.library) && !item.library.empty()) {
      item.enabled = ReadDword(key, u"Enabled", 0) != 0;
      item.order = ReadDword(key, u"Order", 0);
      items.push_back(std::move(item));
    }
    RegCloseKey(key);
  }
  RegCloseKey(list);
  std::stable_sort(items.begin(), items.end(), [](const TodayItemEntry& a, const TodayItemEntry& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  return items;
}

}  // namespace nvtoday
