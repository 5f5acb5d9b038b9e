// CWeatherForecast: one location of the user's list. Its identity (code, name, country), its
// position and time zone, its settings, its weather stations with one weather record each, its
// own current-conditions record, its forecast and historical lists, its map and radar sources
// and the time stamps of its downloads. Everything it knows lives under the location's own key
// "SOFTWARE\Quelmor\Nimbova\<CityCode>" (HKEY_CURRENT_USER): the updater writes that key, the
// settings program edits it, and every program loads it back through this class.
//
// Loading comes in two halves: Load reads the settings (identity, position, sources, stations,
// maps); LoadStoredWeather reads the weather records and download time stamps, on demand. The
// alert and message texts are read from the registry on every call and never cached.
//
// Each location has its own re-entrant lock; the location list's lock is always taken before a
// location's lock, never after it.
#pragma once

#include <functional>

#include <memory>
#include <vector>

#include "core/locations/LocationZone.h"
#include "core/locations/MapImage.h"
#include "core/registry/RegValue.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "core/weather/StationRecord.h"
#include "core/weather/WeatherRecord.h"
#include "core/weather/WeatherRecordList.h"
#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

class CRegKeyReader;
class CSettingsFile;
struct LocationPatch;

// Options bits of a location.
#define LOCATION_OPTION_ADDED_FROM_GPS 0x1
#define LOCATION_OPTION_ALERTS_ACTIVE_STATION 0x100000
#define LOCATION_OPTION_ALERTS_ALL_STATIONS 0x200000
#define LOCATION_OPTION_ALERT_CLASS_1 0x400000
#define LOCATION_OPTION_ALERT_CLASS_2 0x800000
#define LOCATION_OPTION_TEMPLATE_MAPS_ADDED 0x1000000
#define LOCATION_OPTIONS_DEFAULT 0x500000

// The alert class bits stored with classed alert texts.
#define ALERT_CLASS_MASK 0xc00000

// CurrentConditionsSource values.
enum {
  CC_SOURCE_OFF = 0,
  CC_SOURCE_FRESHEST = 1,           // station or own record, the updater's choice
  CC_SOURCE_FRESHEST_STATION = 2,   // stations only, the updater's choice
  CC_SOURCE_CHOSEN_STATION = 3,     // the user's station
  CC_SOURCE_CHOSEN_OR_OWN = 4,      // the user's station, or the own record
  CC_SOURCE_OWN_RECORD = 5,         // the location's own record only
};

// ForecastSource and HistoricalSource values.
enum {
  WEATHER_SOURCE_OFF = 0,
  WEATHER_SOURCE_DEFAULT_TEMPLATE = 1,  // the default template, tried once more on failure
  WEATHER_SOURCE_DEFAULT_ONCE = 2,      // the default template, one run (forecast only)
  WEATHER_SOURCE_OWN_TEMPLATE = 3,      // the location's own template file and code
};

// Active station index that names the location's own record.
#define ACTIVE_STATION_OWN_RECORD (-2)

// Indexes of the update states.
enum {
  UPDATE_STATE_CURRENT = 0,
  UPDATE_STATE_FORECAST = 1,
  UPDATE_STATE_IMAGES = 2,
  UPDATE_STATE_HISTORICAL = 3,
};

// Whether a location code may become part of a registry key or a file name: not empty, no
// path or wildcard characters ("\", "/", ":", "*", "?"), no "..", no control characters, and
// not the name of one of the product key's own sub-keys.
bool IsSafeLocationCode(LPCWSTR code);

// The program's abort flag: set when the program must stop its work. The loaders test it
// between steps. Null (the default) means the program never aborts a load.
void SetProgramAbortFlag(const CStopFlag* flag);
[[nodiscard]] const CStopFlag* GetProgramAbortFlag();

// The most stations and maps a location can use. Stored counts above them come from a damaged or
// tampered registry and are capped: a station's alert has a two-digit value name, and twenty
// numbers beyond the station limit are cleared with the alerts.
constexpr int kMaxLocationStations = 80;
constexpr int kMaxLocationMaps = 100;

class CWeatherForecast {
 public:
  CWeatherForecast();
  ~CWeatherForecast();
  CWeatherForecast(const CWeatherForecast&) = delete;
  CWeatherForecast& operator=(const CWeatherForecast&) = delete;

  // Holds the location's lock for the guard's lifetime (recursive: a holder may call any method,
  // which takes it again). Every thread that reads or writes the location's data takes it.
  [[nodiscard]] CAutoLock Lock() { return CAutoLock(&m_Lock); }

  // ---- Identity and key ----
  // Anonymous and disabled: the weather cleared (alerts stay), no code, no position, no time
  // zone. Options, sources, stations and maps are kept (Load rebuilds them).
  void Reset();
  // Trimmed of white space. A null text changes nothing (but the cached key path is dropped);
  // a code that may not name a key (IsSafeLocationCode) is refused with a log line, leaving the
  // code empty.
  void SetCityCode(LPCWSTR text);
  void SetCityName(LPCWSTR text);
  void SetCityCountry(LPCWSTR text);
  // "SOFTWARE\Quelmor\Nimbova\<CityCode>", or its sub-key "Dummy" for a location without a
  // code. Never null; valid until the code changes.
  LPCWSTR GetRegistryKey();
  // Reads the location's settings (see the .cpp). With onlyEnabled, a disabled location keeps
  // only its code and enabled flag. Always true.
  bool Load(CSettingsFile* source, bool onlyEnabled);
  bool IsViewSettingSet(DWORD bits) const { return (m_ViewSettings & bits) == bits; }
  // Sets or clears the bits and stores "SLViewSettings".
  void SetViewSetting(DWORD bits, bool on);
  // The enabled flag, with the home location always counted as enabled.
  bool IsEnabled();

  // ---- Position and time ----
  bool HasPosition() const { return !(m_Longitude == 0.0 && m_Latitude == 0.0); }
  bool HasPositionAndTimeZone() const { return HasPosition() && m_TimeZoneID > 0; }
  // The capital letters of TimeZoneName ("Central European Time" gives "CET"), as many as fit
  // into the buffer of size characters with its terminator. The buffer is left alone when the
  // name is empty or the size is not above 0.
  LPWSTR GetTimeZoneAbbreviation(LPWSTR buffer, int size) const;
  // The location's time of a UTC time (or with backwards, the UTC time of a location's time):
  // by the rules of its zone for that moment where the device knows its zone and it was not set
  // by hand, else by the stored Timezone (see LocationZone.h).
  void UTCToLocationTime(SYSTEMTIME* time, bool backwards) const;
  // What UTCToLocationTime converts by.
  [[nodiscard]] CLocationZone GetLocationZone() const;
  // The location's offset from UTC in hours, as every computation uses it: a stored value that
  // is no real offset (beyond 14 hours either way, or not a number) counts as 0.
  [[nodiscard]] float GetTimezoneHours() const;
  // The current time at the location.
  void GetLocalTime(SYSTEMTIME* time) const;
  // The elevation in whole metres (cut toward 0) as the arithmetic takes it: -1000 (not set) for
  // one outside the stored range, which only a value set in memory can be.
  [[nodiscard]] int GetWholeElevation() const;

  // ---- Stations ----
  // A station whose code the location has already gives that station's index. Otherwise the
  // station is copied in: byDistance inserts it before the first station further away (the
  // active index moves with the station it names) and returns its index; without, it is
  // appended and the result is -1. -1 and nothing changed when memory runs out.
  int AddICAOStation(const CStationRecord& station, bool byDistance);
  // Reads the station list and the active station from the location's key again, as the
  // updater left them (a first download finds a location's stations); the stations' records
  // are read by the next LoadStoredWeather.
  void ReloadStations();
  // With deleteValues, the stations' records and texts are deleted from the registry first.
  void ClearICAOStations(bool deleteValues);
  // Takes the station of that code (same length, same text) out of the list with its record;
  // the active index follows the station it named. A null code, or a list of at most one
  // station, empties the list (registry values kept). An unknown code changes nothing.
  void RemoveICAOStation(LPCWSTR code);
  bool IsValidStationIndex(int index) const { return index >= 0 && index < m_StationCount; }
  CStationRecord* GetActiveICAOStation();
  bool UsesICAOStations() const {
    return m_CurrentConditionsSource >= CC_SOURCE_FRESHEST && m_CurrentConditionsSource <= CC_SOURCE_CHOSEN_OR_OWN;
  }
  int GetStationCount() const { return m_StationCount; }
  CStationRecord* GetStation(int index) { return IsValidStationIndex(index) ? &m_Stations[index] : nullptr; }
  CWeatherRecord* GetStationRecord(int index) {
    return IsValidStationIndex(index) ? m_StationRecords[index] : nullptr;
  }

  // ---- Maps ----
  void ClearMaps();
  int CountEnabledMaps() const;
  bool IsMapEnabled(int index) const;
  // The index of the n-th (from 0) enabled map, or -1.
  int GetEnabledMapIndex(int n) const;
  // The location owns its maps; callers borrow them until the map is removed or the list is
  // cleared or reloaded.
  [[nodiscard]] int GetMapCount() const { return static_cast<int>(m_Maps.size()); }
  // How many of the maps loaded by the last Load show their image on the location's display.
  [[nodiscard]] int GetDisplayedMapCount() const { return m_DisplayedMapCount; }
  CMapImage* GetMap(int index) const {
    return index >= 0 && index < GetMapCount() ? m_Maps[index].get() : nullptr;
  }
  // The built-in world-map address (which 0 only; the large image on a high-resolution screen).
  bool GetWorldMapURL(int which, SharedString& out) const;
  // The first map whose address is the built-in world map in either size, or -1.
  int FindWorldMap(int which) const;
  // "<folder>\<CityCode>-thumb.jpg"; empty for a code that may not name a file.
  void GetThumbnailFileName(SharedString& out, LPCWSTR folder) const;

  // ---- Stored weather and freshness ----
  // With deleteStored, the stored weather (records, station texts, its time stamps, alerts) is
  // deleted from the location's key too; the maps' stamp and failure stay with their pictures.
  void ClearWeatherData(bool deleteStored);
  void ClearCurrentConditions();
  // Reads the records and time stamps of an enabled location (see the .cpp). Always true.
  bool LoadStoredWeather(CSettingsFile* source, bool onlyIfNotLoaded);
  // Drops stale station data, stale TAF texts and old forecast records. Always true.
  bool SortWeatherData();
  // The record that gives the location's current conditions by its source, or null.
  CWeatherRecord* GetCurrentConditions();
  // Whether this program shows current conditions at all (the home-screen item's option; on
  // everywhere else). Off, no location has current conditions to show and its current-conditions
  // record is not one that may be shown, so every skin treats them as missing.
  static void SetCurrentConditionsShown(bool shown);
  [[nodiscard]] static bool AreCurrentConditionsShown();
  bool HasValidCurrentConditions();
  bool HasNoCurrentConditions();
  bool IsCurrentObservation(const CWeatherRecord* record);
  bool IsForecastRecord(const CWeatherRecord* record);
  bool HasCurrentHourlyForecast(bool ahead);
  bool HasForecast();
  bool HasHistorical();
  // The historical record of the date's month (the device's local date when none is given).
  CWeatherRecord* FindHistoricalForDate(const SYSTEMTIME* date);
  // The current conditions while they are current at t, else the first forecast record from t.
  CWeatherRecord* GetConditionsForTime(const SYSTEMTIME& t);

  // Levels 0 (off) to 4 (too old or no data) of each kind of data at now (UTC).
  int GetCurrentConditionsUpdateState(const SYSTEMTIME& now, bool useRecordTime);
  int GetForecastUpdateState(const SYSTEMTIME& now);
  int GetHistoricalUpdateState(const SYSTEMTIME& now);
  int GetImagesUpdateState(const SYSTEMTIME& now);
  // Recomputes the four update states; true when one changed.
  bool UpdateFreshnessStates(const SYSTEMTIME& now);
  // The most urgent level over the kinds the update options enable on the current connection.
  int CheckUpdateRequired(const SYSTEMTIME& now, bool log, bool useRecordTime);
  // Latest download time stamp of the kinds in use (UTC; 2000-01-01 when none).
  void GetLatestDownloadTime(SYSTEMTIME* out);
  // Earliest time stamp + rate of the kinds in use and enabled (UTC; 5000-01-01 when none). A
  // kind whose last download failed is not wanted again before FailedUpdateWaitTime minutes
  // after that failure.
  void GetNextUpdateTime(SYSTEMTIME* out);
  // True when the kind's last download (a LOCATION_VALUE_*_FAILURE value) failed less than
  // FailedUpdateWaitTime minutes before now; when, the time it failed (UTC).
  bool FailedRecently(LPCWSTR failureValue, const SYSTEMTIME& now, SYSTEMTIME* when = nullptr);

  // Sunrise, sunset and solar noon of the date, in the location's time. The date is the
  // location's own: a UTC moment goes through CalculateSunTimesAt or CalculateSunTimesFor.
  void CalculateSunTimes(const SYSTEMTIME& date);
  // The same for the location's date at the UTC moment (now when none is given): far from UTC
  // the UTC date is another day than the one the location lives in.
  void CalculateSunTimesAt(const SYSTEMTIME* utcTime);
  // The same for the day of a record: an hourly record (or observation) carries a UTC time, a
  // whole day's record the location's date itself.
  void CalculateSunTimesFor(const CWeatherRecord& record);
  // The location's time of a UTC moment (now when none is given), whose date the sun times of
  // that moment are of.
  [[nodiscard]] SYSTEMTIME GetLocationTimeAt(const SYSTEMTIME* utcTime) const;
  // The location's date of a record: converted from UTC for a record with a time of day, as
  // stored for a whole day's.
  [[nodiscard]] SYSTEMTIME GetRecordDate(const CWeatherRecord& record) const;
  // The date CalculateSunEvent takes for the location's own date (see SunFormulaDate).
  [[nodiscard]] SYSTEMTIME GetSunFormulaDate(const SYSTEMTIME& locationDate) const;
  // Whether the sun is up at the location at the UTC time (now when none is given).
  bool IsDaytime(const SYSTEMTIME* utcTime);
  // Re-evaluates the daytime flag; true when it flipped.
  bool UpdateDayNightState(const SYSTEMTIME* utcTime);

  // ---- Alerts and messages ----
  // n 0-7 (alerts) or 0-15 (user messages); any other n gives every non-empty text joined by
  // line feeds.
  void GetAlertMsg(SharedString& out, int n);
  void GetUserMsg(SharedString& out, int n);
  // Store the text (an empty one deletes the value); true when the stored text changed.
  bool SetAlertMsg(int n, LPCWSTR text);
  bool SetUserMsg(int n, LPCWSTR text);
  // True while the forecast alert's expiry lies ahead; an expired or unreadable expiry deletes
  // the alert.
  bool IsAlertForecastMsgValid();
  // mask: -1 every class, 0 none, else the classes sharing a bit with it.
  void GetAlertForecastMsg(SharedString& out, bool localise, int mask);
  bool SetAlertForecastMsg(LPCWSTR text, const SYSTEMTIME& expiryUtc, int alertClass);
  // One station's alert while its record is recent, or (any other station number) the alerts
  // of all stations as dated lines. *time (when given) gets the record time.
  void GetAlertCurrentMsg(SharedString& out, int station, SYSTEMTIME* time, int mask);
  bool SetAlertCurrentMsg(int station, LPCWSTR text, int alertClass);
  // Replaces the dates of yesterday, today and tomorrow in an alert text by those words.
  void LocaliseAlertText(SharedString& out, LPCWSTR text);

  // ---- The updater's store operations ----
  // The updater's custom templates (index TEMPLATE_SETTING_* order: CWFCFilename, CWFCCityCode,
  // CWFFFilename, CWFFCityCode, CWHFFilename, CWHFCityCode); kept with the location's data.
  SharedString m_CustomTemplates[6];
  CRegStringValue m_CustomTemplateValues[6];   // names as above, default ""
  // Handed to GenerateDailyFromHourly on save.
  bool m_ForceDailyFromHourly;
  // Stores the text trimmed at both ends; an index outside 0-5 changes nothing.
  void SetCustomTemplate(int which, LPCWSTR text);
  void LoadCustomTemplates(CSettingsFile* source);
  // With a settings file (the settings program's export) every template goes into it.
  void SaveCustomTemplates(bool force, CSettingsFile* file = nullptr);

  // Writes the location's settings into a settings or location file (every value written, none
  // removed), together with the location's maps; false for a "<New>" placeholder, without a
  // code, or when a write failed. The registry takes a location's values only as a patch
  // (StorePatch): a copy written back whole would undo what others stored since it was loaded.
  bool SaveToFile(CSettingsFile* file);
  // Stores just the patch's values under the location's code (LocationPatch.h); the object in
  // memory is not changed by it.
  [[nodiscard]] bool StorePatch(const LocationPatch& patch);
  // The chosen station (ActiveICAOStation) and the view settings (SLViewSettings): carried by
  // every settings and location file, but stored into the registry only by an import, since the
  // updater and the console store them there themselves as they change.
  bool SaveStationChoiceAndViews(CSettingsFile* file);
  bool SaveTimezoneAndPosition();
  bool SaveWeatherData(bool stations, bool forecast, bool historical);
  void SaveCurrentConditionsTimeStamp(bool clear);
  void SaveForecastTimeStamp(bool clear);
  // The forecast list (as SaveWeatherData stores it) and its time stamp (as
  // SaveForecastTimeStamp(false) sets it) in one change, so that a program stopped between the
  // two never leaves a new stamp on the old days, which would pass for a finished download.
  // With no weather loaded no list is stored, and the stamp is a change of its own. False when
  // the registry refused the change (a full card): nothing of it was stored.
  bool SaveForecastAndTimeStamp();
  void SaveTimezoneTimeStamp(bool clear);
  void SaveImageDownloadTimeStamp(bool clear);
  void SaveHistoricalTimeStamp(bool clear);
  // Back to the default sources, templates, position, time zone, alert bits and no stations, in
  // memory and stored as a patch of those values (the rest of what is stored stays); false when
  // the registry refused it.
  [[nodiscard]] bool ResetToDefaults();
  bool NeedsAutomaticUpdate(const SYSTEMTIME& now);
  // 1 (fresh) or 3 (the time zone needs a refresh).
  int GetTimezoneUpdateState(const SYSTEMTIME& now);
  void SetTimeZoneId(int id);
  void SetTimeZoneName(LPCWSTR text);
  int SetOptionFlags(DWORD bits, bool on, bool writeNow);
  void LocationTimeToUTC(SYSTEMTIME* time) const;
  bool HasStationData(bool any);
  // A new map, or the one given, appended under the location's lock with its registry key set
  // to its place; the result is borrowed (null for no map given).
  CMapImage* AddMap();
  CMapImage* AddMap(std::unique_ptr<CMapImage> map);
  // Takes the map out under the location's lock and hands it to the caller; the maps after it
  // move up with their registry keys. Null for an index that names no map.
  [[nodiscard]] std::unique_ptr<CMapImage> RemoveMap(int index);
  // Exchanges two maps' places (and registry keys); false when either index names no map.
  bool SwapMaps(int first, int second);
  void UpdateMapRegistryKeys();
  // The maps read again from what is stored (after a patch of the stored maps).
  void ReloadStoredMaps();
  void AddDefaultMaps();
  // Deletes the location's thumbnail file (null folder: the cache folder).
  void DeleteThumbnail(LPCWSTR folder);
  void ClearMapsDoneFlags();

  // ---- Data ----
  int m_UpdateStates[4];
  // Parallel to m_Stations: one record per station, owned. The two arrays are one table: both
  // have m_StationCount entries (both null when there is no station).
  CWeatherRecord** m_StationRecords;
  CWeatherRecord m_CurrentRecord;
  CWeatherRecordList m_ForecastList;
  CWeatherRecordList m_HistoricalList;
  int m_StationCount;
  int m_MaxICAOStations;
  CStationRecord* m_Stations;
  int m_ActiveStation;
  SYSTEMTIME m_Sunrise;
  SYSTEMTIME m_Sunset;
  SYSTEMTIME m_SolarNoon;
  bool m_Daytime;
  int m_Index;
  // Whether the location takes part in updates: its stored choice, or the home location.
  bool m_Enabled;
  // The stored "update automatically" choice ("AutoUpdate"), which the home location's
  // m_Enabled overrides: what a save or export writes.
  bool m_AutoUpdate;
  SharedString m_CityCode;
  SharedString m_CityName;
  SharedString m_CityCountry;
  DWORD m_Options;
  std::unique_ptr<WCHAR[]> m_KeyPath;
  int m_CurrentConditionsSource;
  int m_ForecastSource;
  int m_HistoricalSource;
  // Degrees; longitude West-positive.
  double m_Longitude;
  double m_Latitude;
  // Metres; -1000 when unknown.
  float m_Elevation;
  // Hours to add to UTC.
  float m_Timezone;
  int m_TimeZoneID;
  SharedString m_TimeZoneName;
  bool m_DayLightSaving;
  bool m_ManualTimezone;
  // Download time stamps, UTC.
  SYSTEMTIME m_CurrentConditionsTimeStamp;
  SYSTEMTIME m_ForecastTimeStamp;
  SYSTEMTIME m_TimezoneTimeStamp;
  SYSTEMTIME m_ImageTimeStamp;
  SYSTEMTIME m_HistoricalTimeStamp;
  int m_DownloadResult;
  bool m_WeatherLoaded;
  CRegDwordValue m_CurrentConditionsSourceValue;
  CRegDwordValue m_ForecastSourceValue;
  CRegDwordValue m_HistoricalSourceValue;
  CRegDwordValue m_ICAOStationsValue;
  CRegDwordValue m_MaxICAOStationsValue;
  DWORD m_ViewSettings;

 private:
  CRITICAL_SECTION m_Lock;
  int m_DisplayedMapCount = 0;
  // The stored position, elevation and time zone through their ranges (the default for one
  // outside: 0, and -1000 for the elevation).
  void CheckPosition();
  // Guarded by m_Lock; every entry is a map (never null).
  std::vector<std::unique_ptr<CMapImage>> m_Maps;
  // Whether maps were loaded or added since the list was last cleared: a list emptied by removal
  // stores its count of 0, while saving a location that had no maps leaves the stored count alone.
  bool m_MapListHeld = false;
  // Ends the program when the station table's two arrays have come apart.
  void VerifyStationTable() const;
  // Runs write only while the location's code is listed, in one change with that check: another
  // program may have removed or renamed the code since this one read it (LocationListEdit.h).
  bool WriteWhileCodeListed(LPCWSTR what, const std::function<bool()>& write);
  // The whole settings into the key: only a list edit that makes the key (a new location, a
  // change of code) writes it so, inside its change (LocationListEdit.cpp).
  friend struct LocationListKeyWrites;
  bool Save(bool force);
  bool SaveTo(bool force, CSettingsFile* file);
  bool SaveStationChoiceAndViewsTo(CSettingsFile* file);
  bool SaveWeatherDataNow(bool stations, bool forecast, bool historical);
  bool SaveForecastAndTimeStampNow();
  // Step 11 of a load: the maps, their crop and display settings.
  void LoadMaps(CRegKeyReader& reader, CSettingsFile* source, bool updater);
  // "Longitude", "Latitude", "Elevation", "Timezone", "TimeZoneID" and "TimeZoneName".
  [[nodiscard]] bool WritePositionAndTimeZone(LPCWSTR key, CSettingsFile* file = nullptr);
  // The settings under the location's lock; true when loading went to the end.
  bool LoadSettings(CSettingsFile* source, bool onlyEnabled, bool isHome);
  // The updater's check of a custom template (its file index): true when the file can be
  // found, the file text then naming the file found.
  bool CheckCustomTemplate(int fileIndex);
  void ReadActiveStation(CRegKeyReader& reader);
  // The station counts, the stations and the active station of the key.
  void ReadStations(CRegKeyReader& reader, bool isHome);
  bool SetPlainMessage(LPCWSTR prefix, int n, int count, LPCWSTR text);
  void GetPlainMessage(SharedString& out, LPCWSTR prefix, int n, int count);
};

// True when the index names a station. Otherwise, when the location has stations, the index is
// moved to the nearest end (0 for a negative one, else the last) and the result is false.
bool ClampStationIndex(CWeatherForecast* location, int* index);

// The address names the world map (its fixed path and either size), on any server.
bool IsWorldMapAddress(LPCWSTR address);
// The world map on the built-in WorldMapServer.
bool IsBuiltInWorldMapAddress(LPCWSTR address);

// Constructs and destroys a location in memory the caller provides.
CWeatherForecast* ConstructWeatherForecast(void* memory);
void DestructWeatherForecast(CWeatherForecast* location);

// The margin by which a stored time stamp must pass the loaded one for the readers that look on
// a timer; the console's data worker, which shows what was just stored, takes any newer stamp.
#define NEWER_DATA_MARGIN_HOURS 0.1f

// Whether the registry holds download time stamps newer than those loaded by more than the
// margin (the caller then reloads the weather). Also drops the location's out-of-date forecast
// records.
bool IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(
    CWeatherForecast* location, float marginHours = NEWER_DATA_MARGIN_HOURS);

// The path of a template file: "<InstallPath>\templates\<name>" (see the .cpp for the rule).
SharedString GetTemplatePath(LPCWSTR name);

// The updater turns this on at start: Load then also checks the template sources, writes back
// missing crop settings and adds the default maps.
void SetUpdaterLocationBuild(bool on);
bool IsUpdaterLocationBuild();

// Refreshes a location's time zone from the device's city database; null while there is none.
using TimezoneFromDatabaseFunction = bool (*)(CWeatherForecast* location, bool* changed,
                                              bool* daylight);
void SetUpdateTimezoneFromDatabase(TimezoneFromDatabaseFunction update);

// Time stamp values of a location key.
#define LOCATION_VALUE_CC_TIMESTAMP u"CurrentConditionsDownloadTimeStamp"
#define LOCATION_VALUE_FORECAST_TIMESTAMP u"ForecastDownloadTimeStamp"
#define LOCATION_VALUE_TIMEZONE_TIMESTAMP u"TimezoneTimeStamp"
#define LOCATION_VALUE_IMAGE_TIMESTAMP u"ImageDownloadTimeStamp"
#define LOCATION_VALUE_HISTORICAL_TIMESTAMP u"HistoricalTimeStamp"
// Why the last download of a kind stored nothing, "YYYY/MM/DD hh:mm:ss why" (UTC); present only
// while that is so.
#define LOCATION_VALUE_CC_FAILURE u"CurrentConditionsDownloadFailure"
#define LOCATION_VALUE_FORECAST_FAILURE u"ForecastDownloadFailure"
#define LOCATION_VALUE_HISTORICAL_FAILURE u"HistoricalDownloadFailure"
#define LOCATION_VALUE_IMAGE_FAILURE u"ImageDownloadFailure"
// When the location's stored weather was last cleared (UTC), so that a location that holds
// nothing tells why.
#define LOCATION_VALUE_WEATHER_CLEARED u"WeatherClearedTimeStamp"
