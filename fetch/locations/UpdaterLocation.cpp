#include "fetch/locations/UpdaterLocation.h"

CUpdaterLocation::CUpdaterLocation() : m_Feed(this) {}

CUpdaterLocation::~CUpdaterLocation() {
  // Explicitly, before the location's own members: nothing of the feed's threads may still
  // run when the records go.
  m_Feed.StopAllThreads();
}

CWeatherFeed* GetFeed(CWeatherForecast* location) {
  return location ? &static_cast<CUpdaterLocation*>(location)->m_Feed : nullptr;
}

CWeatherForecast* CreateUpdaterLocation() { return new CUpdaterLocation(); }

void DestroyUpdaterLocation(CWeatherForecast* location) {
  delete static_cast<CUpdaterLocation*>(location);
}
