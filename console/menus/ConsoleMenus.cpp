// The console's menus, rebuilt on every opening from the options and the location list as they
// are at that moment (see ConsoleMenus.h for why nothing is kept).
#include "console/menus/ConsoleMenus.h"

#include <string>

#include "console/menus/MenuText.h"
#include "console/settings/ConsoleSettings.h"
#include "console/shell/ConsoleShell.h"
#include "console/views/NVConsoleView.h"
#include "core/drawing/MenuHelpers.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/GPSOptions.h"
#include "core/options/LanguageLibrary.h"
#include "core/options/NVUpdateOptions.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "core/update/DownloadCounters.h"
#include "core/weather/StationRecord.h"

namespace {

void Item(HMENU menu, UINT id, bool checked = false, bool grey = false) {
  AppendLocalizedMenuItem(id, menu, checked, grey, nullptr, 0);
}

void Separator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// A sub-menu under the string's item; the builder fills it. No item (and no sub-menu) when the
// string does not load.
template <typename Fill>
void SubMenu(HMENU menu, UINT stringId, Fill fill, bool checked = false) {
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
  Item(menu, 47134);
}

// "%s %s" of the label and the time, or of the label and string 30134 for a time never stored.
SharedString TimeLine(UINT label, const SYSTEMTIME& utc) {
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

void CounterLine(HMENU menu, UINT label, DWORD bytes) {
  WCHAR size[64] = {};
  FormatByteSize(size, 64, bytes);
  TextLine(menu, FillStringPlaceholders(LoadLanguageString(label, u"%s"), size));
}

void AutomaticGroup(HMENU menu, bool cellular) {
  const CNVUpdateOptions& o = g_NVUpdateOptions;
  bool disabled = o.AreUpdatesDisabledFor(true, cellular);
  bool all = o.AreAllUpdateKindsEnabled(true, cellular);
  Item(menu, cellular ? 31631 : 31641, o.IsCurrentConditionsEnabledFor(true, cellular));
  Item(menu, cellular ? 31632 : 31642, o.IsForecastEnabledFor(true, cellular));
  Item(menu, cellular ? 31654 : 31655, o.IsHistoricalEnabledFor(true, cellular));
  Item(menu, cellular ? 31633 : 31643, o.IsImagesEnabledFor(true, cellular));
  Separator(menu);
  Item(menu, cellular ? 31634 : 31644, o.IsEarthquakesEnabledFor(true, cellular),
       o.GetExpireEarthquakes() == 0);
  // The sixth automatic kind: the position and clock fetch.
  Item(menu, cellular ? 31635 : 31645, o.IsClockUpdateEnabledFor(true, cellular));
  Separator(menu);
  Item(menu, cellular ? 31639 : 31648, o.IsHomeLocationOnlyFor(true, cellular), disabled);
  Separator(menu);
  Item(menu, cellular ? 31636 : 31646, all, all);
  Item(menu, cellular ? 31637 : 31647, disabled);
  if (!cellular) return;
  Separator(menu);
  Item(menu, 31638, o.IsConnectionTypeAllowed(true), disabled);
}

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
  SubMenu(menu, 31652, [](HMENU m) { BuildViewsMenu(m); });
  BuildLocationsMenu(menu, GetSelectedCity(false), true);
  AddAlertsItem(menu, g_Shell.currentView);
  Separator(menu);
  int selected = GetSelectedCity(false);
  SubMenu(menu, 31400, [selected](HMENU m) { BuildRefreshMenu(m, selected); });
  SubMenu(menu, 30224, [](HMENU m) { BuildOnlineMenu(m); });
  Separator(menu);
  SubMenu(menu, 31651, [](HMENU m) { BuildOptionsMenu(m); });
  SharedString exitText = LoadLanguageString(30309, u"Exit");
  AppendMenuW(menu, MF_STRING, 1, exitText.GetText());
  return true;
}

bool BuildViewsMenu(HMENU menu) {
  if (!menu) return false;
  CNVConsoleView* current = CurrentView();
  if (current && current->AddOptionsMenuItems(g_Shell.viewState, menu) && GetMenuItemCount(menu) > 0) {
    Separator(menu);
  }
  CLocationListLock lock;
  int selected = GetSelectedCity(false);
  CWeatherForecast* location = GetLocation(selected);
  if (!IsLocationEnabled(selected, false)) return true;
  for (int i = 0; i < g_Shell.viewCount; ++i) {
    CNVConsoleView* view = g_Shell.views[i];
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
      const SharedString& name = location->m_CityName.IsEmpty() ? location->m_CityCode : location->m_CityName;
      SharedString text;
      text.Format(i == home ? u"[%s]" : u"%s", name.GetText());
      AppendMenuW(target, MF_STRING | (i == checkedIndex ? MF_CHECKED : 0), NV_MENU_LOCATION_FIRST + i,
                  text.GetText());
    }
  }
  Separator(target);
  Item(target, 30240);
  if (g_GPSOptions.m_GPSOptions & 0x4) {
    Item(target, 46407);
    Item(target, 46411, (g_GPSOptions.m_GPSOptions & 0x100) != 0);
  }
  Item(target, 46420);
  if (asSubMenu && !AppendLocalizedMenuItem(30233, menu, false, false, target, 0)) DestroyMenu(target);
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
  Item(menu, 46000);
  Item(menu, 31650);
  CNVConsoleView* view = CurrentView();
  int state = g_Shell.viewState;
  if (view && view->HasTextSizes(state)) {
    Separator(menu);
    int size = view->GetTextSize(state);
    SubMenu(menu, 31061, [size](HMENU m) {
      for (int s = 0; s < 4; ++s) {
        if (HasDistinctIconSetForSize(s)) Item(m, 30753 - s, s == size);
      }
    });
  }
  Separator(menu);
  auto bit = [](DWORD b) { return g_ConsoleSettings.TestViewSettings(b, 1); };
  Item(menu, 31064, !bit(SLVIEW_NO_TASK_BAR));
  Item(menu, 31063, !bit(SLVIEW_NO_MENU_BAR));
  Item(menu, 31068, bit(SLVIEW_CLOSE_WHEN_DEACTIVATED));
  Item(menu, 31072, bit(SLVIEW_KEY_LAYOUT_1));
  Item(menu, 31073, bit(SLVIEW_KEY_LAYOUT_2));
  Item(menu, 31071, bit(SLVIEW_TAB_BAR));
  if (bit(SLVIEW_TAB_BAR)) {
    Item(menu, 31066, bit(SLVIEW_TAB_LABELS));
    Item(menu, 31074, bit(SLVIEW_TAB_LABELS_BELOW));
  }
  Item(menu, 31069, bit(SLVIEW_NEXT_INSIDE_VIEWS));
  return true;
}

bool BuildRefreshMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  for (UINT id : {31401u, 31403u, 31404u, 31405u, 31414u, 31402u}) Item(menu, id);
  SubMenu(menu, 31429, [](HMENU m) {
    Item(m, 31406);
    Item(m, 31408);
    Item(m, 31407);
    Separator(m);
    Item(m, 31409);
    Item(m, 31410);
    Item(m, 31415);
    Separator(m);
    Item(m, 31411);
    Item(m, 31416);
    Item(m, 31413);
  });
  Separator(menu);
  Item(menu, 30223);
  Separator(menu);
  SubMenu(menu, 31620, [](HMENU m) { BuildAutomaticUpdateMenu(m); });
  Separator(menu);
  SubMenu(menu, 31653, [locationIndex](HMENU m) { BuildDataManagementMenu(m, locationIndex); });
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
  SubMenu(menu, 31630, [](HMENU m) { AutomaticGroup(m, true); }, usingCellular);
  SubMenu(menu, 31640, [](HMENU m) { AutomaticGroup(m, false); }, !usingCellular);
  return true;
}

bool BuildDataManagementMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  SubMenu(menu, 31420, [](HMENU m) { BuildClearDataMenu(m); });
  Separator(menu);
  Item(menu, 31428);
  Separator(menu);
  SubMenu(menu, 30131, [locationIndex](HMENU m) { BuildUpdateTimesMenu(m, locationIndex); });
  Separator(menu);
  SubMenu(menu, 30130, [](HMENU m) { BuildDownloadCountersMenu(m); });
  return true;
}

bool BuildClearDataMenu(HMENU menu) {
  if (!menu) return false;
  for (UINT id : {31421u, 31423u, 31422u, 31419u}) Item(menu, id);
  Separator(menu);
  for (UINT id : {31424u, 31426u, 31425u}) Item(menu, id);
  Separator(menu);
  Item(menu, 31427);
  return true;
}

bool BuildUpdateTimesMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  {
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(locationIndex);
    if (!location) return false;
    if (location->m_CurrentConditionsSource != CC_SOURCE_OFF) {
      TextLine(menu, TimeLine(30044, location->m_CurrentConditionsTimeStamp));
    }
    if (location->m_ForecastSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, TimeLine(30045, location->m_ForecastTimeStamp));
    }
    if (location->m_HistoricalSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, TimeLine(30069, location->m_HistoricalTimeStamp));
    }
    if (location->CountEnabledMaps() > 0) TextLine(menu, TimeLine(30046, location->m_ImageTimeStamp));
  }
  Separator(menu);
  SYSTEMTIME quakes{};
  GetEarthquakeDownloadTime(&quakes);
  TextLine(menu, TimeLine(30080, quakes));
  SYSTEMTIME next{};
  g_NVUpdateOptions.GetNextUpdateTime(&next, nullptr, nullptr, false, true);
  if (next.wYear > 2000 && next.wYear < 3000) {
    Separator(menu);
    TextLine(menu, TimeLine(30082, next));
  }
  return true;
}

bool BuildDownloadCountersMenu(HMENU menu) {
  if (!menu) return false;
  bool cellular = !g_NVUpdateOptions.IgnoreCellular();
  if (cellular) CounterLine(menu, 30503, GetDownloadCounterLatest(true));
  CounterLine(menu, 30493, GetDownloadCounterLatest(false));
  Separator(menu);
  if (cellular) CounterLine(menu, 30504, GetDownloadCounterToday(true));
  CounterLine(menu, 30494, GetDownloadCounterToday(false));
  AppendLocalizedMenuItem(30103, menu, false, false, nullptr, 30498);
  Separator(menu);
  if (cellular) CounterLine(menu, 30505, GetDownloadCounterTotal(true));
  CounterLine(menu, 30495, GetDownloadCounterTotal(false));
  AppendLocalizedMenuItem(30103, menu, false, false, nullptr, 30508);
  return true;
}

bool BuildOnlineMenu(HMENU menu) {
  if (!menu) return false;
  for (UINT id : {30225u, 30226u, 30243u, 30244u}) Item(menu, id);
  Separator(menu);
  Item(menu, 30227);
  Item(menu, 30228);
  Separator(menu);
  Item(menu, 30229);
  return true;
}
