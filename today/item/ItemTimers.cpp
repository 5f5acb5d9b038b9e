// The item window's timers (busy blink, rotation, popup guard, the two extra-height steps and the
// slide), the clock tick the host's periodic question drives, and the suite's broadcasts, which
// become requests to the panel builder.
#include "core/base/LanguageLibrary.h"
#include "core/base/LogSink.h"
#include "core/locations/LocationList.h"
#include "core/signalling/AutoLock.h"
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
  CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
  return g_TodayScreenOptions.ShowSettingsButton() || (layout && layout->HasSettingsButton());
}

void BusyEnded() {
  g_ItemWindow.watchingUpdater = false;
  InvalidateItem();
  m_WeHaveReceivedSignalTellingUsNewDataAvailable = true;
  StopBusyTimer();
  RequestRedraw(false);
}

// The busy state began (the updater was started, or said it is updating): the updater is
// watched by its marker from now on.
void WatchUpdater() {
  ItemWindowState& w = g_ItemWindow;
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
  ItemWindowState& w = g_ItemWindow;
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
  today::g_StatusBusyPhase = 0;
  return true;
}

void OnBusyTick() {
  std::atomic<int>& phase = today::g_StatusBusyPhase;
  if (UpdaterGone()) {
    BusyEnded();
    return;
  }
  if (!StatusIconShown()) return;
  if (phase != 0) {
    phase = phase == 1 ? 2 : 1;
    if (CheckToSeeIfItIsTimeToStopTheUpdater()) BusyEnded();
  } else if (!g_ItemWindow.watchingUpdater) {
    StopBusyTimer();
  }
  InvalidateItem();
}

void OnExtraHeightTick(UINT_PTR id) {
  ItemWindowState& w = g_ItemWindow;
  LogMessage(id == kExtraHeightTimer ? u"WM_TIMER - Today Screen Extra Height Delay Timer triggered"
                                     : u"WM_TIMER - Today Screen Orientation Extra Height Delay Timer triggered");
  if (HWND item = g_hwndTodayItem) KillTimer(item, id);
  if (id == kExtraHeightTimer) {
    w.extraHeightTimer = false;
    w.extraHeight = false;
  } else {
    w.orientationTimer = false;
  }
  ++g_TodayItemHeight;
  RequestRedraw(true);
}

bool TimerRuns(UINT_PTR id) {
  const ItemWindowState& w = g_ItemWindow;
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
  ItemWindowState& w = g_ItemWindow;
  SetUpdatePending();
  ItemUtcNow(&w.lastUpdatingTime);
  WatchUpdater();
  if (stage != 0) BroadcastUpdating((int)stage, true);
  today::g_StatusBusyPhase = 1;
}

void OnUpdateStarted() {
  SetUpdatePending();
  WatchUpdater();
}

void OnUpdateFinished() {
  g_ItemWindow.watchingUpdater = false;
  ClearUpdatePending();
  today::g_StatusBusyPhase = 0;
  SignalBuilder();
  InvalidateItem();
  StopBusyTimer();
}

void OnReload(WPARAM wParam) {
  int location = (int)(INT_PTR)wParam;
  {
    CLocationListLock lock;
    if (location >= 0 && location != GetCurrentSelectedCity() && location < GetLocationCount() &&
        IsLocationEnabled(location, false)) {
      return;
    }
  }
  m_WeHaveReceivedSignalTellingUsNewDataAvailable = true;
  SignalBuilder();
}

void OnOptionsChanged() {
  g_ReloadConfigurationRequested = true;
  FreeLanguageDll();
  {
    // The builder reads the layout under the touch lock.
    CAutoLock touch(&g_TouchLock);
    if (CSkinLayout* layout = g_TodayScreenOptions.SkinLayout()) layout->Reset();
  }
  SignalBuilder();
}

void OnDeviceWakeup() {
  g_ItemWindow.watchingUpdater = false;
  ClearUpdatePending();
  m_WeHaveReceivedSignalTellingUsNewDataAvailable = true;
  today::g_StatusBusyPhase = 0;
  BroadcastUnloadDLLResources();
  InvalidateItem();
  StopBusyTimer();
  SignalBuilder();
}

void OnAlertsUpdated() {
  {
    CAutoLock alerts(&g_AlertLock);
    g_TodayNotificationEvents.Load();
  }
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
  ItemWindowState& w = g_ItemWindow;
  if (!w.busyTimer && g_hwndTodayItem) w.busyTimer = SetTimer(g_hwndTodayItem, kBusyTimer, 1000, nullptr) != 0;
}

void StopBusyTimer() {
  ItemWindowState& w = g_ItemWindow;
  if (w.busyTimer && g_hwndTodayItem) KillTimer(g_hwndTodayItem, kBusyTimer);
  w.busyTimer = false;
}

void StartItemRotationTimer() {
  ItemWindowState& w = g_ItemWindow;
  if (w.rotationTimer || !g_hwndTodayItem) return;
  w.rotationTimer = SetTimer(g_hwndTodayItem, kRotationTimer, g_TodayScreenOptions.AutoRotateDelay, nullptr) != 0;
}

void StopItemRotationTimer() {
  ItemWindowState& w = g_ItemWindow;
  if (w.rotationTimer && g_hwndTodayItem) KillTimer(g_hwndTodayItem, kRotationTimer);
  w.rotationTimer = false;
}

void KillItemTimers() {
  HWND item = g_hwndTodayItem;
  if (!item) return;
  for (UINT_PTR id : {kBusyTimer, kRotationTimer, kPopupGuardTimer, kExtraHeightTimer, kSlideTimer, kOrientationTimer}) {
    KillTimer(item, id);
  }
  ItemWindowState& w = g_ItemWindow;
  today::OnPopupGuardTimer();
  w.busyTimer = w.rotationTimer = w.extraHeightTimer = w.slideTimer = w.orientationTimer = false;
}

bool CheckToSeeIfItIsTimeToStopTheUpdater() {
  ItemWindowState& w = g_ItemWindow;
  if (today::g_StatusBusyPhase == 0) return false;
  SYSTEMTIME now{};
  ItemUtcNow(&now);
  if ((double)DiffMinutes(&now, &w.lastUpdatingTime) <= kBusyMinutes) return false;
  LogMessage(u"CheckToSeeIfItIsTimeToStopTheUpdater - resetting");
  today::g_StatusBusyPhase = 0;
  BroadcastUpdateFinished();
  return true;
}

void CheckClockTick() {
  ItemWindowState& w = g_ItemWindow;
  SYSTEMTIME utc{}, local{};
  ItemUtcNow(&utc);
  local = utc;
  (void)UtcToLocalTime(&local);
  const SYSTEMTIME& last = w.lastLocalTime;
  if (last.wYear != 0 && (local.wHour != last.wHour || local.wMinute != last.wMinute)) {
    if (g_TodayScreenOptions.ShowTabAnalogClock() || g_TodayScreenOptions.ShowTabDigitalClock()) RequestTabBarRedraw();
    CSkinLayout* layout = g_TodayScreenOptions.SkinLayout();
    if (layout && layout->UsesTime()) RequestRedraw(false);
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
    g_DefaultLocationChanged = true;
    SignalBuilder();
  } else if (msg == m_NV_Msg_Device_Wakeup) OnDeviceWakeup();
  else if (msg == m_NV_Msg_NotifyAlertUpdated) OnAlertsUpdated();
  else if (msg == m_NV_Msg_LocationRotationCommand) {
    if (wParam == 0) StartItemRotationTimer();
    else StopItemRotationTimer();
  } else if (msg == m_NV_Msg_ShutdownNow) FreePanels(true);
  else return false;
  return true;
}

void ShowPopupMenu(POINT client) { today::ShowPopupMenu(client.x, client.y); }

void OnMenuCommand(WPARAM wParam, LPARAM lParam) { (void)today::OnCommand((UINT)wParam, lParam, IsUpdatePending()); }
