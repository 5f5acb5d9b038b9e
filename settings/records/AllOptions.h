// Every option record of the suite at once, loaded from or saved to a settings file or (without
// one) the registry: what export, import and the backup before an import move as a whole.
//
// Nothing else writes a record whole: a page, a menu or a run stores each value it changed when it
// changes it (core/settings/OptionsPatch.h), so the settings program stores nothing at its end
// and never puts stale copies over what another program stored meanwhile.
#pragma once

#include "core/notifications/NotificationOptions.h"
#include "platform/base/types.h"

class CSettingsFile;

// The last choice each settings page offers (the first is 0 unless named): what a file or
// the registry may hold beyond them is brought back to the nearest one the page can show.
#define NV_TEMPERATURE_UNITS_LAST 4
#define NV_PRESSURE_UNITS_LAST 4
#define NV_DISTANCE_UNITS_LAST 3
#define NV_ELEVATION_UNITS_FIRST 3
#define NV_ELEVATION_UNITS_LAST 4
#define NV_SPEED_UNITS_LAST 4
#define NV_TEMP_LAYOUT_LAST 11
#define NV_FAILED_WAIT_FIRST 5
#define NV_FAILED_WAIT_LAST 60
#define NV_DOWNLOAD_THREADS_LAST 8

// The records in their load order, then the location list (the default locations when the
// registry holds none) and, from a file, the home location; a file without a location list
// leaves the loaded list and the home location as they are. The download options always come from the registry
// (a settings file's proxies are not taken over); the folders only when there is no file. A
// missing notification word is stored as its default. Values beyond what the pages offer are
// clamped. The location list's hooks must be set
// (InitSettingsLocationList).
void LoadAllOptions(CSettingsFile* file);
// The records in their save order, then (into a file) the home location and the location list
// with every map, or (into the registry) the location list and every map's settings when the last
// load took them from a file.
void SaveAllOptions(CSettingsFile* file);
// Every record read again from the registry as the program's start reads it (a page shows what
// is stored when it opens, and again after another program's change).
void ReloadStoredOptions();
// Brings the loaded values into the ranges the pages offer (in memory; stored with the next save).
void ClampOptionsToPageRanges();

// The notification option bits as last loaded or set.
extern DWORD g_NotificationOptions;
