// The console's menus, rebuilt on every opening from the options and the location list as they
// are at that moment (see ConsoleMenus.h for why nothing is kept).
#include "console/menus/ConsoleMenus.h"

#include <iterator>
#include <string>

#include "console/menus/MenuText.h"
#include "console/settings/ConsoleSettings.h"
#include "console/shell/ConsoleShell.h"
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

namespace {

void AppendMenuText(HMENU menu, UINT id, bool checked = false, bool grey = false) {
  AppendLocalizedMenuItem(id, menu, checked, grey, nullptr, 0);
}

void Separator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// A sub-menu under the string's item; the builder fills it. No item (and no sub-menu) when the
// string does not load.
template <typename Fill>
void AddMenuPopup(HMENU menu, UINT stringId, Fill fill, bool checked = false) {
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  fill(popup);
  if (!AppendLocalizedMenuItem(stringId, menu, checked, false, popup, 0)) DestroyMenu(popup);
}

// A text-only line (command 0).
void TextLine(HMENU menu, const SharedString& text) {
  AppendMenuW(menu, MF_STRING, 0, text.GetText());
}

bool LocationHasAlerts(CWeatherForecast* location) {
  SharedString text;
  location->GetAlertCurrentMsg(text, -1, nullptr, -1);
  if (!text.IsEmpty()) return true;
  if (location->IsAlertForecastMsgValid()) return true;
  location->GetAlertMsg(text, -1);
  return !text.IsEmpty();
}

void AddAlertsItem(HMENU menu, int viewIndex) {
  if (viewIndex >= g_Shell.locationViewsEnd) return;
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(GetSelectedCity(false));
  if (!location || !LocationHasAlerts(location)) return;
  Separator(menu);
  AppendMenuText(menu, 47134);
}

// "%s %s" of the label and the time, or of the label and string 30134 for a time never stored.
SharedString MenuTimeLine(UINT label, const SYSTEMTIME& utc) {
  SharedString text = LoadLanguageString(label, u"");
  SharedString when;
  if (utc.wYear <= 2000) {
    when = LoadLanguageString(30134, u"Never");
  } else {
    WCHAR buffer[128] = {};
    FormatRelativeDateUtc(&utc, buffer, 128, 10);
    when = SharedString(buffer);
  }
  SharedString line;
  line.Format(u"%s %s", text.GetText(), when.GetText());
  return line;
}

void MenuCounterLine(HMENU menu, UINT label, DWORD bytes) {
  WCHAR size[64] = {};
  FormatByteSize(size, 64, bytes);
  TextLine(menu, FillStringPlaceholders(LoadLanguageString(label, u"%s"), size));
}

// The items of one connection kind, in menu order: current conditions, forecast, historical
// data, images, earthquakes, the position and clock fetch, home location only, all kinds,
// updates disabled.
const UINT kCellularItems[] = {31631, 31632, 31654, 31633, 31634, 31635, 31639, 31636, 31637};
const UINT kOtherItems[] = {31641, 31642, 31655, 31643, 31644, 31645, 31648, 31646, 31647};

void AutomaticGroup(HMENU menu, bool cellular) {
  const CNVUpdateOptions& o = g_NVUpdateOptions;
  bool disabled = o.AreUpdatesDisabledFor(true, cellular);
  bool all = o.AreAllUpdateKindsEnabled(true, cellular);
  auto add = [menu, cellular](int k, bool checked, bool grey) {
    if (cellular) {
      AppendMenuText(menu, kCellularItems[k], checked, grey);
    } else {
      AppendMenuText(menu, kOtherItems[k], checked, grey);
    }
  };
  add(0, o.IsCurrentConditionsEnabledFor(true, cellular), false);
  add(1, o.IsForecastEnabledFor(true, cellular), false);
  add(2, o.IsHistoricalEnabledFor(true, cellular), false);
  add(3, o.IsImagesEnabledFor(true, cellular), false);
  Separator(menu);
  add(4, o.IsEarthquakesEnabledFor(true, cellular), o.GetExpireEarthquakes() == 0);
  // The sixth automatic kind: the position and clock fetch.
  add(5, o.IsClockUpdateEnabledFor(true, cellular), false);
  Separator(menu);
  add(6, o.IsHomeLocationOnlyFor(true, cellular), disabled);
  Separator(menu);
  add(7, all, all);
  add(8, disabled, false);
  if (!cellular) return;
  Separator(menu);
  AppendMenuText(menu, 31638, o.IsConnectionTypeAllowed(true), disabled);
}

const UINT kTextSizeItems[] = {30753, 30752, 30751, 30750};
const UINT kRefreshAllItems[] = {31401, 31403, 31404, 31405, 31414, 31402};
const UINT kClearAllItems[] = {31421, 31423, 31422, 31419};
const UINT kClearSelectedItems[] = {31424, 31426, 31425};
const UINT kOnlinePages[] = {30225, 30226, 30243, 30244};

}  // namespace

void FormatByteSize(WCHAR* buffer, int length, DWORD bytes) {
  SharedString text;
  if (bytes <= 102400) {
    text.Format(u"%ld bytes", (long)bytes);
  } else if (bytes <= 1048576) {
    text.Format(u"%1.3lf Kb", bytes / 1024.0);
  } else {
    text.Format(u"%1.3lf Mb", bytes / 1048576.0);
  }
  if (!buffer || length <= 0) return;
  int n = text.GetLength() < length - 1 ? text.GetLength() : length - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text.GetText()[i];
  buffer[n] = 0;
}

bool BuildMainMenu(HMENU menu) {
  if (!menu) return false;
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
  CNVConsoleView* view = CurrentView();
  if (!view) return true;
  int state = g_Shell.viewState;
  bool added = view->AddMenuItems(state, menu);
  if (view->IsInSubView(state)) return true;
  if (added && GetMenuItemCount(menu) > 0) Separator(menu);
  AddMenuPopup(menu, 31652, [](HMENU m) { BuildViewsMenu(m); });
  BuildLocationsMenu(menu, GetSelectedCity(false), true);
  AddAlertsItem(menu, g_Shell.currentView);
  Separator(menu);
  int selected = GetSelectedCity(false);
  AddMenuPopup(menu, 31400, [selected](HMENU m) { BuildRefreshMenu(m, selected); });
  AddMenuPopup(menu, 30224, [](HMENU m) { BuildOnlineMenu(m); });
  Separator(menu);
  AddMenuPopup(menu, 31651, [](HMENU m) { BuildOptionsMenu(m); });
  SharedString exitText = LoadLanguageString(30309, u"Exit");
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
  CLocationListLock lock;
  int selected = GetSelectedCity(false);
  CWeatherForecast* location = GetLocation(selected);
  if (!IsLocationEnabled(selected, false)) return true;
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    CNVConsoleView* view = g_Shell.views[i].get();
    if (!view || !view->IsAvailable(location)) continue;
    SharedString title;
    if (!view->GetTitle(title)) continue;
    UINT flags = MF_STRING | (i == g_Shell.currentView ? MF_CHECKED : 0);
    AppendMenuW(menu, flags, NV_MENU_VIEW_FIRST + i, title.GetText());
  }
  return true;
}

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
      if (NV_MENU_LOCATION_FIRST + i > NV_MENU_LOCATION_LAST) break;
      CWeatherForecast* location = GetLocation(i);
      if (!location || location->m_CityCode.IsEmpty() || !location->IsEnabled()) continue;
      const SharedString& name =
          location->m_CityName.IsEmpty() ? location->m_CityCode : location->m_CityName;
      SharedString text;
      text.Format(i == home ? u"[%s]" : u"%s", name.GetText());
      AppendMenuW(target, MF_STRING | (i == checkedIndex ? MF_CHECKED : 0),
                  NV_MENU_LOCATION_FIRST + i, text.GetText());
    }
  }
  Separator(target);
  AppendMenuText(target, 30240);
  if (g_GPSOptions.m_GPSOptions & 0x4) {
    AppendMenuText(target, 46407);
    AppendMenuText(target, 46411, (g_GPSOptions.m_GPSOptions & 0x100) != 0);
  }
  AppendMenuText(target, 46420);
  if (asSubMenu && !AppendLocalizedMenuItem(30233, menu, false, false, target, 0))
    DestroyMenu(target);
  return true;
}

bool BuildICAOStationMenu(HMENU menu, int locationIndex, int checkedIndex) {
  if (!menu) return false;
  CLocationListLock lock;
  CWeatherForecast* location = GetLocation(locationIndex);
  if (!location) return false;
  for (int i = 0; i < location->GetStationCount(); ++i) {
    if (NV_MENU_STATION_FIRST + i > NV_MENU_STATION_LAST) break;
    CStationRecord* station = location->GetStation(i);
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
  AppendMenuText(menu, 46000);
  AppendMenuText(menu, 31650);
  CNVConsoleView* view = CurrentView();
  int state = g_Shell.viewState;
  if (view && view->HasTextSizes(state)) {
    Separator(menu);
    int size = view->GetTextSize(state);
    AddMenuPopup(menu, 31061, [size](HMENU m) {
      for (int s = 0; s < 4; ++s) {
        if (HasDistinctIconSetForSize(s)) AppendMenuText(m, kTextSizeItems[s], s == size);
      }
    });
  }
  Separator(menu);
  auto bit = [](DWORD b) { return g_ConsoleSettings.TestViewSettings(b, 1); };
  AppendMenuText(menu, 31064, !bit(SLVIEW_NO_TASK_BAR));
  AppendMenuText(menu, 31063, !bit(SLVIEW_NO_MENU_BAR));
  AppendMenuText(menu, 31068, bit(SLVIEW_CLOSE_WHEN_DEACTIVATED));
  AppendMenuText(menu, 31072, bit(SLVIEW_KEY_LAYOUT_1));
  AppendMenuText(menu, 31073, bit(SLVIEW_KEY_LAYOUT_2));
  AppendMenuText(menu, 31071, bit(SLVIEW_TAB_BAR));
  if (bit(SLVIEW_TAB_BAR)) {
    AppendMenuText(menu, 31066, bit(SLVIEW_TAB_LABELS));
    AppendMenuText(menu, 31074, bit(SLVIEW_TAB_LABELS_BELOW));
  }
  AppendMenuText(menu, 31069, bit(SLVIEW_NEXT_INSIDE_VIEWS));
  return true;
}

bool BuildRefreshMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kRefreshAllItems); ++i)
    AppendMenuText(menu, kRefreshAllItems[i]);
  AddMenuPopup(menu, 31429, [](HMENU m) {
    AppendMenuText(m, 31406);
    AppendMenuText(m, 31408);
    AppendMenuText(m, 31407);
    Separator(m);
    AppendMenuText(m, 31409);
    AppendMenuText(m, 31410);
    AppendMenuText(m, 31415);
    Separator(m);
    AppendMenuText(m, 31411);
    AppendMenuText(m, 31416);
    AppendMenuText(m, 31413);
  });
  Separator(menu);
  AppendMenuText(menu, 30223);
  Separator(menu);
  AddMenuPopup(menu, 31620, [](HMENU m) { BuildAutomaticUpdateMenu(m); });
  Separator(menu);
  AddMenuPopup(menu, 31653,
               [locationIndex](HMENU m) { BuildDataManagementMenu(m, locationIndex); });
  return true;
}

bool BuildAutomaticUpdateMenu(HMENU menu) {
  if (!menu) return false;
  bool ignore = g_NVUpdateOptions.IgnoreCellular();
  if (ignore) {
    AutomaticGroup(menu, false);
    return true;
  }
  bool usingCellular = GetConnectionState().IsUsingCellularConnection();
  AddMenuPopup(
      menu, 31630, [](HMENU m) { AutomaticGroup(m, true); }, usingCellular);
  AddMenuPopup(
      menu, 31640, [](HMENU m) { AutomaticGroup(m, false); }, !usingCellular);
  return true;
}

bool BuildDataManagementMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  AddMenuPopup(menu, 31420, [](HMENU m) { BuildClearDataMenu(m); });
  Separator(menu);
  AppendMenuText(menu, 31428);
  Separator(menu);
  AddMenuPopup(menu, 30131, [locationIndex](HMENU m) { BuildUpdateTimesMenu(m, locationIndex); });
  Separator(menu);
  AddMenuPopup(menu, 30130, [](HMENU m) { BuildDownloadCountersMenu(m); });
  return true;
}

bool BuildClearDataMenu(HMENU menu) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kClearAllItems); ++i) AppendMenuText(menu, kClearAllItems[i]);
  Separator(menu);
  for (size_t i = 0; i < std::size(kClearSelectedItems); ++i)
    AppendMenuText(menu, kClearSelectedItems[i]);
  Separator(menu);
  AppendMenuText(menu, 31427);
  return true;
}

bool BuildUpdateTimesMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  {
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(locationIndex);
    if (!location) return false;
    if (location->m_CurrentConditionsSource != CC_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(30044, location->m_CurrentConditionsTimeStamp));
    }
    if (location->m_ForecastSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(30045, location->m_ForecastTimeStamp));
    }
    if (location->m_HistoricalSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(30069, location->m_HistoricalTimeStamp));
    }
    if (location->CountEnabledMaps() > 0)
      TextLine(menu, MenuTimeLine(30046, location->m_ImageTimeStamp));
  }
  Separator(menu);
  SYSTEMTIME quakes{};
  GetEarthquakeDownloadTime(&quakes);
  TextLine(menu, MenuTimeLine(30080, quakes));
  SYSTEMTIME next{};
  g_NVUpdateOptions.GetNextUpdateTime(&next, nullptr, nullptr, false, true);
  if (next.wYear > 2000 && next.wYear < 3000) {
    Separator(menu);
    TextLine(menu, MenuTimeLine(30082, next));
  }
  return true;
}

bool BuildDownloadCountersMenu(HMENU menu) {
  if (!menu) return false;
  bool cellular = !g_NVUpdateOptions.IgnoreCellular();
  if (cellular) MenuCounterLine(menu, 30503, GetDownloadCounterLatest(true));
  MenuCounterLine(menu, 30493, GetDownloadCounterLatest(false));
  Separator(menu);
  if (cellular) MenuCounterLine(menu, 30504, GetDownloadCounterToday(true));
  MenuCounterLine(menu, 30494, GetDownloadCounterToday(false));
  AppendLocalizedMenuItem(30103, menu, false, false, nullptr, 30498);
  Separator(menu);
  if (cellular) MenuCounterLine(menu, 30505, GetDownloadCounterTotal(true));
  MenuCounterLine(menu, 30495, GetDownloadCounterTotal(false));
  AppendLocalizedMenuItem(30103, menu, false, false, nullptr, 30508);
  return true;
}

bool BuildOnlineMenu(HMENU menu) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kOnlinePages); ++i) AppendMenuText(menu, kOnlinePages[i]);
  Separator(menu);
  AppendMenuText(menu, 30227);
  AppendMenuText(menu, 30228);
  Separator(menu);
  AppendMenuText(menu, 30229);
  return true;
}
