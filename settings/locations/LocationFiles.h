// Location files: one location with its settings and maps, moved between devices. The file
// never names the location's own key: the location is written as list slot 9999 with the
// stand-in code "XXXX0000", and the real code is kept in the value "XXXX0000" of the product key,
// so that importing the file cannot touch a key of the device before the code is checked.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"

class CWeatherForecast;

#define NV_LOCATION_FILE_CODE u"XXXX0000"
#define NV_LOCATION_FILE_INDEX 9999

// Writes the location as stored in the registry (read afresh; its details only when it is
// auto-updated) into a new location file. False when the location has no code or the file
// cannot be made.
[[nodiscard]] bool ExportLocationFile(CWeatherForecast* location, LPCWSTR path);

// Loads the location of a location file into the object (reset first) and gives it the index.
// False, the object left without a code, when the file holds no location or a code that may not
// name a key. Nothing is stored: the caller saves the location where it belongs.
[[nodiscard]] bool ImportLocationFile(LPCWSTR path, CWeatherForecast* location, int index);

// What adding the location of a location file came to.
enum class LocationImportResult {
  kAdded,
  // Its code names a location of the list already: nothing was added or changed.
  kAlreadyListed,
  // The list holds as many locations as it can: nothing was added.
  kListFull,
  kFailed,
};
// Adds the location of a location file to the loaded list under its own code, stored with its
// maps, its chosen station and its views: the one import of the locations page and the command
// line. Anything but kAdded leaves the registry as it was; with kAlreadyListed, *listed names
// the location that has the code.
[[nodiscard]] LocationImportResult AddLocationFromFile(LPCWSTR path, std::u16string* listed);
// "Name, Country (CODE)" of another location of the loaded list with the code of the one at
// index, or empty when there is none: the list's save keeps only the first of a code, so a new
// location that has one already listed must be told, never dropped without a word.
[[nodiscard]] std::u16string ListedWithSameCode(int index);
// The message that tells the person what the import came to, titled "Import".
void TellLocationImportResult(HWND owner, LocationImportResult result, const std::u16string& listed);
