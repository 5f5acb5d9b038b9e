#include "settings/locations/SettingsLocationList.h"

#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/locations/TimeZoneRefresh.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "settings/locations/StoredLocationList.h"

namespace {

// Every load ends knowing the stored list, so that what another program changes in it later
// can be told from what this program changes.
void MakeDefaultsWhenEmptyAndNote() {
  if (GetLocationCount() == 0) ConfigureDefaultLocations();
  NoteStoredLocationList();
}

}  // namespace

void InitSettingsLocationList() {
  CLocationListHooks hooks;
  hooks.launchUpdaterWhenEmpty = false;
  hooks.afterLoad = MakeDefaultsWhenEmptyAndNote;
  SetLocationListHooks(hooks);
  SetUpdateTimezoneFromDatabase(UpdateTimezoneUsingLocalDatabase);
  // The settings program loads locations as the updater does: a source whose template cannot be
  // found goes back to the built-in one (stored), missing crop settings are written and the
  // built-in world maps are added where due, so that the pages show what the updater will use.
  SetUpdaterLocationBuild(true);
}
