// Geographic and direction helpers: great-circle distance and initial bearing between two
// positions, and the sixteen compass sectors (to and from degrees, and from the compass texts
// of downloaded data). Positions are in degrees, latitude North-positive and longitude
// West-positive, as the suite stores them.
#pragma once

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

// Sector 0 to 15 of a direction in whole degrees (349 to 360 degrees give 0).
int DegreesToCompassSector(int degrees);

// Whole degrees of a sector, or -1 for anything but 0 to 15.
int CompassSectorToDegrees(int sector);

// Wind direction index 0 to 17 of a compass text ("NNE", "CALM", "VAR", or degrees), -1 when the
// text names none. Letters are matched case-sensitively.
int ParseWindDirection(LPCWSTR text);
