#include "today/builder/PanelBuilder.h"

#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/notifications/NotificationOptions.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/registry/Registry.h"
#include "platform/registry/registry.h"
#include "core/settings/BaseOptions.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Guarded.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/WindowsFriendlyMsgWait.h"
#include "core/update/AutomaticUpdate.h"
#include "platform/kernel/kernel.h"
#include "platform/window/window.h"
#include "today/builder/TodayPanels.h"
#include "today/tabbar/TodayTabBar.h"
#include "today/state/TodayItemState.h"
#include "today/locations/TodayLocationExtras.h"
#include "today/list/TodayLocationList.h"
#include "today/options/TodayItemOptions.h"

namespace {

// The builder thread and what it keeps from pass to pass. The window thread makes and ends the
// thread and its wake-up event only while no builder runs; the rest is the builder's own.
struct BuilderThread {
  HANDLE thread = nullptr;
  HANDLE event = nullptr;
  SYSTEMTIME lastMinuteStamp{};
  DWORD notificationOptions = 0;
};

BuilderThread& Builder() {
  static BuilderThread builder;
  return builder;
}

// How long an unload waits for the builder to leave by itself, and then once more after its
// blocking calls were told to fail; past that it goes on without it.
constexpr DWORD kBuilderStopMs = 2000;
constexpr DWORD kBuilderAskedToStopMs = 3000;

// A builder an earlier unload gave up on that has ended since is forgotten; true when none runs.
bool ForgetEndedBuilder(BuilderThread& builder) {
  if (!builder.thread) return true;
  if (WaitForSingleObject(builder.thread, 0) != WAIT_OBJECT_0) return false;
  CloseHandle(builder.thread);
  builder.thread = nullptr;
  return true;
}

// The clock as a test set it, with its lock.
CGuarded<BuilderClock>& Clock() {
  static CGuarded<BuilderClock> clock;
  return clock;
}

void ReloadConfigurationLocked();

void UtcNow(SYSTEMTIME* now) {
  std::function<void(SYSTEMTIME*)> f = Clock().Lock()->utcNow;
  if (f) f(now);
  else GetSystemTime(now);
}

DWORD Ticks() {
  std::function<DWORD()> f = Clock().Lock()->ticks;
  return f ? f() : GetTickCount();
}

void SetRunFlag(bool on) { TodayItem().requests.running.SetTo(on); }

bool Running() { return TodayItem().requests.running.IsSet(); }

void ClearRequests() {
  BuilderRequests& requests = TodayItem().requests;
  requests.newData = false;
  requests.reloadConfiguration = false;
  requests.defaultLocationChanged = false;
}

bool ItemClientEmpty() {
  RECT rc{};
  HWND item = TodayItem().windows.item;
  if (!item || !GetClientRect(item, &rc)) return true;
  return rc.left == rc.right && rc.top == rc.bottom;
}

bool StopRequested() { return !Running() || TodayItem().requests.quit.IsSet(); }

void WaitForWork() {
  BuilderThread& builder = Builder();
  if (!builder.event) return;
  // A stop whose wake-up a ResetEvent of the builder took away is still seen here.
  if (StopRequested()) return;
  HANDLE handles[2] = {builder.event, GetNetworkNotifyEvent()};
  DWORD count = handles[1] ? 2 : 1;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, 60000, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 + count) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) TodayItem().requests.quit.Set();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (TodayItem().requests.quit.IsSet() || !Running()) break;
      continue;
    }
    if (count == 2 && r == WAIT_OBJECT_0 + 1) {
      ResetEvent(handles[1]);
      LogMessage(u"Network Connection Event Notification Received...");
      BuilderRequests& requests = TodayItem().requests;
      WindowsFriendlyMsgWait(&requests.quit, &requests.running, builder.event, 10000);
      SetNetworkChangedMark();
    } else if (r == WAIT_ABANDONED_0) {
      LogMessage(u"Worker thread waiting abandoned...");
    } else if (count == 2 && r == WAIT_ABANDONED_0 + 1) {
      LogMessage(u"Wakekup abandoned...");
    }
    break;
  }
  ResetEvent(builder.event);
}

// Whether the cached panel no longer fits the selection or the item.
bool DoWeNeedToReDisplayCompleteTodayScreen() {
  int wanted = GetCurrentSelectedCity();
  today::ValidateLocationIndex(&wanted);
  if (wanted != PanelBuiltFor()) {
    LogMessage(u"DoWeNeedToReDisplayCompleteTodayScreen - Top location mismatch - drawn %d - want %d",
               PanelBuiltFor(), wanted);
    return true;
  }
  SIZE display{};
  if (!DisplayBitmapSize(&display)) {
    LogMessage(u"DoWeNeedToReDisplayCompleteTodayScreen - main panel not initialized");
    return true;
  }
  RECT client{};
  if (HWND item = TodayItem().windows.item) GetClientRect(item, &client);
  if (client.right <= 0) return false;
  if (client.right != display.cx) {
    LogMessage(u"DoWeNeedToReDisplayCompleteTodayScreen - main panel width mismatch - is %d - needs to be %d",
               display.cx, client.right);
    return true;
  }
  if (client.bottom != display.cy) {
    LogMessage(u"DoWeNeedToReDisplayCompleteTodayScreen - main panel height mismatch - is %d - needs to be %d",
               display.cy, client.bottom);
    return true;
  }
  return false;
}

void MainLoop() {
  while (!StopRequested()) {
    (void)ServeRequests();
    if (GetEnabledLocationCount() < 1) {
      LogMessage(u"No locations enabled...");
      WaitForWork();
      continue;
    }
    (void)HandleDataStateChange();
    if (!BuildPanels()) {
      // The window thread fetches the background first and wakes the builder then.
      WaitForWork();
      continue;
    }
    if (TodayItem().requests.completeRedraw || !HasCachedPanel()) continue;
    if (TodayItem().requests.redraw || DoWeNeedToReDisplayCompleteTodayScreen()) {
      Sleep(20);
      TodayItem().requests.redraw = true;
      continue;
    }
    (void)CheckUpdateNeeded(false);
    WaitForWork();
  }
}

DWORD PanelBuilderThread(LPVOID) {
  LogMessage(u"PanelBuilderThread Started");
  // The run flag was raised by the starter before the thread existed: raising it here again
  // would undo a stop that came before the thread ran.
  DWORD start = Ticks();
  ClearRequests();
  // An attempt by an earlier load of the item holds back no automatic download of this one.
  ClearLastAutomaticAttempt();
  try {
    ReloadConfiguration();
    ClearRequests();
    BuilderRequests& requests = TodayItem().requests;
    today::LoadAllWeatherData(&requests.running, &requests.quit);
    DWORD wait = StartupDelayRemaining(Ticks() - start, TodayItem().options.Lock()->TodayStartupDelay);
    if (wait > 0) WindowsFriendlyMsgWait(&requests.quit, &requests.running, Builder().event, wait);
    LogMessage(u"PanelBuilderThread initializing");
    ClearRequests();
    ClearNetworkChangedMark();
    (void)CheckUpdateNeeded(false);
    while (Running() && ItemClientEmpty() && !TodayItem().requests.quit.IsSet()) WaitForWork();
    LogMessage(u"PanelBuilderThread running");
    ResetEvent(Builder().event);
    MainLoop();
  } catch (...) {
    SetRunFlag(false);
    TodayItem().requests.panelReady = false;
    LogMessage(u"**** PanelBuilderThread exiting after exception!");
    return 0;
  }
  LogMessage(u"PanelBuilderThread exiting - thread run flag %d", (int)Running());
  SetRunFlag(false);
  return 0;
}

}  // namespace

unsigned ServeRequests() {
  unsigned done = 0;
  if (TodayItem().requests.reloadConfiguration) {
    // The reload loads the weather itself: a new-data request that came with it is served.
    ReloadConfiguration();
    TodayItem().requests.reloadConfiguration = false;
    TodayItem().requests.newData = false;
    done |= kReloaded;
  } else if (TodayItem().requests.newData) {
    LogMessage(u"Processing m_WeHaveReceivedSignalTellingUsNewDataAvailable");
    LoadWeatherData();
    TodayItem().requests.newData = false;
    LogMessage(u"NewDataAvailable");
    RequestRedraw(false);
    done |= kDataLoaded;
  }
  if (TodayItem().requests.defaultLocationChanged) {
    int selected = GetSelectedCity(true);
    today::ValidateLocationIndex(&selected);
    SetCurrentSelectedCity(selected);
    today::ShowSelectedLocationSkin();
    TodayItem().requests.defaultLocationChanged = false;
    LogMessage(u"LocationHasChanged");
    RequestRedraw(false);
    done |= kHomeSelected;
  }
  return done;
}

DWORD StartupDelayRemaining(DWORD elapsed, DWORD delay) {
  if (elapsed > 300000) return delay;
  return elapsed >= delay ? 0 : delay - elapsed;
}

bool StartPanelBuilderThread(HWND item) {
  BuilderThread& builder = Builder();
  LogMessage(u"StartPanelBuilderThread called");
  if (!ForgetEndedBuilder(builder)) {
    // Two builders would share the item's state: the new item waits for the old one's end.
    LogMessage(u"StartPanelBuilderThread - the builder an unload gave up on still runs; none started");
    return false;
  }
  if (!builder.event) builder.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(builder.event);
  if (!builder.thread) {
    LogMessage(u"StartPanelBuilderThread starting worker thread");
    TodayItem().requests.quit.Clear();
    SetRunFlag(true);
    builder.thread = CreateThread(nullptr, 0x60000, &PanelBuilderThread, item, 0, nullptr);
    LogMessage(builder.thread ? u"StartPanelBuilderThread started worker thread"
                              : u"StartPanelBuilderThread ***FAILED*** to start worker thread");
    if (!builder.thread) SetRunFlag(false);
  }
  return true;
}

bool StopPanelBuilderThread() {
  BuilderThread& builder = Builder();
  SetRunFlag(false);
  TodayItem().requests.quit.Set();
  if (builder.event) SetEvent(builder.event);
  if (builder.thread) {
    // A cooperative stop: the builder sees the flag at its next wait or pass and leaves; it is
    // never ended while it may hold a lock. One that does not leave in time has its blocking
    // calls fail; one that does not leave even then is left to end by itself.
    if (WaitForSingleObject(builder.thread, kBuilderStopMs) != WAIT_OBJECT_0) {
      LogMessage(u"StopPanelBuilderThread - the builder did not stop within %u ms; its waits are ended",
                 (unsigned)kBuilderStopMs);
      (void)TerminateThread(builder.thread, (DWORD)-1);
      if (WaitForSingleObject(builder.thread, kBuilderAskedToStopMs) != WAIT_OBJECT_0) {
        LogMessage(u"StopPanelBuilderThread - gave up waiting for the builder after %u ms more; it ends by itself",
                   (unsigned)kBuilderAskedToStopMs);
        // Its handle and wake-up event stay: a new start sees it still runs, and its waits keep
        // a live event.
        return false;
      }
    }
    CloseHandle(builder.thread);
    builder.thread = nullptr;
  }
  if (builder.event) CloseHandle(builder.event);
  builder.event = nullptr;
  SetRunFlag(false);
  return true;
}

bool IsPanelBuilderRunning() {
  HANDLE thread = Builder().thread;
  return thread && WaitForSingleObject(thread, 0) != WAIT_OBJECT_0;
}

void SignalBuilder() {
  if (TodayItem().requests.panelReady && Builder().event) SetEvent(Builder().event);
}

void SetPanelBuilderPriority(bool low) {
  if (HANDLE thread = Builder().thread) {
    SetThreadPriority(thread, low ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL);
  }
}

void WakeBuilder() {
  if (Builder().event) SetEvent(Builder().event);
}

void RequestRedraw(bool complete) {
  BuilderRequests& requests = TodayItem().requests;
  requests.tabBarDirty = true;
  requests.redraw = true;
  if (complete) requests.completeRedraw = true;
  SignalBuilder();
}

void RequestTabBarRedraw() {
  TodayItem().requests.tabBarDirty = true;
  SignalBuilder();
}

void ReloadConfiguration() {
  // With the options and the panels locked: nothing reads options half loaded, and no panel is
  // composed or painted meanwhile.
  [[maybe_unused]] auto options = TodayItem().options.Lock();
  WithPanelsLocked(&ReloadConfigurationLocked);
}

namespace {

void ReloadConfigurationLocked() {
  LogMessage(u"ReloadConfiguration...");
  LogMessage(u"Starting to load configuration and weather data");
  // No pause for the window thread here: this runs under the panels' lock, which its painting
  // takes too, and what it reads (options, weather) never waits for that thread.
  TodayItem().requests.reloadConfiguration = false;
  // The installation paths stay as the item's start read them (on the window thread, before
  // the builder ran): the window thread reads them unlocked, and they change only with a new
  // installation, which unloads the item first.
  auto options = TodayItem().options.Lock();
  LogMessage(u"Starting to load options");
  (void)options->Base().Load(nullptr);
  LogMessage(u"Starting to load icon options");
  (void)NimbovaOptionsIcons().Load(nullptr);
  LogMessage(u"Starting to load today screen options");
  (void)options->Load(TodayLocationSkin(GetCurrentSelectedCity()));
  TodayItem().view.hostColoursRead = false;
  LogMessage(u"Starting to load units options");
  (void)options->Units().Load(nullptr);
  LogMessage(u"Starting to load Updater options");
  (void)options->Updates().Load(nullptr);
  LogMessage(u"Starting to load GPS Options");
  options->Gps().Load(nullptr);
  LogMessage(u"Starting to load locale options");
  (void)LoadLanguageId();
  LogMessage(u"Starting to load event handler options");
  Builder().notificationOptions = LoadNotificationOptions(nullptr);
  LogMessage(u"Configuration data loaded");
  LoadWeatherData();
  StopRotationTimer();
  if (options->AutoRotateCities) {
    StartRotationTimer();
  } else {
    int selected = GetSelectedCity(false);
    today::ValidateLocationIndex(&selected);
    SetCurrentSelectedCity(selected);
  }
  today::ShowSelectedLocationSkin();
  LogMessage(u"ReloadConfiguration...done");
}

}  // namespace

void LoadWeatherData() {
  LogMessage(u"LoadWeatherData called");
  LogMessage(u"LoadWeatherData processing...");
  {
    CLocationListLock lock;
    today::LoadCityIDs(true);
    int selected = GetCurrentSelectedCity();
    CWeatherForecast* location = GetLocation(selected);
    if (location && IsLocationEnabled(selected, false)) {
      SYSTEMTIME now;
      UtcNow(&now);
      location->CalculateSunTimesAt(&now);
      (void)location->UpdateDayNightState(&now);
    }
  }
  // After the list lock, as the panel passes take the panels' lock before the list's.
  SetTabLabels(today::TabLabels());
  TodayItem().alerts.Lock()->Load();
  CNimbovaOptionsIcons::ResetIconSets();
  FreeLanguageDll();
  FreeGraphicsResourceDll();
  RequestRedraw(false);
  LogMessage(u"UpdateWeatherData done");
}

bool HandleDataStateChange() {
  SYSTEMTIME now;
  UtcNow(&now);
  SYSTEMTIME& last = Builder().lastMinuteStamp;
  if (now.wMinute == last.wMinute && now.wHour == last.wHour && now.wDay == last.wDay && last.wYear != 0) {
    return false;
  }
  bool first = last.wYear == 0;
  last = now;
  bool panelChanged = false, tabsChanged = false;
  auto options = TodayItem().options.Lock();
  CLocationListLock lock;
  const int selected = GetCurrentSelectedCity();
  bool everyLocation = (options->DrawTabs && options->ShowTabCurrentIcon()) || options->SkinShowsLocation();
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (!everyLocation && i != selected) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location || !IsLocationEnabled(i, false)) continue;
    if (!everyLocation) LogMessage(u"HandleDataStateChange: Checking %d", i);
    bool changed = location->UpdateFreshnessStates(now);
    changed = location->UpdateDayNightState(&now) || changed;
    if (!changed) continue;
    if (i == selected || options->SkinShowsLocation()) panelChanged = true;
    else tabsChanged = true;
  }
  if (first) return false;
  if (panelChanged) {
    TodayItem().requests.tabBarDirty = true;
    TodayItem().requests.redraw = true;
  } else if (tabsChanged) {
    TodayItem().requests.tabBarDirty = true;
  }
  return panelChanged;
}

void SetBuilderClock(const BuilderClock& clock) {
  *Clock().Lock() = clock;
}

void ResetBuilderState() {
  SetBuilderClock(BuilderClock{});
  Builder().lastMinuteStamp = SYSTEMTIME{};
  SetRunFlag(false);
  TodayItem().requests.panelReady = false;
  ClearRequests();
  TodayItem().requests.redraw = false;
  TodayItem().requests.completeRedraw = true;
  ClearNetworkChangedMark();
  TodayItem().requests.quit.Clear();
}
