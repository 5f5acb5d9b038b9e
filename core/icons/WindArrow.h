// The wind arrow drawn over a weather icon or on a compass: green, orange or red by strength,
// turned to one of the 16 compass directions, pointing where the wind comes from or, with the
// WindVector unit option, where it blows to.
#pragma once

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CIconSet;
class CSpeedValue;

// Library pictures of the arrows and the compass.
#define NV_WIND_ARROW_LIGHT_ID 117
#define NV_WIND_ARROW_MODERATE_ID 118
#define NV_WIND_ARROW_STRONG_ID 119
#define NV_COMPASS_ID 120

// Draws the compass when asked, then the arrow for the wind (direction 0 ... 15; calm 16 and
// variable 17 draw none), the arrow pictures taken from the set's files when it has them. The
// limits are mph. Returns the arrow's radius in pixels, also when nothing was drawn.
int DrawWindArrow(HDC dc, CIconSet* set, POINT point, bool drawCompass, const CSpeedValue& speed,
                  int direction, float lightLimit, float strongLimit);

// The arrow's turn in sixtieths of a full turn for the direction (windVector: downwind).
int WindArrowSteps(int direction, bool windVector);
// The arrow picture's file name ("wind_arrow_1" ... "_3") and library number for the wind.
LPCWSTR WindArrowPicture(double mph, float lightLimit, float strongLimit, int* resourceId);
