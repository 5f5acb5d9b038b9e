// The settings program's edits of the location list as a whole: emptying it before an import,
// moving a location up or down, and the home location carried in settings files. The list's
// own operations (removal, the write of the numbered codes) are the updater's, shared.
#pragma once

class CSettingsFile;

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
