// The place archive's positions held in memory: the country list and every country's places,
// read from locations.spd once per process and read again only when the archive file changes
// (another size or time, or another DataPath). Naming the nearest place of each quake of a feed
// of a thousand would otherwise decrypt the archive ten times a quake.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A line of CountryPositions.txt: "NAME,XXXXX lon,lat,...", the five characters after the first
// "," not read. The name is upper-cased.
struct CPlaceCountryLine {
  std::string name;
  int country = -1;  // the name's place in CPlaceIndex::countryNames
  float longitude = 0.0f;  // West-positive
  float latitude = 0.0f;
};

// A line of a country's entry: "name, CODE1234,lon,lat,offset,elevation,time-zone id".
struct CPlacePlaceLine {
  std::string name;
  std::string code;
  float longitude = 0.0f;  // West-positive
  float latitude = 0.0f;
  float offset = 0.0f;
  int elevation = 0;
  int timeZoneId = -1;
};

bool ParsePlaceCountryLine(const std::string& line, CPlaceCountryLine* out);
bool ParsePlacePlaceLine(const std::string& line, CPlacePlaceLine* out);

struct CPlaceIndex {
  // In the order of CountryPositions.txt; a large country has a line per region.
  std::vector<CPlaceCountryLine> countries;
  // Each country's name once, in the order of its first line.
  std::vector<std::string> countryNames;
  // By the upper-cased entry name without its extension, in archive order within each entry.
  std::unordered_map<std::string, std::vector<CPlacePlaceLine>> places;

  // The places of the country (compared without regard to case); null when it has no entry.
  [[nodiscard]] const std::vector<CPlacePlaceLine>* PlacesOf(const std::string& country) const;
};

// The index of the current archive, shared and never changed once made (so callers on several
// threads may hold it while another reads a changed archive); null when the archive is missing
// (logged as "Missing data file %s") or its country list cannot be read.
[[nodiscard]] std::shared_ptr<const CPlaceIndex> CurrentPlaceIndex();
