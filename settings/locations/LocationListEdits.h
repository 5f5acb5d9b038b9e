// The settings program's edits of the location list as a whole: emptying it before an import,
// storing an imported list, and the home location carried in settings files. Every change of the
// stored list is one of the list's edits (core/locations/LocationListEdit.h).
#pragma once

#include <string>

#include "platform/base/types.h"

class CSettingsFile;

// Removes every location: with save from the stored list with its key, in one change; the loaded
// list is emptied either way.
void ClearAllLocations(bool save);

// The location list a settings file holds, read before an import changes anything: whether it
// holds one at all (its "CityCode1"), how many locations it lists, and the code of the first
// listed location without a name ("CityName" missing or empty), which no list may show.
struct SettingsFileLocations {
  bool held = false;
  int count = 0;
  std::u16string unnamedCode;
};
[[nodiscard]] SettingsFileLocations ReadSettingsFileLocations(CSettingsFile* file);
// Loads the list from the settings file with the home location it names, when the file holds a
// list (true then); a file without one leaves the loaded list and the home location as they are.
// Without a file, loads the stored list (false).
bool LoadLocationListOf(CSettingsFile* file);
// Adds each loaded location the stored list lacks (a settings import's locations, after
// ClearAllLocations) and stores the values of those it holds; the home location a settings file
// named stays the home location. One change.
void StoreImportedLocations();
// Every location of the list with its maps into the settings file, under its list number.
void SaveCityIDsToFile(CSettingsFile* file);
// "HomeCity" under the console's key, as settings files carry the home location.
void SaveHomeCityToConsoleKey(CSettingsFile* file);
// Makes the file's (or registry's) console-key "HomeCity" the home location, when there is one.
void LoadHomeCityFromConsoleKey(CSettingsFile* file);
// Reads the location at the index from its key again (before the editor opens on it), when its
// code is still stored at that number. What the locations page changed in memory only stays: the
// enabled flag and the cleared "added from GPS" mark.
void ReloadStoredLocation(int index);
// Gives every listed location but the one of exceptCode the option bits of mask as bits holds
// them: each found by its code in the list as stored, its stored Options word read and written
// in one change, whether it is updated automatically or not; nothing else of it is touched. The
// loaded locations of those codes take the bits too. False when the change was not kept.
[[nodiscard]] bool CopyOptionBitsToListed(const std::u16string& exceptCode, DWORD mask, DWORD bits);
