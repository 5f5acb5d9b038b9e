// The texts the earthquake map's panel and the earthquake list both show for a quake: a
// distance or depth in the user's distance unit and a position in degrees with its hemisphere.
// One place, so the two views never disagree on how a quake reads.
#pragma once

#include "core/text/SharedString.h"

namespace quaketext {

// A distance given in km, in the user's distance unit with the unit's name.
SharedString DistanceText(double km);

// Degrees with one decimal and the hemisphere letter of the language library (stored
// longitudes are west-positive, as every position of the suite).
SharedString LatitudeText(double latitude);
SharedString LongitudeText(double longitude);

}  // namespace quaketext
