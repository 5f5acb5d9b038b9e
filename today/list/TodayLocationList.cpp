#include "today/list/TodayLocationList.h"

#include "core/base/FileHelpers.h"
#include "core/base/LogSink.h"
#include "core/locations/LocationList.h"
#include "core/registry/Registry.h"
#include "core/signalling/Guarded.h"
#include "platform/registry/registry.h"
#include "skin/layout/SkinLayout.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"

namespace today {

namespace {

// The tab labels of the last load, with their lock.
CGuarded<std::vector<TabLabel>>& Labels() {
  static CGuarded<std::vector<TabLabel>> labels;
  return labels;
}

void UseSkinFile(const std::u16string& path) {
  CSkinLayout* layout = TodayItem().options.SkinLayout();
  if (layout && !path.empty() && FileExists(path.c_str())) (void)layout->SetSkinFile(&path, false, false);
}

// Leaving a location with its own skin: the global skin again, when there is one.
void LeaveLocationSkin(int location) {
  if (location < 0 || TodayLocationSkin(location).empty()) return;
  std::u16string global;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"SkinFilename", &global)) UseSkinFile(global);
}

void EnterLocationSkin(int location) {
  if (IsLocationEnabled(location, false)) UseSkinFile(TodayLocationSkin(location));
}

}  // namespace

void LoadCityIDs(bool onlyEnabled) {
  CLocationListLock lock;
  ::LoadCityIDs(nullptr, onlyEnabled);
  LoadTodayLocationExtras();
  std::vector<TabLabel> labels;
  // A location the load enabled only because none was gets no tab: the bar stays empty.
  const int count = WasFirstLocationEnabledAsFallback() ? 0 : GetLocationCount();
  for (int i = 0; i < count && (int)labels.size() < kMaxTabs; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || !IsLocationEnabled(i, false)) continue;
    const SharedString& text = location->m_CityName.IsEmpty() ? location->m_CityCode : location->m_CityName;
    labels.push_back({i, text.GetText()});
  }
  Labels().Lock()->swap(labels);
}

std::vector<TabLabel> TabLabels() { return *Labels().Lock(); }

void LoadAllWeatherData(const CStopFlag* run, const CStopFlag* stop) {
  LogMessage(u"LoadAllWeatherData");
  CLocationListLock lock;
  for (int i = 0; i < GetLocationCount(); ++i) {
    if ((run && !run->IsSet()) || (stop && stop->IsSet())) return;
    CWeatherForecast* location = GetLocation(i);
    if (location && IsLocationEnabled(i, false)) (void)location->LoadStoredWeather(nullptr, false);
  }
}

int SelectLocation(int index) {
  CLocationListLock lock;
  if (index >= 0 && index < GetLocationCount()) {
    if (IsLocationEnabled(GetCurrentSelectedCity(), false)) LeaveLocationSkin(GetCurrentSelectedCity());
    int selected = SetSelectedCity(index);
    EnterLocationSkin(selected);
  }
  return GetSelectedCity(false);
}

bool GetNextCity(bool backward) {
  CLocationListLock lock;
  LogMessage(u"GetNextCity called");
  int next = FindNextEnabledCity(GetCurrentSelectedCity(), backward);
  if (next == GetCurrentSelectedCity()) return false;
  LeaveLocationSkin(GetCurrentSelectedCity());
  SetCurrentSelectedCity(next);
  GetLocation(next)->UpdateDayNightState(nullptr);
  EnterLocationSkin(next);
  return true;
}

void ValidateLocationIndex(int* index) {
  CLocationListLock lock;
  int count = GetLocationCount();
  if (*index < 0 || *index >= count) *index = 0;
  if (count <= 0 || IsLocationEnabled(*index, false)) return;
  LogMessage(u"LocationID %d is invalid - finding a better one", *index);
  const int start = *index;
  // 100 steps, not the 200 locations the list can hold: the search stops where it is then.
  for (int tries = 0; tries < 100; ++tries) {
    *index = (*index + 1) % count;
    if (*index == start || IsLocationEnabled(*index, false)) break;
  }
  LogMessage(u"Found LocationID %d ", *index);
}

void FreeLocationGlobals() {
  ClearLocationData();
  ClearTodayLocationExtras();
  Labels().Lock()->clear();
}

}  // namespace today
