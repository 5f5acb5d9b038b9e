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
#include "nvtexts/TextNames.h"

using namespace consolemenu;

namespace {

// "%s %s" of the label and the time, or of the label and string 30134 for a time never stored.
SharedString MenuTimeLine(UINT label, const SYSTEMTIME& utc) {
  // The label is an argument of the fixed "%s %s", never the format itself, so a percent sign in a
  // translated text is harmless here.
  SharedString text = LoadLanguageString(label, u"");
  SharedString when;
  // A zeroed SYSTEMTIME has year 0, so a time that was never filled in takes this branch.
  if (utc.wYear <= 2000) {
    when = LoadLanguageString(kTextNotUpdated, u"Never");
  } else {
    WCHAR buffer[128] = {};
    FormatRelativeDateUtc(&utc, buffer, 128, 10);
    when = SharedString(buffer);
  }
  SharedString line;
  line.Format(u"%s %s", text.GetText(), when.GetText());
  return line;
}

// The size replaces the "%s" of the label. If the label does not load, the fallback "%s" leaves
// the size alone on the line, for example "2048 bytes".
void MenuCounterLine(HMENU menu, UINT label, DWORD bytes) {
  WCHAR size[64] = {};
  FormatByteSize(size, 64, bytes);
  TextLine(menu, FillStringPlaceholders(LoadLanguageString(label, u"%s"), size));
}

// The items of one connection kind, in menu order: current conditions, forecast, historical
// data, images, earthquakes, the position and clock fetch, home location only, all kinds,
// updates disabled.
const UINT kCellularItems[] = {kTextAutoCellularCurrent, kTextAutoCellularForecast, kTextAutoCellularHistory, kTextAutoCellularImages, kTextAutoCellularEarthquakes, kTextAutoCellularGps, kTextAutoCellularHomeOnly, kTextAutoCellularAllKinds, kTextAutoCellularOff};
// Must keep the order of kCellularItems entry for entry: AutomaticGroup picks from both arrays
// with the same index, so 6 has to be home location only in each.
const UINT kOtherItems[] = {kTextAutoOtherCurrent, kTextAutoOtherForecast, kTextAutoOtherHistory, kTextAutoOtherImages, kTextAutoOtherEarthquakes, kTextAutoOtherGps, kTextAutoOtherHomeOnly, kTextAutoOtherAllKinds, kTextAutoOtherOff};

// Adds one connection's switches with their present state; the state is read while building, so
// the menu must be built anew to show a change.
void AutomaticGroup(HMENU menu, bool cellular) {
  const CNVUpdateOptions& o = NVUpdateOptions();
  bool disabled = o.AreUpdatesDisabledFor(true, cellular);
  bool all = o.AreAllUpdateKindsEnabled(true, cellular);
  // k is a place in the item arrays, not the kind number of AutomaticUpdateCommand: here 1 is the
  // forecast and 2 the historical data, there it is 2 and 0.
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
  // Greyed while the earthquake expiry is 0, whatever the kind's own switch says.
  add(4, o.IsEarthquakesEnabledFor(true, cellular), o.GetExpireEarthquakes() == 0);
  // The sixth automatic kind: the position and clock fetch.
  add(5, o.IsClockUpdateEnabledFor(true, cellular), false);
  Separator(menu);
  add(6, o.IsHomeLocationOnlyFor(true, cellular), disabled);
  Separator(menu);
  // Checked and greyed together: once every kind is on, choosing it again would change nothing.
  add(7, all, all);
  add(8, disabled, false);
  // Only the cellular group goes on to the switch that allows the connection itself.
  if (!cellular) return;
  Separator(menu);
  AppendMenuText(menu, kTextAutoMayConnect, o.IsConnectionTypeAllowed(true), disabled);
}

// In this table and the three after it the order is the menu order, and each text id is also the
// command id that ProcessCommand receives.
const UINT kRefreshAllItems[] = {kTextRefreshAll, kTextRefreshAllWeather, kTextRefreshAllCurrent, kTextRefreshAllForecasts, kTextRefreshAllHistory, kTextRefreshAllImages};
const UINT kClearAllItems[] = {kTextClearAll, kTextClearAllWeather, kTextClearAllMaps, kTextClearEarthquakes};
const UINT kClearSelectedItems[] = {kTextClearLocation, kTextClearLocationWeather, kTextClearLocationMaps};
const UINT kOnlinePages[] = {kTextProductPage, kTextSupportForum, kTextNewsletter, kTextMoreProducts};

}  // namespace

// Both limits belong to the smaller unit: 102400 gives "102400 bytes" and 102401 "100.001 Kb";
// 1048576 gives "1024.000 Kb" and 1572864 "1.500 Mb".
void FormatByteSize(WCHAR* buffer, int length, DWORD bytes) {
  SharedString text;
  if (bytes <= 102400) {
    text.Format(u"%ld bytes", (long)bytes);
  } else if (bytes <= 1048576) {
    text.Format(u"%1.3lf Kb", bytes / 1024.0);
  } else {
    text.Format(u"%1.3lf Mb", bytes / 1048576.0);
  }
  // Without a buffer or room for the terminator nothing is written; the length - 1 below relies on
  // this test.
  if (!buffer || length <= 0) return;
  // A longer text is cut to fit: with a length of 8, "2048 bytes" becomes "2048 by" and the
  // terminator.
  int n = text.GetLength() < length - 1 ? text.GetLength() : length - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text.GetText()[i];
  buffer[n] = 0;
}

// The index serves only the update times, deep inside the data sub-menu. The refresh items carry
// no location; ProcessCommand is given one when an item is chosen.
bool BuildRefreshMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kRefreshAllItems); ++i)
    AppendMenuText(menu, kRefreshAllItems[i]);
  AddMenuPopup(menu, kTextSelectedLocation, [](HMENU m) {
    AppendMenuText(m, kTextRefreshEverything);
    AppendMenuText(m, kTextRefreshWeather);
    AppendMenuText(m, kTextRefreshImages);
    Separator(m);
    AppendMenuText(m, kTextRefreshCurrent);
    AppendMenuText(m, kTextRefreshForecast);
    AppendMenuText(m, kTextRefreshHistory);
    Separator(m);
    AppendMenuText(m, kTextRefreshClock);
    AppendMenuText(m, kTextRefreshTimeZones);
    AppendMenuText(m, kTextRefreshEarthquakes);
  });
  Separator(menu);
  AppendMenuText(menu, kTextTestConnection);
  Separator(menu);
  AddMenuPopup(menu, kTextAutomaticUpdates, [](HMENU m) { BuildAutomaticUpdateMenu(m); });
  Separator(menu);
  AddMenuPopup(menu, kTextDataManagement,
               [locationIndex](HMENU m) { BuildDataManagementMenu(m, locationIndex); });
  return true;
}

// With cellular ignored, the other connections' switches go straight into this menu. Otherwise
// each connection gets a sub-menu, and the check mark shows which one is in use at the time of
// building.
bool BuildAutomaticUpdateMenu(HMENU menu) {
  if (!menu) return false;
  bool ignore = NVUpdateOptions().IgnoreCellular();
  if (ignore) {
    AutomaticGroup(menu, false);
    return true;
  }
  bool usingCellular = GetConnectionState().IsUsingCellularConnection();
  AddMenuPopup(
      menu, kTextAutoCellular, [](HMENU m) { AutomaticGroup(m, true); }, usingCellular);
  AddMenuPopup(
      menu, kTextAutoOther, [](HMENU m) { AutomaticGroup(m, false); }, !usingCellular);
  return true;
}

bool BuildDataManagementMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  AddMenuPopup(menu, kTextClearData, [](HMENU m) { BuildClearDataMenu(m); });
  Separator(menu);
  AppendMenuText(menu, kTextStopDownloads);
  Separator(menu);
  AddMenuPopup(menu, kTextUpdateTimes, [locationIndex](HMENU m) { BuildUpdateTimesMenu(m, locationIndex); });
  Separator(menu);
  AddMenuPopup(menu, kTextDownloadCounters, [](HMENU m) { BuildDownloadCountersMenu(m); });
  return true;
}

bool BuildClearDataMenu(HMENU menu) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kClearAllItems); ++i) AppendMenuText(menu, kClearAllItems[i]);
  Separator(menu);
  for (size_t i = 0; i < std::size(kClearSelectedItems); ++i)
    AppendMenuText(menu, kClearSelectedItems[i]);
  Separator(menu);
  AppendMenuText(menu, kTextResetLocation);
  return true;
}

bool BuildUpdateTimesMenu(HMENU menu, int locationIndex) {
  if (!menu) return false;
  {
    // The lock covers every use of the location pointer and is released at the end of this block;
    // the pointer must not be used after it.
    CLocationListLock lock;
    CWeatherForecast* location = GetLocation(locationIndex);
    // Returns before any line is added, so the earthquake and next update lines are left out as
    // well.
    if (!location) return false;
    // A source that is switched off gets no line at all, while one that is on but has not been
    // fetched yet shows "Never".
    if (location->m_CurrentConditionsSource != CC_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(kTextUpdatedCurrent, location->m_CurrentConditionsTimeStamp));
    }
    if (location->m_ForecastSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(kTextUpdatedForecast, location->m_ForecastTimeStamp));
    }
    if (location->m_HistoricalSource != WEATHER_SOURCE_OFF) {
      TextLine(menu, MenuTimeLine(kTextUpdatedHistory, location->m_HistoricalTimeStamp));
    }
    if (location->CountEnabledMaps() > 0)
      TextLine(menu, MenuTimeLine(kTextUpdatedImages, location->m_ImageTimeStamp));
  }
  Separator(menu);
  // Starts zeroed, so a time left unset reads as never downloaded.
  SYSTEMTIME quakes{};
  GetEarthquakeDownloadTime(&quakes);
  TextLine(menu, MenuTimeLine(kTextUpdatedEarthquakes, quakes));
  SYSTEMTIME next{};
  NVUpdateOptions().GetNextUpdateTime(&next, nullptr, nullptr, false, true);
  // Only the years 2001 to 2999 count as a planned update. Without this test an unset time would
  // appear as "Never" through MenuTimeLine.
  if (next.wYear > 2000 && next.wYear < 3000) {
    Separator(menu);
    TextLine(menu, MenuTimeLine(kTextNextUpdate, next));
  }
  return true;
}

// The cellular lines are left out while cellular is ignored; the other lines stay.
bool BuildDownloadCountersMenu(HMENU menu) {
  if (!menu) return false;
  bool cellular = !NVUpdateOptions().IgnoreCellular();
  if (cellular) MenuCounterLine(menu, kTextCounterLatestCellular, GetDownloadCounterLatest(true));
  MenuCounterLine(menu, kTextCounterLatest, GetDownloadCounterLatest(false));
  Separator(menu);
  if (cellular) MenuCounterLine(menu, kTextCounterTodayCellular, GetDownloadCounterToday(true));
  MenuCounterLine(menu, kTextCounterToday, GetDownloadCounterToday(false));
  // Both reset items share one text, so its id cannot tell them apart; the explicit command 30498
  // clears today's counters and 30508 the totals.
  AppendLocalizedMenuItem(kTextReset, menu, false, false, nullptr, 30498);
  Separator(menu);
  if (cellular) MenuCounterLine(menu, kTextCounterTotalCellular, GetDownloadCounterTotal(true));
  MenuCounterLine(menu, kTextCounterTotal, GetDownloadCounterTotal(false));
  AppendLocalizedMenuItem(kTextReset, menu, false, false, nullptr, 30508);
  return true;
}

// The maker's pages come from kOnlinePages; a page added there also needs its own case in
// ProcessCommand, or choosing it does nothing there.
bool BuildOnlineMenu(HMENU menu) {
  if (!menu) return false;
  for (size_t i = 0; i < std::size(kOnlinePages); ++i) AppendMenuText(menu, kOnlinePages[i]);
  Separator(menu);
  AppendMenuText(menu, kTextSatellitePassesVisible);
  AppendMenuText(menu, kTextSatellitePassesFlares);
  Separator(menu);
  AppendMenuText(menu, kTextCheckNewVersions);
  return true;
}
