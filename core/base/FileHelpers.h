// File helpers shared by every program: whether a file or folder exists, a file's last write
// time, and folders inside the installation folder.
#pragma once

#include <string>

#include "platform/base/types.h"

// True when a directory search finds a file or folder of that path.
bool FileExists(LPCWSTR path);

// The file's last-write time as a UTC SYSTEMTIME. The file is opened for reading without
// sharing; false when it does not open or its time cannot be read.
bool GetFileTimeAsSystemTime(LPCWSTR path, SYSTEMTIME* time);

// The explicit folder when one is given; otherwise InstallPath, or InstallPath + "\" + the sub
// folder when one is given. In that second case a given textToLowercase is lowercased in place,
// so that paths built from the folder compare with it.
std::u16string BuildInstallFolderPath(WCHAR* textToLowercase, LPCWSTR explicitFolder,
                                      LPCWSTR subFolder);
