// ITemplateLocation: what a template run and the template feed runners ask of the updater's
// location object. The updater's location (CWeatherForecast with its download part CWeatherFeed)
// implements it; a template run without a location (the template test) passes none.
//
// Every call may come from the location's forecast, historical or current-conditions download
// thread; the implementation takes the location's lock where it touches shared state.
#pragma once

#include <functional>

#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CWeatherRecord;

// Options bits of a location that the template sources read or set.
#define TEMPLATE_LOCATION_ALERTS_ACTIVE_STATION 0x100000u
#define TEMPLATE_LOCATION_ALERTS_ALL_STATIONS 0x200000u
#define TEMPLATE_LOCATION_ALERTS_NOTIFY 0x400000u
#define TEMPLATE_LOCATION_IMAGES_ADDED 0x1000000u

// Kinds of data a template run delivers (AddDayMode), and the stop request of each kind.
enum {
  TEMPLATE_KIND_CURRENT = 1,
  TEMPLATE_KIND_FORECAST = 2,
  TEMPLATE_KIND_HISTORICAL = 3,
};

// The ForecastSource or HistoricalSource value that runs the default template with the
// location's code, whatever own template the location names.
constexpr int TEMPLATE_SOURCE_DEFAULT = 1;

// The event kind of the notification a changed alert text raises.
constexpr int TEMPLATE_NOTIFICATION_KIND_ALERT = 7;

// The six custom template settings of a location.
enum {
  TEMPLATE_SETTING_CURRENT_FILE = 0,     // CWFCFilename
  TEMPLATE_SETTING_CURRENT_CODE = 1,     // CWFCCityCode
  TEMPLATE_SETTING_FORECAST_FILE = 2,    // CWFFFilename
  TEMPLATE_SETTING_FORECAST_CODE = 3,    // CWFFCityCode
  TEMPLATE_SETTING_HISTORICAL_FILE = 4,  // CWHFFilename
  TEMPLATE_SETTING_HISTORICAL_CODE = 5,  // CWHFCityCode
};

// One map or radar source of the location, as the image offers of a script see it.
struct CTemplateMapInfo {
  bool autoAdded = false;  // AutoAdded: added from a template's image address
  bool enabled = false;    // Enable
  SharedString url;        // RadarImageURL
};

// A map to add for an image address a script offered.
struct CTemplateNewMap {
  SharedString url;
  int autoAdded = 1;
  int animate = 1;
  int animateTotalImages = 8;
  int displayRadarImage = 1;
  int radarCropCenterX = 100;
  int radarCropCenterY = 100;
  int croppedZoom = 10;
  int enable = 1;
};

// The location's maps as stored when one edit of them began (ITemplateLocation::EditMaps). Each
// change is written at once, inside the edit's change group, by the map's number as stored then.
class ITemplateMapsEdit {
 public:
  virtual ~ITemplateMapsEdit() = default;
  virtual int GetMapCount() = 0;
  // False when the number names no map.
  virtual bool GetMapInfo(int index, CTemplateMapInfo* info) = 0;
  // The map's address (RadarImageURL) replaced; its last download's checks forgotten.
  virtual bool SetMapURL(int index, LPCWSTR url) = 0;
  // Appended after the maps stored now.
  virtual bool AddMap(const CTemplateNewMap& map) = 0;
};

// A shell notification for a changed alert text.
struct CTemplateNotification {
  SharedString title;
  SharedString text;
  int kind = TEMPLATE_NOTIFICATION_KIND_ALERT;
  SYSTEMTIME eventTime = {};   // UTC
  SYSTEMTIME expiryTime = {};  // UTC
  int lParam = 2;
  int key = 0;  // the location's index
  int number3 = 0;
  int number4 = -1;
};

// A weather station near the location (for the historical template run per station).
struct CTemplateNearbyStation {
  float distanceKm = 0.0f;
  SharedString secondCode;
};

class ITemplateLocation {
 public:
  virtual ~ITemplateLocation() = default;

  // ---- Identity ----
  virtual LPCWSTR GetLocationCode() = 0;  // CityCode, never null
  virtual LPCWSTR GetLocationName() = 0;  // CityName, never null
  virtual int GetLocationIndex() = 0;
  // The location is the home location of the list (GetHomeCityIndex).
  virtual bool IsHomeLocation() = 0;

  // ---- Options ----
  virtual DWORD GetOptions() = 0;
  // Sets the bits in Options and in the stored "Options" at once; no other bit of the stored
  // value changes (another program may have changed them since the location was loaded).
  virtual void SetOptionFlags(DWORD bits) = 0;
  // WantsAlerts(station): whether the location shows alerts at all.
  virtual bool WantsAlerts(int station) = 0;

  // ---- Time ----
  // UTCToLocationTime: the location's Timezone offset added, or subtracted when backwards.
  virtual void UTCToLocationTime(SYSTEMTIME* time, bool backwards) = 0;
  // The location's wall-clock time turned into UTC with the offset in force at that moment:
  // its time zone's yearly changes where the zone is known, else its present offset. A time
  // that happens twice (the hour repeated when the clocks go back) is its earlier moment, or its
  // later one when later is true; every other time is the same either way.
  virtual void LocationTimeToUTC(SYSTEMTIME* time, bool later) = 0;

  // ---- Maps ----
  // The maps as this location object holds them (loaded with the list).
  virtual int GetMapCount() = 0;
  // False when the slot holds no map.
  virtual bool GetMapInfo(int index, CTemplateMapInfo* info) = 0;
  // Runs edit on the maps as stored now, in one change while the location is listed, and then
  // reads the maps again. The maps change only here: a run that wrote them back from its copy
  // would undo what a person edited or deleted while it ran. True when the edit ran, returned
  // true and its change was kept.
  virtual bool EditMaps(const std::function<bool(ITemplateMapsEdit&)>& edit) = 0;

  // ---- Messages ----
  // A null text deletes the message. The result tells whether the stored text changed.
  virtual bool SetAlertMsg(int n, LPCWSTR text) = 0;
  virtual bool SetUserMsg(int n, LPCWSTR text) = 0;
  // Adds an event to the updater's notification store (AddEvent).
  virtual void AddNotification(const CTemplateNotification& notification) = 0;
  // ExpireCurrentConditions of the update options, in minutes.
  virtual int GetExpireCurrentConditionsMinutes() = 0;

  // ---- Template state of the download part ----
  virtual int GetAddDayMode() = 0;
  virtual void SetAddDayMode(int mode) = 0;
  virtual SYSTEMTIME GetTemplateReferenceDate() = 0;
  virtual void SetTemplateReferenceDate(const SYSTEMTIME& time) = 0;
  virtual void SetForceDailyFromHourly(bool force) = 0;
  // One of the TEMPLATE_SETTING_ values.
  virtual SharedString GetTemplateSetting(int which) = 0;
  virtual void SetTemplateSetting(int which, LPCWSTR text) = 0;
  virtual int GetForecastSource() = 0;
  virtual int GetHistoricalSource() = 0;
  // CurrentStop, ForecastStop, HistoricalStop by TEMPLATE_KIND_.
  virtual const CStopFlag* GetStopFlag(int kind) = 0;
  // The updater's process-wide abort flag is set.
  virtual bool IsUpdaterAborted() = 0;

  // ---- Records ----
  // AddDay: places a record by AddDayMode (monthly records go to the historical list).
  virtual bool AddDay(CWeatherRecord& record) = 0;
  // Writes CurrentConditionsDownloadTimeStamp (now).
  virtual void SaveCurrentConditionsTimeStamp() = 0;
  // The three saves of what a run delivered are false when the registry refused to store it
  // (a full card); the run then fails with that reason.
  // Saves the stations and the current conditions (SaveWeatherData).
  virtual bool SaveCurrentConditions() = 0;
  // Sorts the forecast list by date and saves it with ForecastDownloadTimeStamp (now), in one
  // change: a program stopped between the two would leave a new stamp on the old list.
  virtual bool SaveForecastListAndTimeStamp() = 0;
  // The historical list holds a valid record.
  virtual bool HistoricalHasValidRecord() = 0;
  virtual bool SaveHistoricalList() = 0;
  virtual void SaveHistoricalTimeStamp() = 0;
  // The stations nearest the location's position (FindICAOFromLocation), at most max of them,
  // nearest first; the count found. A page it needs ends by its own time-out and runDeadline.
  virtual int FindNearbyStations(CTemplateNearbyStation* stations, int max,
                                 const Deadline& runDeadline) = 0;

  // Keeps why a download of the kind stored nothing, for the status report, with the time of
  // the attempt; null (after a download that stored its data) clears it.
  virtual void SaveDownloadFailure(int kind, LPCWSTR what) = 0;

  // NotifyFailure of the download run, with the detail text.
  virtual void NotifyFailure(LPCWSTR detail) = 0;
};
