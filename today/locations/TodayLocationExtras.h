// What the home-screen item keeps of each location beside the core library's location record:
// the location's own skin file ("SkinFilename" under its key) and how many of its enabled maps
// are shown on the home screen ("DisplayRadarImage"). Read after each load of the list, under
// the list's lock, for the item's geometry, its image objects and the per-location skin.
#pragma once

#include <string>

// Reads the extras of every loaded location; call under the location list lock.
void LoadTodayLocationExtras();
// Forgets them (the list was cleared).
void ClearTodayLocationExtras();
// The location's own skin file; empty when it has none or the index is not loaded.
[[nodiscard]] std::u16string TodayLocationSkin(int location);
// Writes the location's own skin file at once (under its key) and keeps it; false when the
// write failed.
[[nodiscard]] bool SetTodayLocationSkin(int location, const std::u16string& path);
// Enabled maps of the location with DisplayRadarImage set.
[[nodiscard]] int TodayMapsShown(int location);
// Whether the location gets current conditions or a forecast at all.
[[nodiscard]] bool TodayHasWeatherSources(int location);
