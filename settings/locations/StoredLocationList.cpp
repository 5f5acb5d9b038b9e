/*
 * Keeps the checks a page changed apart from the loaded list, so that reading the stored list
 * again does not lose them. NoteLocationChecked records a location's flag, ReloadLocationList lays
 * the recorded flags over the freshly loaded locations, and StoreLocationChecks writes them to the
 * registry and forgets them. The flags are kept by code because a location's index may differ from
 * one load to the next.
 */
#include "settings/locations/StoredLocationList.h"

#include <map>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/base/device_reset.h"

namespace {

// The enabled flag the page gave a location, by its code; guarded by the location list's lock.
std::map<std::u16string, bool>& ChangedChecks() {
  static std::map<std::u16string, bool> checks;
  return checks;
}

// The constant exists for its initializer, which registers the clearing of the map at program
// start.
const bool kForgetsChangedChecks = nvbase::AddDeviceReset([] { ChangedChecks().clear(); });

std::u16string CodeOf(const CWeatherForecast* location) {
  return location && !location->m_CityCode.IsEmpty() ? location->m_CityCode.GetText() : u"";
}

void PutBackChecks() {
  for (const auto& [code, enabled] : ChangedChecks()) {
    const int index = FindLoadedLocation(code);
    CWeatherForecast* location = GetLocation(index);
    if (!location) continue;
    location->m_AutoUpdate = enabled;
    // The home location stays enabled whatever its check: unchecked, it ends with m_AutoUpdate
    // false and m_Enabled true.
    location->m_Enabled = enabled || index == GetHomeCityIndex();
    (void)location->SetOptionFlags(LOCATION_OPTION_ADDED_FROM_GPS, false, false);
  }
}

}  // namespace

void NoteLocationChecked(const CWeatherForecast* location) {
  CLocationListLock lock;
  const std::u16string code = CodeOf(location);
  if (!code.empty()) ChangedChecks()[code] = location->m_Enabled;
}

void ReloadLocationList() {
  CLocationListLock lock;
  LoadCityIDs(nullptr, false);
  PutBackChecks();
}

// Takes the lock itself although PutBackChecks calls it with the lock already held, so the lock
// must let the same thread enter again.
int FindLoadedLocation(const std::u16string& code) {
  CLocationListLock lock;
  for (int i = 0; !code.empty() && i < GetLocationCount(); ++i)
    if (IsSameCityCodeText(CodeOf(GetLocation(i)).c_str(), code.c_str())) return i;
  return -1;
}

void StoreLocationChecks() {
  CLocationListLock lock;
  for (const auto& change : ChangedChecks()) {
    // Named apart, not as a structured binding: a lambda may not capture one in C++20.
    const std::u16string& code = change.first;
    const bool enabled = change.second;
    const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + code;
    (void)WriteWhileListed(code.c_str(), u"StoreLocationChecks", [&] {
      // The mark is dealt with first, and Options is written only when the mark is set; if that
      // write fails, AutoUpdate is not touched.
      DWORD options = 0;
      if (RegReadUserDword(nullptr, key.c_str(), u"Options", &options) &&
          (options & LOCATION_OPTION_ADDED_FROM_GPS) &&
          !RegWriteUserDword(nullptr, key.c_str(), u"Options",
                             options & ~(DWORD)LOCATION_OPTION_ADDED_FROM_GPS))
        return false;
      return RegWriteUserString(nullptr, key.c_str(), u"AutoUpdate", enabled ? u"1" : u"0");
    });
  }
  ChangedChecks().clear();
}
