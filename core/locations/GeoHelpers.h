// Geographic helpers: great-circle distance and initial bearing between two positions, whether
// a position is near the GPS position, a test for free memory before memory-hungry work, and the
// search for a location whose world-map image has been downloaded. Positions are in degrees,
// latitude North-positive and longitude West-positive, as the suite stores them.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// Great-circle distance in kilometres and initial bearing from position 1 to position 2 in
// degrees clockwise from north. Either output may be null; without a bearing asked for, none is
// computed.
void CalculateDistanceAndBearing(double latitude1, double longitude1, double latitude2,
                                 double longitude2, float* distance, float* bearing);

// Whether the GPS is in use and the position lies within 200 km of its last position.
bool IsNearGpsPosition(double latitude, double longitude);

// Whether both the available physical and the available virtual memory exceed the bytes.
bool HasFreeMemory(unsigned bytes);

// The cached image of the world map (the given address in either size; the built-in one when
// none is given) of the first enabled location that has it: its file name, and (where asked for)
// the location's and the map's index. False when no location qualifies, or when the first location
// that has the map has it switched off or without address.
bool FindDownloadedWorldMap(LPCWSTR url, SharedString& fileName, int* locationIndex, int* mapIndex);
