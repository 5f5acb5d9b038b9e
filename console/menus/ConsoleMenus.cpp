// The console's menus, rebuilt on every opening from the options and the location list as they
// are at that moment (see ConsoleMenus.h for why nothing is kept).
#include "console/menus/ConsoleMenus.h"

#include <iterator>
#include <string>

#include "core/menus/MenuItems.h"
#include "core/records/ConsoleSettings.h"
#include "console/state/ConsoleWindow.h"
#include "console/views/NVConsoleView.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/MenuHelpers.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/options/NVUpdateOptions.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "core/update/DownloadCounters.h"
#include "core/weather/StationRecord.h"
#include "nvtexts/TextNames.h"

using namespace consolemenu;

namespace {

// Adds the alerts item only while a location view is shown and the selected location has alerts.
// The separator comes after these checks, so no stray line is left without its item. The lock is
// held while the location's pointer is in use.
void AddAlertsItem(HMENU menu, int viewIndex) {
  if (viewIndex >= g_Shell.locationViewsEnd) return;
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(GetSelectedCity(false));
  if (!location || !LocationHasAlerts(location)) return;
  Separator(menu);
  AppendMenuText(menu, kTextShowAlerts);
}

// The position is the size number, 0 to 3, that BuildOptionsMenu compares with the view's
// GetTextSize, so the order must not change.
const UINT kTextSizeItems[] = {kTextSizeSmall, kTextSizeMedium, kTextSizeLarge, kTextSizeLargest};

}  // namespace

bool BuildMainMenu(HMENU menu) {
  if (!menu) return false;
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  CNVConsoleView* view = CurrentView();
  // Without a view the menu stays empty, which still counts as success.
  if (!view) return true;
  int state = g_Shell.viewState;
  bool added = view->AddMenuItems(state, menu);
  // Inside a sub-view the menu holds the view's own items only; the console's items, Exit among
  // them, are left out.
  if (view->IsInSubView(state)) return true;
  if (added && GetMenuItemCount(menu) > 0) Separator(menu);
  AddMenuPopup(menu, kTextViews, [](HMENU m) { BuildViewsMenu(m); });
  BuildLocationsMenu(menu, GetSelectedCity(false), true);
  AddAlertsItem(menu, g_Shell.currentView);
  Separator(menu);
  int selected = GetSelectedCity(false);
  // The selected index is captured by value, so the sub-menu's builder has its own copy.
  AddMenuPopup(menu, kTextMenuRefresh, [selected](HMENU m) { BuildRefreshMenu(m, selected); });
  AddMenuPopup(menu, kTextOnline, [](HMENU m) { BuildOnlineMenu(m); });
  Separator(menu);
  AddMenuPopup(menu, kTextOptions, [](HMENU m) { BuildOptionsMenu(m); });
  SharedString exitText = LoadLanguageString(kTextExit, u"Exit");
  AppendMenuW(menu, MF_STRING, 1, exitText.GetText());
  return true;
}

bool BuildViewsMenu(HMENU menu) {
  if (!menu) return false;
  CNVConsoleView* current = CurrentView();
  if (current && current->AddOptionsMenuItems(g_Shell.viewState, menu) &&
      GetMenuItemCount(menu) > 0) {
    Separator(menu);
  }
  // Taken after the view has added its own items and held to the end, because the location's
  // pointer is handed to each view's IsAvailable.
  CLocationListLock lock;
  int selected = GetSelectedCity(false);
  CWeatherForecast* location = GetLocation(selected);
  // A selected location that is not enabled offers no views; the items added so far stay.
  if (!IsLocationEnabled(selected, false)) return true;
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    CNVConsoleView* view = g_Shell.views[i].get();
    if (!view || !view->IsAvailable(location)) continue;
    SharedString title;
    if (!view->GetTitle(title)) continue;
    UINT flags = MF_STRING | (i == g_Shell.currentView ? MF_CHECKED : 0);
    // The id carries the view's position in the list, not its row in the menu. If view 1 is
    // skipped, view 2 still gets 34162, and HandleMenuCommand gets 2 back by subtraction.
    AppendMenuW(menu, flags, NV_MENU_VIEW_FIRST + i, title.GetText());
  }
  return true;
}

// Lists the enabled locations, followed by the commands that add one. As a sub-menu they go into a
// new popup, which is attached only once it is filled; otherwise they are appended to the given
// menu.
bool BuildLocationsMenu(HMENU menu, int checkedIndex, bool asSubMenu) {
  if (!menu) return false;
  HMENU target = menu;
  if (asSubMenu) {
    target = CreatePopupMenu();
    if (!target) return false;
  }
  {
    CLocationListLock lock;
    int home = GetHomeCityIndex();
    for (int i = 0, count = GetLocationCount(); i < count; ++i) {
      // The id range has room for indexes 0 to 500; index 501 would give 29501, outside what
      // HandleMenuCommand takes for a location.
      if (NV_MENU_LOCATION_FIRST + i > NV_MENU_LOCATION_LAST) break;
      CWeatherForecast* location = GetLocation(i);
      if (!location || location->m_CityCode.IsEmpty() || !location->IsEnabled()) continue;
      // A reference into the location, not a copy, so it is good only while the lock is held. The
      // code stands in for a missing name.
      const SharedString& name =
          location->m_CityName.IsEmpty() ? location->m_CityCode : location->m_CityName;
      SharedString text;
      // The home location is shown in square brackets, apart from the check mark for the selected
      // one.
      text.Format(i == home ? u"[%s]" : u"%s", name.GetText());
      AppendMenuW(target, MF_STRING | (i == checkedIndex ? MF_CHECKED : 0),
                  NV_MENU_LOCATION_FIRST + i, text.GetText());
    }
  }
  Separator(target);
  AppendMenuText(target, kTextAddLocation);
  if (GPSOptions().m_GPSOptions & 0x4) {
    AppendMenuText(target, kTextAddLocationGpsPosition);
    AppendMenuText(target, kTextFollowGpsPosition, (GPSOptions().m_GPSOptions & 0x100) != 0);
  }
  AppendMenuText(target, kTextAddLocationNetwork);
  // Once attached, the popup belongs to its parent and is destroyed with it. If attaching fails,
  // nobody else owns it, so it is destroyed here.
  if (asSubMenu && !AppendLocalizedMenuItem(kTextLocationsItem, menu, false, false, target, 0))
    DestroyMenu(target);
  return true;
}

// Lists one location's stations under ids that carry the station's index. It is false without a
// menu or when the index names no location; a location with no stations gives true and adds
// nothing.
bool BuildICAOStationMenu(HMENU menu, int locationIndex, int checkedIndex) {
  if (!menu) return false;
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(locationIndex);
  if (!location) return false;
  for (int i = 0; i < location->GetStationCount(); ++i) {
    if (NV_MENU_STATION_FIRST + i > NV_MENU_STATION_LAST) break;
    CStationRecord* station = location->GetStation(i);
    // A station without a code is left out, but the ones after it keep their own index in their
    // ids.
    if (!station || station->m_Code[0] == 0) continue;
    SharedString text;
    if (station->m_Name.IsEmpty()) {
      text = SharedString(station->m_Code);
    } else {
      text.Format(u"%s (%s)", station->m_Code, station->m_Name.GetText());
    }
    AppendMenuW(menu, MF_STRING | (i == checkedIndex ? MF_CHECKED : 0), NV_MENU_STATION_FIRST + i,
                text.GetText());
  }
  return true;
}

bool BuildOptionsMenu(HMENU menu) {
  if (!menu) return false;
  AppendMenuText(menu, kTextSettings);
  AppendMenuText(menu, kTextAbout);
  CNVConsoleView* view = CurrentView();
  int state = g_Shell.viewState;
  if (view && view->HasTextSizes(state)) {
    Separator(menu);
    int size = view->GetTextSize(state);
    AddMenuPopup(menu, kTextIconSize, [size](HMENU m) {
      for (int s = 0; s < 4; ++s) {
        // Sizes without an icon set of their own are not offered, so the popup can have fewer than
        // four rows.
        if (HasDistinctIconSetForSize(s)) AppendMenuText(m, kTextSizeItems[s], s == size);
      }
    });
  }
  Separator(menu);
  auto bit = [](DWORD b) { return ConsoleSettings().TestViewSettings(b, 1); };
  // This bit and the next are stored as "no bar", so the check mark is the reverse of the bit: a
  // set bit shows the item unchecked.
  AppendMenuText(menu, kTextShowTaskBar, !bit(SLVIEW_NO_TASK_BAR));
  AppendMenuText(menu, kTextShowMenuBar, !bit(SLVIEW_NO_MENU_BAR));
  AppendMenuText(menu, kTextCloseDeactivated, bit(SLVIEW_CLOSE_WHEN_DEACTIVATED));
  AppendMenuText(menu, kTextKeyLayout1, bit(SLVIEW_KEY_LAYOUT_1));
  AppendMenuText(menu, kTextKeyLayout2, bit(SLVIEW_KEY_LAYOUT_2));
  AppendMenuText(menu, kTextShowTabBar, bit(SLVIEW_TAB_BAR));
  // The two tab options appear only while the tab bar is on.
  if (bit(SLVIEW_TAB_BAR)) {
    AppendMenuText(menu, kTextTitlesTabs, bit(SLVIEW_TAB_LABELS));
    AppendMenuText(menu, kTextLargeTabs, bit(SLVIEW_TAB_LABELS_BELOW));
  }
  AppendMenuText(menu, kTextNextStepsInsideViews, bit(SLVIEW_NEXT_INSIDE_VIEWS));
  return true;
}
