// The user's notification options as the updater loads them at the start of each command: which
// bubbles and sounds the notification events may give. The notification and station code reads
// them here; the command dispatch loads them.
#pragma once

#include "platform/base/types.h"

// The DWORD "Options" of the Notifications key as loaded at the start of the command (0x1010E
// when it could not be read).
#define NV_NOTIFICATION_OPTIONS_DEFAULT 0x1010Eu
[[nodiscard]] DWORD GetNotificationOptions();
// Reads the value, writing the default when it cannot be read.
void LoadNotificationOptions();
