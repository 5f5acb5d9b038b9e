#include "settings/locations/SettingsLocationList.h"

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/locations/TimeZoneRefresh.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "platform/text/wtext.h"

namespace {

// A "<New>" entry is a slot whose editor never added it (a program ended meanwhile); it goes
// with its key before anything shows or uses the list. Then an empty list gets the defaults.
bool HoldsNewSlot() {
  for (int i = 0; i < GetLocationCount(); ++i) {
    const CWeatherForecast* location = GetLocation(i);
    if (location && !location->m_CityCode.IsEmpty() && wcsstr(location->m_CityCode.GetText(), NEW_LOCATION_CODE))
      return true;
  }
  return false;
}

void TidyAfterLoad() {
  if (HoldsNewSlot()) RemoveEmptyAndNewLocations(false);
  if (GetLocationCount() == 0) ConfigureDefaultLocations();
}

}  // namespace

void InitSettingsLocationList() {
  CLocationListHooks hooks;
  hooks.launchUpdaterWhenEmpty = false;
  hooks.afterLoad = TidyAfterLoad;
  SetLocationListHooks(hooks);
  SetUpdateTimezoneFromDatabase(UpdateTimezoneUsingLocalDatabase);
  // The settings program loads locations as the updater does: a source whose template cannot be
  // found goes back to the built-in one (stored), missing crop settings are written and the
  // built-in world maps are added where due, so that the pages show what the updater will use.
  SetUpdaterLocationBuild(true);
}
