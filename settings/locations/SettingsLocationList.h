// The settings program's location list: plain location objects, and when no location exists at
// all the default locations are made here, in this program, by the same code as the updater's
// "/configuredefaultlocations" (so a location made here gets the same position templates and
// real weather too), instead of asking the updater and waiting for it.
#pragma once

// Sets the list's hooks, the time-zone lookup of new locations and the updater's repairs of a
// loaded location; called once at start, before the list is first loaded.
void InitSettingsLocationList();
