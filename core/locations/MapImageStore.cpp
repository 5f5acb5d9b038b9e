/*
 * Keeps the maps and a few values of a location in the registry in step with copies that programs
 * hold in memory. Writes to a location's key go through WriteWhileListed, and its callback looks
 * up the key and the map's number afresh, so a copy loaded earlier never decides by its old number
 * alone where a write lands. Changes to the list itself (append, remove, swap, new address) go
 * through EditStoredMaps and CStoredMapsEdit, after which the location reloads its maps. Changes
 * to one map's values go through StoreMapChanges or WriteStoredMap, which find the map by address.
 * ReplaceStoredMaps alone writes the whole list from memory.
 */
#include "core/locations/MapImageStore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/text/TextHelpers.h"
#include "core/weather/StationRecord.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"

namespace {

// Number 2 under a location key gives that key with "\Map2" added. Numbers start at 0, so the last
// of n maps is n - 1.
std::u16string MapKeyOf(const std::u16string& locationKey, int number) {
  WCHAR name[32];
  swprintf(name, 32, u"\\Map%d", number);
  return locationKey + name;
}

// A key that cannot be opened for reading counts as absent, whatever the reason for the failure.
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
  // The count is stored as text. A missing, unreadable or negative one counts as 0.
  std::u16string text;
  LONG stated = 0;
  if (!RegReadUserString(nullptr, locationKey.c_str(), u"NumberOfMaps", &text) ||
      !ParseLong(text.c_str(), &stated) || stated < 0)
    stated = 0;
  // Counting stops at the first gap: a stated 5 with Map0, Map1 and Map3 present gives 2, since a
  // map's number must also be its place in the list.
  int present = 0;
  while (present < stated && present < kMaxLocationMaps &&
         KeyExists(MapKeyOf(locationKey, present)))
    ++present;
  return present;
}

// Returns a copy taken under the lock, so the caller can use the code after the lock is released,
// for instance while waiting for the change group.
std::u16string CodeOf(CWeatherForecast* location) {
  CAutoLock lock = location->Lock();
  return location->m_CityCode.IsEmpty() ? u"" : location->m_CityCode.GetText();
}

// Called inside the WriteWhileListed callbacks rather than before them, so that the key belongs to
// the moment of the write.
std::u16string KeyOf(CWeatherForecast* location) {
  CAutoLock lock = location->Lock();
  return location->GetRegistryKey();
}

// The stored number of the map with the address: `preferred` when it has it, else the first. A
// map without an address is known by its number alone, while that number has none either.
int FindStoredMap(const std::u16string& locationKey, LPCWSTR url, int preferred) {
  const std::vector<CStoredMap> maps = ReadStoredMaps(locationKey.c_str());
  if (!url || !*url)
    return preferred >= 0 && preferred < (int)maps.size() && maps[(size_t)preferred].url.empty()
               ? preferred
               : -1;
  if (preferred >= 0 && preferred < (int)maps.size() && maps[(size_t)preferred].url == url)
    return preferred;
  // With the same address stored twice, the lowest number wins once the preferred one has failed
  // to match.
  for (size_t i = 0; i < maps.size(); ++i)
    if (maps[i].url == url) return (int)i;
  return -1;
}

}  // namespace

// The one way into CMapImage's registry writers: each is given the key found for the map by its
// address in the change that writes it.
struct CMapKeyWrites {
  static bool Whole(CMapImage& map, LPCWSTR key) { return map.SaveWhole(nullptr, key); }
};

// The place in the returned list is the map's number, so a map is added for each key counted, even
// one without an address. A null or empty key gives an empty list.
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
    // A missing switch counts as on, so only a stored 0 turns a map off. AutoAdded above is the
    // opposite: missing counts as false.
    map.enabled = !RegReadUserDword(nullptr, mapKey.c_str(), MAP_VALUE_ENABLE, &value) || value;
    maps.push_back(map);
  }
  return maps;
}

// Members are initialised in the order of their declaration, and m_Maps is read through m_Key, so
// m_Key must stay declared before m_Maps.
CStoredMapsEdit::CStoredMapsEdit(CWeatherForecast* location)
    : m_Location(location), m_Key(KeyOf(location)), m_Maps(ReadStoredMaps(m_Key.c_str())) {}

// An empty address is accepted, a null one is not. A refused call writes nothing and leaves
// Changed() as it was.
bool CStoredMapsEdit::SetAddress(int number, LPCWSTR url) {
  if (number < 0 || number >= (int)m_Maps.size() || !url) return false;
  const std::u16string key = MapKeyOf(m_Key, number);
  bool ok = RegWriteUserString(nullptr, key.c_str(), MAP_VALUE_URL, url);
  // The call stands before "&& ok" so that a failed write earlier does not stop the later ones
  // from being tried. The same pattern is used throughout these writers.
  ok = RegClearValue(HKEY_CURRENT_USER, key.c_str(), MAP_VALUE_IMAGE_CRC) && ok;
  ok = RegClearValue(HKEY_CURRENT_USER, key.c_str(), MAP_VALUE_LAST_DOWNLOAD_SIZE) && ok;
  m_Maps[(size_t)number].url = url;
  // Set even when a write failed, because some of the values may have been written. EditStoredMaps
  // then logs the loss if the change is not kept.
  m_Changed = true;
  return ok;
}

// With three maps stored, the new one becomes Map3 and the count text "4". At kMaxLocationMaps the
// map is refused before anything is touched.
bool CStoredMapsEdit::Append(CMapImage* map) {
  if (!map || (int)m_Maps.size() >= kMaxLocationMaps) return false;
  const int number = (int)m_Maps.size();
  const std::u16string key = MapKeyOf(m_Key, number);
  // A map deleted from the end may have left its key: none of its values may join the new map.
  if (KeyExists(key) && !DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str())) return false;
  // The map object takes its new number before it is written, so that its own key and the key
  // passed to the writer are the same.
  map->SetRegistryKey(m_Location, number);
  bool ok = CMapKeyWrites::Whole(*map, key.c_str());
  WCHAR count[16];
  swprintf(count, 16, u"%d", number + 1);
  // The count comes after the map's own values, since it is what makes readers take the new key
  // into account.
  ok = RegWriteUserString(nullptr, m_Key.c_str(), u"NumberOfMaps", count) && ok;
  CStoredMap stored;
  stored.url = map->m_URL.IsEmpty() ? u"" : map->m_URL.GetText();
  stored.autoAdded = map->IsAutoAdded();
  stored.enabled = map->m_Enable;
  m_Maps.push_back(stored);
  m_Changed = true;
  return ok;
}

// Searches the list as this edit has changed it so far. Unlike FindStoredMap, it never matches an
// empty address, not even at the preferred number.
int CStoredMapsEdit::Find(const std::u16string& url, int preferred) const {
  if (url.empty()) return -1;
  if (preferred >= 0 && preferred < (int)m_Maps.size() && m_Maps[(size_t)preferred].url == url)
    return preferred;
  for (size_t i = 0; i < m_Maps.size(); ++i)
    if (m_Maps[i].url == url) return (int)i;
  return -1;
}

namespace {

// Type and raw bytes are kept as read, so a value can be written under another key without its
// meaning being known.
struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Every value of the key as stored, whatever wrote it (the map view's panel places among them).
bool ReadAllValues(const std::u16string& key, std::vector<StoredValue>* values) {
  HKEY open = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
    return false;
  std::vector<BYTE> data(4096);
  bool ok = true;
  // The index moves on only after a value has been taken, so a retry with a larger buffer reads
  // the same value again.
  for (DWORD index = 0;;) {
    WCHAR name[256];
    // Both lengths are set again on each pass, because the call overwrites them with the lengths
    // it found.
    DWORD nameLength = 256;
    DWORD type = 0;
    DWORD size = (DWORD)data.size();
    const LONG rc =
        RegEnumValueW(open, index, name, &nameLength, nullptr, &type, data.data(), &size);
    // The size test separates data that needs more room from a name too long for its buffer.
    // Without it, such a name could repeat the loop for ever; with it, the read ends as failed.
    if (rc == ERROR_MORE_DATA && size > data.size()) {
      data.resize(size);  // read again, with room for the data
      continue;
    }
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      ok = false;
      break;
    }
    values->push_back({std::u16string(name, nameLength), type,
                       std::vector<BYTE>(data.begin(), data.begin() + size)});
    ++index;
  }
  RegCloseKey(open);
  return ok;
}

// The values under the key (made new), but the last download's checks and frame: the pictures
// cached under the map's old number are not its pictures under the new one.
bool WriteMovedValues(const std::u16string& key, const std::vector<StoredValue>& values) {
  HKEY open = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &open, &disposition) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  for (const StoredValue& value : values) {
    if (value.name == MAP_VALUE_IMAGE_CRC || value.name == MAP_VALUE_LAST_DOWNLOAD_SIZE ||
        value.name == MAP_VALUE_ANIMATE_CURRENT)
      continue;
    // Later values are still written after one fails; the result only reports that something went
    // wrong.
    ok = RegSetValueExW(open, value.name.c_str(), 0, value.type, value.data.data(),
                        (DWORD)value.data.size()) == ERROR_SUCCESS &&
         ok;
  }
  RegCloseKey(open);
  return ok;
}

}  // namespace

// Removing map 1 of four comes here with first = 1 and numbers = {2, 3}: Map1 to Map3 are deleted,
// old 2 is written as Map1, old 3 as Map2, and the count becomes "3". The numbers must be valid
// places in m_Maps, as they are not tested here.
bool CStoredMapsEdit::Rewrite(int first, const std::vector<int>& numbers) {
  // Each map's values are read whole from its stored key before any key is changed.
  std::vector<std::vector<StoredValue>> maps(numbers.size());
  // A failed read returns while the stored keys are still untouched; after the deletions below,
  // the values exist only in this local list.
  for (size_t i = 0; i < numbers.size(); ++i)
    if (!ReadAllValues(MapKeyOf(m_Key, numbers[i]), &maps[i])) return false;
  const int before = (int)m_Maps.size();
  bool ok = true;
  for (int i = first; i < before; ++i) {
    const std::u16string key = MapKeyOf(m_Key, i);
    if (KeyExists(key)) ok = DeleteRegistryKeyTree(HKEY_CURRENT_USER, key.c_str()) && ok;
  }
  // Built beside m_Maps, because the loop below still looks up entries by their old numbers.
  // m_Maps is replaced only at the end.
  std::vector<CStoredMap> stored(m_Maps.begin(), m_Maps.begin() + first);
  for (size_t i = 0; i < maps.size(); ++i) {
    ok = WriteMovedValues(MapKeyOf(m_Key, first + (int)i), maps[i]) && ok;
    stored.push_back(m_Maps[(size_t)numbers[i]]);
  }
  WCHAR count[16];
  swprintf(count, 16, u"%d", (int)stored.size());
  ok = RegWriteUserString(nullptr, m_Key.c_str(), u"NumberOfMaps", count) && ok;
  m_Maps = stored;
  m_Changed = true;
  return ok;
}

// For the last map the list of followers is empty, so Rewrite just deletes its key and lowers the
// count.
bool CStoredMapsEdit::Remove(int number) {
  if (number < 0 || number >= (int)m_Maps.size()) return false;
  std::vector<int> after;
  for (int i = number + 1; i < (int)m_Maps.size(); ++i) after.push_back(i);
  return Rewrite(number, after);
}

// Swapping 3 and 1 among four maps gives first = 1 and order {3, 2, 1}. Map 0 is left alone, while
// map 2 keeps its number but is rewritten too, and so loses its download checks and frame. Equal
// numbers are refused.
bool CStoredMapsEdit::Swap(int a, int b) {
  if (a < 0 || b < 0 || a >= (int)m_Maps.size() || b >= (int)m_Maps.size() || a == b) return false;
  const int first = std::min(a, b);
  std::vector<int> order;
  for (int i = first; i < (int)m_Maps.size(); ++i) order.push_back(i == a ? b : (i == b ? a : i));
  return Rewrite(first, order);
}

bool EditStoredMaps(CWeatherForecast* location, LPCWSTR what,
                    const std::function<bool(CStoredMapsEdit&)>& edit) {
  if (!location) return false;
  const std::u16string code = CodeOf(location);
  if (code.empty()) return false;
  // Carried out of the callback, because the CStoredMapsEdit that knows it is gone when the
  // callback returns.
  bool changed = false;
  const bool kept = WriteWhileListed(code.c_str(), what, [&] {
    CStoredMapsEdit maps(location);
    const bool ok = edit(maps);
    changed = maps.Changed();
    return ok;
  });
  // The copy in memory is a view of what is stored: read again, numbers and all.
  if (kept && changed) location->ReloadStoredMaps();
  // An edit that refused before changing anything is not logged here; its false result is enough
  // for the caller.
  if (!kept && changed)
    LogMessage(u"%s of %s - ERROR - the maps were not stored", what, code.c_str());
  return kept;
}

// Searches by the address the map holds now. A caller that has already changed the address in
// memory must use WriteStoredMapWithAddress with the former one, or the stored map will not be
// found.
bool WriteStoredMap(const CMapImage& map, LPCWSTR what,
                    const std::function<bool(LPCWSTR key)>& write) {
  return WriteStoredMapWithAddress(map, map.m_URL.IsEmpty() ? u"" : map.m_URL.GetText(), what,
                                   write);
}

bool WriteStoredMapWithAddress(const CMapImage& map, const std::u16string& url, LPCWSTR what,
                               const std::function<bool(LPCWSTR key)>& write) {
  // A map without an owner belongs to no location, so there is no listing to check and no number
  // to find. An empty key path fails without calling write.
  if (!map.m_Owner) {
    const LPCWSTR key = map.GetKeyPath();
    return key[0] && write(key);
  }
  CWeatherForecast* location = map.m_Owner;
  const std::u16string code = CodeOf(location);
  return WriteWhileListed(code.c_str(), what, [&] {
    const std::u16string locationKey = KeyOf(location);
    // If the map was loaded as number 3 and map 1 has been removed since, its address is now found
    // at 2, and the write goes to Map2.
    const int number = FindStoredMap(locationKey, url.c_str(), map.m_Index);
    if (number < 0) {
      LogMessage(u"%s of map %s of %s dropped - the map is no longer stored", what, url.c_str(),
                 code.c_str());
      return false;
    }
    return write(MapKeyOf(locationKey, number).c_str());
  });
}

// A snapshot to compare with a later one. The caller takes it before changing the map and hands it
// to StoreMapChanges as `before`.
CMapValues CMapValues::Of(const CMapImage& map) {
  CMapValues v;
  v.url = map.m_URL.IsEmpty() ? u"" : map.m_URL.GetText();
  v.enable = map.m_Enable;
  v.staticImage = map.m_StaticImage;
  v.animate = map.m_Animate;
  v.frames = map.m_AnimateTotalImages;
  v.displayRadarImage = map.GetDisplayRadarImage();
  v.cropX = map.GetRadarCropCenterX();
  v.cropY = map.GetRadarCropCenterY();
  v.croppedZoom = map.GetCroppedZoom();
  v.enableResize = map.GetEnableResize();
  v.resizeWidth = map.GetResizeWidth();
  v.calibration[0] = map.m_Calibration[0];
  v.calibration[1] = map.m_Calibration[1];
  return v;
}

namespace {

bool SamePoint(const CMapCalibrationPoint& a, const CMapCalibrationPoint& b) {
  return a.x == b.x && a.y == b.y && a.latitude == b.latitude && a.longitude == b.longitude;
}

// "%lf" gives six digits after the point, so 48.25 is stored as "48.250000".
bool WriteDouble(LPCWSTR key, LPCWSTR name, double value) {
  WCHAR text[64];
  swprintf(text, 64, u"%lf", value);
  return RegWriteUserString(nullptr, key, name, text);
}

// The values of `now` that differ from `before`, written under the key.
bool WriteChangedValues(LPCWSTR key, const CMapValues& before, const CMapValues& now) {
  bool ok = true;
  const auto dword = [&](bool differs, LPCWSTR name, DWORD value) {
    if (differs) ok = RegWriteUserDword(nullptr, key, name, value) && ok;
  };
  // The checks describe the picture of the old address, so they go together with it.
  if (now.url != before.url) {
    ok = RegWriteUserString(nullptr, key, MAP_VALUE_URL, now.url.c_str()) && ok;
    // A check value that is not stored is forgotten already.
    ok = RegClearValue(HKEY_CURRENT_USER, key, MAP_VALUE_IMAGE_CRC) && ok;
    ok = RegClearValue(HKEY_CURRENT_USER, key, MAP_VALUE_LAST_DOWNLOAD_SIZE) && ok;
  }
  dword(now.enable != before.enable, MAP_VALUE_ENABLE, now.enable ? 1 : 0);
  dword(now.staticImage != before.staticImage, u"StaticImage", now.staticImage ? 1 : 0);
  dword(now.animate != before.animate, u"Animate", now.animate ? 1 : 0);
  dword(now.frames != before.frames, u"AnimateTotalImages", (DWORD)now.frames);
  dword(now.displayRadarImage != before.displayRadarImage, u"DisplayRadarImage",
        now.displayRadarImage ? 1 : 0);
  // Signed numbers pass through the cast with their bits unchanged: -1 is stored as 0xFFFFFFFF.
  dword(now.cropX != before.cropX, u"RadarCropCenterX", (DWORD)now.cropX);
  dword(now.cropY != before.cropY, u"RadarCropCenterY", (DWORD)now.cropY);
  dword(now.croppedZoom != before.croppedZoom, u"CroppedZoom", (DWORD)now.croppedZoom);
  dword(now.enableResize != before.enableResize, u"EnableResize", now.enableResize ? 1 : 0);
  dword(now.resizeWidth != before.resizeWidth, u"ResizeWidth", (DWORD)now.resizeWidth);
  // The row is the index in `calibration`, the column the order x, y, latitude, longitude used by
  // the writes below.
  static const LPCWSTR kNames[2][4] = {{u"CalX1", u"CalY1", u"CalLat1", u"CalLong1"},
                                       {u"CalX2", u"CalY2", u"CalLat2", u"CalLong2"}};
  for (int i = 0; i < 2; ++i) {
    const CMapCalibrationPoint& p = now.calibration[i];
    // A point is the unit of change: if one of its four numbers differs, x and y are both written,
    // and so is each finite coordinate.
    if (SamePoint(p, before.calibration[i])) continue;
    ok = RegWriteUserDword(nullptr, key, kNames[i][0], (DWORD)p.x) && ok;
    ok = RegWriteUserDword(nullptr, key, kNames[i][1], (DWORD)p.y) && ok;
    // A coordinate refused at loading (a number beyond a double) keeps its stored text.
    if (std::isfinite(p.latitude)) ok = WriteDouble(key, kNames[i][2], p.latitude) && ok;
    if (std::isfinite(p.longitude)) ok = WriteDouble(key, kNames[i][3], p.longitude) && ok;
  }
  return ok;
}

// Must cover each field of CMapValues. A field added to the struct but not compared here would let
// StoreMapChanges return early when it alone changed; it also needs filling in Of and writing in
// WriteChangedValues.
bool SameValues(const CMapValues& a, const CMapValues& b) {
  return a.url == b.url && a.enable == b.enable && a.staticImage == b.staticImage &&
         a.animate == b.animate && a.frames == b.frames &&
         a.displayRadarImage == b.displayRadarImage && a.cropX == b.cropX && a.cropY == b.cropY &&
         a.croppedZoom == b.croppedZoom && a.enableResize == b.enableResize &&
         a.resizeWidth == b.resizeWidth && SamePoint(a.calibration[0], b.calibration[0]) &&
         SamePoint(a.calibration[1], b.calibration[1]);
}

}  // namespace

bool StoreMapChanges(const CMapImage& map, const CMapValues& before, LPCWSTR what) {
  const CMapValues now = CMapValues::Of(map);
  if (SameValues(now, before)) return true;
  // The search uses the former address because the registry still holds it: after a change from A
  // to B, looking for B would find no map, or a different one.
  const bool kept = WriteStoredMapWithAddress(
      map, before.url, what, [&](LPCWSTR key) { return WriteChangedValues(key, before, now); });
  // The location's thumbnail is made from its enabled maps: it is made again.
  if (kept && now.enable != before.enable && map.m_Owner) map.m_Owner->DeleteThumbnail(nullptr);
  return kept;
}

bool ReplaceStoredMaps(CWeatherForecast* location) {
  if (!location) return false;
  const std::u16string code = CodeOf(location);
  if (code.empty()) return false;
  return WriteWhileListed(code.c_str(), u"ReplaceStoredMaps", [&] {
    const std::u16string key = KeyOf(location);
    // Taken before the maps are written, as the new keys and count would change the answer. It
    // tells the clean-up below how far the old list reached.
    const int before = StoredMapCount(key);
    bool ok = true;
    int count = 0;
    {
      // Held from reading the count to writing the last map, so that numbers and maps belong to
      // one state of the list. The clean-up below needs no lock, as it works only on the registry.
      CAutoLock lock = location->Lock();
      count = location->GetMapCount();
      for (int i = 0; i < count; ++i) {
        CMapImage* map = location->GetMap(i);
        if (!map) continue;
        map->SetRegistryKey(location, i);
        ok = CMapKeyWrites::Whole(*map, MapKeyOf(key, i).c_str()) && ok;
      }
    }
    // What earlier maps left past the new count goes: none of it may join a map added later.
    for (int i = count; i < kMaxLocationMaps; ++i) {
      const std::u16string mapKey = MapKeyOf(key, i);
      if (!KeyExists(mapKey)) {
        // With 5 maps before and 2 now, Map2 to Map4 are deleted, and the loop goes on past them
        // while leftover keys follow. Only a missing key at or beyond the old count ends it; a gap
        // below that is stepped over.
        if (i >= before) break;
        continue;
      }
      ok = DeleteRegistryKeyTree(HKEY_CURRENT_USER, mapKey.c_str()) && ok;
    }
    WCHAR text[16];
    swprintf(text, 16, u"%d", count);
    return RegWriteUserString(nullptr, key.c_str(), u"NumberOfMaps", text) && ok;
  });
}

// An empty `value` deletes the entry, whereas 0 is written as a value of its own. The name also
// serves as the label in log lines.
bool WriteStoredMapState(const CMapImage& map, LPCWSTR name, std::optional<DWORD> value) {
  return WriteStoredMap(map, name, [&](LPCWSTR key) {
    if (!value) return RegClearValue(HKEY_CURRENT_USER, key, name);
    if (RegWriteUserDword(nullptr, key, name, *value)) return true;
    LogMessage(u"%s - ERROR - map %s not saved", name, key);
    return false;
  });
}

bool StoreActiveStation(CWeatherForecast* location) {
  if (!location) return false;
  // Number and code are copied under one lock, so they belong together, and the record is not used
  // after the lock is released.
  int active = 0;
  std::u16string station;
  {
    CAutoLock lock = location->Lock();
    active = location->m_ActiveStation;
    // A negative number names no station of the list, so it needs no code and is stored as it is.
    if (active >= 0) {
      const CStationRecord* record = location->GetStation(active);
      if (!record || !record->m_Code[0]) return false;
      station = record->m_Code;
    }
  }
  const std::u16string code = CodeOf(location);
  return WriteWhileListed(code.c_str(), u"ActiveICAOStation", [&] {
    const std::u16string key = KeyOf(location);
    // If station ABCD is number 2 in memory but stored as ICAOStation1, then 1 is written, since
    // the number has to fit the stored order.
    int stored = active;
    if (active >= 0) {
      stored = -1;
      for (int i = 0; i < kMaxLocationStations && stored < 0; ++i) {
        WCHAR name[32];
        // The first station's value has no number: ICAOStation, then ICAOStation1, ICAOStation2
        // and so on.
        if (i == 0)
          swprintf(name, 32, u"ICAOStation");
        else
          swprintf(name, 32, u"ICAOStation%d", i);
        std::u16string text;
        // The first missing name ends the list. An entry that is there but cannot be parsed is
        // passed over and still uses up its number.
        if (!RegReadUserString(nullptr, key.c_str(), name, &text)) break;
        CStationRecord record;
        if (record.Parse(text.c_str()) && _wcsicmp(record.m_Code, station.c_str()) == 0)
          stored = i;
      }
      if (stored < 0) {
        LogMessage(u"ActiveICAOStation %s of %s dropped - the station is not stored",
                   station.c_str(), code.c_str());
        return false;
      }
    }
    return RegWriteUserDword(nullptr, key.c_str(), u"ActiveICAOStation", (DWORD)stored);
  });
}

// An empty text is written like any other; only null arguments are refused.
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
    // The change is applied to the stored value, not to the copy in memory, so bits set by another
    // program survive: stored 0x5 and memory 0x1 with bit 0x2 set become 0x7 and 0x3.
    return RegWriteUserDword(nullptr, key.c_str(), name, change(stored, a, b));
  });
  // Runs whether or not the write was kept, so memory follows the request even when the result is
  // false.
  CAutoLock lock = location->Lock();
  *inMemory = change(*inMemory, a, b);
  return kept;
}

// `on` is a DWORD so that the function fits the same pointer type as ClearThenSet. Clearing 0x4 in
// 0x5 leaves 0x1.
DWORD SetOrClear(DWORD value, DWORD bits, DWORD on) { return on ? value | bits : value & ~bits; }

// Clearing comes first, so a bit in both masks ends up set. This lets a group of bits be replaced:
// 0x6 with clear 0x6 and set 0x2 gives 0x2.
DWORD ClearThenSet(DWORD value, DWORD clear, DWORD set) { return (value & ~clear) | set; }

}  // namespace

// The location is tested before the call because the arguments already take the address of one of
// its fields.
bool SetStoredOptionBits(CWeatherForecast* location, DWORD bits, bool on) {
  return location && PatchStoredDword(location, u"Options", LOCATION_OPTIONS_DEFAULT, SetOrClear,
                                      bits, on ? 1 : 0, &location->m_Options);
}

// The bits to clear and to set go in one change, so no reader of the stored value meets the state
// between the two steps.
bool SetStoredViewBits(CWeatherForecast* location, DWORD clear, DWORD set) {
  return location && PatchStoredDword(location, u"SLViewSettings", 0, ClearThenSet, clear, set,
                                      &location->m_ViewSettings);
}
