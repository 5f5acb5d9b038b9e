// The METAR tab's differences from the Earthquakes pattern: it follows the selected location,
// keeps a location without stations on the map, and leaves more to its sub-views.
#include "console/views/containers/NVConsoleViewMetar.h"

#include "core/records/ConsoleSettings.h"
#include "core/base/LanguageLibrary.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "platform/window/window.h"

namespace {
constexpr int kIcon = 123;
}  // namespace

CNVConsoleViewMetar::CNVConsoleViewMetar() : m_nChosenStation(-1), m_bReturned(false) {}

// The map and the report both keep the station's number as their sub-state; the list does not. A
// step from the map at station 3 to the report hands over 3, while a step from the report to the
// list, or from the list to the map, hands over 0.
int CNVConsoleViewMetar::CarriedSubState(const Target& from, int to) const {
  constexpr int kMap = 0, kReport = 1;
  const bool fromStation = from.index == kMap || from.index == kReport;
  const bool toStation = to == kMap || to == kReport;
  return fromStation && toStation ? from.subState : 0;
}

bool CNVConsoleViewMetar::HasStations() const {
  // Held over both the test and the count, so that a reload of the list cannot free the location
  // between them.
  CLocationListLock listLock;
  return m_pLocation && m_pLocation->GetStationCount() >= 1;
}

bool CNVConsoleViewMetar::MayStepInside() const {
  CLocationListLock listLock;
  // Without a location the step is allowed, but a GenerateCache that is given no location goes
  // back to the map. HasStations takes the list's lock again while it is held here.
  return !m_pLocation || HasStations();
}

void CNVConsoleViewMetar::OnLocationChanged(int locationIndex, int state) {
  CCacheLock lock(this);
  // The state is read here as a bare index and not through Resolve: 1 reaches sub-view 1 alone,
  // while a value outside the slots, such as -1, goes to all the sub-views.
  if (state >= 0 && state < m_nSubViewCount) {
    if (m_pSubViews[state]) m_pSubViews[state]->OnLocationChanged(locationIndex, -1);
    return;
  }
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (m_pSubViews[i]) m_pSubViews[i]->OnLocationChanged(locationIndex, -1);
  }
}

void CNVConsoleViewMetar::SaveState() {
  for (int i = 0; i < m_nSubViewCount; ++i) {
    if (m_pSubViews[i]) m_pSubViews[i]->SaveState();
  }
}

bool CNVConsoleViewMetar::GetTitle(SharedString& title) {
  title = LoadLanguageString(NV_METAR_STR_TITLE, u"METAR");
  return true;
}

bool CNVConsoleViewMetar::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewMetar::GetTabImageName(SharedString& name) {
  name.Set(u"METAR_tab");
  return true;
}

bool CNVConsoleViewMetar::LocationMenuHasAllLocationsItem() { return false; }

bool CNVConsoleViewMetar::IsAvailable(CWeatherForecast* location) {
  return location && location->UsesICAOStations();
}

bool CNVConsoleViewMetar::AddMenuItems(int state, HMENU menu) {
  if (!menu) return false;
  Target t = Resolve(state);
  (void)AppendLocalizedMenuItem(NV_METAR_CMD_MAP, menu, t.index == 0, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_METAR_CMD_STATION, menu, t.index == 1, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_METAR_CMD_LIST, menu, t.index == 2, false, nullptr, 0);
  if (t.view) (void)t.view->AddMenuItems(t.subState, menu);
  return true;
}

void CNVConsoleViewMetar::Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) {
  // Noted for the next GenerateCache, which may then bring back the chosen station.
  m_bReturned = true;
  Target t = Resolve(state);
  if (t.view) {
    t.view->Activate(instance, parent, dc, view, t.subState);
  } else {
    m_bTracking = false;
  }
}

void CNVConsoleViewMetar::GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view,
                                        int* state, bool landscape, CWeatherForecast** locations,
                                        int count, CTouchTargetList* targets) {
  CCacheLock lock(this);
  Target t = Resolve(*state);
  CWeatherForecast* location = count > 0 && locations ? locations[0] : nullptr;
  if (location != m_pLocation) {
    m_pLocation = location;
    // A station's number has meaning only within its location, so one chosen for the old location
    // must not be lit on the new one.
    m_nChosenStation = -1;
  }
  // A switch of tabs brings the shell back with the state of the map's first station: the map
  // lights the station chosen before, as a switch between the map and the report does.
  if (m_bReturned && t.index == 0 && t.subState == 0 && m_nChosenStation > 0) t.subState = m_nChosenStation;
  // Good for one cache only. With station 4 chosen and the user moving back to station 0, a flag
  // still set would make the next cache jump to 4 again.
  m_bReturned = false;
  if (t.view) {
    // A missing location counts as one without stations: the map is all it has.
    if (!location || location->GetStationCount() < 1) {
      // The report and the list give way to the map, and the state packed below tells the caller
      // so.
      t.index = 0;
      t.view = SubView(0);
    }
    if (t.view) {
      // SwitchTo is not called here, so the activation of a newly chosen sub-view waits for Paint.
      t.view->GenerateCache(instance, window, dc, view, &t.subState, landscape, locations, count, targets);
    }
    *state = PackState(t.subState, t.index);
    // Taken after the sub-view has made its cache, since that call may change the sub-state. The
    // list's sub-state is no station and must not replace the chosen one.
    if (t.index == 0 || t.index == 1) m_nChosenStation = t.subState;
  }
  SetDirty(false, -2);
}

void CNVConsoleViewMetar::Refresh(int state, HWND window, const RECT* area, bool erase) {
  Target t = Resolve(state);
  if (t.view) {
    t.view->Refresh(t.subState, window, area, erase);
  } else {
    CNVConsoleView::Refresh(state, window, area, erase);
  }
}

LRESULT CNVConsoleViewMetar::OnDrawItem(int state, HWND mainWindow, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view ? t.view->OnDrawItem(t.subState, mainWindow, lParam) : 0;
}

LRESULT CNVConsoleViewMetar::OnMeasureItem(int state, HWND mainWindow, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view ? t.view->OnMeasureItem(t.subState, mainWindow, lParam) : 0;
}

bool CNVConsoleViewMetar::OnCommandNotify1(int state, HWND window, WPARAM wParam, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view && t.view->OnCommandNotify1(t.subState, window, wParam, lParam);
}

bool CNVConsoleViewMetar::OnCommandNotify2(int state, HWND window, WPARAM wParam, LPARAM lParam) {
  Target t = Resolve(state);
  return t.view && t.view->OnCommandNotify2(t.subState, window, wParam, lParam);
}

bool CNVConsoleViewMetar::OnAction(HWND window, int* state) {
  Target t = Resolve(*state);
  if (t.view && t.view->OnAction(window, &t.subState)) return true;
  // On the map a refused action stays refused. From the report it returns to the map with the same
  // station, and from the list with sub-state 0.
  if (t.index == 0) return false;
  if (t.view) t.view->Deactivate(t.subState);
  *state = PackState(CarriedSubState(t, 0), 0);
  return true;
}

bool CNVConsoleViewMetar::OnNext(int* state) {
  if (!ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  Target t = Resolve(*state);
  // Unlike in the Earthquakes tab, the sub-view is asked first and may use Next for a step of its
  // own; the tab moves on only when it declines.
  if (t.view && t.view->OnNext(&t.subState)) {
    *state = PackState(t.subState, t.index);
    return true;
  }
  if (t.index >= m_nSubViewCount - 1) return false;
  if (t.view) t.view->Deactivate(t.subState);
  if (!MayStepInside()) return false;
  *state = PackState(CarriedSubState(t, t.index + 1), t.index + 1);
  return true;
}

// The METAR tab offers no context menu of its own.
bool CNVConsoleViewMetar::WantsContextMenu(int x, int y, int state) {
  // Calls CNVConsoleView by name, because the container's version would ask the sub-view.
  return CNVConsoleView::WantsContextMenu(x, y, state);
}
HMENU CNVConsoleViewMetar::CreateContextMenu(int state) { return CNVConsoleView::CreateContextMenu(state); }
bool CNVConsoleViewMetar::OnContextCommand(HWND window, int command, int state, int x, int y) {
  return CNVConsoleView::OnContextCommand(window, command, state, x, y);
}

bool CNVConsoleViewMetar::AllowsFlick(int state) {
  Target t = Resolve(state);
  return t.view && t.view->AllowsFlick(state);
}

bool CNVConsoleViewMetar::DetectFlick(int x, int y, int* dx, int* dy, int state) {
  Target t = Resolve(state);
  if (!t.view) return *dx = 0, *dy = 0, false;
  return t.view->DetectFlick(x, y, dx, dy, state);
}

bool CNVConsoleViewMetar::OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy,
                                         int state) {
  Target t = Resolve(state);
  if (!t.view) return *dx = 0, *dy = 0, false;
  return t.view->OnFlickMessage(list, wParam, lParam, dx, dy, state);
}

bool CNVConsoleViewMetar::OnHeadingTap(HWND window, int menuX, int menuY, int state) {
  Target t = Resolve(state);
  return t.view && t.view->OnHeadingTap(window, menuX, menuY, state);
}

bool CNVConsoleViewMetar::OnOwnCommand(int state, HWND window, int command) {
  CLocationListLock listLock;
  // The message names the location by its index, so without a location the command is declined.
  if (m_NV_Msg_LocationAndSelectedTabChanged == 0 || !m_pLocation) return false;
  int chosen = -1;
  if (command == NV_METAR_CMD_MAP) chosen = 0;
  if (command == NV_METAR_CMD_STATION) chosen = 1;
  if (command == NV_METAR_CMD_LIST) chosen = 2;
  if (chosen < 0) return false;
  // Posted, not sent: the call returns without waiting for the window to act, so the list's lock
  // taken above is released before the switch is carried out. Choosing the map from the report at
  // station 2 passes on 2; choosing the list passes 0.
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged,
               (WPARAM)PackState(NV_VIEW_METAR, m_pLocation->m_Index),
               (LPARAM)PackState(CarriedSubState(Resolve(state), chosen), chosen));
  return true;
}
