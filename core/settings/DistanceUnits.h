// The distance unit numbers. The unit settings store them (DistanceUnits, ElevationUnits) and
// name feet as the default elevation unit, so they are defined with the settings, below the
// distance values that convert between them.
#pragma once

// Distance unit numbers. They are stored in the DistanceUnits and ElevationUnits options, so
// they are fixed. Any other number counts as statute miles.
enum {
  DISTANCE_MILES = 0,
  DISTANCE_KM = 1,
  DISTANCE_NM = 2,
  DISTANCE_METRES = 3,
  DISTANCE_FEET = 4,
  DISTANCE_INCHES = 5,
  DISTANCE_MM = 6,
};
