// The place archive's searches (see PlaceDatabase.h). Lines are "name, CODE1234,lon,lat,offset,
// elevation,time-zone id" in a country's entry and "NAME,XXXXX lon,lat,..." in
// CountryPositions.txt, where the five characters after the first "," are not read.
#include "core/places/PlaceDatabase.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/locations/GeoHelpers.h"
#include "core/log/DebugLog.h"
#include "core/text/TextBasics.h"
#include "platform/kernel/kernel.h"
#include "platform/text/wtext.h"
#include "core/places/PlaceArchive.h"
#include "core/places/PlaceIndex.h"

namespace {

// Stands for an empty slot in NearestCountries. It is larger than any distance on Earth (at most
// about 20,000 km), so a real line always sorts in front of it.
const float kFarAway = 99999.9f;
const float kNearestLimitKm = 1000.0f;
const int kCountriesTried = 8;

float Distance(float latitude1, float longitude1, float latitude2, float longitude2) {
  float distance = 0.0f;
  CalculateDistanceAndBearing(latitude1, longitude1, latitude2, longitude2, &distance, nullptr);
  return distance;
}

// The country is left unset, because a place line does not carry it. Callers that promise a
// country fill it in themselves.
void TakePlace(const CPlacePlaceLine& place, float distance, CPlaceMatch* match) {
  match->code = FromArchiveText(place.code);
  match->name = FromArchiveText(place.name);
  match->distance = distance;
  match->latitude = place.latitude;
  match->longitude = place.longitude;
  match->offset = place.offset;
  match->elevation = place.elevation;
  match->timeZoneId = place.timeZoneId;
}

// A list entry at 0,0 has no position of its own (nothing but sea lies there): it would be the
// nearest place of everything in the Gulf of Guinea, so searches by position pass it over.
bool HasKnownPosition(float latitude, float longitude) {
  return latitude != 0.0f || longitude != 0.0f;
}

// Walks the country's places and keeps the nearest one. The match is written only on success, so
// callers can rely on its old content after false. Of two places equally far away the first in the
// archive wins, and one at exactly 1000 km is already too far.
bool NearestInIndex(const CPlaceIndex& index, const std::string& country, float latitude,
                    float longitude, CPlaceMatch* match) {
  // An empty country finds nothing here, while for ReadCountryEntries it means every entry.
  const std::vector<CPlacePlaceLine>* places = country.empty() ? nullptr : index.PlacesOf(country);
  if (!places) return false;
  float best = 100000000.0f;
  const CPlacePlaceLine* nearest = nullptr;
  for (const CPlacePlaceLine& place : *places) {
    if (!HasKnownPosition(place.latitude, place.longitude)) continue;
    const float distance = Distance(latitude, longitude, place.latitude, place.longitude);
    if (distance < best) {
      best = distance;
      nearest = &place;
    }
  }
  if (best >= kNearestLimitKm || !nearest || nearest->code.empty()) return false;
  TakePlace(*nearest, best, match);
  return true;
}

// The count countries nearest the position, nearest first, each once at its nearest line.
void NearestCountries(const CPlaceIndex& index, float latitude, float longitude,
                      std::vector<SharedString>* names, int count) {
  // The callers must pass a count of at least 1: a negative one would turn into a huge size here.
  const size_t slots = static_cast<size_t>(count);
  // The two vectors run in parallel: slot i holds a distance and the country it belongs to, sorted
  // nearest first. Each erase, insert, push and pop below is done to both, so they keep the same
  // length.
  std::vector<float> distances(slots, kFarAway);
  std::vector<int> nearest(slots, -1);
  for (const CPlaceCountryLine& line : index.countries) {
    if (!HasKnownPosition(line.latitude, line.longitude)) continue;
    const float distance = Distance(latitude, longitude, line.latitude, line.longitude);
    // A large country has a line per region: it counts once, at its nearest.
    for (size_t i = 0; i < slots; ++i) {
      // This slot is at least as near as the line. If it belongs to the same country the line adds
      // nothing, otherwise the next slot is tried. On equal distances the earlier line stays in
      // front.
      if (distances[i] <= distance) {
        if (nearest[i] == line.country) break;
        continue;
      }
      // The country may already hold this slot or one behind it with a farther line, which has to
      // go first or it would take two slots. With A 100, B 300, C 500 and a new line B 200, the
      // old B is removed, an empty slot is added at the end, and the insert gives A 100, B 200, C
      // 500. Without the removal C would drop out.
      for (size_t k = i; k < slots; ++k) {
        if (nearest[k] != line.country) continue;
        distances.erase(distances.begin() + static_cast<long>(k));
        distances.push_back(kFarAway);
        nearest.erase(nearest.begin() + static_cast<long>(k));
        nearest.push_back(-1);
        break;
      }
      distances.insert(distances.begin() + static_cast<long>(i), distance);
      distances.pop_back();
      nearest.insert(nearest.begin() + static_cast<long>(i), line.country);
      nearest.pop_back();
      break;
    }
  }
  // The list always gets count names. Slots that no country filled stay empty strings, which
  // callers have to skip.
  names->assign(slots, SharedString());
  for (size_t i = 0; i < slots; ++i)
    if (nearest[i] >= 0) (*names)[i] = FromArchiveText(index.countryNames[static_cast<size_t>(nearest[i])]);
}

}  // namespace

bool FindCountriesNearPosition(float latitude, float longitude, std::vector<SharedString>* names,
                               int count) {
  if (!names || count < 1) return false;
  const std::shared_ptr<const CPlaceIndex> index = CurrentPlaceIndex();
  if (!index) return false;
  LogMessage(u"SearchForBestCountriesForThisPosition");
  NearestCountries(*index, latitude, longitude, names, count);
  Sleep(0);
  return true;
}

bool FindNearestCityInCountry(LPCWSTR country, float latitude, float longitude,
                              CPlaceMatch* match) {
  if (!country || !*country || !match) return false;
  // Holding the shared pointer keeps the index alive during the search, even if another thread
  // replaces the current one meanwhile.
  const std::shared_ptr<const CPlaceIndex> index = CurrentPlaceIndex();
  return index && NearestInIndex(*index, ToArchiveText(country), latitude, longitude, match);
}

// Works in two steps: the country list picks the candidates, then the places themselves decide. A
// country whose reference position is 300 km away but has a place at 40 km beats one at 200 km
// whose nearest place is at 90 km.
bool FindNearestLocationToPosition(float latitude, float longitude, CPlaceMatch* match) {
  if (!match) return false;
  const std::shared_ptr<const CPlaceIndex> index = CurrentPlaceIndex();
  if (!index) return false;
  std::vector<SharedString> countries;
  NearestCountries(*index, latitude, longitude, &countries, kCountriesTried);
  float best = 1e12f;
  // The best result is gathered in a local, so the caller's match stays untouched when no country
  // has a place in range.
  CPlaceMatch nearest;
  for (const SharedString& country : countries) {
    if (country.IsEmpty()) continue;
    CPlaceMatch tried;
    if (!NearestInIndex(*index, ToArchiveText(country.GetText()), latitude, longitude, &tried))
      continue;
    if (tried.distance < best) {
      best = tried.distance;
      nearest = tried;
      nearest.country.Set(country.GetText());
    }
  }
  if (nearest.code.IsEmpty()) return false;
  *match = nearest;
  return true;
}

namespace {

// A name as people type it: capitals, and the accented Latin letters of the place list's code
// page as their plain letters.
std::u16string NameKey(std::u16string_view name) {
  // Plain letters of U+00C0 to U+00FF; '*' marks the signs that have none.
  static const char kPlain[] =
      "AAAAAAACEEEEIIII"
      "DNOOOOO*OUUUUYTS"
      "AAAAAAACEEEEIIII"
      "DNOOOOO*OUUUUYTY";
  std::u16string key;
  for (char16_t c : name) {
    // One character becomes one character, so the key keeps the name's length until it is trimmed.
    // U+00E9 has index 41 in the table and becomes E, while U+00D7 has index 23, meets the '*' and
    // stays as it is.
    if (c >= 0xC0 && c <= 0xFF && kPlain[c - 0xC0] != '*') c = (char16_t)kPlain[c - 0xC0];
    // Only ASCII goes through toupper. Characters above U+00FF pass unchanged and must match
    // exactly.
    key.push_back(c < 0x80 ? (char16_t)std::toupper((int)c) : c);
  }
  return TrimmedWhiteSpace(key);
}

}  // namespace

bool FindPlaceByName(LPCWSTR name, CPlaceMatch* match) {
  if (!name || !match) return false;
  const std::u16string wanted = NameKey(name);
  if (wanted.empty()) return false;
  CPlaceArchive archive;
  if (!archive.Open()) return false;
  bool found = false;
  // The walk's own result is not used: it is false when the visitor stopped it, which here means a
  // place was found. The flag found carries the answer instead.
  archive.ReadCountryEntries(
      std::string(), [&](const std::string& entryCountry, const std::string& line) {
        CPlacePlaceLine place;
        // Returning true moves on to the next line, so a line that cannot be parsed is skipped and
        // does not end the search.
        if (!ParsePlacePlaceLine(line, &place)) return true;
        const SharedString placeName = FromArchiveText(place.name);
        if (NameKey(placeName.GetText()) != wanted) return true;
        // No position was asked about, so the distance is 0.
        TakePlace(place, 0.0f, match);
        match->country = FromArchiveText(entryCountry);
        found = true;
        return false;
      });
  return found;
}

bool LookupLocationInDatabase(LPCWSTR country, LPCWSTR code, CPlaceMatch* match) {
  if (!code || !*code || !match) return false;
  CPlaceArchive archive;
  if (!archive.Open()) return false;
  LogMessage(u"SearchForLocation");
  // A parsed code is always exactly eight characters long, so a shorter or longer code, or one
  // with blanks around it, matches nothing.
  const std::string wanted = UpperCaseAscii(ToArchiveText(code));
  bool found = false;
  archive.ReadCountryEntries(
      ToArchiveText(country ? country : u""),
      [&](const std::string& entryCountry, const std::string& line) {
        CPlacePlaceLine place;
        if (!ParsePlacePlaceLine(line, &place) || UpperCaseAscii(place.code) != wanted) return true;
        TakePlace(place, 0.0f, match);
        match->country = FromArchiveText(entryCountry);
        found = true;
        return false;
      });
  return found;
}
