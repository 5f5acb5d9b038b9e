// The place archive as the location editor offers it: the list of its countries, and a
// country's places with their codes, for the user to pick the location from. The details of one
// place (position, time zone) are the updater's look-ups by code.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

struct CPlaceListEntry {
  std::u16string name;
  // The place's location code: the 8 characters after the name's comma and its blanks (fewer
  // when the line ends sooner).
  std::u16string code;
};

// The countries of the archive, sorted by their UTF-16 texts; empty without an archive.
[[nodiscard]] std::vector<std::u16string> ListPlaceCountries();

// The country's places in the order of its lines (lines without a comma are skipped). False
// when the archive or the country's entry is missing.
[[nodiscard]] bool ListCountryPlaces(LPCWSTR country, std::vector<CPlaceListEntry>* places);

// One line of a country's entry; false for a line without a comma.
[[nodiscard]] bool ParsePlaceListLine(const std::string& line, CPlaceListEntry* entry);
