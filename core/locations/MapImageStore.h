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
#include <string>
#include <vector>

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
  [[nodiscard]] bool Changed() const { return m_Changed; }

 private:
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

// Writes one value of the location's own key while its code is listed.
bool WriteLocationValue(CWeatherForecast* location, LPCWSTR name, LPCWSTR text);

// Sets (on) or clears the bits in the stored "Options" (a missing value counts as the
// location's default) while the location is listed, and the same bits in memory.
bool SetStoredOptionBits(CWeatherForecast* location, DWORD bits, bool on);
// Clears, then sets bits of the stored "SLViewSettings" (missing counts as 0) while the location
// is listed, and the same bits in memory.
bool SetStoredViewBits(CWeatherForecast* location, DWORD clear, DWORD set);
