// The icons are cut from the cached picture, so a new crop needs no download: the settings
// program starts this command instead.
#include "updater/engine/maps/ImageIconRebuild.h"

#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "fetch/maps/MapImageProcessing.h"

void RebuildImageIcons() {
  CLocationListLock lock;
  const LPCWSTR cache = DataPaths().m_CachePath.GetText();
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    for (int m = 0; m < location->GetMapCount(); ++m) {
      if (!location->IsMapEnabled(m)) continue;
      CMapImage* map = location->GetMap(m);
      if (!map || !LoadSavedImage(map, cache, map->GetAnimateCurrent(), false)) continue;
      MakeIconAndThumbnail(map, cache);
    }
  }
}
