// The wind's direction as the weather records store it: the sixteen compass sectors, calm and
// variable, converted to and from degrees and read from the compass texts of downloaded data.
#pragma once

#include "platform/base/types.h"

// Wind direction index as the weather records store it: 0-15 compass sectors from N clockwise,
// then calm and variable.
enum {
  WIND_DIRECTION_CALM = 16,
  WIND_DIRECTION_VARIABLE = 17,
};

// Sector 0 to 15 of a direction in whole degrees, any angle wrapped into 0-359 first (349 to
// 360 degrees give 0).
int DegreesToCompassSector(int degrees);

// Whole degrees of a sector, or -1 for anything but 0 to 15.
int CompassSectorToDegrees(int sector);

// Wind direction index 0 to 17 of a compass text ("NNE", "CALM", "VAR", or degrees), -1 when the
// text names none. Letters are matched case-sensitively, and a compass group only as a word of
// its own ("S 10 KNOTS" is south).
int ParseWindDirection(LPCWSTR text);
