// The one process-wide lock over the download flags (decoded, busy, failed) of every weather
// station of every location: the station threads of several locations read and set them while a
// report shared between locations is decoded, so each flag change must be seen whole.
#pragma once

#include "platform/kernel/kernel.h"

// The lock lives from program start to exit; hold it only for the few steps around the flags.
CRITICAL_SECTION* GetMetarStationLock();
