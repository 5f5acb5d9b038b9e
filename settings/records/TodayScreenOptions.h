// The settings program's copy of the home-screen item's options: it edits and stores the values
// alone; the item's skin, tab bar and geometry over them are the item's own.
#pragma once

#include "core/records/NimbovaTodayScreenOptions.h"

extern CNimbovaTodayScreenOptions g_TodayScreenOptions;
