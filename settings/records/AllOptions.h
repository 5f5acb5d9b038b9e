// Every option record of the suite at once, loaded from or saved to a settings file or (without
// one) the registry: what export, import and the backup before an import move as a whole.
//
// The settings program writes the records back at its end only where it changed them
// (SaveChangedRecordsAtExit), so closing it never puts stale copies over what another program
// stored meanwhile (the updater stores the GPS position after a fix).
#pragma once

#include "platform/base/types.h"

class CSettingsFile;

// The notification options word ("Options" under the Notifications key) and the value it gets
// when none is stored.
#define NV_NOTIFICATIONS_KEY NV_REGISTRY_KEY u"\\Notifications"
#define NV_NOTIFICATION_OPTIONS_DEFAULT 0x1010Eu

// The records in their load order. The download options always come from the registry (a
// settings file's proxies are not taken over); the folders only when there is no file. A missing
// notification word is stored as its default. Remembers the loaded state for the exit rule.
void LoadAllOptions(CSettingsFile* file);
// The records in their save order, into the file or the registry.
void SaveAllOptions(CSettingsFile* file);

// The notification option bits as last loaded or set.
extern DWORD g_NotificationOptions;

// The connection page's changes to the download options are stored at the program's end.
void MarkDownloadOptionsChanged();
// At the program's end: the GPS options when they differ from what was last loaded or saved,
// the download options when marked changed, the language id when it changed. Nothing else is
// written.
void SaveChangedRecordsAtExit();
