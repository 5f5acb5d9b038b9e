// The place archive "locations.spd" as a stream of text lines: one open archive per question,
// its entries read in 40960-byte chunks through a fixed line buffer and never held whole, with
// the archive's password (a setting) and one retry without it when a read fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/archive/unzip.h"
#include "platform/base/types.h"

// The setting that holds the archive's password, and its built-in value.
#define PLACE_ARCHIVE_PASSWORD_SETTING u"PlaceArchivePassword"
#define PLACE_ARCHIVE_PASSWORD_DEFAULT u"Tq7vWmR2pLx9KdNe4HsYb8CuFj3GaZo6"

class CPlaceArchive {
 public:
  CPlaceArchive() = default;
  ~CPlaceArchive();
  CPlaceArchive(const CPlaceArchive&) = delete;
  CPlaceArchive& operator=(const CPlaceArchive&) = delete;

  // DataPath + "\locations.spd"; logs "Missing data file %s" and fails when it is not there.
  [[nodiscard]] bool Open();
  bool IsOpen() const { return m_File != nullptr; }

  // Called with each line (CR LF taken off, at most 255 bytes); returning false stops the walk.
  using LineVisitor = std::function<bool(const std::string& line)>;

  // Reads the entry "CountryPositions.txt" (found without regard to case); false when it cannot
  // be found or opened.
  [[nodiscard]] bool ReadCountryList(const LineVisitor& visit);
  // Reads every entry whose upper-cased name is the country (compared without regard to case)
  // followed by "."; an empty country reads every entry. The entry's country name (its name
  // without the extension) is passed along with each line. False when the walk was stopped.
  using EntryLineVisitor = std::function<bool(const std::string& entryCountry, const std::string& line)>;
  bool ReadCountryEntries(const std::string& country, const EntryLineVisitor& visit);
  // The country names of the entries (each name without its extension, in archive order),
  // without reading any entry; false when the archive is not open.
  [[nodiscard]] bool ListCountries(std::vector<std::string>* names);

 private:
  // Reads the current entry's lines; false when it cannot be opened or read at all.
  bool ReadCurrentEntry(const LineVisitor& visit, bool* stopped);
  bool ReadCurrentEntryOnce(const LineVisitor& visit, bool withPassword, bool* stopped,
                            bool* readFailed);

  nvzip::unzFile m_File = nullptr;
  std::string m_Password;
};

// DataPath + "\locations.spd", where the archive is looked for.
SharedString PlaceArchivePath();

// The archive's 8-bit texts (the device's ANSI code page) and UTF-16.
std::string ToArchiveText(LPCWSTR text);
SharedString FromArchiveText(const std::string& text);
