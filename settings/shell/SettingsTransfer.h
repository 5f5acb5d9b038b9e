// Moving the whole configuration into and out of settings files, adding one location from a
// location file, and the program's command line, which other programs use to have a file
// imported or the locations page opened.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "settings/locations/LocationFiles.h"

// "<documents>\nvsettings-YYYYMMDDhhmm.original.nvs" for the local time; the documents folder is
// "\My Documents" when the device has one, else none (the name then begins with the backslash).
// A name an earlier backup has taken gets "-2", "-3", ... after the minute, so that no backup
// replaces another.
[[nodiscard]] std::u16string MakeBackupFileName(const SYSTEMTIME& localTime);

// Every record and location as the registry holds them into a new settings file, with the
// program's version, written whole or not at all. False when the file could not be written
// (*error tells why: ERROR_DISK_FULL for a full card).
[[nodiscard]] bool ExportSettingsToFile(LPCWSTR path, DWORD* error = nullptr);

// Why an import of a settings file changed nothing.
enum class SettingsImportRefusal {
  kNone,
  kUnreadable,        // the file is not there or cannot be read
  kNotASettingsFile,  // it lacks the product's own section
  kNotStored,         // the registry refused the change
  kTooManyLocations,  // its list is longer than a list can be (detail: the count)
  kUnnamedLocation,   // it lists a location without a name (detail: its code)
};
// Replaces the configuration with the file's: the records loaded from the file and written to
// the registry, and, when the file holds a location list, the list replaced by it (a file
// without one leaves the list alone). False, and nothing changed, when the file cannot be read
// or stored, is no settings file, or holds a list that no list could show; *why then tells which
// and *detail what the message names.
[[nodiscard]] bool ImportSettingsFromFile(LPCWSTR path, SettingsImportRefusal* why = nullptr,
                                          std::u16string* detail = nullptr);

// The command line's location import: the list as the registry holds it, then the location file's
// location added to it (AddLocationFromFile).
[[nodiscard]] LocationImportResult ImportLocation(LPCWSTR path, std::u16string* detail);

// The main menu's commands: a settings file chosen with the file picker. Export leaves the
// program running; an import that reaches its end tells the other programs and ends it.
void ExportSettings(HWND mainWindow);
void ImportSettings(HWND mainWindow);

// Whether the (lower-cased) path ends in the ending (".nvs"): it must start at the last four
// characters and nowhere before.
[[nodiscard]] bool HasFileEnding(const std::u16string& lowerPath, LPCWSTR ending);

// What a command line asks for: an existing settings file (".nvs") or location file (".nvl") to
// import, "1" with an optional location index to open the locations page, or nothing.
enum class CommandLineKind { kNothing, kSettingsFile, kLocationFile, kLocationsPage };
[[nodiscard]] CommandLineKind KindOfCommandLine(LPCWSTR commandLine);

// Whether the command line asks for anything: one of blanks only is none, as an empty one.
[[nodiscard]] bool IsCommandLineAsking(LPCWSTR commandLine);

// Tells the person in a box that the command line asks for nothing that can be done: a settings
// or location file that cannot be read, or a text that is no request of the program.
void TellCommandLineNotDone(HWND owner, LPCWSTR commandLine);

// A locations-page request ("1 N") for a location number the list as stored does not hold is
// told in a box with the list's count: true then, and no editor opens (none of another
// location in its place).
[[nodiscard]] bool TellIfLocationNotListed(HWND owner, LPCWSTR commandLine);

// Whether the command line is the program's own (its start) or one a later start handed over.
enum class CommandLineOrigin { kStart, kHandedOver };

// A settings file or location file to import after a question, or "1" with an optional location
// index to open the locations page. Nothing while the category list is missing. An import of the
// start's own command line ends the program afterwards, with exit code 1 when it imported
// nothing (refused, failed or cancelled); a handed-over one leaves it running. Any other line is
// said so in a box; the start's own then ends the program with exit code 1.
void ProcessCommandLine(LPCWSTR commandLine, CommandLineOrigin origin = CommandLineOrigin::kStart);
