#include "core/locations/LocationListEdit.h"

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/Verify.h"
#include "platform/registry/change_group.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

using Codes = std::vector<std::u16string>;

const WCHAR kNewPlaceholder[] = u"<New>";

bool SameCode(const std::u16string& a, LPCWSTR b) {
  return b && a.size() == wcslen(b) && _wcsicmp(a.c_str(), b) == 0;
}

int IndexIn(const Codes& codes, LPCWSTR code) {
  for (size_t i = 0; i < codes.size(); ++i)
    if (SameCode(codes[i], code)) return (int)i;
  return -1;
}

// The list as stored when an edit starts, and the home location by its code.
struct StoredList {
  Codes codes;
  bool homeStored = false;
  DWORD home = 0;
  std::u16string homeCode;
};

StoredList ReadStoredList() {
  StoredList list;
  list.codes = ReadStoredCityCodes();
  list.homeStored = RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &list.home);
  if (list.homeStored && list.home < list.codes.size()) list.homeCode = list.codes[list.home];
  return list;
}

// The number of a value name "CityCode<n>" as the list writes it (no leading zero), else 0.
int CityCodeNumber(LPCWSTR name) {
  const size_t prefix = 8;  // "CityCode"
  if (wcslen(name) <= prefix || _wcsnicmp(name, NV_CITY_CODE_VALUE_PREFIX, prefix) != 0) return 0;
  int number = 0;
  for (LPCWSTR p = name + prefix; *p; ++p) {
    if (*p < u'0' || *p > u'9' || number > 100000 || (p == name + prefix && *p == u'0')) return 0;
    number = number * 10 + (*p - u'0');
  }
  return number;
}

// Numbered values past the list: one left behind a gap would join the list again once the list
// grows up to the gap, bringing back a location that was removed.
bool DeleteCityCodesFrom(int first) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, NV_REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  std::vector<int> numbers;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    DWORD length = 64;
    const LONG result = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_MORE_DATA) continue;  // a longer name is no list value
    if (result != ERROR_SUCCESS) break;
    if (CityCodeNumber(name) >= first) numbers.push_back(CityCodeNumber(name));
  }
  RegCloseKey(key);
  bool ok = true;
  for (int number : numbers)
    ok = RegClearValue(HKEY_CURRENT_USER, NV_REGISTRY_KEY, CityCodeValueName(number).c_str()) && ok;
  return ok;
}

// Writes what the edit changed: the entries that differ, the end of the list, and "HomeCity"
// where the home location's index moved (the first location when the home one went).
bool WriteListChanges(const StoredList& before, const Codes& after, const std::u16string& home) {
  bool ok = true;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < before.codes.size() && before.codes[i] == after[i]) continue;
    ok = RegWriteUserString(nullptr, NV_REGISTRY_KEY, CityCodeValueName((int)i + 1).c_str(),
                            after[i].c_str()) &&
         ok;
  }
  if (after.size() < before.codes.size() || after.empty())
    ok = DeleteCityCodesFrom((int)after.size() + 1) && ok;
  const int index = IndexIn(after, home.c_str());
  const DWORD wanted = index < 0 ? 0 : (DWORD)index;
  if (!before.homeStored || before.home != wanted)
    ok = RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", wanted) && ok;
  return ok;
}

// The code of the home location once the list is `after`: the one named, or the first when it
// is gone (WriteListChanges points "HomeCity" there).
std::u16string HomeCodeIn(const Codes& after, const std::u16string& home) {
  if (IndexIn(after, home.c_str()) >= 0) return home;
  return after.empty() ? std::u16string() : after.front();
}

// The tag under which the home notice waits for the commit, so that a group of edits tells it
// once.
const char kHomeNotice = 0;

// Every program showing the list reads it again; one whose home location changed also hears
// that. Sent only once the edit is kept (after the outermost change group), whoever edited.
void TellListChanged(bool homeChanged) {
  BroadcastOptionsChangedWhenCommitted();
  if (homeChanged) nvreg::WhenCommitted([] { BroadcastDefaultLocationChanged(); }, &kHomeNotice);
}

using Edit = std::function<ListEditResult(const StoredList&, Codes*, std::u16string*)>;

// One edit as one change group: the list read as stored now, the edit, its entries written,
// then `keys` (the keys that go with the edit, written while the new list is in place). A kept
// edit is told to every program here, so no caller sends a notice of its own.
ListEditResult RunListEdit(LPCWSTR name, const Edit& edit,
                           const std::function<bool()>& keys = nullptr) {
  nvreg::ChangeGroup group;
  if (!group.IsOpen()) {
    LogMessage(u"%s - ERROR - the registry cannot be changed", name);
    return ListEditResult::kNotStored;
  }
  const StoredList before = ReadStoredList();
  Codes after = before.codes;
  std::u16string home = before.homeCode;
  const ListEditResult result = edit(before, &after, &home);
  if (result != ListEditResult::kDone) {
    (void)group.Commit();  // nothing written
    return result;
  }
  if (!WriteListChanges(before, after, home) || (keys && !keys())) {
    LogMessage(u"%s - ERROR - not stored, the list stays as it was", name);
    return ListEditResult::kNotStored;  // the group is abandoned
  }
  const bool homeChanged = HomeCodeIn(after, home) != before.homeCode;
  // Queued inside the group: dropped with it when an outer group abandons the edit.
  TellListChanged(homeChanged);
  if (group.Commit() != ERROR_SUCCESS) {
    LogMessage(u"%s - ERROR - the change was not kept", name);
    return ListEditResult::kNotStored;
  }
  return ListEditResult::kDone;
}

std::u16string CodeOf(CWeatherForecast* location) {
  return location && !location->m_CityCode.IsEmpty() ? location->m_CityCode.GetText() : u"";
}

std::u16string KeyOf(const std::u16string& code) {
  return std::u16string(NV_REGISTRY_KEY u"\\") + code;
}

// A code that may name a key of its own in the list.
bool IsListableCode(const std::u16string& code) {
  return !code.empty() && code.find(kNewPlaceholder) == std::u16string::npos &&
         IsSafeLocationCode(code.c_str());
}

}  // namespace

// The one way to a location's whole save: a key the edit makes new holds nothing another program
// stored, so it is written whole from the object.
struct LocationListKeyWrites {
  static bool WriteNewKey(CWeatherForecast* location) { return location->Save(false); }
};

std::vector<std::u16string> ReadStoredCityCodes() {
  Codes codes;
  std::u16string code;
  for (int n = 1; n <= MAX_LOCATIONS; ++n) {
    if (!RegReadUserString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(n).c_str(), &code)) break;
    codes.push_back(code);
  }
  return codes;
}

int FindStoredCityCode(LPCWSTR code) {
  if (!code || !*code) return -1;
  return IndexIn(ReadStoredCityCodes(), code);
}

std::u16string ReadStoredHomeCode() { return ReadStoredList().homeCode; }

int StoredIndexOfLoaded(int loadedIndex) {
  std::u16string code;
  {
    CLocationListLock lock;
    const CWeatherForecast* location = GetLocation(loadedIndex);
    if (!location || location->m_CityCode.IsEmpty()) return -1;
    code = location->m_CityCode.GetText();
  }
  return FindStoredCityCode(code.c_str());
}

ListEditResult AddListedLocation(CWeatherForecast* location, bool makeHome,
                                 const std::function<bool()>& alsoWrite) {
  NV_VERIFY(location != nullptr);
  const std::u16string code = CodeOf(location);
  if (!IsListableCode(code)) return ListEditResult::kNotStored;
  int index = -1;
  const ListEditResult result = RunListEdit(
      u"AddListedLocation",
      [&](const StoredList&, Codes* codes, std::u16string* home) {
        if (IndexIn(*codes, code.c_str()) >= 0) return ListEditResult::kListed;
        if (codes->size() >= MAX_LOCATIONS) return ListEditResult::kFull;
        index = (int)codes->size();
        codes->push_back(code);
        if (makeHome || codes->size() == 1) *home = code;
        return ListEditResult::kDone;
      },
      [&] {
        location->m_Index = index;
        return LocationListKeyWrites::WriteNewKey(location) && (!alsoWrite || alsoWrite());
      });
  return result;
}

ListEditResult RemoveListedLocation(LPCWSTR code, bool deleteKey) {
  const std::u16string removed = code ? code : u"";
  return RunListEdit(
      u"RemoveListedLocation",
      [&](const StoredList&, Codes* codes, std::u16string*) {
        const int index = IndexIn(*codes, removed.c_str());
        if (index < 0) return ListEditResult::kGone;
        codes->erase(codes->begin() + index);
        return ListEditResult::kDone;
      },
      [&] {
        if (!deleteKey || !IsListableCode(removed)) return true;
        const std::u16string key = KeyOf(removed);
        HKEY open = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
          return true;  // no key to delete
        RegCloseKey(open);
        return DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str());
      });
}

ListEditResult MoveListedLocation(LPCWSTR code, bool up) {
  return RunListEdit(u"MoveListedLocation", [&](const StoredList&, Codes* codes, std::u16string*) {
    const int index = IndexIn(*codes, code);
    if (index < 0) return ListEditResult::kGone;
    const int other = up ? index - 1 : index + 1;
    if (other >= 0 && other < (int)codes->size()) std::swap((*codes)[index], (*codes)[other]);
    return ListEditResult::kDone;
  });
}

ListEditResult SetListedHome(LPCWSTR code) {
  return RunListEdit(u"SetListedHome", [&](const StoredList&, Codes* codes, std::u16string* home) {
    const int index = IndexIn(*codes, code);
    if (index < 0) return ListEditResult::kGone;
    *home = (*codes)[index];
    return ListEditResult::kDone;
  });
}

ListEditResult SetListedEnabled(LPCWSTR code, bool enabled) {
  const std::u16string which = code ? code : u"";
  return RunListEdit(
      u"SetListedEnabled",
      [&](const StoredList&, Codes* codes, std::u16string*) {
        return IndexIn(*codes, which.c_str()) < 0 ? ListEditResult::kGone : ListEditResult::kDone;
      },
      [&] {
        return IsListableCode(which) &&
               RegWriteUserString(nullptr, KeyOf(which).c_str(), u"AutoUpdate",
                                  enabled ? u"1" : u"0");
      });
}

ListEditResult ChangeListedCode(LPCWSTR oldCode, CWeatherForecast* location,
                                const std::function<bool()>& alsoWrite) {
  NV_VERIFY(location != nullptr && oldCode != nullptr);
  const std::u16string from = oldCode;
  const std::u16string to = CodeOf(location);
  if (!IsListableCode(to)) return ListEditResult::kNotStored;
  const bool sameKey = SameCode(from, to.c_str());
  return RunListEdit(
      u"ChangeListedCode",
      [&](const StoredList&, Codes* codes, std::u16string* home) {
        const int index = IndexIn(*codes, from.c_str());
        if (index < 0) return ListEditResult::kGone;
        const int listed = IndexIn(*codes, to.c_str());
        if (listed >= 0 && listed != index) return ListEditResult::kListed;
        if (SameCode(*home, from.c_str())) *home = to;
        (*codes)[index] = to;
        location->m_Index = index;
        return ListEditResult::kDone;
      },
      [&] {
        // A change of case keeps the key (key names ignore case) and what is stored under it:
        // the caller writes what it changed. The same code is the caller's whole save.
        if (sameKey && from != to) return !alsoWrite || alsoWrite();
        if (!LocationListKeyWrites::WriteNewKey(location) || (alsoWrite && !alsoWrite()))
          return false;
        if (sameKey || !IsListableCode(from)) return true;
        const std::u16string key = KeyOf(from);
        HKEY open = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
          return true;
        RegCloseKey(open);
        return DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str());
      });
}

ListEditResult TidyListedCodes() {
  bool placeholder = false;
  return RunListEdit(
      u"TidyListedCodes",
      [&](const StoredList&, Codes* codes, std::u16string*) {
        Codes kept;
        for (const std::u16string& code : *codes) {
          if (code.empty() || code.find(kNewPlaceholder) != std::u16string::npos) {
            placeholder = placeholder || !code.empty();
            continue;
          }
          if (IndexIn(kept, code.c_str()) >= 0) continue;
          kept.push_back(code);
        }
        if (kept == *codes) return ListEditResult::kGone;  // nothing to change
        *codes = kept;
        return ListEditResult::kDone;
      },
      [&] {
        // No location owns a placeholder's key; whatever was written under it goes with it.
        const std::u16string key = KeyOf(kNewPlaceholder);
        HKEY open = nullptr;
        if (!placeholder ||
            RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
          return true;
        RegCloseKey(open);
        return DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str());
      });
}

ListEditResult RemoveAllListedLocations(bool deleteKeys) {
  Codes removed;
  return RunListEdit(
      u"RemoveAllListedLocations",
      [&](const StoredList&, Codes* codes, std::u16string*) {
        removed = *codes;
        codes->clear();
        return ListEditResult::kDone;
      },
      [&] {
        bool ok = true;
        for (const std::u16string& code : removed) {
          if (!deleteKeys) break;
          if (!IsListableCode(code)) continue;
          const std::u16string key = KeyOf(code);
          HKEY open = nullptr;
          if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
            continue;
          RegCloseKey(open);
          ok = DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str()) && ok;
        }
        return ok;
      });
}

bool WriteWhileListed(LPCWSTR code, LPCWSTR what, const std::function<bool()>& write) {
  nvreg::ChangeGroup group;
  if (!group.IsOpen()) return false;
  if (FindStoredCityCode(code) < 0) {
    LogMessage(u"%s of %s dropped - the code is no longer listed", what, code ? code : u"");
    (void)group.Commit();  // nothing written
    return false;
  }
  // A write that failed leaves nothing of the others: the group is abandoned, not committed.
  if (!write()) return false;
  return group.Commit() == ERROR_SUCCESS;
}

bool DeleteRegistryKeyTree(HKEY root, LPCWSTR path) {
  if (!path || !*path) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  // The names are collected first: deleting while enumerating would shift the indexes.
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.push_back(std::u16string(path) + u"\\" + name);
  }
  RegCloseKey(key);
  for (const std::u16string& child : children) (void)DeleteRegistryKeyTree(root, child.c_str());
  return RegDeleteKeyW(root, path) == ERROR_SUCCESS;
}
