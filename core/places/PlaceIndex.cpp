// The place archive's positions in memory (see PlaceIndex.h).
#include "core/places/PlaceIndex.h"

#include <cstdio>
#include <mutex>

#include "core/base/StoredValues.h"
#include "core/log/DebugLog.h"
#include "core/places/PlaceArchive.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/files/files.h"

namespace {

// What tells one archive file from another without reading it.
struct ArchiveIdentity {
  std::u16string path;
  DWORD sizeLow = 0, sizeHigh = 0;
  FILETIME written = {};

  bool operator==(const ArchiveIdentity& o) const {
    return path == o.path && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh &&
           written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime;
  }
};

// Takes size and time from the directory entry, so the check before each question does not open
// the archive. The identity is filled only when the file is found.
bool IdentifyArchive(ArchiveIdentity* identity) {
  const SharedString path = PlaceArchivePath();
  WIN32_FIND_DATAW found = {};
  const HANDLE find = FindFirstFileW(path.GetText(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  identity->path = path.GetText();
  identity->sizeLow = found.nFileSizeLow;
  identity->sizeHigh = found.nFileSizeHigh;
  identity->written = found.ftLastWriteTime;
  return true;
}

// Reads the country list first and then every entry through one open archive. Without the list
// there is no index at all, since searches by position start from it.
std::shared_ptr<const CPlaceIndex> ReadIndex() {
  CPlaceArchive archive;
  if (!archive.Open()) return nullptr;
  auto index = std::make_shared<CPlaceIndex>();
  std::unordered_map<std::string, int> numbers;
  const bool listed = archive.ReadCountryList([&](const std::string& line) {
    CPlaceCountryLine country;
    if (!ParsePlaceCountryLine(line, &country)) return true;
    // A new name gets the next free number, which is the index its push_back is about to take; a
    // repeated name gets the number it already has. Lines for NORWAY, CANADA, CANADA are numbered
    // 0, 1, 1.
    const auto [at, added] = numbers.try_emplace(country.name, (int)index->countryNames.size());
    if (added) index->countryNames.push_back(country.name);
    country.country = at->second;
    index->countries.push_back(std::move(country));
    return true;
  });
  if (!listed) return nullptr;
  (void)archive.ReadCountryEntries("", [&](const std::string& entry, const std::string& line) {
    CPlacePlaceLine place;
    if (ParsePlacePlaceLine(line, &place))
      index->places[UpperCaseAscii(entry)].push_back(std::move(place));
    return true;
  });
  return index;
}

}  // namespace

bool ParsePlaceCountryLine(const std::string& line, CPlaceCountryLine* out) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos || line.size() <= comma + 1 + 5 + 1) return false;
  double lon = 0.0, lat = 0.0;
  size_t used = 0;
  // In "NORWAY,XXXXX 10,62" the comma is at 6, the five skipped characters are at 7 to 11 and the
  // numbers start at 12. The length check above keeps this offset inside the line.
  const char* numbers = line.c_str() + comma + 6;
  if (ScanRealNumbers(numbers, "%", -kMaxLongitude, kMaxLongitude, {&lon}, &used) != 1 ||
      ScanRealNumbers(numbers + used, ",%", -kMaxLatitude, kMaxLatitude, {&lat}) != 1)
    return false;
  out->name = UpperCaseAscii(line.substr(0, comma));
  out->longitude = (float)lon;
  out->latitude = (float)lat;
  return true;
}

// In "name, CODE1234,lon" the comma is at 4, the code starts at 6 after the blank, and the numbers
// start at 14 with their comma. Name and code are set before the numbers are checked, so after
// false the output may be half filled; callers pass a fresh one for each line.
bool ParsePlacePlaceLine(const std::string& line, CPlacePlaceLine* out) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  size_t at = comma + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  if (line.size() < at + 8) return false;
  out->name = line.substr(0, comma);
  out->code = line.substr(at, 8);
  int elevation = 0, zone = -1;
  double lon = 0.0, lat = 0.0, offset = 0.0;
  const char* numbers = line.c_str() + at + 8;
  size_t used = 0, more = 0;
  // Each scan runs only if all before it succeeded, and starts where the last one ended. The step
  // forward by used happens before the call stores the next length in it.
  int read = ScanRealNumbers(numbers, ",%", -kMaxLongitude, kMaxLongitude, {&lon}, &used);
  if (read == 1) read += ScanRealNumbers(numbers += used, ",%", -kMaxLatitude, kMaxLatitude, {&lat}, &used);
  if (read == 2) read += ScanRealNumbers(numbers += used, ",%", -kMaxTimezoneHours, kMaxTimezoneHours, {&offset}, &used);
  if (read == 3) read += ScanWholeNumbers(numbers += used, ",%", -(long long)kMaxElevation, (long long)kMaxElevation, {&elevation}, &more);
  if (read == 4) read += ScanWholeNumbers(numbers + more, ",%", INT_MIN, INT_MAX, {&zone});
  // Longitude, latitude and offset are required. Elevation and time zone may be missing, and an
  // unreadable elevation also leaves the zone unread.
  if (read < 3) return false;
  out->longitude = (float)lon;
  out->latitude = (float)lat;
  out->offset = (float)offset;
  out->elevation = read >= 4 ? elevation : 0;
  out->timeZoneId = read >= 5 && zone >= 0 ? zone : -1;
  return true;
}

// The pointer leads into the index and is valid only while the caller holds it. An entry without a
// single readable line has no key in the map, so it gives null too.
const std::vector<CPlacePlaceLine>* CPlaceIndex::PlacesOf(const std::string& country) const {
  const auto found = places.find(UpperCaseAscii(country));
  return found == places.end() ? nullptr : &found->second;
}

std::shared_ptr<const CPlaceIndex> CurrentPlaceIndex() {
  static std::mutex lock;
  static ArchiveIdentity readFrom;
  static std::shared_ptr<const CPlaceIndex> index;
  ArchiveIdentity identity;
  if (!IdentifyArchive(&identity)) {
    LogMessage(u"Missing data file %s", PlaceArchivePath().GetText());
    return nullptr;
  }
  // Held through the whole read, so threads that ask at the same time wait for one read instead of
  // each doing their own.
  std::lock_guard<std::mutex> hold(lock);
  if (index && identity == readFrom) return index;
  // An archive that cannot be read (a wrong password setting, a damaged file) is tried again by
  // the next question rather than remembered as empty.
  index = ReadIndex();
  // The identity was taken before the read. If the file changes during it, the next question sees
  // a difference and reads again.
  readFrom = identity;
  return index;
}
