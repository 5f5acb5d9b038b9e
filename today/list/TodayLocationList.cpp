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

// The skin of the location now selected, whichever was selected before: its own, else the global
// one, else the default. Under the options' lock and then the list's.
void ShowSelectedLocationSkin(CTodayItemOptions& options) {
  const int selected = GetCurrentSelectedCity();
  options.ShowSkinFor(IsLocationEnabled(selected, false) ? TodayLocationSkin(selected) : std::u16string(), true);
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
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  if (index >= 0 && index < GetLocationCount()) {
    (void)SetSelectedCity(index);
    ShowSelectedLocationSkin(*options);
  }
  return GetSelectedCity(false);
}

void ShowSelectedLocationSkin() {
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  ShowSelectedLocationSkin(*options);
}

bool GetNextCity(bool backward) {
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  LogMessage(u"GetNextCity called");
  int next = FindNextEnabledCity(GetCurrentSelectedCity(), backward);
  if (next == GetCurrentSelectedCity()) return false;
  SetCurrentSelectedCity(next);
  GetLocation(next)->UpdateDayNightState(nullptr);
  ShowSelectedLocationSkin(*options);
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
