// What the home-screen item keeps of each location beside the core library's location record:
// the location's own skin file ("SkinFilename" under its key) and how many of its enabled maps
// are shown on the home screen ("DisplayRadarImage"). Read after each load of the list, under
// the list's lock, for the item's geometry, its image objects and the per-location skin. Also
// how the item draws a map (from its small cached icon) and when it draws none (images too old).
#pragma once

#include <string>

#include "platform/base/types.h"

class CMapImage;
class CWeatherForecast;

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
// Draws the map's cached icon ("icon", "bmp", frame 0; in the cache folder when folder is null)
// into the rectangle; false when the map has no such name or the file could not be drawn.
[[nodiscard]] bool DrawTodayMapIcon(const CMapImage& map, HDC dc, const RECT& rect, LPCWSTR folder);
// Whether the location's images are of the oldest age class at the UTC time: the item draws no
// map row for it then.
[[nodiscard]] bool HasOutdatedImages(CWeatherForecast* location, const SYSTEMTIME& utcNow);
