#include "today/builder/PanelBuilder.h"

#include <mutex>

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
#include "core/signalling/AutoLock.h"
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

std::atomic<bool> g_BuilderRunFlag{false};
std::atomic<bool> g_PanelReady{false};
std::atomic<bool> m_WeHaveReceivedSignalTellingUsNewDataAvailable{false};
std::atomic<bool> g_ReloadConfigurationRequested{false};
std::atomic<bool> g_DefaultLocationChanged{false};
std::atomic<bool> g_RedrawRequested{false};
std::atomic<bool> g_CompleteRedrawRequested{true};
CStopFlag g_BuilderQuitMark;

namespace {

HANDLE g_hBuilderThread = nullptr;
HANDLE g_hBuilderEvent = nullptr;
CStopFlag g_RunView;  // the run flag as the waits read it
SYSTEMTIME g_LastMinuteStamp{};
DWORD g_NotificationOptions = 0;
std::mutex g_clockLock;
BuilderClock g_clock;

void UtcNow(SYSTEMTIME* now) {
  std::function<void(SYSTEMTIME*)> f;
  {
    std::lock_guard<std::mutex> g(g_clockLock);
    f = g_clock.utcNow;
  }
  if (f) f(now);
  else GetSystemTime(now);
}

DWORD Ticks() {
  std::function<DWORD()> f;
  {
    std::lock_guard<std::mutex> g(g_clockLock);
    f = g_clock.ticks;
  }
  return f ? f() : GetTickCount();
}

void SetRunFlag(bool on) {
  g_BuilderRunFlag = on;
  g_RunView.SetTo(on);
}

void ClearRequests() {
  m_WeHaveReceivedSignalTellingUsNewDataAvailable = false;
  g_ReloadConfigurationRequested = false;
  g_DefaultLocationChanged = false;
}

bool ItemClientEmpty() {
  RECT rc{};
  if (!g_hwndTodayItem || !GetClientRect(g_hwndTodayItem, &rc)) return true;
  return rc.left == rc.right && rc.top == rc.bottom;
}

bool StopRequested() { return !g_BuilderRunFlag || g_BuilderQuitMark.IsSet(); }

void WaitForWork() {
  if (!g_hBuilderEvent) return;
  // A stop whose wake-up a ResetEvent of the builder took away is still seen here.
  if (StopRequested()) return;
  HANDLE handles[2] = {g_hBuilderEvent, GetNetworkNotifyEvent()};
  DWORD count = handles[1] ? 2 : 1;
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, 60000, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0 + count) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) g_BuilderQuitMark.Set();
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (g_BuilderQuitMark.IsSet() || !g_BuilderRunFlag) break;
      continue;
    }
    if (count == 2 && r == WAIT_OBJECT_0 + 1) {
      ResetEvent(handles[1]);
      LogMessage(u"Network Connection Event Notification Received...");
      WindowsFriendlyMsgWait(&g_BuilderQuitMark, &g_RunView, g_hBuilderEvent, 10000);
      SetNetworkChangedMark();
    } else if (r == WAIT_ABANDONED_0) {
      LogMessage(u"Worker thread waiting abandoned...");
    } else if (count == 2 && r == WAIT_ABANDONED_0 + 1) {
      LogMessage(u"Wakekup abandoned...");
    }
    break;
  }
  ResetEvent(g_hBuilderEvent);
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
  if (g_hwndTodayItem) GetClientRect(g_hwndTodayItem, &client);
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
    if (g_CompleteRedrawRequested || !HasCachedPanel()) continue;
    if (g_RedrawRequested || DoWeNeedToReDisplayCompleteTodayScreen()) {
      Sleep(20);
      g_RedrawRequested = true;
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
    today::LoadAllWeatherData(&g_RunView, &g_BuilderQuitMark);
    DWORD wait = StartupDelayRemaining(Ticks() - start, g_TodayScreenOptions.TodayStartupDelay);
    if (wait > 0) WindowsFriendlyMsgWait(&g_BuilderQuitMark, &g_RunView, g_hBuilderEvent, wait);
    LogMessage(u"PanelBuilderThread initializing");
    ClearRequests();
    ClearNetworkChangedMark();
    (void)CheckUpdateNeeded(false);
    while (g_BuilderRunFlag && ItemClientEmpty() && !g_BuilderQuitMark.IsSet()) WaitForWork();
    LogMessage(u"PanelBuilderThread running");
    ResetEvent(g_hBuilderEvent);
    MainLoop();
  } catch (...) {
    SetRunFlag(false);
    g_PanelReady = false;
    LogMessage(u"**** PanelBuilderThread exiting after exception!");
    return 0;
  }
  LogMessage(u"PanelBuilderThread exiting - thread run flag %d", (int)g_BuilderRunFlag.load());
  SetRunFlag(false);
  return 0;
}

}  // namespace

unsigned ServeRequests() {
  unsigned done = 0;
  if (g_ReloadConfigurationRequested) {
    // The reload loads the weather itself: a new-data request that came with it is served.
    ReloadConfiguration();
    g_ReloadConfigurationRequested = false;
    m_WeHaveReceivedSignalTellingUsNewDataAvailable = false;
    done |= kReloaded;
  } else if (m_WeHaveReceivedSignalTellingUsNewDataAvailable) {
    LogMessage(u"Processing m_WeHaveReceivedSignalTellingUsNewDataAvailable");
    LoadWeatherData();
    m_WeHaveReceivedSignalTellingUsNewDataAvailable = false;
    LogMessage(u"NewDataAvailable");
    RequestRedraw(false);
    done |= kDataLoaded;
  }
  if (g_DefaultLocationChanged) {
    int selected = GetSelectedCity(true);
    today::ValidateLocationIndex(&selected);
    SetCurrentSelectedCity(selected);
    g_DefaultLocationChanged = false;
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
  LogMessage(u"StartPanelBuilderThread called");
  if (!g_hBuilderEvent) g_hBuilderEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(g_hBuilderEvent);
  if (!g_hBuilderThread) {
    LogMessage(u"StartPanelBuilderThread starting worker thread");
    g_BuilderQuitMark.Clear();
    SetRunFlag(true);
    g_hBuilderThread = CreateThread(nullptr, 0x60000, &PanelBuilderThread, item, 0, nullptr);
    LogMessage(g_hBuilderThread ? u"StartPanelBuilderThread started worker thread"
                                : u"StartPanelBuilderThread ***FAILED*** to start worker thread");
    if (!g_hBuilderThread) SetRunFlag(false);
  }
  return true;
}

bool StopPanelBuilderThread() {
  SetRunFlag(false);
  g_BuilderQuitMark.Set();
  if (g_hBuilderEvent) SetEvent(g_hBuilderEvent);
  if (g_hBuilderThread) {
    // A cooperative stop: the builder sees the flag at its next wait or pass and leaves; it is
    // never ended while it may hold a lock.
    WaitForSingleObject(g_hBuilderThread, INFINITE);
    CloseHandle(g_hBuilderThread);
    g_hBuilderThread = nullptr;
  }
  if (g_hBuilderEvent) CloseHandle(g_hBuilderEvent);
  g_hBuilderEvent = nullptr;
  SetRunFlag(false);
  return true;
}

bool IsPanelBuilderRunning() { return g_hBuilderThread != nullptr; }

void SignalBuilder() {
  if (g_PanelReady && g_hBuilderEvent) SetEvent(g_hBuilderEvent);
}

void SetPanelBuilderPriority(bool low) {
  if (g_hBuilderThread) SetThreadPriority(g_hBuilderThread, low ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL);
}

void WakeBuilder() {
  if (g_hBuilderEvent) SetEvent(g_hBuilderEvent);
}

void RequestRedraw(bool complete) {
  MarkTabBarDirty();
  g_RedrawRequested = true;
  if (complete) g_CompleteRedrawRequested = true;
  SignalBuilder();
}

void RequestTabBarRedraw() {
  MarkTabBarDirty();
  SignalBuilder();
}

void ReloadConfiguration() {
  CAutoLock lock(&g_PanelLock);
  LogMessage(u"ReloadConfiguration...");
  LogMessage(u"Starting to load configuration and weather data");
  Sleep(100);
  g_ReloadConfigurationRequested = false;
  LogMessage(u"Starting to load installation data");
  DataPaths().Load();
  LogMessage(u"Starting to load options");
  (void)BaseOptions().Load(nullptr);
  LogMessage(u"Starting to load icon options");
  (void)NimbovaOptionsIcons().Load(nullptr);
  LogMessage(u"Starting to load today screen options");
  (void)g_TodayScreenOptions.Load(TodayLocationSkin(GetCurrentSelectedCity()));
  LogMessage(u"Starting to load units options");
  (void)UnitSettings().Load(nullptr);
  LogMessage(u"Starting to load Updater options");
  (void)NVUpdateOptions().Load(nullptr);
  LogMessage(u"Starting to load GPS Options");
  GPSOptions().Load(nullptr);
  LogMessage(u"Starting to load locale options");
  (void)LoadLanguageId();
  LogMessage(u"Starting to load event handler options");
  g_NotificationOptions = LoadNotificationOptions(nullptr);
  LogMessage(u"Configuration data loaded");
  LoadWeatherData();
  StopRotationTimer();
  if (g_TodayScreenOptions.AutoRotateCities) {
    StartRotationTimer();
  } else {
    int selected = GetSelectedCity(false);
    today::ValidateLocationIndex(&selected);
    SetCurrentSelectedCity(selected);
  }
  LogMessage(u"ReloadConfiguration...done");
}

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
      location->CalculateSunTimes(now);
      (void)location->UpdateDayNightState(&now);
    }
  }
  {
    // After the list lock, as the panel passes take the panel lock before the list's.
    CAutoLock panels(&g_PanelLock);
    ItemTabBar().SetTabs(today::TabLabels());
  }
  {
    CAutoLock alerts(&g_AlertLock);
    g_TodayNotificationEvents.Load();
  }
  CNimbovaOptionsIcons::ResetIconSets();
  FreeLanguageDll();
  FreeGraphicsResourceDll();
  RequestRedraw(false);
  LogMessage(u"UpdateWeatherData done");
}

bool HandleDataStateChange() {
  SYSTEMTIME now;
  UtcNow(&now);
  if (now.wMinute == g_LastMinuteStamp.wMinute && now.wHour == g_LastMinuteStamp.wHour &&
      now.wDay == g_LastMinuteStamp.wDay && g_LastMinuteStamp.wYear != 0) {
    return false;
  }
  bool first = g_LastMinuteStamp.wYear == 0;
  g_LastMinuteStamp = now;
  bool panelChanged = false, tabsChanged = false;
  CLocationListLock lock;
  const int selected = GetCurrentSelectedCity();
  bool everyLocation = (g_TodayScreenOptions.DrawTabs && g_TodayScreenOptions.ShowTabCurrentIcon()) ||
                       g_TodayScreenOptions.SkinShowsLocation();
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (!everyLocation && i != selected) continue;
    CWeatherForecast* location = GetLocation(i);
    if (!location || !IsLocationEnabled(i, false)) continue;
    if (!everyLocation) LogMessage(u"HandleDataStateChange: Checking %d", i);
    bool changed = location->UpdateFreshnessStates(now);
    changed = location->UpdateDayNightState(&now) || changed;
    if (!changed) continue;
    if (i == selected || g_TodayScreenOptions.SkinShowsLocation()) panelChanged = true;
    else tabsChanged = true;
  }
  if (first) return false;
  if (panelChanged) {
    MarkTabBarDirty();
    g_RedrawRequested = true;
  } else if (tabsChanged) {
    MarkTabBarDirty();
  }
  return panelChanged;
}

void SetBuilderClock(const BuilderClock& clock) {
  std::lock_guard<std::mutex> g(g_clockLock);
  g_clock = clock;
}

void ResetBuilderState() {
  SetBuilderClock(BuilderClock{});
  g_LastMinuteStamp = SYSTEMTIME{};
  SetRunFlag(false);
  g_PanelReady = false;
  ClearRequests();
  g_RedrawRequested = false;
  g_CompleteRedrawRequested = true;
  ClearNetworkChangedMark();
  g_BuilderQuitMark.Clear();
}
