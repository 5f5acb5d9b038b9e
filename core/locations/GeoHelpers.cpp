#include "core/locations/GeoHelpers.h"

#include <cmath>

#include "core/signalling/AutoLock.h"
#include "core/locations/LocationList.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"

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

  // Longitudes are West-positive: the minus turns their difference into an eastward one.
  const double y = -(std::cos(phi2) * std::sin(lambda2 - lambda1));
  const double x = std::cos(phi1) * std::sin(phi2) -
                   std::sin(phi1) * std::cos(phi2) * std::cos(lambda1 - lambda2);
  float degrees = (float)(std::atan2(y, x) * 57.29577951308232);
  if (degrees < 0.0f) degrees += 360.0f;
  if (bearing) *bearing = degrees;
}

int DegreesToCompassSector(int degrees) {
  // Any angle, however many turns, names a direction.
  int d = degrees % 360;
  if (d < 0) d += 360;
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

namespace {

bool IsAsciiLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Whether the group stands in the text as a word of its own (no letter right before or after
// it), so that the "N" of "KNOTS" or the "W" of "WIND" names no direction.
bool ContainsWord(LPCWSTR text, LPCWSTR group) {
  const size_t length = wcslen(group);
  for (LPCWSTR p = wcsstr(text, group); p; p = wcsstr(p + 1, group)) {
    const bool before = p > text && IsAsciiLetter(p[-1]);
    const bool after = IsAsciiLetter(p[length]);
    if (!before && !after) return true;
  }
  return false;
}

// The map of the location whose address is the world-map address in either size (the last
// characters name the size), as CWeatherForecast::FindWorldMap does for the built-in address.
int FindWorldMapByAddress(const CWeatherForecast* location, LPCWSTR url) {
  if (!url || !*url) return location->FindWorldMap(0);
  const int length = (int)wcslen(url);
  if (length <= 10) return -1;
  const int compared = length - 9;
  for (int i = 0; i < location->m_MapCount; ++i) {
    const CMapImage* map = location->GetMap(i);
    if (!map || map->m_URL.GetLength() < compared) continue;
    if (wcsncmp(map->m_URL.GetText(), url, (size_t)compared) == 0) return i;
  }
  return -1;
}

}  // namespace

int ParseWindDirection(LPCWSTR text) {
  if (!text) return -1;
  // "CALM" and "VAR" also begin longer words ("VARIABLE").
  if (wcsstr(text, u"CALM")) return WIND_DIRECTION_CALM;
  if (wcsstr(text, u"VAR")) return WIND_DIRECTION_VARIABLE;
  // Longer groups first: "NNE" holds "NE" and "N".
  static const struct {
    const WCHAR* group;
    int direction;
  } kGroups[] = {
      {u"NNE", 1},  {u"NEN", 1},  {u"ENN", 1},  {u"NNW", 15}, {u"NWN", 15}, {u"WNN", 15},
      {u"NEE", 3},  {u"ENE", 3},  {u"EEN", 3},  {u"SEE", 5},  {u"ESE", 5},  {u"EES", 5},
      {u"SSE", 7},  {u"SES", 7},  {u"ESS", 7},  {u"SSW", 9},  {u"SWS", 9},  {u"WSS", 9},
      {u"WWS", 11}, {u"WSW", 11}, {u"SWW", 11}, {u"WWN", 13}, {u"WNW", 13}, {u"NWW", 13},
      {u"NE", 2},   {u"EN", 2},   {u"SE", 6},   {u"ES", 6},   {u"SW", 10},  {u"WS", 10},
      {u"NW", 14},  {u"WN", 14},  {u"N", 0},    {u"E", 4},    {u"S", 8},    {u"W", 12},
  };
  for (const auto& entry : kGroups)
    if (ContainsWord(text, entry.group)) return entry.direction;
  int degrees = 0;
  if (swscanf(text, u"%d", &degrees) != 1) return -1;
  if (degrees < 0 || degrees > 360) return -1;
  return DegreesToCompassSector(degrees);
}

bool HasFreeMemory(unsigned bytes) {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys > bytes && status.dwAvailVirtual > bytes;
}

bool FindDownloadedWorldMap(LPCWSTR url, SharedString& fileName, int* locationIndex,
                            int* mapIndex) {
  CLocationListLock listLock;
  const int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    CAutoLock lock(&location->m_Lock);
    const int map = FindWorldMapByAddress(location, url);
    if (map < 0 || map >= location->m_MapCount) continue;
    const CMapImage* image = location->GetMap(map);
    if (!image || !image->IsEnabledWithURL()) return false;
    image->GetImageFileName(fileName, nullptr, nullptr, u"jpg", -1);
    if (fileName.IsEmpty()) continue;
    if (locationIndex) *locationIndex = i;
    if (mapIndex) *mapIndex = map;
    return true;
  }
  return false;
}
