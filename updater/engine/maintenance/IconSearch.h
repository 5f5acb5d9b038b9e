// The icon search ("/installicons", "/installiconsquietly"): finds the icon sets below a folder
// (a tested resource library, or at least 32 numbered icon files of one image type) and
// registers each under the product key's "Icons", "Icons\Sizes" and "Icons\TGA" keys, where
// the programs' icon-set code finds them.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

// The search's part of a run: a card of many folders is searched within it, and what was found
// by then stays registered.
const DWORD kIconSearchTimeLimitMs = 120000;

// The whole command, ending by the run's deadline: the folder from the command line (else the
// installation's "bmp"), the search, "Nimbova Options Changed", and unless quiet the message that
// the search completed (or that it reached its time limit).
void RunIconSearchCommand(LPCWSTR commandLine, const Deadline& deadline);

// Registers the set at folder\name, or searches its sub-folders when it is none, each real folder
// once however links lead back into it, until the deadline. An empty name registers a set found
// at the folder itself under the folder's last part. False when the folder does not exist;
// *whole (when given) tells whether every folder was searched before the deadline.
bool SearchAndInstallIcons(LPCWSTR folder, LPCWSTR name, const Deadline& deadline, bool* whole = nullptr);

// Whether the folder holds an icon set, with its icon size and image type (1 BMP, 2 TGA, 3 PNG).
[[nodiscard]] bool ProbeIconSetFolder(LPCWSTR folder, int* size, int* type);
