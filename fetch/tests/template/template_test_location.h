// A location for the template tests: the face the updater's location object shows the template
// sources, kept in memory so that a test can read back what a run delivered.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/weather/WeatherRecord.h"
#include "fetch/template/TemplateLocation.h"
#include "platform/locale/locale.h"

namespace tmpltest {

class CTestLocation : public ITemplateLocation {
 public:
  CTestLocation();

  LPCWSTR GetLocationCode() override { return code.c_str(); }
  LPCWSTR GetLocationName() override { return name.c_str(); }
  int GetLocationIndex() override { return index; }
  bool IsHomeLocation() override { return home; }
  DWORD GetOptions() override { return options; }
  void SetOptionFlags(DWORD bits) override {
    options |= bits;
    ++optionSaves;
  }
  bool WantsAlerts(int) override { return wantsAlerts; }
  void UTCToLocationTime(SYSTEMTIME* time, bool backwards) override;
  void LocationTimeToUTC(SYSTEMTIME* time, bool later) override;
  int GetMapCount() override { return static_cast<int>(maps.size()); }
  bool GetMapInfo(int i, CTemplateMapInfo* info) override;
  // Edits the maps in memory; an edit that changed them counts as one save.
  bool EditMaps(const std::function<bool(ITemplateMapsEdit&)>& edit) override;
  bool SetAlertMsg(int n, LPCWSTR text) override;
  bool SetUserMsg(int n, LPCWSTR text) override;
  void AddNotification(const CTemplateNotification& n) override { notifications.push_back(n); }
  int GetExpireCurrentConditionsMinutes() override { return expireMinutes; }
  int GetAddDayMode() override { return addDayMode; }
  void SetAddDayMode(int mode) override { addDayMode = mode; }
  SYSTEMTIME GetTemplateReferenceDate() override { return referenceDate; }
  void SetTemplateReferenceDate(const SYSTEMTIME& t) override { referenceDate = t; }
  void SetForceDailyFromHourly(bool force) override { forceDailyFromHourly = force; }
  SharedString GetTemplateSetting(int which) override {
    return SharedString(settings[which].c_str());
  }
  void SetTemplateSetting(int which, LPCWSTR text) override { settings[which] = text ? text : u""; }
  int GetForecastSource() override { return forecastSource; }
  int GetHistoricalSource() override { return historicalSource; }
  const CStopFlag* GetStopFlag(int kind) override { return &stop[kind & 3]; }
  bool IsUpdaterAborted() override { return updaterAborted; }
  bool AddDay(CWeatherRecord& record) override;
  void SaveCurrentConditionsTimeStamp() override { ++currentTimeStampSaves; }
  bool SaveCurrentConditions() override {
    ++currentSaves;
    return !store || store();
  }
  bool SaveForecastListAndTimeStamp() override {
    ++forecastSaves;
    ++forecastTimeStampSaves;
    return !store || store();
  }
  bool HistoricalHasValidRecord() override;
  bool SaveHistoricalList() override {
    ++historicalSaves;
    return !store || store();
  }
  void SaveHistoricalTimeStamp() override { ++historicalTimeStampSaves; }
  int FindNearbyStations(CTemplateNearbyStation* out, int max, const Deadline& runDeadline) override;
  void NotifyFailure(LPCWSTR detail) override { failures.push_back(detail); }
  void SaveDownloadFailure(int kind, LPCWSTR what) override {
    downloadFailures[kind] = what ? what : u"";
  }

  std::u16string code = u"TEST1";
  std::u16string name = u"Testville";
  int index = 3;
  bool home = true;
  DWORD options = 0x500000;
  bool wantsAlerts = true;
  float timezone = 0.0f;
  // The place's zone with its yearly changes; when set, local hours turn into UTC by it.
  bool hasZone = false;
  TIME_ZONE_INFORMATION zone = {};
  struct Map {
    CTemplateMapInfo info;
    bool present = true;
  };
  std::vector<Map> maps;
  std::vector<CTemplateNewMap> addedMaps;
  int mapSaves = 0;
  std::map<int, std::u16string> alerts;
  std::map<int, std::u16string> userMessages;
  std::vector<CTemplateNotification> notifications;
  int expireMinutes = 90;
  int addDayMode = 0;
  SYSTEMTIME referenceDate = {};
  bool forceDailyFromHourly = false;
  std::u16string settings[6];
  int forecastSource = 3;
  int historicalSource = 3;
  CStopFlag stop[4];
  // The stop request of the running kind is raised once this many records were added.
  int stopAfterRecords = -1;
  bool updaterAborted = false;
  // Every record handed to AddDay, in order, marked with the mode it came in.
  std::vector<std::unique_ptr<CWeatherRecord>> records;
  std::vector<int> recordModes;
  int optionSaves = 0;
  int currentTimeStampSaves = 0, currentSaves = 0, forecastSaves = 0, forecastTimeStampSaves = 0;
  int historicalSaves = 0, historicalTimeStampSaves = 0;
  std::vector<CTemplateNearbyStation> stations;
  std::vector<std::u16string> failures;
  // Stands for the registry's part of the saves above when set: their result is its.
  std::function<bool()> store;
  // What SaveDownloadFailure last kept for each kind ("" once cleared).
  std::map<int, std::u16string> downloadFailures;
};

// "YYYY/MM/DD hh:mm" of a record's time.
std::string TimeText(const CWeatherRecord& record);

}  // namespace tmpltest
