// A change of a stored location, value by value. A program holds a copy of a location from the
// moment it loaded it; by the time it writes, the person (the settings program) or another
// program may have stored other values under the same key. A writer that put back its whole copy
// would undo them: a name typed meanwhile, an "update automatically" unticked meanwhile. So a
// writer names only the values it changed, and StoreLocationPatch writes just those, in one
// registry change while the code is listed, reading what is stored now where a value is made of
// parts (the Options bits are set and cleared one by one over the stored word).
//
// The location's settings as LocationValues holds them are the values a patch can carry; the
// maps, the chosen station and the console's view bits have writers of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CWeatherForecast;

// A location's settings as one program holds them at one moment: what a patch is computed from.
struct LocationValues {
  std::u16string name;
  std::u16string country;
  bool autoUpdate = true;
  // The station texts in order, as stored ("ICAOStation", "ICAOStation1", ...).
  std::vector<std::u16string> stations;
  int maxStations = 4;
  int currentSource = 1;
  int forecastSource = 1;
  int historicalSource = 1;
  double longitude = 0.0;
  double latitude = 0.0;
  float elevation = -1000.0f;
  float timezone = 0.0f;
  int timeZoneId = -1;
  std::u16string timeZoneName;
  bool manualTimezone = false;
  bool daylightSaving = false;
  // CWFCFilename, CWFCCityCode, CWFFFilename, CWFFCityCode, CWHFFilename, CWHFCityCode.
  std::u16string templates[6];
  DWORD options = 0;

  // The location's values, read under its lock. The automatic update is the stored choice, not
  // the home location's "always updated".
  [[nodiscard]] static LocationValues Of(CWeatherForecast& location);
};

// The values a writer changed; a value left unset is not written, whatever it is in memory.
struct LocationPatch {
  std::optional<std::u16string> name;
  std::optional<std::u16string> country;
  std::optional<bool> autoUpdate;
  // The whole station list with its count ("ICAOStations"); station values past it are deleted.
  std::optional<std::vector<std::u16string>> stations;
  std::optional<int> maxStations;
  std::optional<int> currentSource;
  std::optional<int> forecastSource;
  std::optional<int> historicalSource;
  std::optional<double> longitude;
  std::optional<double> latitude;
  std::optional<float> elevation;
  std::optional<float> timezone;
  std::optional<int> timeZoneId;
  std::optional<std::u16string> timeZoneName;
  std::optional<bool> manualTimezone;
  std::optional<bool> daylightSaving;
  // An empty template text deletes its value.
  std::optional<std::u16string> templates[6];
  // Options bits set and bits cleared over the stored word (a bit in both is set).
  DWORD optionsSet = 0;
  DWORD optionsClear = 0;

  [[nodiscard]] bool IsEmpty() const;
  void SetOptionBits(DWORD bits, bool on);
  // The position, elevation and time zone (offset, id, name) of the location: what a look-up
  // finds. Daylight saving is not among them.
  void TakePositionAndTimeZone(CWeatherForecast& location);
  // The three sources and the six template texts of the location.
  void TakeSourcesAndTemplates(CWeatherForecast& location);
  // The station list and its limit.
  void TakeStations(CWeatherForecast& location);
  // Every value of `now` that differs from `before`; each option bit that differs alone.
  [[nodiscard]] static LocationPatch Between(const LocationValues& before,
                                             const LocationValues& now);
};

// Writes the patch's values under the location's key in one registry change while the code is
// listed: all of them, or nothing when one write fails or the code is gone (a log line names
// what was dropped). True when every value was kept; an empty patch is true and writes nothing.
[[nodiscard]] bool StoreLocationPatch(LPCWSTR code, const LocationPatch& patch);
