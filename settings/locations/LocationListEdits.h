// The settings program's edits of the location list as a whole: emptying it before an import,
// moving a location up or down, and the home location carried in settings files. The list's
// own operations (removal, the write of the numbered codes) are the updater's, shared.
#pragma once

class CSettingsFile;
class CWeatherForecast;

// Removes every location with its key (at most 200); with save, writes the now empty list.
void ClearAllLocations(bool save);
// Exchanges two locations of the list and writes it; the home location stays the same place.
// Nothing happens unless both indexes lie in the list and differ.
void SwapLocations(int a, int b);
// Every location of the list with its maps into the settings file, under its list number (the
// registry's list is written by the updater's SaveCityIDs).
void SaveCityIDsToFile(CSettingsFile* file);
// "HomeCity" under the console's key, as settings files carry the home location.
void SaveHomeCityToConsoleKey(CSettingsFile* file);
// Makes the file's (or registry's) console-key "HomeCity" the home location, when there is one.
void LoadHomeCityFromConsoleKey(CSettingsFile* file);
// Reads every location of the list but `kept` from the registry again before the list is
// written, so that the write keeps what another program (the updater completing a new place)
// stored since the settings program read it. What the locations page changes in memory only
// stays: the enabled flag and the cleared "added from GPS" mark. A location whose list number
// now names another code in the registry is left as it is.
void ReloadStoredLocations(const CWeatherForecast* kept);
// The same for the one location at the index (before the editor opens on it).
void ReloadStoredLocation(int index);
