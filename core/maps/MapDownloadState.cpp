// Kept in the registry rather than in memory: each updater run is a new process, and the
// console and settings program read the same values.
#include "core/maps/MapDownloadState.h"

#include <optional>

#include "core/base/FileHelpers.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/maps/Crc32.h"

void GetNextImageFileName(CMapImage* map, SharedString& out, LPCWSTR folder) {
  out.Release();
  if (!map) return;
  if (!map->m_Animate) {
    map->GetImageFileName(out, folder, nullptr, u"jpg", 0);
    return;
  }
  int next = map->GetAnimateCurrent() + 1;
  if (next < 0 || next >= map->m_AnimateTotalImages) next = 0;
  map->GetImageFileName(out, folder, nullptr, u"jpg", next);
  if (!out.IsEmpty()) StoreAnimateCurrent(map, next);
}

bool ReadImageFileTime(CMapImage* map, LPCWSTR folder, int frame) {
  if (!map) return false;
  SharedString name;
  map->GetImageFileName(name, folder, nullptr, u"jpg", frame);
  SYSTEMTIME time = {};
  if (!name.IsEmpty() && FileExists(name) && GetFileTimeAsSystemTime(name, &time)) {
    map->SetImageTime(time);
    return true;
  }
  map->SetImageTime(SYSTEMTIME());
  return false;
}

bool CheckAndStoreImageCRC(CMapImage* map, LPCWSTR data, DWORD length) {
  if (!map || !data) return false;
  const DWORD crc = ComputeDataCRC(data, length);
  const LPCWSTR key = map->GetKeyPath();
  if (!key[0]) return false;
  DWORD stored = 0;
  if (RegReadDword(HKEY_CURRENT_USER, key, MAP_VALUE_IMAGE_CRC, &stored) && stored != 0 &&
      stored == crc)
    return true;
  // Under the map found by its address while its location is listed: a map deleted or a location
  // removed during the download takes nothing of this one.
  (void)WriteStoredMapState(*map, MAP_VALUE_IMAGE_CRC, crc);
  return false;
}

void ForgetImageCRC(CMapImage* map) {
  // Nothing to forget when nothing is stored.
  if (map && map->GetKeyPath()[0])
    (void)WriteStoredMapState(*map, MAP_VALUE_IMAGE_CRC, std::nullopt);
}

void StoreLastDownloadSize(CMapImage* map) {
  if (!map || !map->GetKeyPath()[0]) return;
  (void)WriteStoredMapState(*map, MAP_VALUE_LAST_DOWNLOAD_SIZE, (DWORD)map->GetDownloadedLength());
}

DWORD GetLastDownloadSize(const CMapImage* map) {
  const LPCWSTR key = map ? map->GetKeyPath() : u"";
  DWORD size = 0;
  if (!key[0] || !RegReadDword(HKEY_CURRENT_USER, key, MAP_VALUE_LAST_DOWNLOAD_SIZE, &size))
    return 0;
  return size;
}

void StoreAnimateCurrent(CMapImage* map, int frame) {
  if (!map || !map->GetKeyPath()[0]) return;
  (void)WriteStoredMapState(*map, MAP_VALUE_ANIMATE_CURRENT, (DWORD)frame);
}

void ResetAnimateCurrent(CMapImage* map) { StoreAnimateCurrent(map, 0); }
