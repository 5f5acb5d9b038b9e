// A location's stored maps and view values changed by patches. A program holds its copy of a
// location's maps from the moment it loaded them; meanwhile a person may have edited an address,
// deleted a map (the later ones move up one number) or removed the location. A write made from
// the copy by the number a map had then would revert those edits, bring a deleted map back, or
// make the key of a removed location again. So every write here runs in one registry change
// group while the location's code is listed (WriteWhileListed), reads what is stored now, and
// changes only what the writer names: a map found by its address, maps appended after the ones
// stored now, bits of "Options" and "SLViewSettings" set or cleared one by one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/locations/MapImage.h"
#include "platform/base/types.h"

class CMapImage;
class CWeatherForecast;

// What a stored map is known by.
struct CStoredMap {
  std::u16string url;  // RadarImageURL, "" when none
  bool autoAdded = false;
  bool enabled = true;
};

// The maps stored under the location key, in order: "NumberOfMaps", as far as the map keys are
// there.
[[nodiscard]] std::vector<CStoredMap> ReadStoredMaps(LPCWSTR locationKey);

// The maps of one listed location as stored when its edit began; every change is written at once,
// inside the edit's change group, and shows in Maps().
class CStoredMapsEdit {
 public:
  explicit CStoredMapsEdit(CWeatherForecast* location);
  [[nodiscard]] const std::vector<CStoredMap>& Maps() const { return m_Maps; }
  // A new address for stored map `number`; its last download's checks are forgotten so that the
  // next download is processed anew.
  bool SetAddress(int number, LPCWSTR url);
  // The map written whole as the next stored map (what an earlier map left under that number
  // goes first), then "NumberOfMaps". The map's key becomes the new one.
  bool Append(CMapImage* map);
  // Stored map `number` taken out; the maps after it move up one number with every value they
  // hold, but their download checks and animation frame, which go with their old numbers.
  bool Remove(int number);
  // Stored maps `a` and `b` exchange their numbers, and forget their download checks likewise.
  bool Swap(int a, int b);
  // The number of the stored map with the address: `preferred` when it has it, else the first;
  // -1 when no stored map has it.
  [[nodiscard]] int Find(const std::u16string& url, int preferred) const;
  [[nodiscard]] bool Changed() const { return m_Changed; }

 private:
  // Stored maps from `first` on written again in the order of `numbers` (stored numbers as read
  // when the edit began), each with every value of its key; the keys past them deleted.
  bool Rewrite(int first, const std::vector<int>& numbers);

  CWeatherForecast* m_Location;
  std::u16string m_Key;
  std::vector<CStoredMap> m_Maps;
  bool m_Changed = false;
};

// Runs edit on the location's stored maps in one change while its code is listed; when it changed
// anything, the location's maps in memory are read again from what is stored. True when the edit
// ran, returned true and its change was kept.
bool EditStoredMaps(CWeatherForecast* location, LPCWSTR what,
                    const std::function<bool(CStoredMapsEdit&)>& edit);

// Writes values of one map under its stored key, found by its address (the number it was loaded
// with preferred when two maps share one), while its location is listed; a global map under its
// own key. False, with a log line naming what was dropped, when no stored map has its address.
bool WriteStoredMap(const CMapImage& map, LPCWSTR what,
                    const std::function<bool(LPCWSTR key)>& write);

// Writes values of one map under the stored key of the map with `url` (the map's own number
// preferred when two share it), while its location is listed; a global map under its own key.
bool WriteStoredMapWithAddress(const CMapImage& map, const std::u16string& url, LPCWSTR what,
                               const std::function<bool(LPCWSTR key)>& write);

// The values of a map a page or a run changes, as one program holds them at one moment: what a
// map's patch is computed from.
struct CMapValues {
  std::u16string url;
  bool enable = false;
  bool staticImage = false;
  bool animate = false;
  int frames = 8;
  bool displayRadarImage = false;
  int cropX = 0;
  int cropY = 0;
  int croppedZoom = 100;
  bool enableResize = false;
  int resizeWidth = 240;
  CMapCalibrationPoint calibration[2] = {};

  [[nodiscard]] static CMapValues Of(const CMapImage& map);
};

// Writes the values of `map` that differ from `before` (and only those) under the stored map
// that has before's address, while its location is listed; a new address forgets the last
// download's checks, a switch turned makes the location's thumbnail again. Nothing that differs:
// true, nothing written. False, with a log line, when the map is no longer stored.
bool StoreMapChanges(const CMapImage& map, const CMapValues& before, LPCWSTR what);

// Writes the location's maps in memory whole as its stored maps ("NumberOfMaps" with them, keys
// past them deleted), while it is listed: only for a key made in the same change (a location
// added, given a new code, or added again) and an import that replaces the maps with a file's.
bool ReplaceStoredMaps(CWeatherForecast* location);

// One of the updater's values of a map (ImageCRC, LastDownloadSize, AnimateCurrent) written or
// deleted (`value` empty) under the stored map with the map's address.
bool WriteStoredMapState(const CMapImage& map, LPCWSTR name, std::optional<DWORD> value);

// Stores the location's current-conditions station ("ActiveICAOStation") while it is listed: a
// station of its list by the number its code has among the stations stored now (the list in
// memory may be another program's order by then), the own record as it is. False, with a log
// line, when no stored station has the code.
bool StoreActiveStation(CWeatherForecast* location);

// Writes one value of the location's own key while its code is listed.
bool WriteLocationValue(CWeatherForecast* location, LPCWSTR name, LPCWSTR text);

// Sets (on) or clears the bits in the stored "Options" (a missing value counts as the
// location's default) while the location is listed, and the same bits in memory.
bool SetStoredOptionBits(CWeatherForecast* location, DWORD bits, bool on);
// Clears, then sets bits of the stored "SLViewSettings" (missing counts as 0) while the location
// is listed, and the same bits in memory.
bool SetStoredViewBits(CWeatherForecast* location, DWORD clear, DWORD set);
