#include "updater/engine/shell/UpdaterCommand.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/GeoHelpers.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/MapImageStore.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/ProcessIdRecord.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/text/TextHelpers.h"
#include "core/update/ConnectionState.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"
#include "core/update/TimedStarts.h"
#include "fetch/download/ConnectionManager.h"
#include "fetch/download/RunDeadline.h"
#include "fetch/notify/ShellNotifications.h"
#include "core/records/DownloadOptions.h"
#include "updater/engine/shell/UpdaterShell.h"
#include "updater/engine/shell/UpdaterTasks.h"
#include "updater/engine/shell/UpdaterTextHelpers.h"

namespace {

const DWORD kCommandMemory = 2097152;          // 2 MiB
const DWORD kTemplateTestFailed = 0x80004005;  // E_FAIL
// How long an updater asked to quit for a newer run is given: its shell ends a quitting run
// after about 3.3 s (2 s, then 1.1 s for a worker that overran).
const DWORD kOtherInstanceEndMs = 5000;

using S = UpdaterSwitch;

// ---- The tasks ----

const CUpdaterTaskIdentity kIconSearch = {
    kTaskIconSearch, false, NV_UPDATER_ICON_SEARCH_MARKER, true, NV_PROCID_UPDATER_ICONSEARCH,
    false,           false};
const CUpdaterTaskIdentity kRebuildImageIcons = {kTaskRebuildImageIcons,
                                                 false,
                                                 NV_UPDATER_REBUILD_ICONS_MARKER,
                                                 false,
                                                 NV_PROCID_UPDATER_REBUILDIMAGEICONS,
                                                 false,
                                                 false};
const CUpdaterTaskIdentity kVersionCheck = {kTaskVersionCheck,
                                            false,
                                            NV_UPDATER_VERSION_CHECK_MARKER,
                                            true,
                                            NV_PROCID_UPDATER_ONLINECHECK,
                                            true,
                                            false};
const CUpdaterTaskIdentity kTestComms = {
    kTaskTestComms, false, NV_UPDATER_TEST_COMMS_MARKER, true, NV_PROCID_UPDATER_TESTCOMMS,
    true,           false};
const CUpdaterTaskIdentity kLocalProcessing = {kTaskLocalProcessing,
                                               false,
                                               NV_UPDATER_LOCAL_PROCESSING_MARKER,
                                               false,
                                               NV_PROCID_UPDATER_LOCALPROCESSING,
                                               false,
                                               false};
const CUpdaterTaskIdentity kDeleteVgaResources = {
    kTaskDeleteVgaResources, true, nullptr, false, nullptr, false, false};
const CUpdaterTaskIdentity kNotificationInstall = {
    kTaskNotificationInstall, true, nullptr, false, nullptr, false, false};
const CUpdaterTaskIdentity kNotificationUninstall = {
    kTaskNotificationUninstall, true, nullptr, false, nullptr, false, false};
const CUpdaterTaskIdentity kConfigureDefaultLocations = {
    kTaskConfigureDefaultLocations, true, nullptr, false, nullptr, false, false};
const CUpdaterTaskIdentity kAddLocationFromIpAddress = {kTaskAddLocationFromIpAddress,
                                                        false,
                                                        NV_UPDATER_ADD_LOCATION_IP_MARKER,
                                                        true,
                                                        NV_PROCID_UPDATER_ADDLOCATIONUSINGIPADDRESS,
                                                        true,
                                                        false};
const CUpdaterTaskIdentity kManualDownload = {kTaskManualDownload,
                                              false,
                                              NV_UPDATER_DOWNLOAD_MARKER,
                                              true,
                                              NV_PROCID_UPDATER_DOWNLOAD,
                                              true,
                                              true};
const CUpdaterTaskIdentity kTemplateTest = {kTaskTemplateTest, true,  nullptr, false,
                                            nullptr,           false, false};
const CUpdaterTaskIdentity kAddLocationFromGps = {kTaskAddLocationFromGps,
                                                  false,
                                                  NV_UPDATER_ADD_LOCATION_GPS_MARKER,
                                                  true,
                                                  NV_PROCID_UPDATER_ADDLOCATIONUSINGGPS,
                                                  true,
                                                  false};
const CUpdaterTaskIdentity kAddLocationNearCoordinates = {
    kTaskAddLocationNearCoordinates,
    false,
    NV_UPDATER_ADD_LOCATION_POSITION_MARKER,
    true,
    NV_PROCID_UPDATER_ADDNEARESTLOCATIONTOPOSITION,
    true,
    false};
// "/cmdownload", "/automaticdownload", "/automaticactivesyncdownload" and anything else.
const CUpdaterTaskIdentity kAutomaticDownload = {kTaskAutomaticDownload,
                                                 false,
                                                 NV_UPDATER_DOWNLOAD_MARKER,
                                                 true,
                                                 NV_PROCID_UPDATER_DOWNLOAD,
                                                 false,
                                                 true};

// ---- Ending another updater of the same task ----

// Whether the process is a running nvupdater of this device.
bool IsDeviceUpdaterProcess(DWORD processId) {
  return IsRunningProgram(processId, NV_UPDATER_PROGRAM_FILE);
}

// Whether the id is also recorded for another task: then it names an updater doing that task
// (or the value is stale), and it is not ours to end.
bool IsRecordedForAnotherTask(DWORD processId, LPCWSTR ownValue) {
  for (LPCWSTR value : UpdaterTaskProcessValues()) {
    if (wcscmp(value, ownValue) == 0) continue;
    DWORD recorded = 0;
    if (RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value, &recorded) && recorded == processId)
      return true;
  }
  return false;
}

struct QuitRequest {
  DWORD processId;
  bool found;
};

BOOL CALLBACK RequestUpdaterWindowToQuit(HWND window, LPARAM param) {
  QuitRequest* request = (QuitRequest*)param;
  if (window == g_hUpdaterMessageWindow) return TRUE;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != request->processId) return TRUE;
  WCHAR title[1024];
  title[0] = 0;
  GetWindowTextW(window, title, 1024);
  title[1023] = 0;
  if (wcscmp(title, NV_UPDATER_WINDOW_NAME) != 0) return TRUE;
  request->found = true;
  UINT abort = m_NV_Msg_AbortDownload.load();
  if (abort != 0) PostMessageW(window, abort, 0, 0);
  PostMessageW(window, WM_QUIT, 0, 0);
  LogMessage(u"Requesting other instance of %s to terminate", NV_UPDATER_WINDOW_NAME);
  return TRUE;
}

// Asks the updater recorded for the task to quit and then ends it. Every updater's window has
// the same title and a recorded id may be stale, so only a running nvupdater of this device that
// is recorded for this task (and for no other) is touched.
void EndOtherInstanceOfTask(const CUpdaterTaskIdentity& identity) {
  DWORD processId = 0;
  if (!RegReadDword(HKEY_CURRENT_USER, NV_REGISTRY_KEY, identity.processIdValue, &processId))
    return;
  if (processId == 0 || processId == GetCurrentProcessId()) return;
  if (!IsDeviceUpdaterProcess(processId)) {
    LogMessage(u"NVUpdater - process %u recorded as %s is not a running updater - left alone",
               processId, identity.processIdValue);
    return;
  }
  if (IsRecordedForAnotherTask(processId, identity.processIdValue)) {
    LogMessage(u"NVUpdater - process %u recorded as %s runs another task - left alone", processId,
               identity.processIdValue);
    return;
  }
  RegisterWindowMessages();
  // Opened before it is asked, so that its end cannot be missed.
  HANDLE other = OpenProcess(SYNCHRONIZE, FALSE, processId);
  QuitRequest request{processId, false};
  EnumWindows(RequestUpdaterWindowToQuit, (LPARAM)&request);
  // Asked to quit, the other run tells what it gathered and ends by itself; it is ended only
  // when it does not within its time.
  if (request.found) {
    if (other) {
      (void)WaitForSingleObject(other, kOtherInstanceEndMs);
    } else {
      Sleep(1000);
    }
  }
  if (other) CloseHandle(other);
  if (TerminateProcessById(processId)) {
    LogMessage(u"Found existing NVUpdater process %s - requested it to terminate",
               identity.processIdValue);
  }
}

// ---- Loading ----

void LogStartReports() {
  WCHAR version[1024];
  version[0] = 0;
  FormatVersionText(nullptr, version, 1024);
  LogMessage(u"%s", version);
  LogMemoryStatus(nullptr);
  LogProcessMemoryReport();
  LogPowerSource();
  LogPowerState();
}

// ---- Commands ----

void RunLocalProcessing(LPCWSTR commandLine) {
  LoadUpdaterLocationList(true);
  CLocalProcessingPlan plan = PlanLocalProcessing(commandLine, GetLocationCount());
  bool locationsReset = false;
  bool imagesDeleted = false;
  bool earthquakesCleared = false;
  for (const CLocalAction& action : plan.actions) {
    switch (action.kind) {
      case kActionResetLocation:
        ResetLocationToDefaults(action.location);
        locationsReset = true;
        break;
      case kActionClearWeather:
        ClearLocationWeatherData(action.location);
        break;
      case kActionDeleteCachedImages: {
        SharedString code;
        if (action.location >= 0) {
          CWeatherForecast* location = GetLocation(action.location);
          if (!location) break;
          code = location->m_CityCode;
        }
        DeleteCachedImagesOf(code, action.map);
        imagesDeleted = true;
        break;
      }
      case kActionClearEarthquakes:
        ClearStoredEarthquakes();
        earthquakesCleared = true;
        break;
    }
  }
  // The readers keep a location's settings, images and quakes apart from its weather: each is
  // told as the command that changes it elsewhere tells it (a location's settings changed as by
  // the settings program), so that what they show is what is stored now.
  if (locationsReset) BroadcastOptionsChanged();
  if (imagesDeleted) BroadcastReloadImages();
  if (earthquakesCleared) BroadcastReloadEarthquakes();
  if (plan.reload) BroadcastReload(plan.reloadValue);
}

void RunConnectionManagerRequest() {
  LogMessage(u"NVUpdater - connection manager request");
  LoadUpdaterLocationList(true);
  SYSTEMTIME now;
  GetSystemTime(&now);
  UpdateLocationTimeZones(false, &now);
  ScheduleNextTimedStart();
  ZeroLatestDownloadCounters();
  MarkKeepAliveAutomatic();
  if (IsAnythingToDownloadForAutomaticUpdate(true)) {
    const CRunDeadline run = CRunDeadline::Start(DownloadOptions().m_DownloadTimeout);
    const bool connected = g_ConnectionManager.EstablishConnection(false, run.ConnectionSetUp());
    RecordDownloadConnection(connected);
    if (connected) {
      RunDownload(run.Whole());
    } else {
      BroadcastUpdateFinished();
    }
    LogMessage(u"NVUpdater connection manager request ending");
  } else {
    LogMessage(u"NVUpdater connection manager request ending - nothing needed updating");
  }
}

void RunDownloadCommand(LPCWSTR commandLine) {
  CDownloadRequest& request = g_DownloadRequest;
  FillDownloadRequest(commandLine, &request);
  LogMessage(u"NVUpdater - command=%s - auto=%d locid=%d mapid=%d mdcc=%d mdf=%d mdh=%d mdi=%d",
             commandLine, (int)request.automatic, request.locationIndex, request.mapIndex,
             (int)request.currentConditions, (int)request.forecast, (int)request.historical,
             (int)request.images);
  if (request.automatic) MarkKeepAliveAutomatic();
  LoadUpdaterLocationList(true);
  SYSTEMTIME now;
  GetSystemTime(&now);
  const bool changed = UpdateLocationTimeZones(request.timeZones, &now);
  if (request.timeZones && changed) BroadcastReload(NV_RELOAD_ALL_LOCATIONS);
  if (!IsDownloadAborted()) ScheduleNextTimedStart();

  if (IsDownloadAborted() || (request.automatic && !IsAnythingToDownloadForAutomaticUpdate(true))) {
    LogMessage(u"NVUpdater ending - nothing to update");
  } else {
    ZeroLatestDownloadCounters();
    const CRunDeadline run = CRunDeadline::Start(DownloadOptions().m_DownloadTimeout);
    bool connected = false;
    if (!IsDownloadAborted()) {
      connected = g_ConnectionManager.EstablishConnection(!request.automatic, run.ConnectionSetUp());
      // Told even when stopped right after: the run had a connection or had none.
      RecordDownloadConnection(connected);
    }
    if (IsDownloadAborted() || !connected) {
      BroadcastUpdateFinished();
    } else {
      if (!request.automatic) BroadcastUpdateStarted();
      RunDownload(run.Whole());
    }
    LogMessage(u"NVUpdater ending");
  }
  if (IsManualDownloadSwitch(ReadUpdaterSwitch(commandLine))) BroadcastUpdateFinished();
}

// The commands that run at once, without marker or process id. Returns the command's result.
DWORD RunImmediateCommand(const CUpdaterTaskIdentity& identity, LPCWSTR commandLine) {
  DWORD result = 0;
  switch (identity.task) {
    case kTaskDeleteVgaResources:
      SetMessageWindowTitle(u"Nimbova VGA Resource Remover");
      LogMessage(u"DeleteVGAResourcesThatAreNotNeeded");
      RunDeleteVgaResources();
      break;
    case kTaskNotificationInstall:
      LogMessage(u"nvupdate::Registered automatic");
      ScheduleNextTimedStart();
      LogMessage(u"nvupdate::Registered automatic updates");
      break;
    case kTaskNotificationUninstall:
      LogMessage(u"nvupdate::Unregistered automatic updates");
      RemoveScheduledStubStarts();
      break;
    case kTaskConfigureDefaultLocations:
      // The list's edits tell the other programs once the new list is kept.
      ConfigureDefaultLocationSet();
      break;
    case kTaskTemplateTest:
      StartCommandKeepAlive();
      result = RunTemplateTest(commandLine) ? 0 : kTemplateTestFailed;
      break;
    default:
      break;
  }
  ReleaseCommandImaging();
  return result;
}

}  // namespace

// ---- Selection and the request ----

const CUpdaterTaskIdentity& SelectUpdaterTask(LPCWSTR commandLine) {
  switch (ReadUpdaterSwitch(commandLine)) {
    case S::kInstallIcons:
    case S::kInstallIconsQuietly:
      return kIconSearch;
    case S::kRebuildImageIcons:
      return kRebuildImageIcons;
    case S::kCheckVersions:
      return kVersionCheck;
    case S::kTestComms:
      return kTestComms;
    case S::kClear:
    case S::kClearMap:
    case S::kClearWeather:
    case S::kClearEarthquakes:
    case S::kResetLocation:
      return kLocalProcessing;
    case S::kDeleteVgaResources:
      return kDeleteVgaResources;
    case S::kCmNotificationInstall:
      return kNotificationInstall;
    case S::kCmNotificationUninstall:
      return kNotificationUninstall;
    case S::kConfigureDefaultLocations:
      return kConfigureDefaultLocations;
    case S::kAddLocationFromIpAddress:
      return kAddLocationFromIpAddress;
    case S::kManualDownloadMap:
    case S::kManualDownloadWeather:
    case S::kManualDownload:
    case S::kManualDownloadWeatherCurrentConditions:
    case S::kManualDownloadWeatherForecast:
    case S::kManualDownloadHistorical:
    case S::kUpdateSystemTime:
    case S::kTimeZoneDls:
    case S::kEarthquakeData:
      return kManualDownload;
    case S::kTemplateTest:
      return kTemplateTest;
    case S::kAddLocationFromGpsPosition:
      return kAddLocationFromGps;
    case S::kAddLocationCloseToCoordinates:
      return kAddLocationNearCoordinates;
    case S::kCmDownload:
    case S::kAutomaticDownload:
    case S::kAutomaticActiveSyncDownload:
    case S::kOther:
      return kAutomaticDownload;
  }
  return kAutomaticDownload;
}

bool IsAutomaticCommandLine(LPCWSTR commandLine) {
  const UpdaterSwitch which = ReadUpdaterSwitch(commandLine);
  if (IsManualDownloadSwitch(which)) return false;
  return which != S::kCheckVersions && which != S::kUpdateSystemTime && which != S::kTimeZoneDls &&
         which != S::kEarthquakeData;
}

namespace {

// The words after the switch, split at white space.
std::vector<std::u16string> ArgumentWords(LPCWSTR commandLine) {
  std::vector<std::u16string> words;
  for (LPCWSTR c = commandLine ? commandLine : u""; *c;) {
    while (*c && iswspace(*c)) ++c;
    LPCWSTR start = c;
    while (*c && !iswspace(*c)) ++c;
    if (c > start) words.emplace_back(start, c);
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}

}  // namespace

int ReadCommandNumbers(LPCWSTR commandLine, int* first, int* second) {
  if (!commandLine) return 0;
  // The words after the switch, up to two, each a number as a whole through the checked
  // reader: one beyond an int reads as the nearer end, which names no location, where "%d"
  // would wrap 4294967297 into location 1; a word that only begins with one ("2abc") ends the
  // numbers, where "%d" would take its 2.
  const std::vector<std::u16string> words = ArgumentWords(commandLine);
  int numbers = 0;
  for (int* out : {first, second}) {
    if (numbers >= (int)words.size()) break;
    long long value = 0;
    if (ScanWholeNumber(words[numbers].c_str(), INT_MIN, INT_MAX, &value) == WholeNumber::kNone)
      break;
    if (out) *out = (int)value;
    ++numbers;
  }
  return numbers;
}

void FillDownloadRequest(LPCWSTR commandLine, CDownloadRequest* request) {
  if (!request) return;
  LPCWSTR line = commandLine ? commandLine : u"";
  request->currentConditions = false;
  request->forecast = false;
  request->historical = false;
  request->images = false;
  request->clock = false;
  request->earthquakes = false;
  request->timeZones = false;
  request->automatic = true;

  int n = 0;
  int m = 0;
  const CNVUpdateOptions& options = NVUpdateOptions();
  // The single-kind forms: their kind whatever the options say, for one location or all.
  auto oneKind = [&](bool* kind) {
    request->locationIndex =
        ReadCommandNumbers(line, &n, nullptr) >= 1 ? n : NV_UPDATER_ALL_LOCATIONS;
    request->mapIndex = -1;
    *kind = true;
  };
  switch (ReadUpdaterSwitch(line)) {
    case S::kManualDownloadMap: {
      const int numbers = ReadCommandNumbers(line, &n, &m);
      request->locationIndex = numbers >= 1 ? n : NV_UPDATER_ALL_LOCATIONS;
      request->mapIndex = numbers >= 2 ? m : NV_UPDATER_ALL_MAPS;
      request->images = true;
      break;
    }
    case S::kManualDownloadWeatherCurrentConditions:
      oneKind(&request->currentConditions);
      break;
    case S::kManualDownloadWeatherForecast:
      oneKind(&request->forecast);
      break;
    case S::kManualDownloadHistorical:
      oneKind(&request->historical);
      break;
    case S::kManualDownloadWeather:
      request->locationIndex =
          ReadCommandNumbers(line, &n, nullptr) >= 1 ? n : NV_UPDATER_ALL_LOCATIONS;
      request->mapIndex = -1;
      request->forecast = options.IsForecastEnabled(false);
      request->currentConditions = options.IsCurrentConditionsEnabled(false);
      request->historical = options.IsHistoricalEnabled(false);
      break;
    case S::kManualDownload: {
      const bool oneLocation = ReadCommandNumbers(line, &n, nullptr) >= 1;
      request->locationIndex = oneLocation ? n : NV_UPDATER_ALL_LOCATIONS;
      request->mapIndex = NV_UPDATER_ALL_MAPS;
      request->forecast = options.IsForecastEnabled(false);
      request->currentConditions = options.IsCurrentConditionsEnabled(false);
      request->images = options.IsImagesEnabled(false);
      request->historical = options.IsHistoricalEnabled(false);
      if (!oneLocation) {
        request->earthquakes = options.IsEarthquakesEnabled(false);
        request->clock = options.IsClockUpdateEnabled(false);
      }
      break;
    }
    case S::kUpdateSystemTime:
      request->clock = true;
      break;
    case S::kTimeZoneDls:
      request->timeZones = true;
      break;
    case S::kEarthquakeData:
      request->earthquakes = true;
      break;
    default:
      return;  // an automatic download
  }
  request->automatic = false;
}

CLocalProcessingPlan PlanLocalProcessing(LPCWSTR commandLine, int locationCount) {
  CLocalProcessingPlan plan;
  LPCWSTR line = commandLine ? commandLine : u"";
  if (locationCount < 0) locationCount = 0;
  auto exists = [&](int index) { return index >= 0 && index < locationCount; };
  auto everyLocation = [&](LocalActionKind kind) {
    for (int i = 0; i < locationCount; ++i) plan.actions.push_back({kind, i, 0});
  };
  int n = 0;
  int m = 0;
  const UpdaterSwitch which = ReadUpdaterSwitch(line);

  if (which == S::kResetLocation) {
    if (locationCount == 0) return plan;
    if (ReadCommandNumbers(line, &n, nullptr) >= 1) {
      if (exists(n)) {
        plan.actions.push_back({kActionResetLocation, n, 0});
        plan.reload = true;
        plan.reloadValue = n;
      }
    } else {
      everyLocation(kActionResetLocation);
      plan.reload = true;
      plan.reloadValue = NV_RELOAD_ALL_LOCATIONS;
    }
    return plan;
  }

  if (which != S::kClear && which != S::kClearMap && which != S::kClearWeather &&
      which != S::kClearEarthquakes) {
    return plan;
  }
  // Every form ends by telling the readers to reload everything, even without a list.
  plan.reload = true;
  plan.reloadValue = NV_RELOAD_ALL_LOCATIONS;
  if (locationCount == 0) return plan;

  const int numbers = ReadCommandNumbers(line, &n, &m);
  if (which == S::kClearMap) {
    if (numbers >= 2) {
      // A negative map index names no map; it stands for all of them, as 99 does.
      const int map = m < 0 ? NV_UPDATER_ALL_MAPS : m;
      if (exists(n)) {
        plan.actions.push_back({kActionDeleteCachedImages, n, map});
      } else if (n == NV_UPDATER_ALL_LOCATIONS || n < 0) {
        plan.actions.push_back({kActionDeleteCachedImages, -1, NV_UPDATER_ALL_MAPS});
      }
    } else if (numbers == 1) {
      if (exists(n)) plan.actions.push_back({kActionDeleteCachedImages, n, NV_UPDATER_ALL_MAPS});
    } else {
      plan.actions.push_back({kActionDeleteCachedImages, -1, NV_UPDATER_ALL_MAPS});
    }
  } else if (which == S::kClearWeather) {
    if (numbers >= 1) {
      if (exists(n)) {
        plan.actions.push_back({kActionClearWeather, n, 0});
      } else if (n == NV_UPDATER_ALL_LOCATIONS) {
        everyLocation(kActionClearWeather);
      }
    } else {
      everyLocation(kActionClearWeather);
    }
  } else if (which == S::kClearEarthquakes) {
    plan.actions.push_back({kActionClearEarthquakes, -1, 0});
  } else {
    if (numbers >= 1) {
      if (exists(n)) plan.actions.push_back({kActionClearWeather, n, 0});
    } else {
      everyLocation(kActionClearWeather);
      plan.actions.push_back({kActionClearEarthquakes, -1, 0});
    }
  }
  return plan;
}

// ---- The numbers of a command ----

namespace {

// How many numbers follow the switch: a location, and for the map forms a map.
int NumbersTaken(UpdaterSwitch which) {
  switch (which) {
    case S::kManualDownloadMap:
    case S::kClearMap:
      return 2;
    case S::kManualDownloadWeather:
    case S::kManualDownload:
    case S::kManualDownloadWeatherCurrentConditions:
    case S::kManualDownloadWeatherForecast:
    case S::kManualDownloadHistorical:
    case S::kResetLocation:
    case S::kClear:
    case S::kClearWeather:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::u16string WhyCommandNumbersRefused(LPCWSTR commandLine) {
  const UpdaterSwitch which = ReadUpdaterSwitch(commandLine);
  const int taken = NumbersTaken(which);
  if (taken == 0) return u"";
  const std::vector<std::u16string> words = ArgumentWords(commandLine);
  int numbers[2] = {0, 0};
  const int given = std::min<int>(taken, (int)words.size());
  for (int i = 0; i < given; ++i) {
    // A word that only begins with a number ("2abc", "0x2") names no location or map; one
    // beyond an int reads as the nearer end, which names none either.
    if (ScanWholeNumber(words[i].c_str(), INT_MIN, INT_MAX, &numbers[i]) == WholeNumber::kNone)
      return u"\"" + words[i] + u"\" is no number";
  }
  if (given == 0) return u"";
  // The list as stored now is the one whose numbers the command names; 99 is all of them, and
  // "/clearmap" with a map takes a negative location for all as well. Without a stored list
  // there is nothing to name yet: a download makes the default list first.
  const std::vector<std::u16string> codes = ReadStoredCityCodes();
  if (codes.empty()) return u"";
  const int location = numbers[0];
  const bool all = location == NV_UPDATER_ALL_LOCATIONS ||
                   (which == S::kClearMap && given == 2 && location < 0);
  if (!all && (location < 0 || location >= (int)codes.size()))
    return u"there is no location " + nvtext::FromUtf8(std::to_string(location)) + u" in a list of " +
           nvtext::FromUtf8(std::to_string(codes.size()));
  if (given < 2 || all) return u"";
  const int map = numbers[1];
  if (map == NV_UPDATER_ALL_MAPS || (which == S::kManualDownloadMap && map == NV_UPDATER_DISPLAYED_MAP) ||
      (which == S::kClearMap && map < 0))
    return u"";
  const std::u16string key = std::u16string(NV_REGISTRY_KEY u"\\") + codes[location];
  const size_t maps = ReadStoredMaps(key.c_str()).size();
  if (map >= 0 && map < (int)maps) return u"";
  return u"there is no map " + nvtext::FromUtf8(std::to_string(map)) + u" of location " +
         nvtext::FromUtf8(std::to_string(location)) + u", which has " +
         nvtext::FromUtf8(std::to_string(maps));
}

// ---- The dispatch ----

DWORD ProcessUpdaterCommand(LPCWSTR commandLineIn) {
  LPCWSTR commandLine = commandLineIn ? commandLineIn : u"";

  // Start-up: what every task needs.
  LogMessage(u"DeviceKeepAlive - resetting timer");
  ResetDeviceIdleTimerNow();
  ConnectUpdateOptionsToConnectionState();
  DetectScreenDpi();
  StartCommandImaging();
  DataPaths().Load();
  BaseOptions().Load(nullptr);
  NVUpdateOptions().Load(nullptr);

  if (!HasFreeMemory(kCommandMemory)) {
    SHCloseApps(kCommandMemory);
    if (!HasFreeMemory(kCommandMemory)) {
      LogMessage(u"NV Updater - not enough memory to run - giving up");
      return 0;
    }
  }

  DownloadOptions().LoadDownloadOptions();
  NVUpdateOptions().Load(nullptr);
  GPSOptions().Load(nullptr);
  StartCommandKeepAlive();
  ForceCommandPowerState(IsForcePowerEnabled(NVUpdateOptions()));

  // Refused before anything runs: an updater doing the same task is not ended for it, and no
  // other location or map is downloaded or cleared in its place.
  const std::u16string refused = WhyCommandNumbersRefused(commandLine);
  if (!refused.empty()) {
    LogMessage(u"NVUpdater - command refused - %s", refused.c_str());
    fprintf(stderr, "nvupdater: %s\n", nvtext::ToUtf8(refused).c_str());
    fflush(stderr);
    // The program that started a manual download waits for its end.
    if (IsManualDownloadSwitch(ReadUpdaterSwitch(commandLine))) BroadcastUpdateFinished();
    ReleaseCommandImaging();
    return kCommandRefused;
  }

  const CUpdaterTaskIdentity& identity = SelectUpdaterTask(commandLine);
  if (identity.immediate) return RunImmediateCommand(identity, commandLine);

  // One instance per task. The marker is taken first: while nobody else holds it, no updater
  // is doing this task, and nothing needs ending.
  CNamedEventMarker marker(identity.markerName, identity.createMarker);
  if (identity.endsOtherInstance) {
    if (marker.Existed()) EndOtherInstanceOfTask(identity);
  } else if (marker.Existed()) {
    LogMessage(u"NVUpdater - another instance found - terminating");
    ReleaseCommandImaging();
    return 0;
  }

  if (identity.downloadTask) WriteLastDownloadTimeStamp();
  // Forgotten again when the task ends normally, as the other programs forget theirs.
  const CProcessIdRecord processRecord(identity.processIdValue);

  UnitSettings().Load(nullptr);
  LoadCommandNotificationOptions();
  LoadStoredNotificationEvents();
  LogStartReports();

  g_DownloadRequest.automatic = IsAutomaticCommandLine(commandLine);

  switch (identity.task) {
    case kTaskAutomaticDownload:
      if (ReadUpdaterSwitch(commandLine) == S::kCmDownload) {
        RunConnectionManagerRequest();
      } else {
        RunDownloadCommand(commandLine);
      }
      break;
    case kTaskVersionCheck: {
      ZeroLatestDownloadCounters();
      const CRunDeadline run = CRunDeadline::Start(DownloadOptions().m_DownloadTimeout);
      g_ConnectionManager.EstablishConnection(true, run.ConnectionSetUp());
      RunVersionCheck(run.Whole());
      break;
    }
    case kTaskIconSearch:
      RunIconSearch(commandLine);
      break;
    case kTaskRebuildImageIcons:
      LoadUpdaterLocationList(true);
      RunRebuildImageIcons();
      BroadcastReloadImages();
      break;
    case kTaskLocalProcessing:
      RunLocalProcessing(commandLine);
      break;
    case kTaskAddLocationFromIpAddress:
      RunAddLocationFromIpAddress();
      break;
    case kTaskAddLocationFromGps:
      RunAddLocationFromGpsPosition();
      break;
    case kTaskAddLocationNearCoordinates:
      RunAddLocationNearCoordinates(commandLine);
      break;
    case kTaskTestComms:
      RunConnectionTest(g_hUpdaterMessageWindow);
      ScheduleNextTimedStart();
      break;
    default:
      RunDownloadCommand(commandLine);
      break;
  }
  // Every download of the command has ended: the person hears of all that failed at once.
  NotifyGatheredFailures();
  return 0;
}
