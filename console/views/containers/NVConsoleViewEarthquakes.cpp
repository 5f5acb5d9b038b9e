// The Earthquakes tab's own parts: its identity, switch items and the steps between map and list.
#include "console/views/containers/NVConsoleViewEarthquakes.h"

#include "core/records/ConsoleSettings.h"
#include "core/base/LanguageLibrary.h"
#include "core/options/NVUpdateOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "platform/menu/menu.h"
#include "platform/window/window.h"

namespace {
constexpr int kIcon = 121;
}  // namespace

CNVConsoleViewEarthquakes::CNVConsoleViewEarthquakes(std::unique_ptr<CNVConsoleView> map,
                                                     std::unique_ptr<CNVConsoleView> list) {
  (void)AddSubView(std::move(map));
  // A null map still takes slot 0, but a null list takes none: the count is then 1, Next and Right
  // stop at the map, and Resolve turns a state that names the list into the map.
  if (list) (void)AddSubView(std::move(list));
}

bool CNVConsoleViewEarthquakes::GetTitle(SharedString& title) {
  title = LoadLanguageString(NV_QUAKES_STR_TITLE, u"Earthquakes");
  return true;
}

bool CNVConsoleViewEarthquakes::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewEarthquakes::GetTabImageName(SharedString& name) {
  name.Set(u"earthquakes_tab");
  return true;
}

bool CNVConsoleViewEarthquakes::IsLocationIndependent() { return true; }
bool CNVConsoleViewEarthquakes::ShowsLocationMenu() { return false; }
bool CNVConsoleViewEarthquakes::IsAvailable(CWeatherForecast*) { return true; }

bool CNVConsoleViewEarthquakes::AddMenuItems(int state, HMENU menu) {
  if (!menu) return false;
  Target t = Resolve(state);
  if (NVUpdateOptions().GetExpireEarthquakes() != 0) {
    (void)AppendLocalizedMenuItem(NV_QUAKES_STR_MAP, menu, t.index == 0, false, nullptr, 0);
    (void)AppendLocalizedMenuItem(NV_QUAKES_STR_LIST, menu, t.index == 1, false, nullptr, 0);
  }
  if (t.view) (void)t.view->AddMenuItems(t.subState, menu);
  return true;
}

void CNVConsoleViewEarthquakes::GenerateCache(HINSTANCE instance, HWND window, HDC dc,
                                              const RECT& view, int* state, bool landscape,
                                              CWeatherForecast** locations, int count,
                                              CTouchTargetList* targets) {
  CCacheLock lock(this);
  Target t = Resolve(*state);
  if (t.view) {
    SwitchTo(t, instance, window, dc, view, *state);
    // The sub-view works on a copy that is not packed back, so making the cache leaves the
    // caller's state unchanged.
    int subState = t.subState;
    t.view->GenerateCache(instance, window, dc, view, &subState, landscape, locations, count, targets);
  }
  // Reaches the sub-views as well, and takes the cache lock a second time on this thread.
  SetDirty(false, -2);
}

bool CNVConsoleViewEarthquakes::OnAction(HWND window, int* state) {
  Target t = Resolve(*state);
  if (!t.view) return false;
  if (t.view->OnAction(window, &t.subState)) {
    *state = PackState(t.subState, t.index);
  } else {
    // A refused action deactivates the sub-view and goes to the map with sub-state 0, so the
    // result is true either way.
    t.view->Deactivate(t.subState);
    *state = PackState(0, 0);
  }
  return true;
}

bool CNVConsoleViewEarthquakes::OnNext(int* state) {
  if (!ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  Target t = Resolve(*state);
  // The sub-view is not asked about Next. With two sub-views it goes from 0 to 1 with sub-state 0,
  // and at 1 it returns false and leaves the state alone.
  if (t.index >= m_nSubViewCount - 1) return false;
  if (t.view) t.view->Deactivate(t.subState);
  *state = PackState(0, t.index + 1);
  return true;
}

bool CNVConsoleViewEarthquakes::OnOwnCommand(int, HWND window, int command) {
  // Message number 0 is WM_NULL, which would carry no request, so the command is declined.
  if (m_NV_Msg_LocationAndSelectedTabChanged == 0) return false;
  int chosen = -1;
  // The STR numbers count as well as the CMD ones, because this tab's menus are filled with the
  // STR numbers.
  if (command == NV_QUAKES_CMD_MAP || command == NV_QUAKES_STR_MAP) chosen = 0;
  if (command == NV_QUAKES_CMD_LIST || command == NV_QUAKES_STR_LIST) chosen = 1;
  if (chosen < 0) return false;
  // "No location" (255): the tab shows the world's earthquakes and never changes the selected
  // location.
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged,
               (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255), (LPARAM)PackState(0, chosen));
  return true;
}

bool CNVConsoleViewEarthquakes::OnHeadingTap(HWND window, int menuX, int menuY, int) {
  HMENU menu = CreatePopupMenu();
  // Without a menu the tap still counts as handled.
  if (!menu) return true;
  (void)AppendLocalizedMenuItem(NV_QUAKES_STR_MAP, menu, m_nActiveSubView == 0, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_QUAKES_STR_LIST, menu, m_nActiveSubView == 1, false, nullptr, 0);
  (void)TrackPopupMenuEx(menu, 0, menuX, menuY, window, nullptr);
  // TrackPopupMenuEx returns once the menu has closed, so it can be destroyed here. Without
  // TPM_RETURNCMD the choice reaches the window as WM_COMMAND and not as the result of that call.
  DestroyMenu(menu);
  return true;
}
