// One station's reports from the METAR sources. The station's flags (decoded, busy, failed) are
// changed only under the process-wide station lock; they keep two threads from fetching the same
// station and make every station of every location decoded at most once per run.
#include "fetch/locations/MetarDownload.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/time/Calendar.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "fetch/abort/UpdaterAbort.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/PageText.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/metar/MetarDecoder.h"
#include "fetch/metar/MetarStationLock.h"

namespace {

struct CMetarSource {
  LPCWSTR prefix;   // empty: any station
  LPCWSTR setting;  // the host's setting
  LPCWSTR defaultHost;
  LPCWSTR path;  // "%s" is the station code
  DWORD expected;
};

// The services that answer today: the aviation weather data service's API (the METAR with the
// station's TAF, then the TAF query) and the national weather service's file of each station's
// latest report (a date line, then the report). The services of the national page of all Swiss
// stations and of the report script are gone and have left the table.
const CMetarSource kSources[kMetarSourceCount] = {
    {u"", METAR_SERVER_AVIATION_DATA, NV_DEFAULT_METAR_SERVER_AVIATION_DATA,
     u"/api/data/metar?ids=%s&format=raw&taf=true", 2000},
    {u"", METAR_SERVER_STATION_FILES, NV_DEFAULT_METAR_SERVER_STATION_FILES,
     u"/data/observations/metar/stations/%s.TXT", 200},
    {u"", METAR_SERVER_AVIATION_DATA, NV_DEFAULT_METAR_SERVER_AVIATION_DATA,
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
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, source.setting, &stored) &&
      !stored.empty()) {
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
  CAutoLock lock = location->Lock();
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
  for (int i = 0; i < length; ++i)
    breaks += text[i] == u'\r' || text[i] == u'\n' || text[i] == u'=';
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
                                  LPCWSTR code, CStopFlag* stop, const Deadline& runDeadline,
                                  DWORD* status, int* length) {
  DWORD expected = 0;
  SharedString url = GetMetarSourceURL(row, code, &expected);
  if (url.IsEmpty()) return nullptr;
  CUpdaterFetchRequest request(runDeadline);
  request.expectedSize = expected;
  request.runInline = true;
  request.stop = stop;
  CUpdaterFetchResult fetched;
  const bool ok = FetchWithUpdaterSettings(handler, url, request, &fetched);
  *status = fetched.status;
  std::unique_ptr<WCHAR[]> page = std::move(fetched.page);
  const DWORD size = fetched.length;
  if (!ok || page[0] == 0 || Stopped(stop)) return nullptr;
  feed->NoteMetarStatus(static_cast<int>(*status));
  HtmlToText(page.get(), static_cast<int>(size), u"", u"\r\n=", code);
  return SeparateLineBreaks(page.get(), static_cast<int>(wcsnlen(page.get(), size)), length);
}

// ---- The run's one request to the aviation data service ----------------------------------------
// The service asks for at most 100 requests a minute and one a minute per endpoint, and answers
// up to 400 reports a request: the first source is asked once for every station of the run (a
// METAR and a TAF of each, so 100 stations a request), and each station takes its lines of the
// answer. A station the run did not know of when it asked is asked alone.
constexpr size_t kStationsPerRequest = 100;

struct CAviationBatch {
  std::mutex lock;
  bool asked = false;
  int locationIndex = -1;                            // the run's one location, or -1 for all
  std::map<std::u16string, std::u16string> reports;  // station -> its lines
  std::vector<std::u16string> askedCodes;
  DWORD status = 0;
};

CAviationBatch& AviationBatch() {
  static CAviationBatch batch;
  return batch;
}

// The station a line of the raw answer belongs to: its first word after the report kind and
// its amendment words ("TAF AMD KJFK ...", "SPECI EGLL ..."). Empty for a continuation line.
std::u16string StationOfLine(const std::u16string& line) {
  if (line.empty() || line[0] == u' ' || line[0] == u'\t') return std::u16string();
  size_t at = 0;
  for (;;) {
    const size_t end = line.find(u' ', at);
    const std::u16string word =
        line.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    if (word != u"METAR" && word != u"SPECI" && word != u"TAF" && word != u"AMD" && word != u"COR")
      return word;
    if (end == std::u16string::npos) return std::u16string();
    at = end + 1;
  }
}

// Splits the raw answer into each station's lines, a TAF's continuation lines with it.
void SplitByStation(const WCHAR* page, DWORD length,
                    std::map<std::u16string, std::u16string>* reports) {
  const std::u16string text(page, wcsnlen(page, length));
  std::u16string station;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    const std::u16string owner = StationOfLine(line);
    if (!owner.empty()) station = owner;
    if (!station.empty() && !line.empty()) (*reports)[station] += line + u"\n";
    start = end + 1;
  }
}

// The codes of the stations of the run's locations, each once.
std::vector<std::u16string> StationsOfTheRun(int locationIndex, LPCWSTR code) {
  std::vector<std::u16string> codes{code};
  CLocationListLock list;
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || !location->IsEnabled() || (locationIndex >= 0 && i != locationIndex)) continue;
    CAutoLock lock = location->Lock();
    for (int s = 0; s < location->GetStationCount(); ++s) {
      const CStationRecord* station = location->GetStation(s);
      if (!station || !station->m_Code[0]) continue;
      const std::u16string other(station->m_Code);
      bool listed = false;
      for (const std::u16string& known : codes) listed = listed || known == other;
      if (!listed) codes.push_back(other);
    }
  }
  return codes;
}

// Asks the service for the stations, kStationsPerRequest at a time.
void AskForStations(CAviationBatch* batch, CDownloadHandler* handler,
                    const std::vector<std::u16string>& codes, CStopFlag* stop,
                    const Deadline& runDeadline) {
  const SharedString host = SourceHost(kSources[0]);
  for (size_t first = 0; first < codes.size() && !Stopped(stop); first += kStationsPerRequest) {
    std::u16string ids;
    const size_t last = std::min(codes.size(), first + kStationsPerRequest);
    for (size_t i = first; i < last; ++i) {
      if (i > first) ids += u",";
      ids += EncodeCode(codes[i].c_str()).GetText();
    }
    SharedString path;
    path.Format(kSources[0].path, ids.c_str());
    SharedString url;
    url.Format(u"%s%s", host.GetText(), path.GetText());
    CUpdaterFetchRequest request(runDeadline);
    request.expectedSize = kSources[0].expected * static_cast<DWORD>(last - first);
    request.runInline = true;
    request.stop = stop;
    CUpdaterFetchResult fetched;
    const bool ok = FetchWithUpdaterSettings(handler, url, request, &fetched);
    batch->status = fetched.status;
    if (Stopped(stop)) break;
    // Asked either way: after a refusal (a 429 among them) the stations are not asked one by one
    // at the same service, they go on to the next source.
    for (size_t i = first; i < last; ++i) batch->askedCodes.push_back(codes[i]);
    if (!ok || !fetched.page || fetched.page[0] == 0) {
      LogMessage(u"DownloadMETARForStation - the stations' reports did not come (%lu)",
                 static_cast<unsigned long>(fetched.status));
      continue;
    }
    SplitByStation(fetched.page.get(), fetched.length, &batch->reports);
  }
  LogMessage(u"DownloadMETARForStation - reports of %d stations asked for at once, %d answered",
             static_cast<int>(codes.size()), static_cast<int>(batch->reports.size()));
}

// The first source's text for the station from the run's one request; null (with *asked false)
// when the station was not among those asked, so that it is asked alone.
std::unique_ptr<WCHAR[]> FirstSourceFromBatch(CWeatherFeed* feed, CDownloadHandler* handler,
                                              LPCWSTR code, CStopFlag* stop,
                                              const Deadline& runDeadline, DWORD* status,
                                              int* length, bool* asked) {
  CAviationBatch& batch = AviationBatch();
  std::u16string lines;
  {
    std::lock_guard<std::mutex> hold(batch.lock);
    if (!batch.asked) {
      batch.asked = true;
      AskForStations(&batch, handler, StationsOfTheRun(batch.locationIndex, code), stop,
                     runDeadline);
    }
    *asked = false;
    for (const std::u16string& known : batch.askedCodes) *asked = *asked || known == code;
    *status = batch.status;
    const auto found = batch.reports.find(code);
    if (found != batch.reports.end()) lines = found->second;
  }
  if (!*asked || lines.empty() || Stopped(stop)) return nullptr;
  feed->NoteMetarStatus(static_cast<int>(*status));
  std::unique_ptr<WCHAR[]> page(new WCHAR[lines.size() + 1]);
  std::copy(lines.begin(), lines.end(), page.get());
  page[lines.size()] = 0;
  HtmlToText(page.get(), static_cast<int>(lines.size()), u"", u"\r\n=", code);
  return SeparateLineBreaks(page.get(), static_cast<int>(wcsnlen(page.get(), lines.size())),
                            length);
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

void StartMetarRun(int locationIndex) {
  CAviationBatch& batch = AviationBatch();
  std::lock_guard<std::mutex> hold(batch.lock);
  batch.asked = false;
  batch.locationIndex = locationIndex;
  batch.reports.clear();
  batch.askedCodes.clear();
  batch.status = 0;
}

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

bool DownloadMETARForStation(CWeatherFeed* feed, CDownloadHandler* handler, CStationRecord* station,
                             int* result, CStopFlag* stop, int index, const Deadline& runDeadline,
                             int* lastStatus) {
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
    bool asked = false;
    std::unique_ptr<WCHAR[]> page;
    if (row == 0)
      page = FirstSourceFromBatch(feed, handler, code, stop, runDeadline, &status, &length, &asked);
    if (!asked) page = FetchRow(feed, handler, row, code, stop, runDeadline, &status, &length);
    if (!page) continue;
    if (LoadMetar(*feed, feed->Owner, code, page.get(), length, index) < 0 || Stopped(stop))
      continue;
    if (row == 0 && StationReportStale(feed->Owner, index)) continue;
    text = std::move(page);
    break;
  }
  if (lastStatus) *lastStatus = static_cast<int>(status);
  if (IsDownloadAborted() && stop) stop->Set();
  if (!text || Stopped(stop)) {
    if (!(stop && stop->IsSet())) {
      CAutoLock flags(GetMetarStationLock());
      station->m_Busy = 0;
      station->m_Failed = 1;
    }
    feed->NoteMetarStatus(static_cast<int>(status));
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
