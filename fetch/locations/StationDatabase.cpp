// Reading the station archive. The station list is a text of fixed-column records separated by
// tabs or line ends; the archive is read whole into one buffer, entry by entry until the first
// ".TXT" entry opens. A device without the archive fetches it once into its root folder, through
// a private temporary file that must open with the password before it takes the archive's name.
#include "fetch/locations/StationDatabase.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "core/base/ProgramEnvironment.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationPatch.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/OutsideServices.h"
#include "core/registry/Registry.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "core/weather/StationRecord.h"
#include "platform/archive/unzip.h"
#include "platform/files/files.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "fetch/device/ClockSync.h"
#include "fetch/download/DownloadHandler.h"
#include "core/records/DownloadOptions.h"
#include "fetch/download/UpdaterFetch.h"
#include "fetch/download/VersionCheck.h"
#include "fetch/locations/StationChoice.h"
#include "fetch/locations/TimeZoneLookup.h"
#include "fetch/locations/WeatherFeed.h"
#include "fetch/notify/ShellNotifications.h"

namespace {

constexpr char kDefaultPassword[] = "hV3nQe8TzLw5RkYp2XcMs7BdGu4JfNa9";
constexpr WCHAR kArchiveName[] = u"ICAO.spd";
constexpr WCHAR kRootArchive[] = u"\\ICAO.spd";
constexpr WCHAR kArchivePath[] = u"/products/nimbova/citycodes/ICAO.spd";
constexpr WCHAR kAirportPath[] = u"/icao/%s.html";
constexpr WCHAR kDefaultArchiveServer[] = NV_DEFAULT_STATION_ARCHIVE_SERVER;
constexpr WCHAR kDefaultAirportServer[] = NV_DEFAULT_AIRPORT_INFO_SERVER;
constexpr int kRecordMax = 31;
constexpr int kRecordMin = 19;
constexpr float kMaxStationKm = 3000.0f;
// The shipped list holds about 150 KB; four times that is room for growth, not for a bomb.
constexpr unsigned long kStationListMaxBytes = 4ul * 160 * 1024;

// Set once this run has put a copy of the archive at the root; the end of the run deletes it.
std::atomic<bool> g_ArchiveCopied{false};

SharedString Setting(LPCWSTR name, LPCWSTR fallback) {
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, &stored) && !stored.empty())
    return SharedString(stored.c_str());
  return SharedString(fallback);
}

std::string Password() {
  std::u16string stored;
  if (RegReadString(HKEY_CURRENT_USER, NV_REGISTRY_KEY, STATION_ARCHIVE_PASSWORD, &stored) &&
      !stored.empty())
    return nvtext::ToUtf8(stored);
  return kDefaultPassword;
}

bool FileExists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

SharedString ArchivePath() {
  if (g_ArchiveCopied.load()) return SharedString(kRootArchive);
  SharedString path = DataPaths().m_DataPath;
  path.AppendPath(SharedString(kArchiveName));
  return path;
}

// A decimal integer of the field: blanks first, a sign, digits up to the field's end.
int FieldNumber(const char* record, int length, int from, int width) {
  char field[8] = {};
  int n = 0;
  for (int i = from; i < from + width && i < length && n < 7; ++i) field[n++] = record[i];
  int number = 0;
  size_t used = 0;
  (void)ScanLeadingWholeNumber(field, INT_MIN, INT_MAX, &number, &used);
  return number;
}

void SetAnsiCode(const char* text, int n, WCHAR* out, int size) {
  int i = 0;
  for (; i < n && i < size - 1 && text[i]; ++i) {
    WCHAR c = 0;
    MultiByteToWideChar(CP_ACP, 0, text + i, 1, &c, 1);
    out[i] = c;
  }
  out[i] = 0;
}

// Calls the visitor with each record of the archive's station list; false when the archive or
// its list could not be read. The visitor returns false to end the walk.
template <typename Visitor>
bool WalkStationList(LPCWSTR path, Visitor visit) {
  nvzip::unzFile archive = nvzip::unzOpen(path);
  if (!archive) return false;
  const std::string password = Password();
  bool read = false;
  unsigned long entries = 0;
  nvzip::unzGetGlobalInfo(archive, &entries);
  for (unsigned long e = 0; e < entries && !read; ++e) {
    if (e > 0 && nvzip::unzGoToNextFile(archive) != nvzip::UNZ_OK) break;
    char name[256] = {};
    unsigned long size = 0;
    if (nvzip::unzGetCurrentFileInfo(archive, name, sizeof name, &size) != nvzip::UNZ_OK) continue;
    for (char* c = name; *c; ++c)
      *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (!std::strstr(name, ".TXT")) continue;
    // The size is the archive's word, and the archive may have been downloaded: a list far
    // beyond any real one is refused before anything is set aside for it.
    if (size > kStationListMaxBytes) {
      LogMessage(u"WalkStationList - a station list of %ld bytes refused", (LONG)size);
      break;
    }
    std::unique_ptr<char[]> buffer(new char[size + 1024]);
    const unsigned long capacity = size + 1023;
    int total = -1;
    for (const char* key : {password.c_str(), static_cast<const char*>(nullptr)}) {
      const int opened = key ? nvzip::unzOpenCurrentFilePassword(archive, key)
                             : nvzip::unzOpenCurrentFile(archive);
      if (opened != nvzip::UNZ_OK) continue;
      total = 0;
      int got = 0;
      while (static_cast<unsigned long>(total) < capacity &&
             (got = nvzip::unzReadCurrentFile(archive, buffer.get() + total,
                                              static_cast<unsigned>(capacity - total))) > 0)
        total += got;
      const bool intact = nvzip::unzCloseCurrentFile(archive) == nvzip::UNZ_OK;
      if (got == 0 && intact) break;
      total = -1;
    }
    if (total < 0) continue;
    read = true;
    // Records are separated by tabs and line ends; a short piece is the end of the list.
    int start = 0;
    for (int i = 0; i <= total; ++i) {
      const char c = i < total ? buffer[i] : '\n';
      if (c != '\t' && c != '\n' && c != '\r') continue;
      int length = i - start;
      if (length > 0 && length < kRecordMin) break;
      if (length > 0 && !visit(buffer.get() + start, length < kRecordMax ? length : kRecordMax))
        break;
      start = i + 1;
    }
  }
  nvzip::unzClose(archive);
  return read;
}

// Writes the downloaded archive to a private file, checks that it opens with the password, and
// gives it the archive's name at the root.
bool StoreDownloadedArchive(const WCHAR* body, DWORD length) {
  WCHAR temp[64];
  swprintf(temp, 64, u"\\ICAO.spd.%lu.tmp", static_cast<unsigned long>(GetCurrentThreadId()));
  HANDLE file =
      CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The body is within the download engine's page limit.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
  for (DWORD i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(body[i]);
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.get(), length, &written, nullptr) && written == length;
  CloseHandle(file);
  // Checked under the temporary name: a damaged or foreign file never takes the archive's name.
  if (ok) ok = WalkStationList(temp, [](const char*, int) { return false; });
  // Another location's thread may have put its copy there first; either copy serves.
  if (ok && !MoveFileW(temp, kRootArchive)) ok = FileExists(kRootArchive);
  if (ok) g_ArchiveCopied.store(true);
  DeleteFileW(temp);
  if (!ok) LogMessage(u"FindICAOFromLocation - downloaded archive refused");
  return ok;
}

// Downloads one page with the updater's connection settings, stoppable with the feed's METAR
// downloads; counted in the download statistics. Null unless the server answered 200 with a body.
// The page ends by its time-out from its start and by its run's deadline, inline as it is.
std::unique_ptr<WCHAR[]> FetchPage(CWeatherFeed* feed, const SharedString& url, DWORD* length,
                                   const Deadline& runDeadline) {
  CDownloadHandler handler;
  CUpdaterFetchRequest request(runDeadline);
  request.runInline = true;
  request.stop = feed ? &feed->MetarStop : nullptr;
  CUpdaterFetchResult fetched;
  const bool ok = FetchWithUpdaterSettings(&handler, url, request, &fetched);
  *length = fetched.length;
  if (!ok) return nullptr;
  std::unique_ptr<WCHAR[]> page = std::move(fetched.page);
  return page;
}

bool FetchArchive(CWeatherFeed* feed, const Deadline& runDeadline) {
  SharedString url;
  url.Format(u"%s%s", Setting(STATION_ARCHIVE_SERVER, kDefaultArchiveServer).GetText(),
             kArchivePath);
  DWORD length = 0;
  std::unique_ptr<WCHAR[]> body = FetchPage(feed, url, &length, runDeadline);
  return body && StoreDownloadedArchive(body.get(), length);
}

// Inserts the station by distance: before the first entry further away, after equal ones.
void InsertNearest(CStationRecord* stations, int count, const CStationRecord& found) {
  for (int i = 0; i < count; ++i) {
    if (!(found.m_Distance < stations[i].m_Distance)) continue;
    for (int j = count - 1; j > i; --j) stations[j].Assign(stations[j - 1]);
    stations[i].Assign(found);
    return;
  }
}

// The text with its character references read: the named ones a page title uses ("&amp;",
// "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;") and the numbered ones ("&#233;", "&#xE9;").
// Anything else that begins with "&" stays as it is.
std::u16string DecodeCharacterReferences(std::u16string_view text) {
  static const struct {
    std::u16string_view name;
    char16_t character;
  } kNamed[] = {{u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
                {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u' '}};
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t semicolon = text[i] == u'&' ? text.find(u';', i + 1) : std::u16string_view::npos;
    // A reference is short; a lone "&" before a later ";" is text.
    if (semicolon == std::u16string_view::npos || semicolon - i > 10) {
      out.push_back(text[i]);
      continue;
    }
    const std::u16string_view name = text.substr(i + 1, semicolon - i - 1);
    long code = -1;
    if (name.size() > 1 && name[0] == u'#') {
      const bool hex = name[1] == u'x' || name[1] == u'X';
      const std::u16string_view digits = name.substr(hex ? 2 : 1);
      code = digits.empty() ? -1 : 0;
      for (char16_t c : digits) {
        const int digit = (c >= u'0' && c <= u'9')               ? c - u'0'
                          : hex && (c >= u'a' && c <= u'f')      ? c - u'a' + 10
                          : hex && (c >= u'A' && c <= u'F')      ? c - u'A' + 10
                                                                  : -1;
        if (digit < 0 || code > 0xFFFF) {
          code = -1;
          break;
        }
        code = code * (hex ? 16 : 10) + digit;
      }
      // A name holds characters of the basic plane; the rest, and the null, stay as written.
      if (code <= 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF)) code = -1;
    } else {
      for (const auto& named : kNamed)
        if (name == named.name) code = named.character;
    }
    if (code < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char16_t>(code));
    i = semicolon;
  }
  return out;
}

// The airport pages of one look-up, shared by the threads that fetch them.
struct AirportPages {
  CWeatherFeed* feed;
  const Deadline* deadline;
  const std::vector<std::u16string>* codes;
  std::vector<SharedString> names;
  std::atomic<size_t> next{0};
};

// Takes the next page not yet taken until none is left or the run's deadline has passed.
DWORD FetchAirportPages(LPVOID parameter) {
  AirportPages* pages = static_cast<AirportPages*>(parameter);
  for (;;) {
    const size_t i = pages->next.fetch_add(1);
    if (i >= pages->codes->size() || pages->deadline->Passed()) break;
    SharedString name;
    if (GetAirportNameFromWeb(pages->feed, (*pages->codes)[i].c_str(), &name, *pages->deadline))
      pages->names[i] = name;
  }
  return 0;
}

// How many pages of one step are fetched at once: the download threads the options allow.
size_t PagesAtOnce() {
  const CDownloadOptions& options = DownloadOptions();
  if (!options.m_MultiThreadedDownloads || options.m_MaximumDownloadThreads < 1) return 1;
  return static_cast<size_t>(options.m_MaximumDownloadThreads);
}

// The names of the stations of the codes (empty where none was found). The pages do not depend
// on each other: they are fetched side by side, all within the run's deadline, so that a slow
// airport server costs the look-up about one page's time-out per round of threads.
std::vector<SharedString> NameStationsSideBySide(CWeatherFeed* feed,
                                                 const std::vector<std::u16string>& codes,
                                                 const Deadline& runDeadline) {
  AirportPages pages{feed, &runDeadline, &codes, std::vector<SharedString>(codes.size()), {0}};
  std::vector<HANDLE> threads;
  const size_t wanted = std::min(PagesAtOnce(), codes.size());
  // The calling thread is one of them.
  for (size_t t = 1; t < wanted; ++t) {
    HANDLE thread = CreateThread(nullptr, 0, FetchAirportPages, &pages, 0, nullptr);
    if (thread) threads.push_back(thread);
  }
  FetchAirportPages(&pages);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return std::move(pages.names);
}

}  // namespace

bool ParseStationListRecord(const char* record, int length, CStationRecord* station) {
  if (!record || length < kRecordMin || record[0] == ' ') return false;
  if (length > kRecordMax) length = kRecordMax;
  double latitude = FieldNumber(record, length, 5, 2) + FieldNumber(record, length, 8, 2) / 60.0;
  if (record[10] != 'N') latitude = -latitude;
  double longitude = FieldNumber(record, length, 12, 3) + FieldNumber(record, length, 16, 2) / 60.0;
  if (record[18] != 'W') longitude = -longitude;
  SetAnsiCode(record, 4, station->m_Code, 5);
  if (length >= kRecordMax) {
    SetAnsiCode(record + 26, 5, station->m_SecondCode, 6);
  } else {
    station->m_SecondCode[0] = 0;
  }
  station->m_Latitude = static_cast<float>(latitude);
  station->m_Longitude = static_cast<float>(longitude);
  station->m_Elevation = static_cast<float>(FieldNumber(record, length, 20, 5));
  return true;
}

bool FindICAOFromLocation(CWeatherFeed* feed, float latitude, float longitude,
                          CStationRecord* stations, int count, const Deadline& runDeadline) {
  if (!stations || count <= 0) return false;
  if (!FileExists(ArchivePath()) && !FetchArchive(feed, runDeadline)) {
    LogMessage(u"FindICAOFromLocation - failed");
    return false;
  }
  CStationRecord found;
  bool read = WalkStationList(ArchivePath(), [&](const char* record, int length) {
    found.Reset();
    if (!ParseStationListRecord(record, length, &found)) return true;
    CalculateDistanceAndBearing(latitude, longitude, found.m_Latitude, found.m_Longitude,
                                &found.m_Distance, &found.m_Bearing);
    if (found.m_Distance < kMaxStationKm) InsertNearest(stations, count, found);
    return true;
  });
  if (!read) LogMessage(u"FindICAOFromLocation - failed");
  return read;
}

bool FindStationInArchive(LPCWSTR code, CStationRecord* station) {
  if (!code || !station || wcslen(code) != 4 || !FileExists(ArchivePath())) return false;
  bool found = false;
  CStationRecord listed;
  (void)WalkStationList(ArchivePath(), [&](const char* record, int length) {
    listed.Reset();
    if (!ParseStationListRecord(record, length, &listed) || wcscmp(listed.m_Code, code) != 0)
      return true;
    // A later record of the same code wins, as the list is read to its end.
    station->Assign(listed);
    found = true;
    return true;
  });
  return found;
}

bool FindAvailableICAOForLocation(CWeatherFeed* feed, const Deadline& runDeadline) {
  CWeatherForecast* location = feed ? feed->Owner : nullptr;
  if (!location) return false;
  LogMessage(u"FindAvailableICAOForLocation - starting");
  // What this search changes is stored over what is stored then: the person may rename the
  // location or untick its automatic update while the station pages load.
  const LocationValues before = LocationValues::Of(*location);
  if (!location->HasPosition()) {
    bool updated = false;
    UpdateLocationPositionAndTimezone(location, &runDeadline, &updated);
  }
  if (!location->HasPosition()) {
    LogMessage(
        u"FindAvailableICAOForLocation - Latitude/Longitude could not be configured - unable to "
        u"setup METAR/ICAO stations");
    return false;
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  const int count = location->m_MaxICAOStations;
  if (count <= 0) return false;
  std::unique_ptr<CStationRecord[]> stations(new CStationRecord[count]);
  for (int i = 0; i < count; ++i) stations[i].Reset();
  location->ClearICAOStations(true);

  bool result = false;
  if (FindICAOFromLocation(feed, static_cast<float>(location->m_Latitude),
                           static_cast<float>(location->m_Longitude), stations.get(), count,
                           runDeadline)) {
    std::vector<std::u16string> codes;
    {
      CAutoLock lock = location->Lock();
      for (int i = 0; i < count; ++i)
        if (stations[i].m_Code[0]) location->AddICAOStation(stations[i], true);
      for (int i = 0; i < location->GetStationCount(); ++i)
        if (CStationRecord* station = location->GetStation(i)) codes.push_back(station->m_Code);
    }
    std::vector<SharedString> names = NameStationsSideBySide(feed, codes, runDeadline);
    {
      // A station is named by its code: the person may have changed the list meanwhile.
      CAutoLock lock = location->Lock();
      for (int i = 0; i < location->GetStationCount(); ++i) {
        CStationRecord* station = location->GetStation(i);
        for (size_t n = 0; station && n < codes.size(); ++n) {
          if (names[n].IsEmpty() || codes[n] != station->m_Code) continue;
          station->m_Name = names[n];
          break;
        }
      }
    }
    LocationPatch patch = LocationPatch::Between(before, LocationValues::Of(*location));
    patch.TakeStations(*location);
    // The stations serve this run either way; the next run searches again when they were lost.
    const bool stored = location->StorePatch(patch);
    // Chosen once the stations are stored: the choice is stored by its station's code.
    DetermineTheBestCurrentConditions(feed, now);
    if (!stored) {
      LogMessage(u"FindAvailableICAOForLocation - ERROR - the stations were not stored");
    } else {
      // The programs that show the location read its stations again, as after a download: one
      // that loaded the location before they were stored would show none until restarted.
      BroadcastReload(location->m_Index);
    }
    result = true;
  }
  LogMessage(u"FindAvailableICAOForLocation - completed");
  return result;
}

bool CheckICAO(CWeatherForecast* location, const CStationRecord* station) {
  if (!location || !station) return false;
  LogMessage(u"CheckICAO - starting");
  if (!FileExists(ArchivePath())) {
    LogMessage(u"Unable to check ICAO - icao missing");
    return true;
  }
  bool seen = false, agrees = false;
  bool read = WalkStationList(ArchivePath(), [&](const char* record, int length) {
    CStationRecord listed;
    if (!ParseStationListRecord(record, length, &listed)) return true;
    if (wcscmp(listed.m_Code, station->m_Code) != 0) return true;
    seen = true;
    agrees = static_cast<int>(listed.m_Elevation) == static_cast<int>(station->m_Elevation) &&
             std::fabs(listed.m_Latitude - station->m_Latitude) * 100 < 1.0 &&
             std::fabs(listed.m_Longitude - station->m_Longitude) * 100 < 1.0;
    return false;
  });
  if (!read) {
    LogMessage(u"CheckICAO - failed");
    return false;
  }
  return seen && agrees;
}

bool ExtractAirportName(LPCWSTR page, SharedString* name) {
  if (!page || !name) return false;
  LPCWSTR title = wcsstr(page, u"<title>");
  if (!title) return false;
  title += 7;
  if (wcsncmp(title, u"404", 3) == 0) return false;
  LPCWSTR end = wcsstr(title, u"</title>");
  if (!end) return false;
  LPCWSTR begin = title;
  for (LPCWSTR p = wcsstr(title, u"Airport "); p && p < end; p = nullptr) begin = p + 8;
  const std::u16string text = DecodeCharacterReferences(std::u16string_view(begin, end - begin));
  name->Set(text.c_str());
  return true;
}

bool GetAirportNameFromWeb(CWeatherFeed* feed, LPCWSTR code, SharedString* name,
                           const Deadline& runDeadline) {
  if (!code || !*code || !name) return false;
  SharedString path, url;
  std::u16string encoded;
  for (const WCHAR* c = code; *c; ++c) {
    if (iswalnum(*c) && *c < 128) {
      encoded.push_back(*c);
    } else {
      WCHAR hex[4];
      swprintf(hex, 4, u"%%%02X", static_cast<unsigned>(*c & 0xFF));
      encoded += hex;
    }
  }
  path.Format(kAirportPath, encoded.c_str());
  url.Format(u"%s%s", Setting(AIRPORT_INFO_SERVER, kDefaultAirportServer).GetText(),
             path.GetText());
  DWORD length = 0;
  std::unique_ptr<WCHAR[]> page = FetchPage(feed, url, &length, runDeadline);
  return page && ExtractAirportName(page.get(), name);
}

void DeleteDownloadedStationArchive() {
  if (g_ArchiveCopied.exchange(false)) DeleteFileW(kRootArchive);
}
