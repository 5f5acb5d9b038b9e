// The home-screen item's own build of a few location list operations: loading the list also
// rebuilds the labels of the item's location tabs and reads each location's extras, and a change
// of the selected location also switches the skin when a location has its own skin file.
// Everything else is the core library's location list.
#pragma once

#include <string>
#include <vector>

#include "core/signalling/StopFlag.h"

namespace today {

// At most this many location tabs.
inline constexpr int kMaxTabs = 16;

// Reloads the list (details of enabled locations only when onlyEnabled), the tab labels and the
// extras, under the list lock.
void LoadCityIDs(bool onlyEnabled);
// The labels of the location tabs: one per enabled location (its name, else its code), in
// list order, at most kMaxTabs; with the index each stands for.
struct TabLabel {
  int location;
  std::u16string text;
};
[[nodiscard]] std::vector<TabLabel> TabLabels();
// Reads the stored weather of every enabled location, stopping early when the run flag clears
// or the stop flag is set (either may be null).
void LoadAllWeatherData(const CStopFlag* run, const CStopFlag* stop);
// Selects the first location with a code from index on (the skin follows); the valid selection.
int SelectLocation(int index);
// The skin of the selected location on the layout, after a selection changed some other way.
void ShowSelectedLocationSkin();
// Moves the selection one enabled location on (or back); whether it moved.
bool GetNextCity(bool backward);
// Clamps an index into the list and moves it to an enabled location (at most 100 steps).
void ValidateLocationIndex(int* index);
// At unload: the location objects, the tab labels and the extras.
void FreeLocationGlobals();

}  // namespace today
