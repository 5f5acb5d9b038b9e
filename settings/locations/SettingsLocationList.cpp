#include "settings/locations/SettingsLocationList.h"

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "updater/engine/locations/TimeZoneLookup.h"
#include "updater/engine/locations/UpdaterLocationList.h"

namespace {

void MakeDefaultsWhenEmpty() {
  if (GetLocationCount() == 0) ConfigureDefaultLocations();
}

}  // namespace

void InitSettingsLocationList() {
  CLocationListHooks hooks;
  hooks.launchUpdaterWhenEmpty = false;
  hooks.afterLoad = MakeDefaultsWhenEmpty;
  SetLocationListHooks(hooks);
  g_UpdateTimezoneFromDatabase = UpdateTimezoneUsingLocalDatabase;
}
