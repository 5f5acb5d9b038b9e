#include "core/locations/MapImageStore.h"

#include <string>

#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

std::u16string MapKeyOf(const std::u16string& locationKey, int number) {
  WCHAR name[32];
  swprintf(name, 32, u"\\Map%d", number);
  return locationKey + name;
}

bool KeyExists(const std::u16string& key) {
  HKEY open = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
    return false;
  RegCloseKey(open);
  return true;
}

// The stored count, as far as the map keys are there (a count past them would name maps that
// are not stored).
int StoredMapCount(const std::u16string& locationKey) {
  std::u16string text;
  LONG stated = 0;
  if (!RegReadUserString(nullptr, locationKey.c_str(), u"NumberOfMaps", &text) ||
      !ParseLong(text.c_str(), &stated) || stated < 0)
    stated = 0;
  int present = 0;
  while (present < stated && present < kMaxLocationMaps &&
         KeyExists(MapKeyOf(locationKey, present)))
    ++present;
  return present;
}

std::u16string CodeOf(CWeatherForecast* location) {
  CAutoLock lock = location->Lock();
  return location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText();
}

std::u16string KeyOf(CWeatherForecast* location) {
  CAutoLock lock = location->Lock();
  return location->GetRegistryKey();
}

// The stored number of the map with the address: `preferred` when it has it, else the first.
int FindStoredMap(const std::u16string& locationKey, LPCWSTR url, int preferred) {
  if (!url || !*url) return -1;
  const std::vector<CStoredMap> maps = ReadStoredMaps(locationKey.c_str());
  if (preferred >= 0 && preferred < (int)maps.size() && maps[(size_t)preferred].url == url)
    return preferred;
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i].url == url) return (int)i;
  return -1;
}

}  // namespace

std::vector<CStoredMap> ReadStoredMaps(LPCWSTR locationKey) {
  std::vector<CStoredMap> maps;
  if (!locationKey || !*locationKey) return maps;
  const std::u16string key = locationKey;
  const int count = StoredMapCount(key);
  for (int i = 0; i < count; ++i) {
    const std::u16string mapKey = MapKeyOf(key, i);
    CStoredMap map;
    (void)RegReadUserString(nullptr, mapKey.c_str(), MAP_VALUE_URL, &map.url);
    DWORD value = 0;
    map.autoAdded = RegReadUserDword(nullptr, mapKey.c_str(), u"AutoAdded", &value) && value != 0;
    map.enabled = !RegReadUserDword(nullptr, mapKey.c_str(), MAP_VALUE_ENABLE, &value) || value;
    maps.push_back(map);
  }
  return maps;
}

CStoredMapsEdit::CStoredMapsEdit(CWeatherForecast* location)
    : m_Location(location), m_Key(KeyOf(location)), m_Maps(ReadStoredMaps(m_Key.c_str())) {}

bool CStoredMapsEdit::SetAddress(int number, LPCWSTR url) {
  if (number < 0 || number >= (int)m_Maps.size() || !url) return false;
  const std::u16string key = MapKeyOf(m_Key, number);
  bool ok = RegWriteUserString(nullptr, key.c_str(), MAP_VALUE_URL, url);
  ok = RegClearValue(HKEY_CURRENT_USER, key.c_str(), MAP_VALUE_IMAGE_CRC) && ok;
  ok = RegClearValue(HKEY_CURRENT_USER, key.c_str(), MAP_VALUE_LAST_DOWNLOAD_SIZE) && ok;
  m_Maps[(size_t)number].url = url;
  m_Changed = true;
  return ok;
}

bool CStoredMapsEdit::Append(CMapImage* map) {
  if (!map || (int)m_Maps.size() >= kMaxLocationMaps) return false;
  const int number = (int)m_Maps.size();
  const std::u16string key = MapKeyOf(m_Key, number);
  // A map deleted from the end may have left its key: none of its values may join the new map.
  if (KeyExists(key) && !DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str())) return false;
  map->SetRegistryKey(m_Location, number);
  bool ok = map->SaveWholeMap();
  WCHAR count[16];
  swprintf(count, 16, u"%d", number + 1);
  ok = RegWriteUserString(nullptr, m_Key.c_str(), u"NumberOfMaps", count) && ok;
  CStoredMap stored;
  stored.url = map->m_URL.IsEmpty() ? u"" : map->m_URL.GetText();
  stored.autoAdded = map->IsAutoAdded();
  stored.enabled = map->m_Enable;
  m_Maps.push_back(stored);
  m_Changed = true;
  return ok;
}

bool EditStoredMaps(CWeatherForecast* location, LPCWSTR what,
                    const std::function<bool(CStoredMapsEdit&)>& edit) {
  if (!location) return false;
  const std::u16string code = CodeOf(location);
  if (code.empty()) return false;
  bool changed = false;
  const bool kept = WriteWhileListed(code.c_str(), what, [&] {
    CStoredMapsEdit maps(location);
    const bool ok = edit(maps);
    changed = maps.Changed();
    return ok;
  });
  // The copy in memory is a view of what is stored: read again, numbers and all.
  if (kept && changed) location->ReloadStoredMaps();
  if (!kept && changed)
    LogMessage(u"%s of %s - ERROR - the maps were not stored", what, code.c_str());
  return kept;
}

bool WriteStoredMap(const CMapImage& map, LPCWSTR what,
                    const std::function<bool(LPCWSTR key)>& write) {
  if (!map.m_Owner) {
    const LPCWSTR key = map.GetKeyPath();
    return key[0] && write(key);
  }
  CWeatherForecast* location = map.m_Owner;
  const std::u16string code = CodeOf(location);
  const std::u16string url = map.m_URL.IsEmpty() ? u"" : map.m_URL.GetText();
  return WriteWhileListed(code.c_str(), what, [&] {
    const std::u16string locationKey = KeyOf(location);
    const int number = FindStoredMap(locationKey, url.c_str(), map.m_Index);
    if (number < 0) {
      LogMessage(u"%s of map %s of %s dropped - the map is no longer stored", what, url.c_str(),
                 code.c_str());
      return false;
    }
    return write(MapKeyOf(locationKey, number).c_str());
  });
}

bool WriteLocationValue(CWeatherForecast* location, LPCWSTR name, LPCWSTR text) {
  if (!location || !name || !text) return false;
  const std::u16string code = CodeOf(location);
  return WriteWhileListed(code.c_str(), name, [&] {
    return RegWriteUserString(nullptr, KeyOf(location).c_str(), name, text);
  });
}

namespace {

// Reads the stored DWORD (fallback when missing), changes it and writes it back while the
// location is listed; the same change is made in memory.
bool PatchStoredDword(CWeatherForecast* location, LPCWSTR name, DWORD fallback,
                      DWORD (*change)(DWORD, DWORD, DWORD), DWORD a, DWORD b, DWORD* inMemory) {
  if (!location) return false;
  const std::u16string code = CodeOf(location);
  const bool kept = WriteWhileListed(code.c_str(), name, [&] {
    const std::u16string key = KeyOf(location);
    DWORD stored = fallback;
    if (!RegReadUserDword(nullptr, key.c_str(), name, &stored)) stored = fallback;
    return RegWriteUserDword(nullptr, key.c_str(), name, change(stored, a, b));
  });
  CAutoLock lock = location->Lock();
  *inMemory = change(*inMemory, a, b);
  return kept;
}

DWORD SetOrClear(DWORD value, DWORD bits, DWORD on) { return on ? value | bits : value & ~bits; }

DWORD ClearThenSet(DWORD value, DWORD clear, DWORD set) { return (value & ~clear) | set; }

}  // namespace

bool SetStoredOptionBits(CWeatherForecast* location, DWORD bits, bool on) {
  return location && PatchStoredDword(location, u"Options", LOCATION_OPTIONS_DEFAULT, SetOrClear,
                                      bits, on ? 1 : 0, &location->m_Options);
}

bool SetStoredViewBits(CWeatherForecast* location, DWORD clear, DWORD set) {
  return location && PatchStoredDword(location, u"SLViewSettings", 0, ClearThenSet, clear, set,
                                      &location->m_ViewSettings);
}
