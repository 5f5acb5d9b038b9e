// The item window's timers (busy blink, rotation, popup guard, the two extra-height steps and the
// slide), the clock tick the host's periodic question drives, and the suite's broadcasts, which
// become requests to the panel builder.
#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "core/locations/LocationList.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "skin/layout/SkinLayout.h"
#include "today/builder/PanelBuilder.h"
#include "today/builder/TodayPanels.h"
#include "today/item/ItemWindowState.h"
#include "today/list/TodayLocationList.h"
#include "today/menus/TodayCommands.h"
#include "today/menus/TodayMenus.h"
#include "today/options/TodayItemOptions.h"
#include "today/state/TodayItemState.h"
#include "today/statusicon/UpdateStatusIcon.h"

namespace {

// How long the busy state lasts after the last "Nimbova Updating" when no end is heard.
constexpr double kBusyMinutes = 5.0;
// How long a started updater has to take its marker before the item takes it for gone.
constexpr float kUpdaterShowsItselfSeconds = 20.0f;

bool StatusIconShown() {
  auto options = TodayItem().options.Lock();
  CSkinLayout* layout = options->SkinLayout();
  return options->ShowSettingsButton() || (layout && layout->HasSettingsButton());
}

void BusyEnded() {
  TodayItem().window.watchingUpdater = false;
  InvalidateItem();
  TodayItem().requests.newData = true;
  StopBusyTimer();
  RequestRedraw(false);
}

// The busy state began (the updater was started, or said it is updating): the updater is
// watched by its marker from now on.
void WatchUpdater() {
  ItemWindowState& w = TodayItem().window;
  if (!w.watchingUpdater) {
    w.watchingUpdater = true;
    w.updaterSeen = false;
    ItemUtcNow(&w.watchingSince);
  }
  StartBusyTimer();
}

// An updater that ended without "Update Finished" (killed, or crashed) leaves no marker: the
// busy state ends then, as the console's does, or the item would show its download for good and
// hold the automatic updates off until the hung-download rule. A started updater that has not
// shown itself yet gets a moment to take its marker.
bool UpdaterGone() {
  ItemWindowState& w = TodayItem().window;
  if (!w.watchingUpdater) return false;
  if (IsUpdaterAtWork()) {
    w.updaterSeen = true;
    return false;
  }
  if (!w.updaterSeen) {
    SYSTEMTIME now{};
    ItemUtcNow(&now);
    if (DiffMinutes(&now, &w.watchingSince) * 60.0f < kUpdaterShowsItselfSeconds) return false;
  }
  LogMessage(u"No updater at work any more - update state cleared");
  ClearUpdatePending();
  TodayItem().view.busyPhase = 0;
  return true;
}

void OnBusyTick() {
  std::atomic<int>& phase = TodayItem().view.busyPhase;
  if (UpdaterGone()) {
    BusyEnded();
    return;
  }
  if (!StatusIconShown()) return;
  if (phase != 0) {
    phase = phase == 1 ? 2 : 1;
    if (CheckToSeeIfItIsTimeToStopTheUpdater()) BusyEnded();
  } else if (!TodayItem().window.watchingUpdater) {
    StopBusyTimer();
  }
  InvalidateItem();
}

void OnExtraHeightTick(UINT_PTR id) {
  ItemWindowState& w = TodayItem().window;
  LogMessage(id == kExtraHeightTimer ? u"WM_TIMER - Today Screen Extra Height Delay Timer triggered"
                                     : u"WM_TIMER - Today Screen Orientation Extra Height Delay Timer triggered");
  if (HWND item = TodayItem().windows.item) KillTimer(item, id);
  if (id == kExtraHeightTimer) {
    w.extraHeightTimer = false;
    w.extraHeight = false;
  } else {
    w.orientationTimer = false;
  }
  ++TodayItem().view.height;
  RequestRedraw(true);
}

bool TimerRuns(UINT_PTR id) {
  const ItemWindowState& w = TodayItem().window;
  switch (id) {
    case kBusyTimer: return w.busyTimer;
    case kRotationTimer: return w.rotationTimer;
    case kPopupGuardTimer: return today::IsPopupGuardRunning();
    case kExtraHeightTimer: return w.extraHeightTimer;
    case kSlideTimer: return w.slideTimer;
    case kOrientationTimer: return w.orientationTimer;
    default: return false;
  }
}

void OnUpdating(WPARAM stage) {
  ItemWindowState& w = TodayItem().window;
  SetUpdatePending();
  ItemUtcNow(&w.lastUpdatingTime);
  WatchUpdater();
  if (stage != 0) BroadcastUpdating((int)stage, true);
  TodayItem().view.busyPhase = 1;
}

void OnUpdateStarted() {
  SetUpdatePending();
  WatchUpdater();
}

void OnUpdateFinished() {
  TodayItem().window.watchingUpdater = false;
  ClearUpdatePending();
  TodayItem().view.busyPhase = 0;
  // The panel's no-data page and last-update line say what came of the update: built anew, not
  // left saying that the weather is being downloaded.
  RequestRedraw(false);
  InvalidateItem();
  StopBusyTimer();
}

// Whether the item shows the weather of locations other than the selected one: its tabs' weather
// icons, or a skin's location objects.
bool ShowsOtherLocations() {
  auto options = TodayItem().options.Lock();
  return (options->DrawTabs && options->ShowTabWeatherIcon()) || options->SkinShowsLocation();
}

void OnReload(WPARAM wParam) {
  int location = (int)(INT_PTR)wParam;
  if (!ShowsOtherLocations()) {
    CLocationListLock lock;
    if (location >= 0 && location != GetCurrentSelectedCity() && location < GetLocationCount() &&
        IsLocationEnabled(location, false)) {
      return;
    }
  }
  TodayItem().requests.newData = true;
  SignalBuilder();
}

void OnOptionsChanged() {
  TodayItem().requests.reloadConfiguration = true;
  FreeLanguageDll();
  {
    auto options = TodayItem().options.Lock();
    if (CSkinLayout* layout = options->SkinLayout()) layout->Reset();
  }
  SignalBuilder();
}

void OnDeviceWakeup() {
  TodayItem().window.watchingUpdater = false;
  ClearUpdatePending();
  TodayItem().requests.newData = true;
  TodayItem().view.busyPhase = 0;
  BroadcastUnloadDLLResources();
  InvalidateItem();
  StopBusyTimer();
  SignalBuilder();
}

void OnAlertsUpdated() {
  TodayItem().alerts.Lock()->Load();
  DropAlertOverlay();
  RequestRedraw(false);
  InvalidateItem();
}

}  // namespace

LRESULT OnTimer(UINT_PTR id) {
  if (!TimerRuns(id)) return 1;
  switch (id) {
    case kSlideTimer:
      SlideTick();
      break;
    case kBusyTimer:
      OnBusyTick();
      break;
    case kRotationTimer:
      if (GetEnabledLocationCount() > 1 && today::GetNextCity(false)) RequestRedraw(false);
      break;
    case kPopupGuardTimer:
      today::OnPopupGuardTimer();
      break;
    case kExtraHeightTimer:
    case kOrientationTimer:
      OnExtraHeightTick(id);
      break;
    default:
      break;
  }
  return 0;
}

void StartBusyTimer() {
  ItemWindowState& w = TodayItem().window;
  HWND item = TodayItem().windows.item;
  if (!w.busyTimer && item) w.busyTimer = SetTimer(item, kBusyTimer, 1000, nullptr) != 0;
}

void StopBusyTimer() {
  ItemWindowState& w = TodayItem().window;
  HWND item = TodayItem().windows.item;
  if (w.busyTimer && item) KillTimer(item, kBusyTimer);
  w.busyTimer = false;
}

void StartItemRotationTimer() {
  ItemWindowState& w = TodayItem().window;
  HWND item = TodayItem().windows.item;
  if (w.rotationTimer || !item) return;
  w.rotationTimer = SetTimer(item, kRotationTimer, TodayItem().options.Lock()->AutoRotateDelay, nullptr) != 0;
}

void StopItemRotationTimer() {
  ItemWindowState& w = TodayItem().window;
  HWND item = TodayItem().windows.item;
  if (w.rotationTimer && item) KillTimer(item, kRotationTimer);
  w.rotationTimer = false;
}

void KillItemTimers() {
  HWND item = TodayItem().windows.item;
  if (!item) return;
  for (UINT_PTR id : {kBusyTimer, kRotationTimer, kPopupGuardTimer, kExtraHeightTimer, kSlideTimer, kOrientationTimer}) {
    KillTimer(item, id);
  }
  ItemWindowState& w = TodayItem().window;
  today::OnPopupGuardTimer();
  w.busyTimer = w.rotationTimer = w.extraHeightTimer = w.slideTimer = w.orientationTimer = false;
}

bool CheckToSeeIfItIsTimeToStopTheUpdater() {
  ItemWindowState& w = TodayItem().window;
  if (TodayItem().view.busyPhase == 0) return false;
  SYSTEMTIME now{};
  ItemUtcNow(&now);
  if ((double)DiffMinutes(&now, &w.lastUpdatingTime) <= kBusyMinutes) return false;
  LogMessage(u"CheckToSeeIfItIsTimeToStopTheUpdater - resetting");
  TodayItem().view.busyPhase = 0;
  BroadcastUpdateFinished();
  return true;
}

void CheckClockTick() {
  ItemWindowState& w = TodayItem().window;
  SYSTEMTIME utc{}, local{};
  ItemUtcNow(&utc);
  local = utc;
  (void)UtcToLocalTime(&local);
  const SYSTEMTIME& last = w.lastLocalTime;
  if (last.wYear != 0 && (local.wHour != last.wHour || local.wMinute != last.wMinute)) {
    bool tabClock = false, skinTime = false;
    {
      auto options = TodayItem().options.Lock();
      tabClock = options->ShowTabAnalogClock() || options->ShowTabDigitalClock();
      CSkinLayout* layout = options->SkinLayout();
      skinTime = layout && layout->UsesTime();
    }
    if (tabClock) RequestTabBarRedraw();
    if (skinTime) RequestRedraw(false);
    if (CheckToSeeIfItIsTimeToStopTheUpdater()) BusyEnded();
  }
  if (last.wYear != 0 && (local.wDay != last.wDay || local.wMonth != last.wMonth || local.wYear != last.wYear)) {
    // Alerts that expired with the day go everywhere.
    BroadcastNotifyAlertsUpdated();
  }
  w.lastLocalTime = local;
}

bool OnItemBroadcast(UINT msg, WPARAM wParam) {
  if (msg == 0) return false;
  if (msg == m_NV_Msg_UpdateProcessHasBeenStarted) OnUpdateStarted();
  else if (msg == m_NV_Msg_Updating) OnUpdating(wParam);
  else if (msg == m_NV_Msg_UpdateFinished) OnUpdateFinished();
  else if (msg == m_NV_Msg_Reload) OnReload(wParam);
  else if (msg == m_NV_Msg_OptionsChanged) OnOptionsChanged();
  else if (msg == m_NV_Msg_DefaultLocationChanged) {
    TodayItem().requests.defaultLocationChanged = true;
    SignalBuilder();
  } else if (msg == m_NV_Msg_Device_Wakeup) OnDeviceWakeup();
  else if (msg == m_NV_Msg_NotifyAlertUpdated) OnAlertsUpdated();
  else if (msg == m_NV_Msg_LocationRotationCommand) {
    if (wParam == 0) StartItemRotationTimer();
    else StopItemRotationTimer();
  } else if (msg == m_NV_Msg_ShutdownNow) FreePanels();
  else return false;
  return true;
}

void ShowPopupMenu(POINT client) { today::ShowPopupMenu(client.x, client.y); }

void OnMenuCommand(WPARAM wParam, LPARAM lParam) { (void)today::OnCommand((UINT)wParam, lParam, IsUpdatePending()); }
