// The data worker's thread and its requests. The request variables are written by the window
// thread and read by the worker, so they are atomic; the location objects are touched only
// under the shared data lock. Locks are taken in one order: the location list's, then a view's
// cache lock, then a location's own.
#include "console/shell/DataWorker.h"

#include <array>
#include <atomic>

#include "console/shell/ConsoleShell.h"
#include "console/shell/ScreenChanges.h"
#include "console/views/NVConsoleView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/log/DebugLog.h"
#include "core/notifications/NotificationEvents.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/StopFlag.h"
#include "core/signalling/WindowsFriendlyMsgWait.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

CNotificationEvents g_NotificationEvents;

namespace {

constexpr DWORD kStackSize = 0x60000;
constexpr DWORD kCycleWait = 600000;
constexpr int kStopChecks = 20;
constexpr DWORD kStopCheckMs = 100;
constexpr DWORD kStopWaitMs = 5000;  // after the stop request, for a worker inside a long load

HANDLE g_thread = nullptr;
HANDLE g_wakeEvent = nullptr;
CStopFlag g_keepRunning;
CStopFlag g_running;
std::atomic<bool> g_reloadList{false};
std::atomic<bool> g_restart{false};
std::atomic<int> g_requestedLocation{-1};
std::atomic<int> g_cyclePosition{-1};
// Locations the updater said it stored, one flag for every place the list can hold, loaded
// whatever their stamps say: a download within the stamps' second must still reach the screen.
std::array<std::atomic<bool>, MAX_LOCATIONS> g_storedLocations{};
std::atomic<unsigned> g_dataGeneration{0};

bool TakeStored(int index) {
  if (index < 0 || index >= MAX_LOCATIONS) return false;
  return g_storedLocations[(size_t)index].exchange(false);
}

// Loads the list again and, in the same hold of its lock, tells every view that the location
// objects it may still point into are gone, before any paint can reach them.
void ReloadLocationList() {
  CLocationListLock lock;
  LoadCityIDs(nullptr, false);
  g_dataGeneration.fetch_add(1);
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    if (g_Shell.views[i]) g_Shell.views[i]->ForgetLocationObjects();
  }
}

void SelectStartLocation() {
  CLocationListLock lock;
  ReloadLocationList();
  int requested = g_Shell.requestedLocation;
  SetSelectedCity(requested >= 0 ? requested : GetHomeCityIndex());
}

// Reloads the location's stations and weather when the registry holds newer data (by any
// margin: what the updater stored a moment after the last load is news to a person watching)
// or the updater said it stored the location, and tells the current view.
void ReloadLocationIfNewer(int index) {
  CLocationListLock lock;
  if (!IsLocationEnabled(index, false)) return;
  CWeatherForecast* location = GetLocation(index);
  if (!location) return;
  const bool stored = TakeStored(index);
  if (!IsThereAlreadyNewerDataAvailableWhichWeHaveNotLoaded(location, 0.0f) && !stored) return;
  // New data may come with new stations: a location's first download finds them.
  location->ReloadStations();
  location->LoadStoredWeather(nullptr, false);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  location->CalculateSunTimesAt(&now);
  location->UpdateDayNightState(&now);
  g_dataGeneration.fetch_add(1);
  LogMessage(u"Skyloom data worker thread - loaded %d - change %u", index, NoteScreenChange());
  CNVConsoleView* view = CurrentView();
  if (!view) return;
  view->SetDirty(true, index);
  // A view of every location shows this one too, whichever is selected.
  if (view->IsLocationIndependent() || index == GetSelectedCity(false)) {
    view->Refresh(g_Shell.viewState, g_Shell.mainWindow, nullptr, false);
  }
}

// The next location to look at: a pending enabled request first, else the cycle's.
int ChooseLocation() {
  int requested = g_requestedLocation.load();
  if (requested != -1) {
    CLocationListLock lock;
    if (IsLocationEnabled(requested, false)) {
      g_requestedLocation.compare_exchange_strong(requested, -1);
      return requested;
    }
  }
  return g_cyclePosition.load();
}

void EndCycleAndWait() {
  g_cyclePosition = -1;
  g_restart = false;
  if (g_wakeEvent) {
    WindowsFriendlyMsgWait(nullptr, &g_keepRunning, g_wakeEvent, kCycleWait);
  } else {
    Sleep(1000);
  }
}

DWORD DataWorkerThread(LPVOID) {
  LogMessage(u"Skyloom data worker thread started");
  g_running.Set();
  SelectStartLocation();
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  while (g_keepRunning.IsSet()) {
    if (g_reloadList.exchange(false)) {
      ReloadLocationList();
      g_restart = true;
      g_cyclePosition = 0;
      g_requestedLocation = -1;
      if (g_Shell.mainWindow) PostMessageW(g_Shell.mainWindow, NV_MSG_OPTIONS_RELOADED, 0, 0);
    }
    if (!g_keepRunning.IsSet()) break;
    int location = ChooseLocation();
    ReloadLocationIfNewer(location);
    if (!g_keepRunning.IsSet()) break;
    int next = g_cyclePosition.load() + 1;
    g_cyclePosition = next;
    if (next >= GetLocationCount()) EndCycleAndWait();
  }
  g_running.Clear();
  LogMessage(u"Skyloom data worker thread stopping");
  return 0;
}

void ReloadOptionRecords() {
  // The worker reads these records only under the list's lock, and the window thread, which
  // paints with them, is the one that runs this: loaded under that lock, each is swapped whole
  // for both.
  CLocationListLock lock;
  LoadLanguageId();
  DataPaths().Load();
  BaseOptions().Load(nullptr);
  NimbovaOptionsIcons().Load(nullptr);
  UnitSettings().Load(nullptr);
  NVUpdateOptions().Load(nullptr);
  GPSOptions().Load(nullptr);
  g_Shell.notificationOptions = LoadNotificationOptions(nullptr);
  g_NotificationEvents.Load();
}

}  // namespace

bool StartDataWorker() {
  if (g_thread) return true;
  g_keepRunning.Set();
  if (!g_wakeEvent) g_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_thread = CreateThread(nullptr, kStackSize, DataWorkerThread, nullptr,
                          STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return g_thread != nullptr;
}

void SignalDataWorker(int code) {
  if (code == NV_WORKER_RELOAD_SETTINGS) {
    ReloadOptionRecords();
    g_reloadList = true;
  } else if (code == NV_WORKER_RELOAD_IMAGES) {
    if (CNVConsoleView* view = CurrentView()) {
      view->ResetCache(NV_WORKER_RELOAD_IMAGES);
      view->Refresh(g_Shell.viewState, g_Shell.mainWindow, nullptr, false);
    }
  } else if (code == NV_WORKER_RELOAD_EARTHQUAKES) {
    EarthquakeList().LoadFromRegistry();
    // A view of the quakes shows the list as stored now (a cleared one too) without waiting for
    // the next paint.
    if (CNVConsoleView* view = CurrentView()) {
      view->ResetCache(NV_WORKER_RELOAD_EARTHQUAKES);
      view->Refresh(g_Shell.viewState, g_Shell.mainWindow, nullptr, false);
    }
  } else if (code == NV_WORKER_NEW_ALERTS) {
    // Only wakes the worker.
  } else if (code == -2 || code == -1) {
    g_restart = true;
    g_cyclePosition = 0;
  } else {
    g_requestedLocation = code;
  }
  if (g_wakeEvent) SetEvent(g_wakeEvent);
}

void SignalDataStored(int index) {
  if (index >= 0 && index < MAX_LOCATIONS) {
    g_storedLocations[(size_t)index] = true;
  } else if (index == NV_RELOAD_ALL_LOCATIONS) {
    // Every location may have changed (a clear or a reset deletes data and its stamps, which
    // reads as nothing newer): each is loaded again, and one whose data is gone shows none.
    for (std::atomic<bool>& stored : g_storedLocations) stored = true;
  }
  SignalDataWorker(index);
}

unsigned DataGeneration() { return g_dataGeneration.load(); }

bool StopDataWorker() {
  if (g_thread) {
    g_keepRunning.Clear();
    if (g_wakeEvent) {
      SetEvent(g_wakeEvent);
      for (int i = 0; i < kStopChecks && g_running.IsSet(); ++i) Sleep(kStopCheckMs);
    }
    if (g_running.IsSet()) {
      // A long load is asked to stop at its next blocking call and then waited for, so that the
      // shared data lock is never left held.
      LogMessage(u"Skyloom data worker thread - still running - asking it to stop");
      TerminateThread(g_thread, 1);
    }
    // A worker blocked where no stop request reaches it (waiting for a lock) must not keep the
    // console from ending: it is left to end by itself, and its thread and wake event stay
    // open, as it may still use them; a later stop waits for it again.
    if (WaitForSingleObject(g_thread, kStopWaitMs) != WAIT_OBJECT_0) {
      LogMessage(u"Skyloom data worker thread - did not stop within %lu ms",
                 (unsigned long)kStopWaitMs);
      return true;
    }
    CloseHandle(g_thread);
    if (g_wakeEvent) CloseHandle(g_wakeEvent);
  }
  g_thread = nullptr;
  g_wakeEvent = nullptr;
  g_keepRunning.Clear();
  g_running.Clear();
  return true;
}

bool IsDataWorkerRunning() { return g_running.IsSet(); }
