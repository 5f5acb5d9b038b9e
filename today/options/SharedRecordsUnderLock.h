// Forced into every source of the item: the suite's option records that the builder reloads
// with the item's own options (the base, unit, updater and GPS records, process-wide) are reached
// in the item only through its options (CTodayItemOptions::Base() and the others), which are
// reached only under their lock. A read of the record's own accessor does not compile here, so
// the window thread cannot read a record while the builder reloads it.
#pragma once

#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"

#define NV_UNDER_OPTIONS_LOCK(name) sorry_##name##_is_read_through_the_item_options_under_their_lock
#define BaseOptions() NV_UNDER_OPTIONS_LOCK(BaseOptions)
#define UnitSettings() NV_UNDER_OPTIONS_LOCK(UnitSettings)
#define NVUpdateOptions() NV_UNDER_OPTIONS_LOCK(NVUpdateOptions)
#define GPSOptions() NV_UNDER_OPTIONS_LOCK(GPSOptions)
