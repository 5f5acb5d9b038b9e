// CHomeWeatherReader: the one object behind the weather library's functions. It finds the
// location whose weather the library reports (the home location, else the first location that
// is updated automatically), keeps that location's forecast and active station record until the
// updater stores newer data or an hour has passed, starts the updater for an automatic download
// when the stored data is due, chooses the icon set for a requested icon size and tells day from
// night at the location by its sun times. It only reads; the only thing it starts is the updater.
#pragma once

#include "core/icons/IconSet.h"
#include "core/locations/LocationZone.h"
#include "core/text/SharedString.h"
#include "core/weather/WeatherRecord.h"
#include "core/weather/WeatherRecordList.h"
#include "platform/base/types.h"

class CNimbovaOptionsIcons;

class CHomeWeatherReader {
 public:
  // The updater is started from the installation folder given (the library's own folder).
  explicit CHomeWeatherReader(LPCWSTR installFolder);
  ~CHomeWeatherReader();
  CHomeWeatherReader(const CHomeWeatherReader&) = delete;
  CHomeWeatherReader& operator=(const CHomeWeatherReader&) = delete;

  // Empties the forecast and forgets when it was loaded, so the next Refresh loads again.
  void ClearData();
  // Makes the data current: reloads it (and the options behind it) when it was never loaded, a
  // download time stamp moved past the load, an hour has passed or the clock went back.
  void Refresh();
  // Chooses the icon set for the requested size (null: keep the choice, or take the default).
  void SelectIconSet(const SIZE* size);

  // Sets the location key from "CityCode<n>"; true when that location is updated automatically.
  [[nodiscard]] bool GetLocationKey(int number);
  // Tries the number first, then 0 to 39; true at the first automatically updated location.
  [[nodiscard]] bool FindUpdatedLocation(int first);
  // Loads the location's forecast and active station record; false without such a location.
  [[nodiscard]] bool LoadWeatherData();
  // Starts an automatic download when the location's current conditions, forecast or images
  // are due.
  void CheckStaleness();
  // Starts the updater with "/automaticdownload" unless a download runs or the local time lies
  // outside the update window.
  void StartUpdaterIfIdle();

  // Whether the UTC time is in daylight at the location.
  [[nodiscard]] bool IsDaytime(const SYSTEMTIME* utcTime);
  // The sun times of the date (location local time) at the location's position.
  void ComputeSunTimes(const SYSTEMTIME& date);
  // Turns the UTC time into the location's time (by its zone's rules where the device knows its
  // zone, else by its stored offset; see core/locations/LocationZone.h).
  void ShiftByTimezone(SYSTEMTIME* time) const;

  // A copy of the text, owned by the caller (delete[]); null for null or when memory is short.
  [[nodiscard]] static WCHAR* DuplicateText(LPCWSTR text);

  CWeatherRecordList& GetForecastList() { return m_ForecastList; }
  CWeatherRecord& GetStationRecord() { return m_StationRecord; }
  const SYSTEMTIME& GetFirstDay() const { return m_FirstDay; }
  const SYSTEMTIME& GetLastDay() const { return m_LastDay; }
  // The chosen set when it was found, else null.
  [[nodiscard]] CIconSet* GetFoundIconSet() const;

 private:
  // Whether a stored time stamp of the location lies after the last load.
  [[nodiscard]] bool IsStampNewerThanLoad(LPCWSTR name) const;
  // Whether one kind of data is due (GetDataAgeLevel 2 to 4).
  [[nodiscard]] bool IsKindDue(const SYSTEMTIME& now, LPCWSTR sourceName, LPCWSTR stampName,
                               int rate, int expiry) const;
  [[nodiscard]] bool HasImages() const;
  // Reads the location's position and time zone.
  void ReadPosition();

  CWeatherRecordList m_ForecastList;
  CWeatherRecord m_StationRecord;
  SYSTEMTIME m_LoadTime;
  SYSTEMTIME m_FirstDay;
  SYSTEMTIME m_LastDay;
  SYSTEMTIME m_Sunrise;
  SYSTEMTIME m_Sunset;
  SYSTEMTIME m_SolarNoon;
  double m_Latitude;
  double m_Longitude;
  CLocationZone m_Zone;
  SharedString m_LocationKey;
  SharedString m_InstallFolder;
  CIconSet* m_SelectedIconSet;
  CIconSet m_OwnIconSet;
  unsigned m_LastRequestedWidth;
  unsigned m_LastRequestedHeight;
  bool m_Loaded;
};

// The global set (small to largest, absent ones skipped) whose pixel size equals the width, or
// without exact matching the largest not above it (the first of equal ones); null when none.
[[nodiscard]] CIconSet* FindIconSetForSize(CNimbovaOptionsIcons* icons, int width, bool exact);
