/*
 * Defines the shared options object that LoadStartupOptions fills at program start.
 */
#include "settings/records/TodayScreenOptions.h"

CNimbovaTodayScreenOptions g_TodayScreenOptions;
