// The one way any program changes the stored location list ("CityCode1"... and "HomeCity" of
// the product key) and writes a location's own key. The updater and the settings program both
// run while the other changes the list; an edit made from a copy of the list read earlier would
// undo the other's changes (a download's completed place, a move, a removal, a code change). So
// every edit here is one registry change group that reads the list as stored at that moment,
// finds its location by code, applies only its own edit, keeps "HomeCity" on the location it
// named and writes only the entries that changed. A location's values are written under its key
// only while its code is listed, checked inside the same group. Every edit that is kept tells
// the other programs ("Nimbova Options Changed", and "Nimbova Default Location Changed" when the
// home location changed) once its change group, or the outermost one around it, has committed:
// a program that shows the list follows every change whoever made it, and no caller sends a
// notice of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CWeatherForecast;

enum class ListEditResult {
  kDone,
  kGone,       // the code is not listed (another program removed or renamed it)
  kListed,     // the code (new or added) is listed already
  kFull,       // the list holds MAX_LOCATIONS locations
  kNotStored,  // the registry refused the change; nothing of it was kept
};

// The stored codes in list order, up to the first missing number.
[[nodiscard]] std::vector<std::u16string> ReadStoredCityCodes();
// The index of the stored code (same text, case ignored), or -1.
[[nodiscard]] int FindStoredCityCode(LPCWSTR code);
// The code "HomeCity" names, or empty when it names no stored entry.
[[nodiscard]] std::u16string ReadStoredHomeCode();
// The number the stored list gives now to the loaded location at loadedIndex, found by its code,
// or -1 when it is not listed any more. The updater's commands take a location by its number in
// the list as the updater reads it: a number read from a list loaded earlier may name another
// location by now, or none, which the updater takes for every location.
[[nodiscard]] int StoredIndexOfLoaded(int loadedIndex);

// Appends the location (its code, its key written whole, then alsoWrite, e.g. its maps, in the
// same change); makeHome also makes it the home.
ListEditResult AddListedLocation(CWeatherForecast* location, bool makeHome,
                                 const std::function<bool()>& alsoWrite = nullptr);
// Takes the code out of the list; deleteKey also deletes its key with everything below it.
ListEditResult RemoveListedLocation(LPCWSTR code, bool deleteKey);
// Exchanges the location with its neighbour above (up) or below; kDone also when it is at that
// end already.
ListEditResult MoveListedLocation(LPCWSTR code, bool up);
ListEditResult SetListedHome(LPCWSTR code);
// Whether the listed location is updated and shown ("AutoUpdate"); its other values stay.
ListEditResult SetListedEnabled(LPCWSTR code, bool enabled);
// The location listed as oldCode now holds another code: its new key is written whole from the
// object, its entry renamed and the old key deleted, as one change. A change in case only
// renames the entry and runs alsoWrite, which writes what the caller changed (key names ignore
// case: the key and what is stored under it stay). The same code writes the key whole.
ListEditResult ChangeListedCode(LPCWSTR oldCode, CWeatherForecast* location,
                                const std::function<bool()>& alsoWrite = nullptr);
// Drops empty entries, "<New>" placeholders and later entries of a code listed earlier (their
// keys stay with the first entry of the code).
ListEditResult TidyListedCodes();
// Empties the list (a settings import or the default locations replace the whole list);
// deleteKeys also deletes the listed locations' keys.
ListEditResult RemoveAllListedLocations(bool deleteKeys = true);

// Runs write (the location's own values) inside one change group only while the code is listed;
// otherwise nothing is written and a log line names what was dropped. True when write ran and
// returned true and the change was kept. A write that returns false keeps nothing of what it
// wrote (within an outer group, that whole group is abandoned): write returns false only for a
// failure.
bool WriteWhileListed(LPCWSTR code, LPCWSTR what, const std::function<bool()>& write);

// Deletes the key with everything below it; false for an empty path or a key that does not open,
// else whether the key itself was deleted.
bool DeleteRegistryKeyTree(HKEY root, LPCWSTR path);
