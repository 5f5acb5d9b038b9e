// The files the installer moves and deletes: the city data moved to the user's data folder after
// an installation, and the suite's own cached pictures deleted when the user does not keep the
// settings at removal.
#pragma once

#include "platform/base/types.h"

namespace nvsetup {

// Copies every file (not folder) of the source folder over the same name in the target folder
// and deletes each source file whose copy succeeded. A file that would be copied onto itself
// (same path in another letter case) is left alone.
void MoveFolderFiles(LPCWSTR source, LPCWSTR target);

// Moves installFolder\citycodes into the configured "DataPath" when one is set and differs.
void MoveCityDataFiles(LPCWSTR installFolder);

// Whether a file name is one the suite gives a cached picture: "<code>-<n>[-<frame>]",
// "<code>-icon<n>", "<code>-thumb[<n>[-<frame>]]", each with the extension bmp or jpg (any case).
[[nodiscard]] bool IsSuiteCacheFileName(LPCWSTR name);

// Deletes the suite's cached pictures (IsSuiteCacheFileName) from the configured "CachePath",
// else from the installation's cache folder; any other file and every folder stays, since the
// cache folder may be one the user shares with other files.
void DeleteSuiteCacheFiles();

}  // namespace nvsetup
