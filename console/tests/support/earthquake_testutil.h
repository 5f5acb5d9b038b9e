// Earthquake records for the console's earthquake tests, made as the feed's decoder makes them,
// so that every test's list, map and panel start from the same kind of record.
#pragma once

#include "core/earthquakes/Earthquake.h"
#include "platform/kernel/kernel.h"

namespace quaketest {

// A quake of now (hoursAgo earlier, kept within today's hours) at the position (longitude
// West-positive, as the suite stores it), with its depth and magnitude, named by its place.
inline CEarthquake Quake(double latitude, double longitudeWest, double magnitude,
                         const char16_t* place, double depth = 10.0, int hoursAgo = 0) {
  CEarthquake quake;
  GetSystemTime(&quake.m_Time);
  quake.m_Time.wHour = (WORD)((quake.m_Time.wHour + 24 - hoursAgo % 24) % 24);
  quake.m_Latitude = (float)latitude;
  quake.m_Longitude = (float)longitudeWest;
  quake.m_Depth = (float)depth;
  quake.m_Magnitude = (float)magnitude;
  quake.m_Place.Set(place);
  return quake;
}

}  // namespace quaketest
