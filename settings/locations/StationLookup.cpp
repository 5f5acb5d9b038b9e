/*
 * Gives a location its nearest weather stations from the archive on the device.
 * FindAvailableICAOForLocation first sees to a position, calling CompleteLocationFromDatabase when
 * there is none, then searches into a temporary array. Only a search that found something replaces
 * the location's stations and stores them. CompleteLocationFromDatabase saves what it takes from
 * the place archive by itself, so it can also be called alone.
 */
#include "settings/locations/StationLookup.h"

#include <memory>

#include "core/base/FileHelpers.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/signalling/Verify.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/locations/StationDatabase.h"
#include "core/locations/TimeZoneRefresh.h"
#include "core/places/PlaceDatabase.h"

namespace {

// The station search downloads a missing archive; the settings program asks only when the
// device has one.
bool HasStationArchive() {
  SharedString path = DataPaths().m_DataPath;
  path.AppendPath(SharedString(u"ICAO.spd"));
  return FileExists(path.GetText());
}

}  // namespace

bool FindAvailableICAOForLocation(CWeatherForecast* location) {
  if (!location) return false;
  LogMessage(u"FindAvailableICAOForLocation - starting");
  if (!location->HasPosition()) {
    bool changed = false;
    (void)CompleteLocationFromDatabase(location, &changed);
  }
  if (!location->HasPosition()) {
    LogMessage(u"FindAvailableICAOForLocation - Latitude/Longitude could not be configured - unable to setup METAR/ICAO stations");
    return false;
  }
  const int count = location->m_MaxICAOStations;
  if (count <= 0) return false;
  std::unique_ptr<CStationRecord[]> stations(new CStationRecord[count]);
  // An empty m_Code marks a row the search left unfilled; the loops below rely on it.
  for (int i = 0; i < count; ++i) stations[i].Reset();

  bool found = false;
  if (HasStationArchive() &&
      // The archive is on the device: nothing is downloaded, the look-up is a page's time at most.
      FindICAOFromLocation(nullptr, (float)location->m_Latitude, (float)location->m_Longitude,
                           stations.get(), count, PageDeadline(0))) {
    // A search that reports success is not enough: at least one row must carry a code before the
    // old stations are given up.
    for (int i = 0; i < count && !found; ++i) found = stations[i].m_Code[0] != 0;
  }
  if (found) {
    // Only now: a failed search leaves the stations the user had.
    location->ClearICAOStations(true);
    for (int i = 0; i < count; ++i)
      if (stations[i].m_Code[0]) (void)location->AddICAOStation(stations[i], true);
    LocationPatch patch;
    patch.TakeStations(*location);
    if (!location->StorePatch(patch)) {
      LogMessage(u"FindAvailableICAOForLocation - ERROR - the stations were not stored");
      found = false;
    }
  }
  LogMessage(u"FindAvailableICAOForLocation - completed");
  return found;
}

bool CompleteLocationFromDatabase(CWeatherForecast* location, bool* changed) {
  NV_VERIFY(location && changed);
  // A time zone set by hand ends it here, so such a location gets no position from the archive
  // either, and a station search for one without a position fails.
  if (location->m_ManualTimezone) return false;
  if (!location->HasPositionAndTimeZone()) {
    CPlaceMatch match;
    if (LookupLocationInDatabase(location->m_CityCountry.GetText(), location->m_CityCode.GetText(),
                                 &match) &&
        match.timeZoneId >= 0) {
      // Exactly 0/0 counts as no position: 51.5/0.0 is kept together with its elevation, and only
      // the time zone is taken from the match.
      if (location->m_Latitude == 0.0 && location->m_Longitude == 0.0) {
        location->m_Latitude = match.latitude;
        location->m_Longitude = match.longitude;
        location->m_Elevation = (float)match.elevation;
      }
      location->SetTimeZoneId(match.timeZoneId);
      (void)location->SaveTimezoneAndPosition();
      *changed = true;
      return true;
    }
  }
  // Reached when nothing was lacking, and also when the archive has no match or one with a
  // negative time-zone id.
  return UpdateTimezoneUsingLocalDatabase(location, changed, &location->m_DayLightSaving);
}
