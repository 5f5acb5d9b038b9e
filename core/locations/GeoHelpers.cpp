/*
 * Works out distances and bearings between places, and uses the distance to tell whether a place
 * lies near the GPS position. Apart from that, it checks free memory and searches the locations
 * for a world map's image file. That search holds the list's lock throughout and takes each
 * location's own lock inside it.
 */
#include "core/locations/GeoHelpers.h"

#include <cmath>

#include "core/locations/LocationList.h"
#include "core/options/GPSOptions.h"
#include "core/signalling/AutoLock.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

// Uses the haversine formula on a sphere of radius 6371, so the distance is in kilometres: one
// degree of latitude is about 111.2. The bearing is in degrees clockwise from north, seen from the
// first point. Either output may be null.
void CalculateDistanceAndBearing(double latitude1, double longitude1, double latitude2,
                                 double longitude2, float* distance, float* bearing) {
  const double toRadians = 0.017453292519943295;
  const double phi1 = latitude1 * toRadians;
  const double phi2 = latitude2 * toRadians;
  const double lambda1 = longitude1 * toRadians;
  const double lambda2 = longitude2 * toRadians;

  const double sinHalfPhi = std::sin((phi2 - phi1) / 2.0);
  const double sinHalfLambda = std::sin((lambda2 - lambda1) / 2.0);
  const double a =
      sinHalfPhi * sinHalfPhi + std::cos(phi1) * std::cos(phi2) * sinHalfLambda * sinHalfLambda;
  const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
  if (distance) *distance = (float)(6371.0 * c);
  // A search over thousands of places asks for the distance alone.
  if (!bearing) return;

  // Longitudes are West-positive: the minus turns their difference into an eastward one.
  const double y = -(std::cos(phi2) * std::sin(lambda2 - lambda1));
  const double x = std::cos(phi1) * std::sin(phi2) -
                   std::sin(phi1) * std::cos(phi2) * std::cos(lambda1 - lambda2);
  // The arctangent gives -180 to 180 degrees; negative results are lifted by a full turn, so due
  // west, -90, becomes 270.
  float degrees = (float)(std::atan2(y, x) * 57.29577951308232);
  if (degrees < 0.0f) degrees += 360.0f;
  *bearing = degrees;
}

namespace {

// The map of the location whose address is the world-map address in either size (the last
// characters name the size), as CWeatherForecast::FindWorldMap does for the built-in address.
int FindWorldMapByAddress(const CWeatherForecast* location, LPCWSTR url) {
  if (!url || !*url) return location->FindWorldMap(0);
  const int length = (int)wcslen(url);
  // Cutting nine characters from so short an address would leave at most one to compare, which
  // could match almost any map.
  if (length <= 10) return -1;
  // The last nine characters are ignored because they vary with the size: of a 50-character
  // address the first 41 must match.
  const int compared = length - 9;
  for (int i = 0; i < location->GetMapCount(); ++i) {
    const CMapImage* map = location->GetMap(i);
    if (!map || map->m_URL.GetLength() < compared) continue;
    if (wcsncmp(map->m_URL.GetText(), url, (size_t)compared) == 0) return i;
  }
  return -1;
}

}  // namespace

bool IsNearGpsPosition(double latitude, double longitude) {
  if (!(GPSOptions().m_GPSOptions & GPS_OPTION_IN_USE)) return false;
  float distance = 0.0f;
  float bearing = 0.0f;
  CalculateDistanceAndBearing(latitude, longitude, GPSOptions().m_GPSLatitude,
                              GPSOptions().m_GPSLongitude, &distance, &bearing);
  // In kilometres; a place at exactly 200 is not near.
  return distance < 200.0f;
}

// Physical and virtual memory must each exceed the amount; having exactly that many bytes is not
// enough.
bool HasFreeMemory(unsigned bytes) {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys > bytes && status.dwAvailVirtual > bytes;
}

// The first enabled location with a matching map decides. The indices are written only on success,
// but the file name may change on failure too. Both locks end with the call, so the indices hold
// only while the list stays the same.
bool FindDownloadedWorldMap(LPCWSTR url, SharedString& fileName, int* locationIndex,
                            int* mapIndex) {
  CLocationListLock listLock;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    CAutoLock lock = location->Lock();
    const int map = FindWorldMapByAddress(location, url);
    if (map < 0 || map >= location->GetMapCount()) continue;
    const CMapImage* image = location->GetMap(map);
    // A matching map that is switched off or has no address ends the whole search, whereas a
    // location without a match just passes it on to the next.
    if (!image || !image->IsEnabledWithURL()) return false;
    image->GetImageFileName(fileName, nullptr, nullptr, u"jpg", -1);
    if (fileName.IsEmpty()) continue;
    if (locationIndex) *locationIndex = i;
    if (mapIndex) *mapIndex = map;
    return true;
  }
  return false;
}
