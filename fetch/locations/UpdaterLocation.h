// CUpdaterLocation: the updater's location object, a location (CWeatherForecast) with its
// download part. The feed is a member of the derived class, so it is destroyed before the
// location's data: its threads have ended before anything they write into goes.
#pragma once

#include "core/locations/WeatherForecast.h"
#include "fetch/locations/WeatherFeed.h"

class CUpdaterLocation : public CWeatherForecast {
 public:
  CUpdaterLocation();
  ~CUpdaterLocation();
  CUpdaterLocation(const CUpdaterLocation&) = delete;
  CUpdaterLocation& operator=(const CUpdaterLocation&) = delete;

  CWeatherFeed m_Feed;
};

// The download part of one of the updater's locations (its list holds only CUpdaterLocation
// objects); null for null.
CWeatherFeed* GetFeed(CWeatherForecast* location);

// The location list's hooks in the updater.
CWeatherForecast* CreateUpdaterLocation();
void DestroyUpdaterLocation(CWeatherForecast* location);
