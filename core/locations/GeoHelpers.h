// Geographic and direction helpers: great-circle distance and initial bearing between two
// positions, the sixteen compass sectors (to and from degrees, and from the compass texts of
// downloaded data), a test for free memory before memory-hungry work, and the search for a
// location whose world-map image has been downloaded. Positions are in degrees, latitude
// North-positive and longitude West-positive, as the suite stores them.
#pragma once

#include "core/text/SharedString.h"
#include "platform/base/types.h"

// Wind direction index as the weather records store it: 0-15 compass sectors from N clockwise,
// then calm and variable.
enum {
  WIND_DIRECTION_CALM = 16,
  WIND_DIRECTION_VARIABLE = 17,
};

// Great-circle distance in kilometres and initial bearing from position 1 to position 2 in
// degrees clockwise from north.
void CalculateDistanceAndBearing(double latitude1, double longitude1, double latitude2,
                                 double longitude2, float* distance, float* bearing);

// Sector 0 to 15 of a direction in whole degrees, any angle wrapped into 0-359 first (349 to
// 360 degrees give 0).
int DegreesToCompassSector(int degrees);

// Whole degrees of a sector, or -1 for anything but 0 to 15.
int CompassSectorToDegrees(int sector);

// Wind direction index 0 to 17 of a compass text ("NNE", "CALM", "VAR", or degrees), -1 when the
// text names none. Letters are matched case-sensitively, and a compass group only as a word of
// its own ("S 10 KNOTS" is south).
int ParseWindDirection(LPCWSTR text);

// Whether both the available physical and the available virtual memory exceed the bytes.
bool HasFreeMemory(unsigned bytes);

// The cached image of the world map (the given address in either size; the built-in one when
// none is given) of the first enabled location that has it: its file name, and (where asked for) the location's and the map's index. False
// when no location qualifies, or when the first location that has the map has it switched off
// or without address.
bool FindDownloadedWorldMap(LPCWSTR url, SharedString& fileName, int* locationIndex,
                            int* mapIndex);
