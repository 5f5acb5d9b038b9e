// The refresh and online menus (see RefreshMenus.h).
#include "core/menus/RefreshMenus.h"

#include <iterator>

#include "core/menus/MenuItems.h"
#include "core/menus/MenuText.h"
#include "core/base/LanguageLibrary.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/options/NVUpdateOptions.h"
#include "core/time/Calendar.h"
#include "core/update/ConnectionState.h"
#include "core/update/DownloadCounters.h"

using namespace consolemenu;

namespace {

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
  const CNVUpdateOptions& o = NVUpdateOptions();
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
  bool ignore = NVUpdateOptions().IgnoreCellular();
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
  NVUpdateOptions().GetNextUpdateTime(&next, nullptr, nullptr, false, true);
  if (next.wYear > 2000 && next.wYear < 3000) {
    Separator(menu);
    TextLine(menu, MenuTimeLine(30082, next));
  }
  return true;
}

bool BuildDownloadCountersMenu(HMENU menu) {
  if (!menu) return false;
  bool cellular = !NVUpdateOptions().IgnoreCellular();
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
