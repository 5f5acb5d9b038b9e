// The two projections of the world maps and their inverses.
#include "console/views/earthquakes/EarthquakeProjection.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Any other projection number is treated as Mercator, here and in the inverse.
constexpr int kEquirectangular = 1;
}  // namespace

// Longitude is West-positive, so 180 minus it runs from 0 at the left edge to 360 at the right.
// With no offsets and scalers of 1, 90 degrees East (-90) on an equirectangular map 360 wide gives
// x = 270.
POINT ProjectOnWorldMap(double longitudeWest, double latitude, const RECT& map,
                        const CEarthquakeMapCalibration& c) {
  const double w = map.right - map.left;
  const double h = map.bottom - map.top;
  int x = 0, y = 0;
  if (c.m_nProjection == kEquirectangular) {
    // The X offset is added here but subtracted for Mercator. UnprojectFromWorldMap mirrors both
    // signs, so the two functions must change together.
    x = map.left + (int)(((180.0 - longitudeWest) + c.m_fXOffset) * w * c.m_fXScaler / 360.0);
    y = map.top + (int)(((90.0 - latitude) - c.m_fYOffset) * h * c.m_fYScaler / 180.0);
  } else {
    x = map.left + (int)(((180.0 - longitudeWest) - c.m_fXOffset) / 360.0 * w * c.m_fXScaler);
    // At the poles the logarithm below is infinite and could not be converted to an int.
    if (latitude >= 90.0) {
      y = map.top;
    } else if (latitude <= -90.0) {
      y = map.bottom;
    } else {
      // The logarithm grows northward while y grows downward, so north lies at the top only with a
      // negative Y scaler.
      y = map.top + (int)((c.m_fYOffset + std::log(std::tan(kPi / 4 + latitude * kPi / 360.0))) * h *
                           c.m_fYScaler);
    }
  }
  return POINT{std::clamp(x, (int)map.left, (int)map.right), std::clamp(y, (int)map.top, (int)map.bottom)};
}

void UnprojectFromWorldMap(double x, double y, int width, int height,
                           const CEarthquakeMapCalibration& c, double* longitudeWest,
                           double* latitude) {
  // Sizes and scalers of zero become 1, as they are divisors below.
  const double w = width > 0 ? width : 1;
  const double h = height > 0 ? height : 1;
  const double xScaler = c.m_fXScaler != 0 ? c.m_fXScaler : 1;
  const double yScaler = c.m_fYScaler != 0 ? c.m_fYScaler : 1;
  if (c.m_nProjection == kEquirectangular) {
    *longitudeWest = 180.0 - (x * 360.0 / (w * xScaler) - c.m_fXOffset);
    *latitude = 90.0 - (y * 180.0 / (h * yScaler) + c.m_fYOffset);
  } else {
    *longitudeWest = 180.0 - (x * 360.0 / (w * xScaler) + c.m_fXOffset);
    const double m = y / (h * yScaler) - c.m_fYOffset;
    *latitude = (std::atan(std::exp(m)) - kPi / 4) * 360.0 / kPi;
  }
  *latitude = std::clamp(*latitude, -90.0, 90.0);
  while (*longitudeWest > 180.0) *longitudeWest -= 360.0;
  while (*longitudeWest < -180.0) *longitudeWest += 360.0;
}

int QuakeRadius(double magnitude, bool zoomed) {
  // The cap at 20 keeps the exponential finite. Magnitude 6 gives e^2 = 7.39 and so a radius of 7,
  // or 14 when zoomed. Doubling follows the clamp, so a zoomed radius can reach 128.
  double r = std::exp(std::min(magnitude, 20.0) - 4.0);
  r = std::clamp(r, 1.0, (double)kMaxQuakeRadius);
  const int radius = (int)r;
  return zoomed ? radius * 2 : radius;
}
