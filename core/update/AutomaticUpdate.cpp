/*
 * Decides at each timer check whether an automatic download starts, launches the updater and ends
 * one that hangs. CheckUpdateNeeded first lets CheckHungDownload clear a stale pending mark, then
 * gathers reasons to update (network, schedule, desktop synchronisation) and lets the daily
 * window, the disabled state, the spacing of attempts and the carrier veto them. What survives
 * goes to DownloadWeatherData, which sets the pending mark that stops later checks early. The
 * globals carry the previous check's readings, so most reasons fire on a change and not on a
 * lasting state.
 */
#include "core/update/AutomaticUpdate.h"
#include "core/signalling/ProgramLauncher.h"
#include "core/time/RegistryTimeStamp.h"

#include <atomic>
#include <vector>

#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/LocationList.h"
#include "core/locations/WeatherForecast.h"
#include "core/log/DebugLog.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/ProcessControl.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/text/SharedString.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "platform/iphelper/iphelper.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/power/power.h"
#include "platform/registry/registry.h"
#include "platform/text/wtext.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/window/window.h"

namespace {

// ---- The trigger's program-wide state ----
std::atomic<bool> g_updatePending{false};
// Starts high, so the first check after start never counts as a network change.
DWORD g_ipAddressCount = 99999;
// Starts false, so with UpdateOnNetworkChange the first check after start asks for an update.
bool g_connectedAtLastCheck = false;
// Result of the previous synchronisation test; a finished synchronisation counts as a reason only
// when this was false before.
bool g_activeSyncResult = false;
SYSTEMTIME g_lastAutomaticAttempt = {};
// Checks in a row that still wanted an update after the window and the disabled state were
// applied; a check that wants none sets it back to 0.
int g_consecutiveChecks = 0;
bool g_firstCheckDone = false;
// Set from another thread than the trigger's (the Today item's builder waits on the event).
std::atomic<bool> g_networkChangedMark{false};

// Serves both to launch the updater and to recognise its processes by name, so the two cannot
// differ.
const WCHAR kUpdaterFile[] = NV_UPDATER_PROGRAM_FILE;
const WCHAR kActiveSyncKey[] = u"Software\\Microsoft\\AirSync\\Connection";

// The AC line status of the device (0 battery, 1 external power, 2 backup battery); false when
// it cannot be read, which keeps the battery spacing of automatic starts out of the decision.
bool ReadPowerLineStatus(BYTE* status) {
  SYSTEM_POWER_STATUS_EX2 power = {};
  // FALSE accepts the cached power information instead of asking the driver for a fresh reading.
  if (GetSystemPowerStatusEx2(&power, sizeof power, FALSE) == 0) return false;
  *status = power.ACLineStatus;
  return true;
}

// The ids of the running updater processes of the device.
int ListUpdaterProcesses(DWORD* ids, int capacity) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPNOHEAPS | TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  PROCESSENTRY32 entry = {};
  // Process32First fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    entry.szExeFile[MAX_PATH - 1] = 0;
    // Matches beyond capacity are dropped, so the count returned never exceeds the array.
    if (_wcsicmp(entry.szExeFile, kUpdaterFile) == 0 && count < capacity)
      ids[count++] = entry.th32ProcessID;
  }
  // Windows CE releases a snapshot with this call and not with CloseHandle.
  CloseToolhelp32Snapshot(snapshot);
  return count;
}

// Looks through the process ids that updater tasks record in the registry, leaving out the
// download's own value, which would otherwise match the very process being examined.
bool IsRecordedByAnotherTask(DWORD processId) {
  for (LPCWSTR value : UpdaterTaskProcessValues()) {
    if (wcscmp(value, NV_PROCID_UPDATER_DOWNLOAD) == 0) continue;
    DWORD recorded = 0;
    if (RegReadUserDword(nullptr, NV_REGISTRY_KEY, value, &recorded) && recorded == processId)
      return true;
  }
  return false;
}

// Travels to the window callback through lParam. It can live on the caller's stack because
// EnumWindows returns only after its last callback.
struct QuitRequest {
  DWORD processId;
  UINT abortMessage;
};

// Returns TRUE on every path, so the enumeration goes on after a match and reaches further updater
// windows of the same process.
BOOL PostQuitIfUpdaterWindowOf(HWND window, LPARAM lParam) {
  const QuitRequest* request = (const QuitRequest*)lParam;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != request->processId) return TRUE;
  WCHAR title[1024] = {};
  GetWindowTextW(window, title, 1023);
  if (wcscmp(title, NV_UPDATER_WINDOW_NAME) != 0) return TRUE;
  // Posted ahead of WM_QUIT so that the window can handle the abort before its message loop ends.
  // A message number of 0 means there is no abort message to send.
  if (request->abortMessage) PostMessageW(window, request->abortMessage, 0, 0);
  PostMessageW(window, WM_QUIT, 0, 0);
  return TRUE;
}

// Asks the updater windows of one process to abort and quit, and leaves every other updater
// alone (they share the window title).
void RequestUpdaterProcessToQuit(DWORD processId) {
  // Has to come before the next line, which reads the abort message number.
  RegisterWindowMessages();
  QuitRequest request = {processId, (UINT)m_NV_Msg_AbortDownload};
  EnumWindows(PostQuitIfUpdaterWindowOf, (LPARAM)&request);
}

// Time of day as a fraction of hours, for comparing window limits: 22:30:00 gives 22.5. The date
// plays no part.
double HoursOfDay(const SYSTEMTIME& t) { return t.wHour + t.wMinute / 60.0 + t.wSecond / 3600.0; }

// Reloads every enabled location whose stored data is newer than what is loaded; true when one
// was reloaded.
bool ReloadLocationsWithNewerData() {
  bool reloaded = false;
  // Held for the whole loop, so the count and the location pointers stay usable while stored
  // weather is loaded.
  CLocationListLock lock;
  int count = GetLocationCount();
  for (int i = 0; i < count; ++i) {
    CWeatherForecast* location = GetLocation(i);
    if (!location || !location->IsEnabled()) continue;
    if (!IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(location)) continue;
    location->LoadStoredWeather(nullptr, false);
    reloaded = true;
  }
  return reloaded;
}

}  // namespace

void SetUpdatePending() { g_updatePending = true; }
void ClearUpdatePending() { g_updatePending = false; }
bool IsUpdatePending() { return g_updatePending; }

DWORD GetIpAddressCount() {
  // The first query learns the size the table needs.
  ULONG size = 28;
  std::vector<BYTE> buffer(size);
  DWORD result = GetIpAddrTable((PMIB_IPADDRTABLE)buffer.data(), &size, FALSE);
  // The failed call has put the needed size into size, so the second call gets a buffer that fits.
  // A table that grows between the two calls ends as a count of 0.
  if (result == ERROR_INSUFFICIENT_BUFFER) {
    buffer.assign(size, 0);
    result = GetIpAddrTable((PMIB_IPADDRTABLE)buffer.data(), &size, FALSE);
  }
  if (result != NO_ERROR) return 0;
  return ((PMIB_IPADDRTABLE)buffer.data())->dwNumEntries;
}

SYSTEMTIME GetLastAutomaticAttempt() { return g_lastAutomaticAttempt; }

void ClearLastAutomaticAttempt() { g_lastAutomaticAttempt = SYSTEMTIME{}; }

void ConnectUpdateOptionsToAutomaticUpdate() {
  ConnectUpdateOptionsToConnectionState();
  // Hands over a function instead of a time, so a call gets the attempt time current at that
  // moment.
  UpdateDecisionSources().lastAutomaticAttempt = [] { return GetLastAutomaticAttempt(); };
}

// The values repeat the initial ones of the globals above; a new global of the trigger needs its
// line here too.
void ResetAutomaticUpdateState() {
  g_updatePending = false;
  g_ipAddressCount = 99999;
  g_connectedAtLastCheck = false;
  g_activeSyncResult = false;
  g_lastAutomaticAttempt = SYSTEMTIME{};
  g_consecutiveChecks = 0;
  g_firstCheckDone = false;
  g_networkChangedMark = false;
}

void SetNetworkChangedMark() { g_networkChangedMark = true; }

void ClearNetworkChangedMark() { g_networkChangedMark = false; }

bool DownloadWeatherData(bool afterActiveSync) {
  LogMessage(u"DownloadWeatherData start");
  // Only probes for a running download. The marker is closed again on both paths before anything
  // is launched, since a handle kept open here would keep the name in existence.
  CNamedEventMarker marker(NV_UPDATER_DOWNLOAD_MARKER, true);
  if (marker.Existed()) {
    LogMessage(u"Update utility already running");
    marker.Close();
    return false;
  }
  marker.Close();

  SharedString path;
  LPCWSTR folder = DataPaths().m_InstallPath;
  path.Format(u"%s\\%s", folder ? folder : u"", kUpdaterFile);
  LPCWSTR arguments =
      UpdaterSwitchWord(afterActiveSync ? UpdaterSwitch::kAutomaticActiveSyncDownload
                                        : UpdaterSwitch::kAutomaticDownload);
  // Nothing is pending when nothing started: the mark would hold back every later automatic
  // update until something cleared it.
  if (!LaunchApplication(path, arguments, true)) {
    LogMessage(u"DownloadWeatherData - the update utility did not start");
    return false;
  }
  SetUpdatePending();
  BroadcastUpdateStarted();
  return true;
}

void CheckHungDownload() {
  // A stamp that is missing or does not read says nothing about how long a download has run.
  SYSTEMTIME stamp = {};
  if (!RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, NV_LAST_DOWNLOAD_TIMESTAMP, &stamp)) return;
  SYSTEMTIME now;
  GetSystemTime(&now);
  if (now.wYear < 2007) return;

  float hours = DiffHours(&now, &stamp);
  // Goes on only after more than half an hour: 0.6 hours is 2,160,000 ms and passes, 0.5 hours is
  // exactly 1,800,000 and does not. A stamp in the future or a NaN also returns here, and the
  // pending mark stays as it was.
  if (!(hours >= -10000.0f && hours * 3600000.0f > 1800000.0f)) return;

  DWORD processId = 0;
  if (RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD, &processId) &&
      processId != 0) {
    DWORD updaters[64];
    int count = ListUpdaterProcesses(updaters, 64);
    bool downloadRunning = false;
    bool otherUpdaterRunning = false;
    // The recorded id counts only if it belongs to a running updater, because the system may have
    // given the number to an unrelated program since.
    for (int i = 0; i < count; ++i) {
      if (updaters[i] == processId)
        downloadRunning = true;
      else
        otherUpdaterRunning = true;
    }
    // An id reused by an updater busy with another task is not the hung download.
    if (downloadRunning && IsRecordedByAnotherTask(processId)) downloadRunning = false;

    if (downloadRunning) {
      LogMessage(u"Download process ran for %f hours - signalling it to abort", (double)hours);
      RequestUpdaterProcessToQuit(processId);
      // Every updater aborts on the broadcast, so it goes out only while no other updater runs.
      if (!otherUpdaterRunning) BroadcastAbortDownload();
      // Leaves the updater a moment to act on the abort and quit messages before it is terminated.
      Sleep(200);
      if (TerminateProcessById(processId)) {
        LogMessage(u"Download process last ran for %f hours - process terminated", (double)hours);
        if (!otherUpdaterRunning) BroadcastAbortDownload();
      }
    }
    // Read again because a new download may have recorded its own id in the meantime; only the id
    // examined above is removed.
    DWORD still = 0;
    if (RegReadUserDword(nullptr, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD, &still) &&
        still == processId)
      // A stale id left behind names a process that is gone, and is checked again next time.
      (void)RegDeleteValueByName(HKEY_CURRENT_USER, NV_REGISTRY_KEY, NV_PROCID_UPDATER_DOWNLOAD);
  }
  // Reached also when no process was recorded or found, so a download that vanished without a word
  // cannot block later updates.
  ClearUpdatePending();
}

bool CheckUpdateNeeded(bool useLoadedData) {
  // Has to run before the pending test below, which would otherwise return early on the mark of a
  // hung download.
  CheckHungDownload();
  bool needed = false;
  bool networkChanged = false;
  CConnectionState& connection = GetConnectionState();

  DWORD ipCount = GetIpAddressCount();
  // Only a rise counts: going from 1 address to 2 is a change, from 2 to 1 is not. The count is
  // stored either way, so the next comparison starts from the latest reading.
  if (ipCount != g_ipAddressCount && ipCount > g_ipAddressCount &&
      NVUpdateOptions().UpdateOnNetworkChange()) {
    LogMessage(u"Update required - Network has changed");
    needed = networkChanged = true;
  }
  g_ipAddressCount = ipCount;

  // The exchange stands first in the condition, so the mark is used up even when the option is off
  // and cannot fire later when it is turned on.
  if (g_networkChangedMark.exchange(false) && NVUpdateOptions().UpdateOnNetworkChange()) {
    LogMessage(u"Update required - Network has changed");
    needed = networkChanged = true;
  }

  bool connected = connection.IsNetworkConnected();
  if (!g_connectedAtLastCheck && connected && NVUpdateOptions().UpdateOnNetworkChange()) {
    LogMessage(u"Update required - now connected - was not previously connected");
    needed = networkChanged = true;
  }
  g_connectedAtLastCheck = connected;

  // Tested after the network readings have been stored, so a change noticed during a running
  // update is not raised again by the check that follows it.
  if (g_updatePending) {
    LogMessage(u"There Is An Update Process Running");
    g_firstCheckDone = true;
    return false;
  }

  bool dueNow = false;
  bool scheduleDue = false;
  SYSTEMTIME next;
  NVUpdateOptions().GetNextUpdateTime(&next, &dueNow, &scheduleDue, false, useLoadedData);
  if (dueNow || scheduleDue) {
    // Another program may have downloaded already. Once its data is loaded, the first answer no
    // longer holds and the question is put again from stored weather; the same second look
    // confirms an update that only the schedule asks for.
    if (ReloadLocationsWithNewerData()) dueNow = false;
    if (dueNow) {
      needed = true;
    } else {
      NVUpdateOptions().GetNextUpdateTime(&next, &dueNow, &scheduleDue, false, false);
      if (dueNow || scheduleDue) needed = true;
    }
  }

  SYSTEMTIME now;
  GetSystemTime(&now);
  bool afterActiveSync = false;
  if (!needed && NVUpdateOptions().UpdateAfterActiveSync()) {
    bool synced = CConnectionState::HasActiveSyncCompleted();
    if (synced && synced != g_activeSyncResult) {
      DWORD syncTime = 0;
      SYSTEMTIME lastAccess = {};
      // The synchronisation time only has to be readable; its value is not used. The decision
      // rests on the minutes since the last network access.
      if (RegReadDword(HKEY_CURRENT_USER, kActiveSyncKey, u"LastActiveSyncTime", &syncTime) &&
          RegReadUserTimeStamp(nullptr, NV_REGISTRY_KEY, u"LastNetworkAccess", &lastAccess)) {
        SYSTEMTIME localNow;
        GetLocalTime(&localNow);
        if (DiffMinutes(&localNow, &lastAccess) > (float)NVUpdateOptions().GetUpdateRate()) {
          LogMessage(u"Update required - ActiveSync completed");
          needed = afterActiveSync = true;
        }
      }
    }
    // Stored whether or not an update follows, so the same finished synchronisation is not weighed
    // again at the next check.
    g_activeSyncResult = synced;
  }

  // An update after a desktop synchronisation is exempt from the daily window, but not from the
  // tests further down.
  if (needed && !afterActiveSync) {
    SYSTEMTIME start = NVUpdateOptions().GetWindowStart();
    SYSTEMTIME end = NVUpdateOptions().GetWindowEnd();
    SYSTEMTIME localNow;
    GetLocalTime(&localNow);
    double s = HoursOfDay(start);
    double e = HoursOfDay(end);
    double t = HoursOfDay(localNow);
    bool outside = false;
    if (e - s > 0) {
      // Both limits belong to the window: with 08:00 to 20:00, 20:00:00 is inside and 20:00:01 is
      // outside.
      outside = t < s || t > e;
    } else if (e - s == 0) {
      LogMessage(u"Update required, and update restriction window is empty");
    } else {
      // The window runs over midnight, so the closed hours lie between end and start: with 22:00
      // to 06:00, 12:00 is outside while 23:00 and 05:00 are inside.
      outside = t < s && t > e;
    }
    if (outside) {
      // For a window over midnight the log names the closed span, 06:00 and 22:00 in that example.
      const SYSTEMTIME& first = e - s < 0 ? end : start;
      const SYSTEMTIME& second = e - s < 0 ? start : end;
      LogMessage(u"Update required, but outside refresh window of %02d:%02d and %02d:%02d",
                 first.wHour, first.wMinute, second.wHour, second.wMinute);
      needed = false;
    }
  }
  if (needed && NVUpdateOptions().AreUpdatesDisabled(true)) {
    LogMessage(u"Update required, but disabled currently");
    needed = false;
  }

  bool started = false;
  if (needed) {
    int wait = NVUpdateOptions().GetFailedUpdateWaitTime();
    float minutes = DiffMinutes(&now, &g_lastAutomaticAttempt);
    if (minutes < 0.0f) {
      // The clock went back: count the last attempt as one full wait ago.
      g_lastAutomaticAttempt = now;
      AddToSystemTime(&g_lastAutomaticAttempt, 0, 0, 0, 0, -wait, 0);
      minutes = 0.0f;
    }

    ++g_consecutiveChecks;
    BYTE lineStatus = 0;
    // Without external power the first four wanting checks pass freely; from the fifth on, at
    // least 6 minutes must lie between attempts, or the configured wait if longer (3 becomes 6, 10
    // stays 10). Once that time has passed the counter restarts. A network change does not lift
    // this limit.
    if (ReadPowerLineStatus(&lineStatus) && lineStatus != 1 && g_consecutiveChecks > 4) {
      int batteryWait = wait > 6 ? wait : 6;
      if (minutes < (float)batteryWait) {
        LogMessage(
            u"Need to update, but tried too recently (%3.1f minutes ago - need to wait %d minutes) "
            u"and on batteries...",
            (double)minutes, batteryWait);
        needed = false;
      } else {
        LogMessage(u"Resetting the update counter");
        g_consecutiveChecks = 0;
      }
    }

    // A network change skips the ordinary spacing, since the earlier attempt may have failed for
    // lack of that network. So does the first check after start.
    if (needed && !networkChanged && minutes < (float)wait) {
      if (!g_firstCheckDone) {
        LogMessage(u"Need to update - have tried recently, but appear to be connected now");
      } else {
        LogMessage(u"Need to update, but tried too recently (tried %3.1f minutes ago)",
                   (double)minutes);
        needed = false;
      }
    }

    if (needed && connection.IsUsingCellularConnection() &&
        !NVUpdateOptions().CanWeUpdateUsingCurrentCellularProvider(true)) {
      LogMessage(u"Need to update, but not allowed to update using current carrier ");
      needed = false;
    }

    if (needed) {
      if (g_updatePending) {
        LogMessage(u"Need to update, but update pending...");
      } else if (DownloadWeatherData(afterActiveSync)) {
        // Recorded only when the updater started, so a failed launch does not make the next check
        // wait.
        g_lastAutomaticAttempt = now;
        started = true;
      }
    }
  } else {
    g_consecutiveChecks = 0;
  }

  g_firstCheckDone = true;
  return started;
}
