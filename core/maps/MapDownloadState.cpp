// Kept in the registry rather than in memory: each updater run is a new process, and the
// console and settings program read the same values.
#include "core/maps/MapDownloadState.h"

#include <functional>

#include "core/base/FileHelpers.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/maps/Crc32.h"

namespace {

// A location's map state is written only while the location is listed: another program may
// have removed or renamed it during the download, and its key must not come back for it.
bool WriteMapState(CMapImage* map, LPCWSTR what, const std::function<bool()>& write) {
  if (!map->m_Owner) return write();
  return WriteWhileListed(map->m_Owner->m_CityCode.GetText(), what, write);
}

}  // namespace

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
  (void)WriteMapState(map, MAP_VALUE_IMAGE_CRC, [&] {
    if (RegWriteUserDword(nullptr, key, MAP_VALUE_IMAGE_CRC, crc)) return true;
    LogMessage(u"CheckAndStoreImageCRC - ERROR - map %s not saved", key);
    return false;
  });
  return false;
}

void ForgetImageCRC(CMapImage* map) {
  const LPCWSTR key = map ? map->GetKeyPath() : u"";
  // Nothing to forget when nothing is stored.
  if (key[0]) (void)RegDeleteValueByName(HKEY_CURRENT_USER, key, MAP_VALUE_IMAGE_CRC);
}

void StoreLastDownloadSize(CMapImage* map) {
  const LPCWSTR key = map ? map->GetKeyPath() : u"";
  if (!key[0]) return;
  (void)WriteMapState(map, MAP_VALUE_LAST_DOWNLOAD_SIZE, [&] {
    if (RegWriteUserDword(nullptr, key, MAP_VALUE_LAST_DOWNLOAD_SIZE,
                          (DWORD)map->GetDownloadedLength()))
      return true;
    LogMessage(u"StoreLastDownloadSize - ERROR - map %s not saved", key);
    return false;
  });
}

DWORD GetLastDownloadSize(const CMapImage* map) {
  const LPCWSTR key = map ? map->GetKeyPath() : u"";
  DWORD size = 0;
  if (!key[0] || !RegReadDword(HKEY_CURRENT_USER, key, MAP_VALUE_LAST_DOWNLOAD_SIZE, &size))
    return 0;
  return size;
}

void StoreAnimateCurrent(CMapImage* map, int frame) {
  const LPCWSTR key = map ? map->GetKeyPath() : u"";
  if (!key[0]) return;
  (void)WriteMapState(map, MAP_VALUE_ANIMATE_CURRENT, [&] {
    if (RegWriteUserDword(nullptr, key, MAP_VALUE_ANIMATE_CURRENT, (DWORD)frame)) return true;
    LogMessage(u"StoreAnimateCurrent - ERROR - map %s not saved", key);
    return false;
  });
}

void ResetAnimateCurrent(CMapImage* map) { StoreAnimateCurrent(map, 0); }
