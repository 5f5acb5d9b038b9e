// CWeatherFeed: the download part of one of the updater's locations. It runs the threads that
// fetch the location's forecast, historical data and current conditions (through template
// scripts) and one thread per weather station for the aviation reports, keeps their stop
// requests and results, writes DownloadResult and tells the other programs what changed. Every
// record a template delivers enters the location through AddDay.
//
// Threads and their handles. Each body first waits until its handle has been stored, and at its
// end takes the handle out of its field and closes it; an abort takes the handle out the same
// way, so whichever comes first closes it and the other finds nothing. A thread that was told to
// terminate may still run for a moment (a terminate only asks a thread to stop), so a new thread
// of the same kind is not started while the previous one still runs, station threads hold a
// reference to the tables they were started with, and the feed is not destroyed before every
// thread it started has really ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/signalling/Guarded.h"
#include "core/signalling/StopFlag.h"
#include "core/text/SharedString.h"
#include "fetch/download/TemplateFetcher.h"
#include "fetch/metar/MetarHost.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/base/types.h"
#include "platform/kernel/deadline.h"

class CWeatherForecast;
class CWeatherRecord;
class CSettingsFile;
struct CMetarTables;

class CWeatherFeed : public ITemplateLocation, public IMetarHost {
 public:
  explicit CWeatherFeed(CWeatherForecast* owner);
  ~CWeatherFeed() override;
  CWeatherFeed(const CWeatherFeed&) = delete;
  CWeatherFeed& operator=(const CWeatherFeed&) = delete;

  // What the destructor does: every thread stopped, the station tables freed, and a wait until
  // every thread this feed started has ended.
  void StopAllThreads();

  // ---- Location accessors ----
  LPCWSTR GetLocationCode() override;  // "" without owner
  LPCWSTR GetLocationName() override;
  float GetTimezone();

  // ---- Forecast and historical threads ----
  bool StartForecastThread(int timeoutMs, bool automatic, CStopFlag* startedFlag,
                           const Deadline& runDeadline);
  void SignalStopForecast();
  bool AbortDownloadForecastWeatherThread();
  bool StartHistoricalThread(int timeoutMs, bool automatic, CStopFlag* startedFlag,
                             const Deadline& runDeadline);
  void SignalStopHistorical();
  bool AbortDownloadHistoricalWeatherThread();
  bool ForecastThreadExists() const { return ForecastThread.load() != nullptr; }
  bool HistoricalThreadExists() const { return HistoricalThread.load() != nullptr; }
  // The historical source is one that can be downloaded (a template); a failure of any other
  // source is final, so the pool does not start it again.
  bool HasHistoricalDownloadSource();

  // ---- Current conditions ----
  bool StartCurrentConditionsThread(const Deadline& runDeadline);
  void SignalStopCurrentConditions();
  bool AbortDownloadCurrentConditionsWeatherThread();
  bool CurrentThreadExists() const { return CurrentThread.load() != nullptr; }

  // ---- Station threads ----
  // The stations' run ends by the earlier of limitMs from now and the run's deadline.
  bool StartAllMETARThreads(int maximum, unsigned limitMs, const Deadline& runDeadline);
  bool AbortDownloadAllMETARs();
  void FreeMETARThreadData();
  // Stores the current conditions' time stamp when a station's report was stored, else the
  // reason none was (the location's current-conditions download failure).
  bool DownloadAllMETARS(int maximum, unsigned limitMs, bool* any, const Deadline& runDeadline);
  void PostCurrentConditionsAlerts();
  // The station tables as they are now (for the run's log and the tests).
  int GetMetarStationCount();
  LONG GetMetarRunning();
  int GetMetarResult(int index);  // 0 when there is no such entry
  bool MetarThreadExists(int index);

  // ---- Download decisions ----
  bool DownloadForecastWeather(int timeoutMs, bool automatic, CStopFlag* started, bool* updated,
                               int* result, const Deadline& runDeadline);
  bool DownloadHistoricalWeather(int timeoutMs, bool automatic, CStopFlag* started, bool* updated,
                                 int* result, const Deadline& runDeadline);
  // A location without stations has them looked up first, within the run's deadline.
  bool DownloadCurrentWeather(int maxThreads, unsigned timeoutMs, bool automatic,
                              CStopFlag* started, bool* updated, int* result,
                              const Deadline& runDeadline);

  // ---- Custom templates (kept in the owner) ----
  void SetCustomCurrentTemplate(LPCWSTR text);
  void SetCustomCurrentCityCode(LPCWSTR text);
  void SetCustomForecastTemplate(LPCWSTR text);
  void SetCustomForecastCityCode(LPCWSTR text);
  void SetCustomHistoricalTemplate(LPCWSTR text);
  void SetCustomHistoricalCityCode(LPCWSTR text);
  void LoadCustomTemplates(CSettingsFile* source);
  void SaveCustomTemplates(bool force);
  static SharedString GetTemplatePath(LPCWSTR name);

  // ---- Records from templates ----
  bool AddDay(CWeatherRecord& record) override;
  static int GetSkyTextIdForIcon(int icon);

  // ---- ITemplateLocation (the rest) ----
  int GetLocationIndex() override;
  bool IsHomeLocation() override;
  DWORD GetOptions() override;
  void SetOptionFlags(DWORD bits) override;
  bool WantsAlerts(int station) override;
  void UTCToLocationTime(SYSTEMTIME* time, bool backwards) override;
  void LocationTimeToUTC(SYSTEMTIME* time, bool later) override;
  int GetMapCount() override;
  bool GetMapInfo(int index, CTemplateMapInfo* info) override;
  bool EditMaps(const std::function<bool(ITemplateMapsEdit&)>& edit) override;
  bool SetAlertMsg(int n, LPCWSTR text) override;
  bool SetUserMsg(int n, LPCWSTR text) override;
  void AddNotification(const CTemplateNotification& notification) override;
  int GetExpireCurrentConditionsMinutes() override;
  int GetAddDayMode() override { return AddDayMode; }
  void SetAddDayMode(int mode) override { AddDayMode = mode; }
  SYSTEMTIME GetTemplateReferenceDate() override { return TemplateReferenceDate; }
  void SetTemplateReferenceDate(const SYSTEMTIME& time) override { TemplateReferenceDate = time; }
  void SetForceDailyFromHourly(bool force) override;
  SharedString GetTemplateSetting(int which) override;
  void SetTemplateSetting(int which, LPCWSTR text) override;
  int GetForecastSource() override;
  int GetHistoricalSource() override;
  const CStopFlag* GetStopFlag(int kind) override;
  bool IsUpdaterAborted() override;
  void SaveCurrentConditionsTimeStamp() override;
  bool SaveCurrentConditions() override;
  bool SaveForecastListAndTimeStamp() override;
  bool HistoricalHasValidRecord() override;
  bool SaveHistoricalList() override;
  void SaveHistoricalTimeStamp() override;
  int FindNearbyStations(CTemplateNearbyStation* stations, int max,
                         const Deadline& runDeadline) override;
  void NotifyFailure(LPCWSTR detail) override;
  void SaveDownloadFailure(int kind, LPCWSTR what) override;

  // ---- IMetarHost (the aviation report decoders; IsUpdaterAborted above serves both) ----
  void FormatPeriodTime(const SYSTEMTIME& utc, CWeatherForecast* location, WCHAR* buffer,
                        int size) override;
  int GetAlertOptions(CWeatherForecast* location) override;
  void AddEvent(const CTemplateNotification& event) override;
  void UpdateEventByType(int kind, int locationIndex, const SYSTEMTIME& start,
                         const SYSTEMTIME& end) override;

  // ---- Fields ----
  std::atomic<HANDLE> ForecastThread;
  bool ForecastUpdated;
  CStopFlag* ForecastStartedFlag;
  CStopFlag ForecastStop;
  int ForecastResult;
  bool ForecastAutomatic;
  bool ForecastSucceeded;
  int ForecastTimeout;
  int ForecastStarts;
  // The deadline of the run that started the thread, set with it.
  std::optional<Deadline> ForecastRunDeadline;
  std::atomic<HANDLE> HistoricalThread;
  bool HistoricalUpdated;
  CStopFlag* HistoricalStartedFlag;
  CStopFlag HistoricalStop;
  int HistoricalResult;
  bool HistoricalAutomatic;
  bool HistoricalSucceeded;
  int HistoricalTimeout;
  int HistoricalStarts;
  std::optional<Deadline> HistoricalRunDeadline;
  CDownloadHandlerPageFetcher FeedHandler;
  std::atomic<HANDLE> CurrentThread;
  int CurrentResult;
  // The deadline of the run that started the thread, set with it.
  std::optional<Deadline> CurrentRunDeadline;
  CStopFlag CurrentStop;
  CDownloadHandlerPageFetcher CurrentHandler;
  // The status of the last page any station thread fetched; written by all of them at once, so
  // only under its lock.
  CGuarded<int> LastMetarStatus;
  void NoteMetarStatus(int status) { *LastMetarStatus.Lock() = status; }
  // Shared by the station threads and the abort path.
  CStopFlag MetarStop;
  SYSTEMTIME TemplateReferenceDate;
  int AddDayMode;
  CWeatherForecast* Owner;

  // Thread entries (the parameter is the feed, or for a station thread its start record).
  static DWORD ForecastThreadEntry(LPVOID feed);
  static DWORD HistoricalThreadEntry(LPVOID feed);
  static DWORD CurrentConditionsThreadEntry(LPVOID feed);
  static DWORD METARThreadEntry(LPVOID start);

 private:
  // The forecast and the historical thread share one implementation.
  bool StartKindThread(bool historical, int timeoutMs, bool automatic, CStopFlag* startedFlag,
                       const Deadline& runDeadline);
  void SignalStopKind(bool historical);
  bool AbortKindThread(bool historical);
  void DownloadKindThread(bool historical);
  void DownloadForecastThread() { DownloadKindThread(false); }
  void DownloadHistoricalThread() { DownloadKindThread(true); }
  void CurrentConditionsThread();
  DWORD DownloadMETARThread(const std::shared_ptr<CMetarTables>& tables);
  // Why no station's report was stored, from the first station that failed, its result and the
  // status of its own last download (never another station's).
  static std::u16string StationFailureText(const SharedString& code, int result, int status);

  // Waits (100 ms sleeps) until the handle field holds a handle; false when a stop request or
  // the abort flag ended the wait first.
  bool WaitForOwnHandle(const std::atomic<HANDLE>& field, const CStopFlag* stop);
  // Takes the handle out of its field and closes it; nothing when it was already taken.
  static void CloseThreadField(std::atomic<HANDLE>& field);
  void WriteDownloadResult(int result);

  // Threads started and not yet ended, of every kind; the destructor waits for 0.
  void ThreadStarted(std::atomic<int>* kindAlive);
  void ThreadEnded(std::atomic<int>* kindAlive);
  // Starts a template thread of one kind on this feed and stores its handle in field (which the
  // thread waits for); false, with the counts as they were, when no thread could be made.
  bool LaunchTemplateThread(DWORD (*entry)(LPVOID), std::atomic<int>& alive,
                            std::atomic<HANDLE>& field);
  std::mutex m_LiveLock;
  std::condition_variable m_LiveEnded;
  int m_LiveThreads;
  std::atomic<int> m_ForecastAlive;
  std::atomic<int> m_HistoricalAlive;
  std::atomic<int> m_CurrentAlive;

  // The station tables, shared with the station threads started on them.
  std::mutex m_MetarLock;
  std::shared_ptr<CMetarTables> m_Metar;
};
