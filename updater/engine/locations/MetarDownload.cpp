// One station's reports from the METAR sources. The station's flags (decoded, busy, failed) are
// changed only under the process-wide station lock; they keep two threads from fetching the same
// station and make every station of every location decoded at most once per run.
#include "updater/engine/locations/MetarDownload.h"

#include <memory>
#include <string>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "platform/text/wtext.h"
#include "updater/engine/download/DownloadHandler.h"
#include "updater/engine/download/UpdaterFetch.h"
#include "updater/engine/download/DownloadOptions.h"
#include "updater/engine/locations/WeatherFeed.h"
#include "updater/engine/abort/UpdaterAbort.h"
#include "updater/engine/download/PageText.h"
#include "updater/sources/metar/MetarDecoder.h"
#include "updater/sources/metar/MetarStationLock.h"

namespace {

struct CMetarSource {
  LPCWSTR prefix;       // empty: any station
  LPCWSTR setting;      // the host's setting
  LPCWSTR defaultHost;
  LPCWSTR path;         // "%s" is the station code
  DWORD expected;
};

// The services that answer today: the aviation weather data service's API (the METAR with the
// station's TAF, then the TAF query) and the national weather service's file of each station's
// latest report (a date line, then the report). The services of the national page of all Swiss
// stations and of the report script are gone and have left the table.
const CMetarSource kSources[kMetarSourceCount] = {
    {u"", METAR_SERVER_AVIATION_DATA, u"https://aviationweather.gov",
     u"/api/data/metar?ids=%s&format=raw&taf=true", 2000},
    {u"", METAR_SERVER_STATION_FILES, u"https://tgftp.nws.noaa.gov",
     u"/data/observations/metar/stations/%s.TXT", 200},
    {u"", METAR_SERVER_AVIATION_DATA, u"https://aviationweather.gov",
     u"/api/data/taf?ids=%s&format=raw", 2000},
};

constexpr float kStaleCurrentHours = 3.0f;

// A station code in an address: everything but letters and digits percent-encoded.
SharedString EncodeCode(LPCWSTR code) {
  std::u16string out;
  std::string bytes = nvtext::ToUtf8(code);
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      WCHAR hex[4];
      swprintf(hex, 4, u"%%%02X", c);
      out += hex;
    }
  }
  return SharedString(out.c_str());
}

SharedString SourceHost(const CMetarSource& source) {
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, source.setting, &stored) && !stored.empty()) {
    while (!stored.empty() && stored.back() == u'/') stored.pop_back();
    return SharedString(stored.c_str());
  }
  return SharedString(source.defaultHost);
}

bool Stopped(const CStopFlag* stop) { return (stop && stop->IsSet()) || IsDownloadAborted(); }

// The station's report from the first source is older than current conditions allow: the next
// sources may have a fresher one. Only the station being fetched counts; the location's current
// conditions may come from another of its stations, whose age says nothing about this one.
bool StationReportStale(CWeatherForecast* location, int index) {
  CAutoLock lock(&location->m_Lock);
  const CWeatherRecord* report = location->GetStationRecord(index);
  if (!report) return false;
  SYSTEMTIME now;
  GetSystemTime(&now);
  return DiffHours(&now, &report->Time) > kStaleCurrentHours;
}

// A page of plain text keeps its line ends and "=" report ends as they are; the decoder needs them
// as tokens of their own, as the HTML conversion makes them.
std::unique_ptr<WCHAR[]> SeparateLineBreaks(const WCHAR* text, int length, int* outLength) {
  int breaks = 0;
  for (int i = 0; i < length; ++i) breaks += text[i] == u'\r' || text[i] == u'\n' || text[i] == u'=';
  std::unique_ptr<WCHAR[]> out(new WCHAR[length + 2 * breaks + 1]);
  int n = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] == u'\r' || text[i] == u'\n' || text[i] == u'=') {
      out[n++] = u' ';
      out[n++] = u'\n';
      out[n++] = u' ';
    } else {
      out[n++] = text[i];
    }
  }
  out[n] = 0;
  *outLength = n;
  return out;
}

// The text of the row's page after HTML removal, or null.
std::unique_ptr<WCHAR[]> FetchRow(CWeatherFeed* feed, CDownloadHandler* handler, int row,
                                  LPCWSTR code, CStopFlag* stop, DWORD* status, int* length) {
  DWORD expected = 0;
  SharedString url = GetMetarSourceURL(row, code, &expected);
  if (url.IsEmpty()) return nullptr;
  CUpdaterFetchRequest request;
  request.expectedSize = expected;
  request.runInline = true;
  request.stop = stop;
  CUpdaterFetchResult fetched;
  const bool ok = FetchWithUpdaterSettings(handler, url, request, &fetched);
  *status = fetched.status;
  std::unique_ptr<WCHAR[]> page = std::move(fetched.page);
  const DWORD size = fetched.length;
  if (!ok || page[0] == 0 || Stopped(stop)) return nullptr;
  feed->LastMetarStatus = static_cast<int>(*status);
  HtmlToText(page.get(), static_cast<int>(size), u"", u"\r\n=", code);
  return SeparateLineBreaks(page.get(), static_cast<int>(wcsnlen(page.get(), size)), length);
}

// Hands the text to the other enabled locations' stations of the same code that are neither
// decoded nor being fetched by their own thread.
void ShareText(CWeatherFeed* feed, LPCWSTR code, LPCWSTR text, int length, CStopFlag* stop) {
  CLocationListLock list;
  for (int i = 0; i < GetLocationCount() && !Stopped(stop); ++i) {
    CWeatherForecast* other = GetLocation(i);
    if (!other || other == feed->Owner || other->m_CityCode.IsEmpty() || !other->IsEnabled())
      continue;
    for (int s = 0; s < other->GetStationCount() && !Stopped(stop); ++s) {
      CStationRecord* station = other->GetStation(s);
      if (!station || !wcsstr(station->m_Code, code)) continue;
      {
        CAutoLock flags(GetMetarStationLock());
        if (station->m_Decoded || station->m_Busy) continue;
      }
      LoadMetar(*feed, other, code, text, length, s);
    }
  }
}

}  // namespace

SharedString GetMetarSourceURL(int row, LPCWSTR code, DWORD* expected) {
  SharedString url;
  if (row < 0 || row >= kMetarSourceCount || !code || !*code) return url;
  const CMetarSource& source = kSources[row];
  if (source.prefix[0] && _wcsnicmp(code, source.prefix, wcslen(source.prefix)) != 0) return url;
  SharedString host = SourceHost(source);
  SharedString path;
  path.Format(source.path, EncodeCode(code).GetText());
  url.Format(u"%s%s", host.GetText(), path.GetText());
  if (expected) *expected = source.expected;
  return url;
}

bool DownloadMETARForStation(CWeatherFeed* feed, CDownloadHandler* handler,
                             CStationRecord* station, int* result, CStopFlag* stop, int index) {
  if (!feed || !feed->Owner || !handler || !station) {
    if (result) *result = static_cast<int>(E_FAIL);
    return false;
  }
  int ownStatus = 0;
  if (!result) result = &ownStatus;
  {
    CAutoLock flags(GetMetarStationLock());
    if (station->m_Decoded || station->m_Busy) {
      *result = 200;
      return true;
    }
    station->m_Busy = 1;
  }
  WCHAR code[5];
  wcscpy(code, station->m_Code);

  std::unique_ptr<WCHAR[]> text;
  int length = 0;
  DWORD status = 0;
  for (int row = 0; row < kMetarSourceCount && !Stopped(stop); ++row) {
    std::unique_ptr<WCHAR[]> page = FetchRow(feed, handler, row, code, stop, &status, &length);
    if (!page) continue;
    if (LoadMetar(*feed, feed->Owner, code, page.get(), length, index) < 0 || Stopped(stop)) continue;
    if (row == 0 && StationReportStale(feed->Owner, index)) continue;
    text = std::move(page);
    break;
  }
  if (IsDownloadAborted() && stop) stop->Set();
  if (!text || Stopped(stop)) {
    if (!(stop && stop->IsSet())) {
      CAutoLock flags(GetMetarStationLock());
      station->m_Busy = 0;
      station->m_Failed = 1;
    }
    feed->LastMetarStatus = static_cast<int>(status);
    *result = static_cast<int>(status);
    return false;
  }
  *result = 200;
  ShareText(feed, code, text.get(), length, stop);
  {
    CAutoLock flags(GetMetarStationLock());
    station->m_Busy = 0;
  }
  return true;
}
