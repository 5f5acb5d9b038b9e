// The user's notification options as the updater loads them at the start of each command: which
// bubbles and sounds the notification events may give. The notification and station code reads
// them here; the command dispatch loads them.
#pragma once

#include "core/notifications/NotificationOptions.h"
#include "platform/base/types.h"

// The DWORD "Options" of the Notifications key as loaded at the start of the command (the
// default when it could not be read).
[[nodiscard]] DWORD GetNotificationOptions();
// Reads the value for the command, writing the default when it cannot be read.
void LoadCommandNotificationOptions();
