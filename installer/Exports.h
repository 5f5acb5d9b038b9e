// The installer library's four entry points, as the package installer finds them by name. Each
// returns 0 to go on (or: done) and 1 to cancel; the flags and failure counts are passed on only.
#pragma once

#include "platform/base/types.h"

extern "C" {
int Install_Init(HWND parent, BOOL firstCall, BOOL previouslyInstalled, LPCWSTR installFolder);
int Install_Exit(HWND parent, LPCWSTR installFolder, WORD failedFolders, WORD failedFiles, WORD failedKeys,
                 WORD failedValues, WORD failedShortcuts);
int Uninstall_Init(HWND parent, LPCWSTR installFolder);
int Uninstall_Exit(HWND parent);
}
