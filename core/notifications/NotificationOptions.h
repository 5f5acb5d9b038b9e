// The user's notification options: the DWORD "Options" of the notifications key, which says
// which bubbles and sounds the notification events may give. Every program reads it, the
// settings program also writes it; its default and its reading live here once.
#pragma once

#include "core/notifications/NotificationEvent.h"
#include "platform/base/types.h"

class CSettingsFile;

// What a device without the value holds: earthquakes near and strong with their expiry, shell
// bubbles and the alerts of the home location.
#define NV_NOTIFICATION_OPTIONS_DEFAULT 0x1010Eu

// The word from the settings file, or without one from the registry. A missing word is the
// default, which is then stored in the registry so that every program reads the same one.
[[nodiscard]] DWORD LoadNotificationOptions(CSettingsFile* source = nullptr);
// Writes the word to the settings file, or without one to the registry.
bool SaveNotificationOptions(CSettingsFile* file, DWORD options);
