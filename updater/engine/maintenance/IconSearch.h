// The icon search ("/installicons", "/installiconsquietly"): finds the icon sets below a folder
// (a tested resource library, or at least 32 numbered icon files of one image type) and
// registers each under the product key's "Icons", "Icons\Sizes" and "Icons\TGA" keys, where
// the programs' icon-set code finds them.
#pragma once

#include "platform/base/types.h"

// The whole command: the folder from the command line (else the installation's "bmp"), the
// search, "Nimbova Options Changed", and unless quiet the message that the search completed.
void RunIconSearchCommand(LPCWSTR commandLine);

// Registers the set at folder\name, or searches its sub-folders when it is none. An empty name
// registers a set found at the folder itself under the folder's last part. False when the
// folder does not exist.
bool SearchAndInstallIcons(LPCWSTR folder, LPCWSTR name);

// Whether the folder holds an icon set, with its icon size and image type (1 BMP, 2 TGA, 3 PNG).
[[nodiscard]] bool ProbeIconSetFolder(LPCWSTR folder, int* size, int* type);
