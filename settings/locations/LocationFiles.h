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

// What adding the location of a location file came to; each refusal is told with its reason.
enum class LocationImportResult {
  kAdded,
  // Its code names a location of the list already: nothing was added or changed.
  kAlreadyListed,
  // The list holds as many locations as it can: nothing was added.
  kListFull,
  // The file is not there, cannot be read or holds nothing.
  kUnreadable,
  // The file holds no code, or one that may not name a key.
  kNoUsableCode,
  // A value is out of range or no number (AutoUpdate, which then counts as switched off, or the
  // position).
  kValueOutOfRange,
  // The location has no name, and a list shows none without one.
  kUnnamed,
  // The location is not updated automatically: such a location is not added.
  kNotAutoUpdated,
  // The registry refused the change.
  kNotStored,
};

// Writes the location as stored in the registry (read afresh; its details only when it is
// auto-updated) into a new location file, whole or not at all. False when the location has no
// code or the file could not be written (*error tells why: ERROR_DISK_FULL for a full card).
[[nodiscard]] bool ExportLocationFile(CWeatherForecast* location, LPCWSTR path,
                                      DWORD* error = nullptr);

// Loads the location of a location file into the object (reset first) and gives it the index.
// False, the object left without a code, when the file holds no location or a code that may not
// name a key (*why: kUnreadable or kNoUsableCode). Nothing is stored: the caller saves the
// location where it belongs.
[[nodiscard]] bool ImportLocationFile(LPCWSTR path, CWeatherForecast* location, int index,
                                      LocationImportResult* why = nullptr);

// Adds the location of a location file to the loaded list under its own code, stored with its
// maps, its chosen station and its views: the one import of the locations page and the command
// line. Anything but kAdded leaves the registry as it was; *detail then names what the message
// tells: with kAlreadyListed the location that has the code, with kValueOutOfRange the value,
// with kUnnamed the code.
[[nodiscard]] LocationImportResult AddLocationFromFile(LPCWSTR path, std::u16string* detail);
// "Name, Country (CODE)" of another location of the loaded list with the code of the one at
// index, or empty when there is none: the list's save keeps only the first of a code, so a new
// location that has one already listed must be told, never dropped without a word.
[[nodiscard]] std::u16string ListedWithSameCode(int index);
// The message that tells the person what the import came to, titled "Import"; a refusal says
// why. detail as AddLocationFromFile gave it.
void TellLocationImportResult(HWND owner, LocationImportResult result,
                              const std::u16string& detail);
