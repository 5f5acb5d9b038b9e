#include "settings/locations/StoredLocationList.h"

#include <optional>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "core/text/TextBasics.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/base/device_reset.h"
#include "settings/locations/LocationListEdits.h"

namespace {

using Codes = std::vector<std::u16string>;

// The stored list's codes as this program last read or wrote them; none before the first note.
// Guarded by the location list's lock, as the list it describes.
std::optional<Codes>& NotedCodes() {
  static std::optional<Codes> codes;
  return codes;
}

const bool kForgetsNotedCodes = nvbase::AddDeviceReset([] { NotedCodes().reset(); });

// By number (from 0), an empty code for a missing number. Every program's list ends at its first
// missing number, but this program's own removal takes a number out before it writes the list
// again: the numbers after such a gap are still stored, and still listed in memory.
Codes StoredCodes() {
  Codes codes;
  std::u16string code;
  for (int n = 1; n <= MAX_LOCATIONS; ++n) {
    const bool stored =
        ReadSettingString(nullptr, NV_REGISTRY_KEY, CityCodeValueName(n).c_str(), &code);
    codes.push_back(stored ? TrimmedWhiteSpace(code) : u"");
  }
  while (!codes.empty() && codes.back().empty()) codes.pop_back();
  return codes;
}

bool Holds(const Codes& codes, LPCWSTR code) {
  for (const std::u16string& held : codes)
    if (!held.empty() && IsSameCityCodeText(held.c_str(), code)) return true;
  return false;
}

int LoadedIndexOf(LPCWSTR code) {
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (location && !location->m_CityCode.IsEmpty() &&
        IsSameCityCodeText(location->m_CityCode.GetText(), code))
      return i;
  }
  return -1;
}

// A location of another program: a stored code that this program neither knew nor holds. A
// placeholder of a new slot ("<New>") is none: its own program fills or removes it.
bool AddedElsewhere(const Codes& noted, const std::u16string& code) {
  return !code.empty() && !Contains(code, NEW_LOCATION_CODE) && IsSafeLocationCode(code.c_str()) &&
         !Holds(noted, code.c_str()) && LoadedIndexOf(code.c_str()) < 0;
}

// A location another program removed: known to this program when it noted the list, stored no
// longer, and not being edited.
bool RemovedElsewhere(const Codes& noted, const Codes& stored, CWeatherForecast* location,
                      const CWeatherForecast* kept) {
  if (!location || location == kept || location->m_CityCode.IsEmpty()) return false;
  const LPCWSTR code = location->m_CityCode.GetText();
  return Holds(noted, code) && !Holds(stored, code);
}

// The location stored at the number (from 0), read from its key. Null when none can be made.
CWeatherForecast* ReadStoredLocation(int number) {
  CWeatherForecast* location = CreateLocationObject();
  if (!location) return nullptr;
  location->Reset();
  // Its stored number names its code; the list gives it its own index afterwards.
  location->m_Index = number;
  (void)location->Load(nullptr, false);
  return location;
}

// The stored home location's code (empty when HomeCity names no stored location).
std::u16string StoredHomeCode(const Codes& stored) {
  DWORD home = 0;
  if (!RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home)) return u"";
  return (int)home >= 0 && (size_t)home < stored.size() ? stored[home] : u"";
}

void ReplaceList(const std::vector<CWeatherForecast*>& merged) {
  CWeatherForecast** array = new CWeatherForecast*[merged.empty() ? 1 : merged.size()];
  int enabled = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    array[i] = merged[i];
    array[i]->m_Index = (int)i;
    if (array[i]->m_Enabled) ++enabled;
  }
  ReplaceLocationArray(array, (int)merged.size());
  SetEnabledLocationCount(enabled);
}

}  // namespace

void NoteStoredLocationList() {
  CLocationListLock lock;
  NotedCodes() = StoredCodes();
}

bool TakeStoredLocationListChanges(const CWeatherForecast* kept) {
  CLocationListLock lock;
  const Codes stored = StoredCodes();
  std::optional<Codes>& noted = NotedCodes();
  if (!noted || *noted == stored) {
    noted = stored;
    return false;
  }
  const std::u16string homeCode = StoredHomeCode(stored);
  std::vector<CWeatherForecast*> merged, dropped;
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    (RemovedElsewhere(*noted, stored, location, kept) ? dropped : merged).push_back(location);
  }
  size_t added = 0;
  for (size_t n = 0; n < stored.size() && merged.size() < MAX_LOCATIONS; ++n) {
    if (!AddedElsewhere(*noted, stored[n])) continue;
    if (CWeatherForecast* location = ReadStoredLocation((int)n)) {
      merged.push_back(location);
      ++added;
    }
  }
  noted = stored;
  const bool changed = !dropped.empty() || added > 0;
  if (changed) {
    LogMessage(u"TakeStoredLocationListChanges - %d added, %d removed by another program",
               (int)added, (int)dropped.size());
    ReplaceList(merged);
    for (CWeatherForecast* location : dropped) DestroyLocationObject(location);
  }
  // HomeCity counts in the stored list's order, which need not be the loaded list's.
  const int home = homeCode.empty() ? -1 : LoadedIndexOf(homeCode.c_str());
  if (home >= 0 && home != GetHomeCityIndex()) SetHomeCity(home);
  return changed;
}

void StoreLocationList(const CWeatherForecast* kept) {
  CLocationListLock lock;
  (void)TakeStoredLocationListChanges(kept);
  DWORD home = 0;
  const bool stored = RegReadUserDword(nullptr, NV_REGISTRY_KEY, u"HomeCity", &home);
  // HomeCity always names a listed location (the first when it names none).
  if (!stored || (int)home < 0 || (int)home >= GetLocationCount()) SetHomeCity(0);
  ReloadStoredLocations(kept);
  (void)SaveCityIDs(false, false);
  NoteStoredLocationList();
}
