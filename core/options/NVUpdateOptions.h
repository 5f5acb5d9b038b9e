// CNVUpdateOptions: what the user chose about automatic and manual updates (which kinds of data
// to fetch over cellular and over other connections, how often, within which daily window, how
// long data stays current, how long to wait after a failed attempt, which connections may be
// used), and on top of it the decision when the next automatic update is due and the daily
// window rule. Every program has one instance, loaded at start and after
// "Nimbova Options Changed"; the settings program writes the values.
#pragma once

#include <functional>
#include <vector>

#include "core/text/SharedString.h"
#include "platform/base/types.h"

class CSettingsFile;

// UpdateType bits.
#define NV_UPDATE_HISTORICAL_AUTO_CELLULAR 0x00000001u
#define NV_UPDATE_HISTORICAL_AUTO_OTHER 0x00000002u
#define NV_UPDATE_CURRENT_MANUAL 0x00000004u
#define NV_UPDATE_FORECAST_MANUAL 0x00000008u
#define NV_UPDATE_HISTORICAL_MANUAL 0x00000010u
#define NV_UPDATE_IMAGES_MANUAL 0x00000020u
#define NV_UPDATE_EARTHQUAKES_MANUAL 0x00000040u
#define NV_UPDATE_CLOCK_MANUAL 0x00000080u
#define NV_UPDATE_ON_NETWORK_CHANGE 0x00000100u
#define NV_UPDATE_AFTER_ACTIVESYNC 0x00000200u
#define NV_UPDATE_IGNORE_CELLULAR 0x00000400u
#define NV_UPDATE_SCHEDULED_MODE 0x00000800u
#define NV_UPDATE_DESKTOP_PASSTHROUGH 0x00001000u
#define NV_UPDATE_CONNECTION_MANAGER_DISABLED 0x00002000u
#define NV_UPDATE_FORCE_POWER 0x00004000u
#define NV_UPDATE_CURRENT_AUTO_CELLULAR 0x00010000u
#define NV_UPDATE_FORECAST_AUTO_CELLULAR 0x00020000u
#define NV_UPDATE_IMAGES_AUTO_CELLULAR 0x00040000u
#define NV_UPDATE_EARTHQUAKES_AUTO_CELLULAR 0x00080000u
#define NV_UPDATE_CLOCK_AUTO_CELLULAR 0x00100000u
#define NV_UPDATE_CELLULAR_DISABLED 0x00200000u
#define NV_UPDATE_CELLULAR_CONNECT_ALLOWED 0x00400000u
#define NV_UPDATE_CELLULAR_HOME_ONLY 0x00800000u
#define NV_UPDATE_CURRENT_AUTO_OTHER 0x01000000u
#define NV_UPDATE_FORECAST_AUTO_OTHER 0x02000000u
#define NV_UPDATE_IMAGES_AUTO_OTHER 0x04000000u
#define NV_UPDATE_EARTHQUAKES_AUTO_OTHER 0x08000000u
#define NV_UPDATE_CLOCK_AUTO_OTHER 0x10000000u
#define NV_UPDATE_OTHER_AUTO_DISABLED 0x20000000u
#define NV_UPDATE_OTHER_CONNECT_ALLOWED 0x40000000u
#define NV_UPDATE_OTHER_HOME_ONLY 0x80000000u

// UpdateType when the registry holds none (or 0).
#define NV_UPDATE_TYPE_DEFAULT 0x1F8303EFu

// One location's part in the next-update decision.
struct CLocationNextUpdate {
  SharedString name;
  // UTC.
  SYSTEMTIME nextUpdate;
};

// What the next-update decision and the connection tests read from the parts of the program
// that keep the locations and the automatic trigger's state. A program sets those it has at
// start; one left unset answers as a program without locations, without an automatic attempt
// so far and without a cellular connection does.
struct CUpdateDecisionSources {
  // Under the location list lock: with homeOnly, the home location alone when it is enabled and
  // its stored weather loads; otherwise every enabled location in list order, its stored weather
  // reloaded first unless useLoadedData (a location that fails to load is left out). Each with
  // its next update time.
  std::function<void(bool homeOnly, bool useLoadedData, std::vector<CLocationNextUpdate>* out)>
      locations;
  // The UTC time of this program's last automatic update attempt; all zero when none.
  std::function<SYSTEMTIME()> lastAutomaticAttempt;
  // Whether the connection in use is a cellular one.
  std::function<bool()> usingCellularConnection;
  // The current cellular provider's name (buffer of length characters); false when there is none.
  std::function<bool(WCHAR* buffer, int length)> currentCellularProvider;
  // Told the connection-manager-enabled flag whenever the options load.
  std::function<void(bool enabled)> connectionManagerEnabled;
};

// The program's sources; empty members answer as described above. A program sets them at
// start, before its threads run.
CUpdateDecisionSources& UpdateDecisionSources();

class CNVUpdateOptions {
 public:
  // The longest rate, expiry or wait a stored value may give, in minutes (ten years).
  static constexpr int kMaxStoredMinutes = 5256000;

  CNVUpdateOptions();
  ~CNVUpdateOptions();
  CNVUpdateOptions(const CNVUpdateOptions&) = delete;
  CNVUpdateOptions& operator=(const CNVUpdateOptions&) = delete;

  // Reads the options from the Update, Update\Cellular and Update\Other keys (from the settings
  // file in the settings program), applying the defaults for missing values. When no manual
  // kind is left on, current conditions, forecast, images, earthquakes and the clock are turned
  // on in memory. Tells the connection state whether the connection manager is enabled.
  // Returns true.
  bool Load(CSettingsFile* source);

  // Whether the connection in use counts as cellular: not when cellular connections are to be
  // treated like any other.
  bool IsCurrentConnectionCellular() const;

  bool AreUpdatesDisabledFor(bool automatic, bool cellular) const;
  bool AreUpdatesDisabled(bool automatic) const;

  bool IsCurrentConditionsEnabledFor(bool automatic, bool cellular) const;
  bool IsForecastEnabledFor(bool automatic, bool cellular) const;
  bool IsHistoricalEnabledFor(bool automatic, bool cellular) const;
  bool IsImagesEnabledFor(bool automatic, bool cellular) const;
  bool IsEarthquakesEnabledFor(bool automatic, bool cellular) const;
  bool IsClockUpdateEnabledFor(bool automatic, bool cellular) const;
  bool IsCurrentConditionsEnabled(bool automatic) const;
  bool IsForecastEnabled(bool automatic) const;
  bool IsHistoricalEnabled(bool automatic) const;
  bool IsImagesEnabled(bool automatic) const;
  bool IsEarthquakesEnabled(bool automatic) const;
  bool IsClockUpdateEnabled(bool automatic) const;
  bool AreAllUpdateKindsEnabled(bool automatic, bool cellular) const;

  bool IsHomeLocationOnlyFor(bool automatic, bool cellular) const;
  bool IsHomeLocationOnly(bool automatic) const;
  bool IsConnectionTypeAllowed(bool cellular) const;

  bool UpdateOnNetworkChange() const;
  bool UpdateAfterActiveSync() const;
  bool IgnoreCellular() const;
  bool IsScheduledMode() const;
  bool IsConnectionManagerEnabled() const;

  // The whole record into a settings file (an export).
  void Export(CSettingsFile& file) const { Save(&file); }

  // The switches (the settings program's pages, the menus): each sets or clears its bit here
  // and in UpdateType as stored now, at once; the other bits stay as stored.
  void SetUpdateOnNetworkChange(bool on);
  void SetUpdateAfterActiveSync(bool on);
  void SetIgnoreCellular(bool on);
  void SetScheduledMode(bool on);
  void SetPCNetworkAllowed(bool on);
  // True clears the connection-manager-disabled bit.
  void SetConnectionManagerEnabled(bool on);
  void SetForcePower(bool on);

  // The settings program's value setters: each keeps the value and stores it alone, at once. An
  // expiry from 1 to 14 minutes is raised to 15 (smaller stored values read as hours).
  void SetUpdateRate(int minutes, bool cellular);
  void SetImageUpdateRate(int minutes, bool cellular);
  void SetForecastUpdateRate(int minutes, bool cellular);
  void SetHistoricalUpdateRate(int minutes, bool cellular);
  void SetEarthquakesUpdateRate(int minutes, bool cellular);
  void SetStartUpdate(const SYSTEMTIME& time, bool cellular);
  void SetEndUpdate(const SYSTEMTIME& time, bool cellular);
  void SetFailedUpdateWaitTime(int minutes);
  void SetUpdatesCheck(bool on);
  void SetExpireCurrentConditions(int minutes);
  void SetExpireImages(int minutes);
  void SetExpireEarthquakes(int days);
  bool GetUpdatesCheck() const { return m_UpdatesCheck; }

  // Connection choices of cellular connections, stored at once; null stores an empty text and
  // removes the value.
  void SetIfRequiredConnectUsingThisConnection(LPCWSTR text);
  void SetOnlyConnectUsingThisProvider(LPCWSTR text);

  // Each changes its bit here and in UpdateType as stored now, at once.
  void SetCurrentConditionsEnabled(bool on, bool automatic, bool cellular);
  void SetForecastEnabled(bool on, bool automatic, bool cellular);
  void SetHistoricalEnabled(bool on, bool automatic, bool cellular);
  void SetImagesEnabled(bool on, bool automatic, bool cellular);
  void SetEarthquakesEnabled(bool on, bool automatic, bool cellular);
  void SetClockUpdateEnabled(bool on, bool automatic, bool cellular);
  void SetHomeLocationOnly(bool on, bool cellular);
  void SetConnectionTypeAllowed(bool on, bool cellular);
  // With alsoKinds, each automatic kind of that connection is set to the opposite of on (all in
  // one change).
  void SetUpdatesDisabled(bool on, bool cellular, bool alsoKinds);

  // Minutes.
  int GetUpdateRateFor(bool cellular) const;
  int GetImageUpdateRateFor(bool cellular) const;
  int GetForecastUpdateRateFor(bool cellular) const;
  int GetHistoricalUpdateRateFor(bool cellular) const;
  int GetEarthquakesUpdateRateFor(bool cellular) const;
  int GetUpdateRate() const;
  int GetImageUpdateRate() const;
  int GetForecastUpdateRate() const;
  int GetHistoricalUpdateRate() const;
  int GetEarthquakesUpdateRate() const;
  // Today's local date with the window's start or end time of day.
  SYSTEMTIME GetWindowStartFor(bool cellular) const;
  SYSTEMTIME GetWindowEndFor(bool cellular) const;
  SYSTEMTIME GetWindowStart() const;
  SYSTEMTIME GetWindowEnd() const;

  int GetFailedUpdateWaitTime() const { return m_FailedUpdateWaitTime; }
  int GetExpireCurrentConditions() const { return m_ExpireCurrentConditions; }
  int GetExpireImages() const { return m_ExpireImages; }
  int GetExpireEarthquakes() const { return m_ExpireEarthquakes; }
  // Seconds before a due time from which the locations' update states count as nearly due.
  int GetNearlyTimeToUpdateWindow() const { return 300; }

  // In scheduled mode NextScheduledUpdateTime (local time) as stored now; otherwise, or when it
  // is missing, the all-zero time.
  SYSTEMTIME GetNextScheduledUpdateTime() const;

  // True when no provider is required, or the current cellular provider's name is the
  // configured one. A mismatch is logged when log is set.
  bool CanWeUpdateUsingCurrentCellularProvider(bool log) const;

  // The UTC time of the next automatic update. *dueNow (when asked for) tells whether it is due
  // at once, *scheduleDue whether the scheduled time has been reached. skipSchedule ignores
  // scheduled mode; useLoadedData judges the locations by the weather already loaded.
  void GetNextUpdateTime(SYSTEMTIME* time, bool* dueNow, bool* scheduleDue, bool skipSchedule,
                         bool useLoadedData) const;

  // Moves a local time (the current local time when none is given) that lies outside the daily
  // window to the window's next start: before the start to the start on its own day, at or
  // after the end to the start of the next day. A window whose end is not after its start runs
  // through midnight; start equal to end leaves every time inside. True when the time moved.
  bool ClampToUpdateWindow(SYSTEMTIME* localTime = nullptr) const;

  DWORD m_UpdateType;
  // Cellular group.
  int m_UpdateRateCellular;
  int m_ImageUpdateRateCellular;
  int m_ForecastUpdateRateCellular;
  int m_EarthquakesUpdateRateCellular;
  int m_HistoricalUpdateRateCellular;
  SYSTEMTIME m_StartUpdateCellular;
  SYSTEMTIME m_EndUpdateCellular;
  // Other group, for connections that are not cellular.
  int m_UpdateRateOther;
  int m_ImageUpdateRateOther;
  int m_ForecastUpdateRateOther;
  int m_EarthquakesUpdateRateOther;
  int m_HistoricalUpdateRateOther;
  SYSTEMTIME m_StartUpdateOther;
  SYSTEMTIME m_EndUpdateOther;
  // Minutes, but ExpireEarthquakes in days (0 switches earthquakes off).
  int m_SystemClockCheckUpdateRate;
  int m_FailedUpdateWaitTime;
  int m_ExpireCurrentConditions;
  int m_ExpireImages;
  int m_ExpireEarthquakes;
  // Owned (delete[]); null when not set.
  WCHAR* m_IfRequiredConnectUsingThisConnection;
  WCHAR* m_OnlyConnectUsingThisProvider;
  bool m_UpdatesCheck;

 private:
  // Every value at once, over whatever is stored: only a settings file's export and the import
  // that replaces the whole configuration write a record whole (a writer of the registry names
  // the values it changed, see core/settings/OptionsPatch.h). An empty or missing provider is
  // removed from the registry instead (also when saving to a file, which then lacks it).
  friend void SaveAllOptions(CSettingsFile* file);
  void Save(CSettingsFile* file) const;
  // The number values of the record's table (the save side's part of it).
  void SaveValues(CSettingsFile* file) const;
  // A setter's store of one value of the table.
  void StoreNumber(int CNVUpdateOptions::*member, int value);
  bool KindEnabled(bool automatic, bool cellular, DWORD manualBit, DWORD cellularBit,
                   DWORD otherBit) const;
  void SetBit(DWORD bit, bool on);
  void SetKind(bool on, bool automatic, bool cellular, DWORD manualBit, DWORD cellularBit,
               DWORD otherBit);
  SYSTEMTIME TodayAt(const SYSTEMTIME& timeOfDay) const;
};

// The program's update options.
CNVUpdateOptions& NVUpdateOptions();
