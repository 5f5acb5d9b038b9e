/*
 * Reads countries and their places out of the place archive, opening it anew for each call. The
 * archive's byte strings are turned into UTF-16 on the way out. A country's lines go one at a time
 * through ParsePlaceListLine, and those that split into name and code are collected, then sorted
 * by name.
 */
#include "settings/locations/PlaceSearch.h"

#include <algorithm>

#include "core/signalling/Verify.h"
#include "core/places/PlaceArchive.h"
#include "platform/locale/locale.h"

namespace {

constexpr size_t kCodeLength = 8;

std::u16string Wide(const std::string& text) {
  const SharedString wide = FromArchiveText(text);
  return wide.IsEmpty() ? std::u16string() : std::u16string(wide.GetText());
}

}  // namespace

// Splits at the first comma: "Bergen, ABCD1234" has it at 6, the blank at 7 is skipped, and the
// eight characters from 8 on become the code. A line that ends right after its comma gives an
// empty code and still true; without a comma the entry stays untouched.
bool ParsePlaceListLine(const std::string& line, CPlaceListEntry* entry) {
  NV_VERIFY(entry != nullptr);
  const size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  size_t at = comma + 1;
  while (at < line.size() && line[at] == ' ') ++at;
  entry->name = Wide(line.substr(0, comma));
  entry->code = Wide(line.substr(at, kCodeLength));
  return true;
}

std::vector<std::u16string> ListPlaceCountries() {
  std::vector<std::u16string> countries;
  CPlaceArchive archive;
  std::vector<std::string> names;
  if (!archive.Open() || !archive.ListCountries(&names)) return countries;
  for (const std::string& name : names) countries.push_back(Wide(name));
  std::sort(countries.begin(), countries.end());
  return countries;
}

bool ListCountryPlaces(LPCWSTR country, std::vector<CPlaceListEntry>* places) {
  NV_VERIFY(places != nullptr);
  places->clear();
  // An empty country would read every entry.
  if (!country || !*country) return false;
  CPlaceArchive archive;
  if (!archive.Open()) return false;
  bool found = false;
  (void)archive.ReadCountryEntries(ToArchiveText(country),
                                   [&](const std::string&, const std::string& line) {
                                     // Set before the line is parsed, so a country whose lines all
                                     // lack a comma still gives true, with an empty list.
                                     found = true;
                                     CPlaceListEntry entry;
                                     if (ParsePlaceListLine(line, &entry))
                                       places->push_back(std::move(entry));
                                     return true;
                                   });
  // The archive keeps a country's places in no particular order; a person looks a place up by
  // its name. Places of one name keep the archive's order.
  std::stable_sort(places->begin(), places->end(), [](const CPlaceListEntry& a, const CPlaceListEntry& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.name.c_str(), -1, b.name.c_str(), -1) ==
           CSTR_LESS_THAN;
  });
  return found;
}
