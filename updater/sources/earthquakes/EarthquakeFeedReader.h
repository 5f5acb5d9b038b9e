// Reads the GeoRSS/Atom feed of recent earthquakes into earthquake records. Each item is found
// by its title "M <magnitude> - <place>" (or "M <magnitude>, <place>") and read for its origin
// time (the summary's "Time", else the entry's update time), point and elevation, and the id of
// its entry; an item that lacks one of them is passed over and the rest of the feed is still
// read. Magnitudes outside 0-10 and times not within a year of now are dropped with a log line,
// and at most NV_MAX_EARTHQUAKES quakes are read.
#pragma once

#include <vector>

#include "core/earthquakes/Earthquake.h"
#include "platform/base/types.h"

// The quakes of a feed page whose characters are the received bytes (UTF-8), in feed order.
// Quakes dated after the year of now (UTC) or before the year before it are left out.
std::vector<CEarthquake> ReadEarthquakeFeed(LPCWSTR page, const SYSTEMTIME& now);
