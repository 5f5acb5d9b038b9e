// Map images are the largest downloads of a run: every step that can spare a transfer or a
// decode (the newer-than test, the checksum, sharing one picture between locations) is taken,
// and nothing is decoded without the memory for it.
#include "updater/engine/maps/MapDownload.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/FileHelpers.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapAddress.h"
#include "core/locations/MapImage.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/text/SharedString.h"
#include "core/text/TextHelpers.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadHandler.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/locations/UpdaterLocationList.h"
#include "core/maps/MapDownloadState.h"
#include "fetch/maps/MapImageProcessing.h"
#include "core/maps/MapUrlMacros.h"

namespace {

const int kAddressSize = 1024;
// Decoding takes about this many times the download's size.
const unsigned kMemoryFactor = 8;
const unsigned kMemoryFactorLogged = 9;

// The address expanded for the location's time, or as stored (cut to the buffer) when the
// expansion fails.
SharedString ExpandedAddress(const CMapImage* map, const SYSTEMTIME& localTime) {
  WCHAR expanded[kAddressSize];
  if (!ExpandURLMacros(map, map->m_URL.GetText(), localTime, expanded, kAddressSize)) {
    wcsncpy(expanded, map->m_URL.GetText(), kAddressSize - 1);
    expanded[kAddressSize - 1] = 0;
  }
  return SharedString(expanded);
}

bool EnoughMemoryFor(DWORD length) {
  if (HasFreeMemory(kMemoryFactor * length)) return true;
  MEMORYSTATUS status = {};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  LogMessage(
      u"DownloadImage - only %d bytes of RAM left - might not be enough to process image - "
      u"cannot process - need %d bytes",
      (int)status.dwAvailPhys, (int)(kMemoryFactorLogged * length));
  return false;
}

bool StartsWith(const BYTE* bytes, size_t length, const char* signature, size_t size) {
  return length >= size && memcmp(bytes, signature, size) == 0;
}

// Gives the same picture to every other enabled map that names the same expanded address.
void ShareWithOtherMaps(CMapImage* map, const SharedString& address, const BYTE* bytes,
                        DWORD length) {
  CLocationListLock lock;
  for (int i = 0; i < GetLocationCount() && !IsDownloadAborted(); ++i) {
    if (!IsLocationEnabled(i, false)) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location) continue;
    SYSTEMTIME local;
    location->GetLocalTime(&local);
    for (int m = 0; m < location->GetMapCount() && !IsDownloadAborted(); ++m) {
      CMapImage* other = location->GetMap(m);
      if (!other || other == map || other->IsDone() || !location->IsMapEnabled(m)) continue;
      if (wcscmp(ExpandedAddress(other, local).GetText(), address.GetText()) != 0) continue;
      if (!EnoughMemoryFor(length)) continue;
      if (DecodeCompressProcessAndSaveDownloadedImage(other, bytes, (int)length, nullptr))
        MakeIconAndThumbnail(other, nullptr);
    }
  }
}

// Decodes and saves the downloaded page; false when it is not a picture the library reads.
bool ProcessDownload(CMapImage* map, const SharedString& address, std::unique_ptr<WCHAR[]> page,
                     DWORD length) {
  LogMessage(u"DownloadImage - preparing to decode download of %ld", (long)length);
  std::vector<BYTE> bytes(length);
  for (DWORD i = 0; i < length; ++i) bytes[i] = (BYTE)(page[i] & 0xFF);
  page.reset();
  LogMessage(u"DownloadImage - about to decode download ");
  if (!map->m_Image) return false;
  if (!DecodeCompressProcessAndSaveDownloadedImage(map, bytes.data(), (int)length, nullptr)) {
    LogMessage(u"DownloadImage - download decode failed - check image format or URL");
    // The same bytes are not "unchanged" next time: they were never processed.
    ForgetImageCRC(map);
    return false;
  }
  LogMessage(u"DownloadImage - download decoded");
  if (map->m_Image->GetWidth() > 0)
    map->SetAspect((float)map->m_Image->GetHeight() / (float)map->m_Image->GetWidth());
  MakeIconAndThumbnail(map, nullptr);
  ShareWithOtherMaps(map, address, bytes.data(), length);
  return true;
}

// The tile service's domain: its server's host without the numbered server's own label.
SharedString TileServiceDomain() {
  const SharedString server =
      ReadServerSetting(SATELLITE_TILE_SERVER_SETTING, DEFAULT_SATELLITE_TILE_SERVER);
  SharedString host;
  LPCWSTR text = server.GetText();
  LPCWSTR start = wcsstr(text, u"://");
  start = start ? start + 3 : text;
  LPCWSTR end = start;
  while (*end && *end != u'/' && *end != u':') ++end;
  host.Append(start, (int)(end - start));
  LPCWSTR dot = wcschr(host.GetText(), u'.');
  if (dot && wcschr(dot + 1, u'.') && !iswdigit(host.GetText()[0])) return SharedString(dot + 1);
  return host;
}

bool IsOnTileService(LPCWSTR address) {
  const SharedString domain = TileServiceDomain();
  if (domain.IsEmpty()) return false;
  LPCWSTR start = wcsstr(address, u"://");
  start = start ? start + 3 : address;
  LPCWSTR end = start;
  while (*end && *end != u'/' && *end != u':' && *end != u'?') ++end;
  const int hostLength = (int)(end - start);
  const int domainLength = domain.GetLength();
  if (hostLength < domainLength) return false;
  if (_wcsnicmp(end - domainLength, domain.GetText(), (size_t)domainLength) != 0) return false;
  return hostLength == domainLength || end[-domainLength - 1] == u'.';
}

// A static satellite tile of an older address form gets the current form for its location.
void RenewOldTileURL(CMapImage* map) {
  const LPCWSTR address = map->m_URL.GetText();
  if (!IsOnTileService(address) || wcsstr(address, u"/wmts/")) return;
  LogMessage(u"%s - Old google image URL - trying to update...", address);
  const int zoom = ZoomOfOldTileURL(address);
  if (zoom <= -1 || !map->m_Owner || !map->m_Owner->HasPosition()) return;
  WCHAR cookie[RANDOM_COOKIE_LENGTH + 1];
  MakeRandomCookie(cookie);
  SharedString renewed;
  if (!BuildSatelliteTileURL(map, renewed, cookie, -map->m_Owner->m_Longitude,
                             map->m_Owner->m_Latitude, zoom, nullptr, nullptr, nullptr, nullptr))
    return;
  // Stored over the address the run loaded, found again: a map deleted or edited meanwhile
  // keeps what the person left.
  const CMapValues before = CMapValues::Of(*map);
  map->m_URL.Set(renewed.GetText());
  if (!StoreMapChanges(*map, before, u"RenewOldTileURL")) {
    map->m_URL.Set(before.url.c_str());
    return;
  }
  LogMessage(u"Updated google image url to %s", renewed.GetText());
}

}  // namespace

int ZoomOfOldTileURL(LPCWSTR address) {
  if (!address) return -1;
  if (wcsstr(address, u"kh?n=404")) {
    LPCWSTR t = wcsstr(address, u"&t=");
    if (!t) return -1;
    t += 3;
    int length = 0;
    while (t[length] && t[length] != u'&') ++length;
    return length - 2;
  }
  if (wcsstr(address, u"mt?v=app.85") || wcsstr(address, u"mt?v=w2.86") ||
      wcsstr(address, u"mt?v=w2p.87")) {
    LPCWSTR z = wcsstr(address, u"&z=");
    double zoom = 0.0;
    size_t used = 0;
    // The address goes on after the zoom.
    if (z && ScanLeadingRealNumber(z + 3, -1.0, 31.0, &zoom, &used) == NumberRead::kInRange &&
        zoom > -1.0 &&
        zoom < 31.0)
      return (int)zoom;
  }
  return -1;
}

bool IsMarkupNotImage(const BYTE* bytes, size_t length) {
  if (!bytes || length == 0) return false;
  if (StartsWith(bytes, length, "GIF8", 4) || StartsWith(bytes, length, "\xFF\xD8\xFF", 3) ||
      StartsWith(bytes, length, "\x89PNG", 4) || StartsWith(bytes, length, "BM", 2))
    return false;
  size_t i = 0;
  // A UTF-8 byte-order mark and blank space may come before the first tag.
  if (StartsWith(bytes, length, "\xEF\xBB\xBF", 3)) i = 3;
  while (i < length &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i + 1 >= length || bytes[i] != '<') return false;
  const BYTE next = bytes[i + 1];
  return next == '!' || next == '?' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

bool DownloadImage(CMapImage* map, const SYSTEMTIME& localTime, BYTE* unchanged, bool force,
                   const Deadline& runDeadline) {
  if (!map) return false;
  map->SetDownloadedLength(0);
  if (!map->IsEnabledWithURL() || map->IsDone()) return false;
  BYTE notNewer = 0;
  if (unchanged) *unchanged = 0;

  const SharedString address = ExpandedAddress(map, localTime);
  // A map's address may come from a settings or location file: only web and file-transfer
  // addresses are fetched, never a file of the device.
  if (!IsMapAddressAllowed(address.GetText(), u"DownloadImage")) return false;
  if (!ReadImageFileTime(map, nullptr, map->GetAnimateCurrent())) ForgetImageCRC(map);

  CDownloadHandler handler;
  CUpdaterFetchRequest request(runDeadline);
  request.expectedSize = GetLastDownloadSize(map);
  if (!force) {
    request.newerThan = &map->GetImageTime();
    request.notNewer = &notNewer;
  }
  CUpdaterFetchResult fetched;
  bool result = false;
  if (FetchWithUpdaterSettings(&handler, address.GetText(), request, &fetched) &&
      !IsDownloadAborted()) {
    const DWORD length = fetched.length;
    map->SetDownloadedLength((int)length);
    StoreLastDownloadSize(map);
    std::vector<BYTE> head(length < 64 ? length : 64);
    for (size_t i = 0; i < head.size(); ++i) head[i] = (BYTE)(fetched.page[i] & 0xFF);
    if (IsMarkupNotImage(head.data(), head.size())) {
      LogMessage(u"DownloadImage - download contains text - NOT processing!");
      return false;
    }
    if (CheckAndStoreImageCRC(map, fetched.page.get(), length)) {
      LogMessage(u"Existing image has the same checksum - not processing");
      notNewer = 1;
    } else if (EnoughMemoryFor(length)) {
      result = ProcessDownload(map, address, std::move(fetched.page), length);
    }
  }
  if (unchanged) *unchanged = notNewer;
  return notNewer ? true : result;
}

bool UpdateMapImage(CMapImage* map, const SYSTEMTIME& localTime, bool force,
                    const Deadline& runDeadline) {
  if (!map) return false;
  if (map->m_StaticImage && !map->m_Animate && !force) {
    SharedString name;
    map->GetImageFileName(name, nullptr, nullptr, u"jpg", -1);
    if (!name.IsEmpty() && FileExists(name)) {
      LogMessage(u"%s - static image exists - not downloading again", map->m_URL.GetText());
      return true;
    }
    RenewOldTileURL(map);
  }
  BYTE unchanged = 0;
  const bool result = DownloadImage(map, localTime, &unchanged, force, runDeadline);
  return result && !IsDownloadAborted();
}
