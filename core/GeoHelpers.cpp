/*
 * Works out distance and bearing between two positions, and converts wind directions between
 * degrees, sector numbers and text. Apart from constant tables the functions keep no state.
 * Sectors are 22.5 degrees wide and centred on their direction, so north straddles 0; a numeric
 * text takes the same rounding as a direction given in degrees.
 */
#include "core/GeoHelpers.h"

#include <cmath>

#include "platform/text/wtext.h"

void CalculateDistanceAndBearing(double latitude1, double longitude1, double latitude2,
                                 double longitude2, float* distance, float* bearing) {
  const double toRadians = 0.017453292519943295;
  const double phi1 = latitude1 * toRadians;
  const double phi2 = latitude2 * toRadians;
  const double lambda1 = longitude1 * toRadians;
  const double lambda2 = longitude2 * toRadians;

  // Haversine form, which stays accurate for positions close together. The sines are squared, so
  // the sign convention of the longitudes has no effect on the distance.
  const double sinHalfPhi = std::sin((phi2 - phi1) / 2.0);
  const double sinHalfLambda = std::sin((lambda2 - lambda1) / 2.0);
  const double a =
      sinHalfPhi * sinHalfPhi + std::cos(phi1) * std::cos(phi2) * sinHalfLambda * sinHalfLambda;
  const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
  if (distance) *distance = (float)(6371.0 * c);

  // Longitudes are West-positive: the minus turns their difference into an eastward one.
  const double y = -(std::cos(phi2) * std::sin(lambda2 - lambda1));
  const double x = std::cos(phi1) * std::sin(phi2) -
                   std::sin(phi1) * std::cos(phi2) * std::cos(lambda1 - lambda2);
  // atan2 gives -180 to 180, so westward bearings come out negative: -90 becomes 270.
  float degrees = (float)(std::atan2(y, x) * 57.29577951308232);
  if (degrees < 0.0f) degrees += 360.0f;
  if (bearing) *bearing = degrees;
}

int DegreesToCompassSector(int degrees) {
  double d = degrees;
  // At most one turn is added or removed, so only inputs from -360 to 719 end up in 0 to 359.
  if (d < 0)
    d += 360;
  else if (d >= 360)
    d -= 360;
  // Adding 0.5 before truncation picks the nearest sector: 348 gives 15.97 and stays 15, 349 gives
  // 16.01 and wraps to 0.
  int sector = (int)(d * (1.0 / 22.5) + 0.5);
  if (sector >= 16) sector -= 16;
  return sector;
}

int CompassSectorToDegrees(int sector) {
  static const int kDegrees[16] = {0,   23,  45,  68,  90,  113, 135, 158,
                                   180, 203, 225, 248, 270, 293, 315, 338};
  if (sector < 0 || sector > 15) return -1;
  return kDegrees[sector];
}

int ParseWindDirection(LPCWSTR text) {
  if (!text) return -1;
  // Longer groups first: "NNE" holds "NE" and "N".
  static const struct {
    const WCHAR* group;
    int direction;
  } kGroups[] = {
      {u"CALM", WIND_DIRECTION_CALM}, {u"VAR", WIND_DIRECTION_VARIABLE},
      {u"NNE", 1},  {u"NEN", 1},  {u"ENN", 1},  {u"NNW", 15}, {u"NWN", 15}, {u"WNN", 15},
      {u"NEE", 3},  {u"ENE", 3},  {u"EEN", 3},  {u"SEE", 5},  {u"ESE", 5},  {u"EES", 5},
      {u"SSE", 7},  {u"SES", 7},  {u"ESS", 7},  {u"SSW", 9},  {u"SWS", 9},  {u"WSS", 9},
      {u"WWS", 11}, {u"WSW", 11}, {u"SWW", 11}, {u"WWN", 13}, {u"WNW", 13}, {u"NWW", 13},
      {u"NE", 2},   {u"EN", 2},   {u"SE", 6},   {u"ES", 6},   {u"SW", 10},  {u"WS", 10},
      {u"NW", 14},  {u"WN", 14},  {u"N", 0},    {u"E", 4},    {u"S", 8},    {u"W", 12},
  };
  // The first group in table order wins, wherever it stands in the text.
  for (const auto& entry : kGroups)
    if (wcsstr(text, entry.group)) return entry.direction;
  // Reached only when no group matched; "270" gives sector 12.
  int degrees = 0;
  if (swscanf(text, u"%d", &degrees) != 1) return -1;
  if (degrees < 0 || degrees > 360) return -1;
  return DegreesToCompassSector(degrees);
}
