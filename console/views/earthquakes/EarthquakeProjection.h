// Where a place lies on a world map picture, and back: the calibration of each world map says
// how its picture was drawn (equirectangular or Mercator, with offsets and scalers), and the
// earthquake map plots quakes and locations by it and turns a tapped point into a position.
#pragma once

#include "core/records/ConsoleSettings.h"
#include "platform/base/types.h"

// The point of the map rectangle (left, top, width, height) for a longitude (West-positive) and
// latitude (North-positive) in degrees, clamped to the rectangle.
[[nodiscard]] POINT ProjectOnWorldMap(double longitudeWest, double latitude, const RECT& map,
                                      const CEarthquakeMapCalibration& calibration);
// The position of a point of a map picture of the size, by the inverse of the same projection.
void UnprojectFromWorldMap(double x, double y, int width, int height,
                           const CEarthquakeMapCalibration& calibration, double* longitudeWest,
                           double* latitude);
// The radius of a quake's circle in pixels of a 96-DPI screen (the map scales it with the
// screen): e to the power of (magnitude - 4), at least 1 and at most kMaxQuakeRadius, doubled on
// a zoomed map.
[[nodiscard]] int QuakeRadius(double magnitude, bool zoomed);
inline constexpr int kMaxQuakeRadius = 64;
