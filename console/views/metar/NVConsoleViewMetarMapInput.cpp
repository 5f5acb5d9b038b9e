// The METAR map's heading, its menu of backgrounds, icon sizes and display options, the
// commands behind them, its keys (stepping through the stations, Enter opens the report) and
// the stylus (a tap selects the station near it, a drag moves a panel).
#include "console/views/metar/NVConsoleViewMetarMap.h"

#include <algorithm>
#include <string>

#include "core/menus/ProcessCommand.h"
#include "core/records/ConsoleSettings.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationListEdit.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "core/time/Calendar.h"
#include "core/update/AutomaticUpdate.h"
#include "nvtexts/TextNames.h"
#include "platform/locale/locale.h"
#include "platform/menu/menu.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

constexpr int kIcon = 123;
constexpr UINT kTitle = kTextMetarView;

// A display toggle of the menu: its command, the option word (1 or 2) and bit.
struct Toggle {
  int command;
  int word;
  DWORD bit;
};
// Maps a menu command to its setting bit. FindToggle takes the first match, so a command may
// appear only once. Cross-hairs are missing on purpose of handling: OnCommand treats them apart,
// because they need just the map redrawn and not a full cache reset.
constexpr Toggle kToggles[] = {
    {NV_METAR_MAP_CMD_PANELS, 1, SLVIEW_METAR_PANELS},
    {NV_METAR_MAP_CMD_SELECTED_PANEL_ONLY, 1, SLVIEW_METAR_SELECTED_PANEL_ONLY},
    {kTextStationName, 1, SLVIEW_METAR_NAME},
    {kTextStationCode, 1, SLVIEW_METAR_CODE},
    {kTextMetarLabel, 1, SLVIEW_METAR_REPORT_TEXT},
    {kTextTimestamp, 1, SLVIEW_METAR_TIME},
    {kTextCondition, 2, SLVIEW2_METAR_CONDITION},
    {kTextHumidity, 1, SLVIEW_METAR_HUMIDITY},
    {kTextWind, 1, SLVIEW_METAR_WIND},
    {kTextMapPressure, 1, SLVIEW_METAR_PRESSURE},
    {kTextVisibility, 1, SLVIEW_METAR_VISIBILITY},
};
bool On(DWORD bit, int word = 1) { return ConsoleSettings().TestViewSettings(bit, word); }

// A popup whose text did not load is left out with its items.
void KeepPopup(bool appended, HMENU popup) {
  // A popup attached to a menu is destroyed along with that menu. One that was not attached has no
  // owner, so it must be destroyed here or its handle leaks.
  if (!appended) DestroyMenu(popup);
}

}  // namespace

// The title is the city followed by the view's name, and the subtitle is the weekday and time at
// the location. The minute redraw keeps that time current. Without a location both texts stay
// empty, yet the result is still true.
bool CNVConsoleViewMetarMap::GetHeading(int, CNVConsoleHeading& heading) {
  CCacheLock lock(this);
  heading.redrawEachMinute = true;
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.title.Set(u"");
  heading.subtitle.Set(u"");
  if (!m_pLocation) return true;
  const SharedString name = LoadLanguageString(kTitle, u"");
  heading.title.Format(u"%ls %ls", m_pLocation->m_CityName.GetText(), name.GetText());
  SYSTEMTIME local{};
  m_pLocation->GetLocalTime(&local);
  WCHAR day[20] = {0};
  (void)GetDayName(local.wDayOfWeek, day, 20, false);
  WCHAR time[15] = {0};
  // A non-zero date format setting formats the time in the program's language, zero in the user's
  // own locale.
  const LCID locale = UnitSettings().m_DateFormat ? GetLanguageId() : LOCALE_USER_DEFAULT;
  // GetTimeFormatW returns 0 on failure, which includes a text too long for the 15 characters; the
  // subtitle is then the weekday alone.
  if (GetTimeFormatW(locale, TIME_NOSECONDS, &local, nullptr, time, 15) > 0) {
    heading.subtitle.Format(u"%ls %ls", day, time);
  } else {
    heading.subtitle.Set(day);
  }
  return true;
}

bool CNVConsoleViewMetarMap::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTitle, u"");
  return true;
}

bool CNVConsoleViewMetarMap::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewMetarMap::IsInSubView(int) { return false; }
bool CNVConsoleViewMetarMap::LocationMenuHasAllLocationsItem() { return false; }
bool CNVConsoleViewMetarMap::IsAvailable(CWeatherForecast* location) { return location && location->UsesICAOStations(); }
// This view uses the text size setting for its icon size: the getter and setter below read and
// write the choice offered in the icon size menu.
bool CNVConsoleViewMetarMap::HasTextSizes(int) { return true; }
int CNVConsoleViewMetarMap::GetTextSize(int) { return ConsoleSettings().m_nMetarMapSelectedIcons; }
void CNVConsoleViewMetarMap::SetTextSize(int, int size) { ConsoleSettings().SetMetarMapSelectedIcons(size); }
// Pen drags move panels here (see MouseMove), so none of them is offered as a flick.
bool CNVConsoleViewMetarMap::AllowsFlick(int) { return false; }
bool CNVConsoleViewMetarMap::DetectFlick(int, int, int*, int*, int) { return false; }
bool CNVConsoleViewMetarMap::OnFlickMessage(HWND, WPARAM, LPARAM, int*, int*, int) { return false; }
bool CNVConsoleViewMetarMap::OnHeadingTap(HWND, int, int, int) { return false; }

// ---- The menu ----

bool CNVConsoleViewMetarMap::AddMenuItems(int, HMENU menu) {
  // Held while the menu is built, so the location and its number of maps cannot change halfway
  // through. The submenus are filled first and attached afterwards, each through KeepPopup.
  CLocationListLock listLock;
  if (!menu) return false;
  HMENU popup = CreatePopupMenu();
  if (!popup) return false;
  HMENU background = CreatePopupMenu();
  if (background) {
    (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_SKY, background, m_nSelectedMap < 0, false, nullptr, 0);
    const int maps = m_pLocation ? m_pLocation->GetMapCount() : 0;
    for (int i = 0; i < maps; ++i) {
      WCHAR text[32];
      swprintf(text, 32, u"Image %d", i);
      AppendMenuW(background, MF_STRING | (i == m_nSelectedMap ? MF_CHECKED : 0),
                  (UINT_PTR)(NV_METAR_MAP_CMD_FIRST_IMAGE + i), text);
    }
    // Downloading concerns the chosen map, so the item is left out while the sky is chosen;
    // StartMapDownload checks the same condition again.
    if (m_nSelectedMap >= 0) {
      AppendMenuW(background, MF_SEPARATOR, 0, nullptr);
      (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_DOWNLOAD, background, false, false, nullptr, 0);
    }
    KeepPopup(AppendLocalizedMenuItem(NV_METAR_MAP_BACKGROUND_MENU, popup, false, false, background, 0), background);
  }
  HMENU sizes = CreatePopupMenu();
  if (sizes) {
    const int chosen = ConsoleSettings().m_nMetarMapSelectedIcons;
    // A size is offered only if it has an icon set distinct from the others, so the menu may hold
    // fewer than four entries.
    if (HasDistinctIconSetForSize(0)) (void)AppendLocalizedMenuItem(kTextSizeSmall, sizes, chosen == 0, false, nullptr, 0);
    if (HasDistinctIconSetForSize(1)) (void)AppendLocalizedMenuItem(kTextSizeMedium, sizes, chosen == 1, false, nullptr, 0);
    if (HasDistinctIconSetForSize(2)) (void)AppendLocalizedMenuItem(kTextSizeLarge, sizes, chosen == 2, false, nullptr, 0);
    if (HasDistinctIconSetForSize(3)) (void)AppendLocalizedMenuItem(kTextSizeLargest, sizes, chosen == 3, false, nullptr, 0);
    KeepPopup(AppendLocalizedMenuItem(NV_METAR_MAP_ICON_SIZE_MENU, popup, false, false, sizes, 0), sizes);
  }
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_PANELS, popup, On(SLVIEW_METAR_PANELS), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_CROSS_HAIRS, popup, On(SLVIEW_METAR_CROSS_HAIRS), false, nullptr, 0);
  // The items for a panel's contents and layout make sense only while panels are shown.
  if (On(SLVIEW_METAR_PANELS)) AddPanelMenuItems(popup);
  KeepPopup(AppendLocalizedMenuItem(NV_METAR_MAP_MENU, menu, false, false, popup, 0), popup);
  return true;
}

void CNVConsoleViewMetarMap::AddPanelMenuItems(HMENU popup) {
  (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_LAYOUT, popup, false, false, nullptr, 0);
  (void)AppendLocalizedMenuItem(NV_METAR_MAP_CMD_SELECTED_PANEL_ONLY, popup, On(SLVIEW_METAR_SELECTED_PANEL_ONLY),
                                false, nullptr, 0);
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  (void)AppendLocalizedMenuItem(kTextStationName, popup, On(SLVIEW_METAR_NAME), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextStationCode, popup, On(SLVIEW_METAR_CODE), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextMetarLabel, popup, On(SLVIEW_METAR_REPORT_TEXT), false, nullptr, 0);
  // While the report text is switched on, the single values below are not offered. Their bits are
  // left untouched, so the earlier choice is back once the report text is switched off.
  if (On(SLVIEW_METAR_REPORT_TEXT)) return;
  (void)AppendLocalizedMenuItem(kTextTimestamp, popup, On(SLVIEW_METAR_TIME), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextCondition, popup, On(SLVIEW2_METAR_CONDITION, 2), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextHumidity, popup, On(SLVIEW_METAR_HUMIDITY), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextWind, popup, On(SLVIEW_METAR_WIND), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextMapPressure, popup, On(SLVIEW_METAR_PRESSURE), false, nullptr, 0);
  (void)AppendLocalizedMenuItem(kTextVisibility, popup, On(SLVIEW_METAR_VISIBILITY), false, nullptr, 0);
}

// ---- Commands ----

bool CNVConsoleViewMetarMap::FindToggle(int command, DWORD* bit, int* word) {
  // The outputs are written only on a match, so callers must look at the result before using them.
  for (const Toggle& t : kToggles) {
    if (t.command != command) continue;
    *bit = t.bit;
    *word = t.word;
    return true;
  }
  return false;
}

bool CNVConsoleViewMetarMap::OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam) {
  return OnCommand(state, window, wParam, lParam);
}

// Returns true once a command has been dealt with, and false for an id this view does not know.
// The list lock is held throughout, so the map count used for the range check stays valid.
bool CNVConsoleViewMetarMap::OnCommand(int state, HWND window, WPARAM wParam, LPARAM) {
  CLocationListLock listLock;
  const int id = (int)LOWORD(wParam);
  const int maps = m_pLocation ? m_pLocation->GetMapCount() : 0;
  // Only this location's maps: the ids beyond them belong to other menus.
  if (id >= NV_METAR_MAP_CMD_FIRST_IMAGE && id < NV_METAR_MAP_CMD_FIRST_IMAGE + maps &&
      id <= NV_METAR_MAP_CMD_LAST_IMAGE) {
    // Panel places are kept per map, so they are saved before the selection changes; afterwards
    // they would be stored under the newly chosen map.
    SaveState();
    SetSelectedMap(id - NV_METAR_MAP_CMD_FIRST_IMAGE);
    ResetCache(-1);
    return true;
  }
  if (id == NV_METAR_MAP_CMD_SKY) {
    SaveState();
    SetSelectedMap(-1);
    ResetCache(-1);
    return true;
  }
  DWORD bit = 0;
  int word = 0;
  if (FindToggle(id, &bit, &word)) {
    // Flips the bit in whichever option word it belongs to. The caches are then reset and the view
    // refreshed, since a toggle can change both the text and the size of the panels.
    ConsoleSettings().SetViewSettings(bit, !ConsoleSettings().TestViewSettings(bit, word), word);
    SaveState();
    ResetCache(-1);
    Refresh(state, window, &m_rcView, false);
    return true;
  }
  if (id == NV_METAR_MAP_CMD_CROSS_HAIRS) {
    ConsoleSettings().SetViewSettings(SLVIEW_METAR_CROSS_HAIRS,
                                      !ConsoleSettings().TestViewSettings(SLVIEW_METAR_CROSS_HAIRS, 1), 1);
    SaveState();
    {
      CCacheLock lock(this);
      // Dropping the map is enough: GenerateMap skips its work while one exists, and the kept
      // background can be used again. The cache lock ends with this block, before Refresh is
      // called.
      m_pMap.reset();
    }
    SaveState();
    Refresh(state, window, &m_rcView, false);
    return true;
  }
  if (id == NV_METAR_MAP_CMD_LAYOUT) {
    {
      CCacheLock lock(this);
      // The work happens in the loop's condition: each step returns true while there is more to
      // do. The limit of 200 steps ends a layout that never settles. Nothing is cleared first, so
      // it continues from the panels' present places.
      for (int step = 0; step < kMaxLayoutSteps && LayoutPanelsStep(); ++step) {
      }
    }
    Refresh(state, window, &m_rcView, false);
    return true;
  }
  if (id == NV_METAR_MAP_CMD_DOWNLOAD) {
    StartMapDownload();
    return true;
  }
  return false;
}

void CNVConsoleViewMetarMap::StartMapDownload() {
  CLocationListLock listLock;
  // By the location's number in the list as stored now (none: it is not listed any more).
  const int stored = m_pLocation ? StoredIndexOfLoaded(m_pLocation->m_Index) : -1;
  // Nothing is started for a location that is no longer in the stored list, or while the sky is
  // chosen.
  if (stored < 0 || m_nSelectedMap < 0) return;
  std::u16string line = FormatUpdaterCommandLine(UpdaterSwitch::kManualDownloadMap,
                                                 UpdaterArguments::kLocation, stored);
  WCHAR map[16];
  // The map's index follows the location as one more argument, so map 2 appends " 2". Sixteen
  // characters hold the space, any int and the terminator.
  swprintf(map, 16, u" %d", m_nSelectedMap);
  line += map;
  (void)StartUpdater(line.c_str());
  BroadcastUpdateStarted();
  SetUpdatePending();
  BroadcastUpdating(NV_UPDATING_STAGE_IMAGES);
}

// ---- Keys ----

bool CNVConsoleViewMetarMap::OnKeyUp(int* state, int) {
  CLocationListLock listLock;
  if (!m_pLocation || !state) return true;
  // Steps back and wraps round: with 5 stations, 0 goes to -1 and then to 4. The max keeps the
  // state at 0 when there are no stations.
  if (--*state < 0) *state = std::max(0, m_pLocation->GetStationCount() - 1);
  return true;
}

bool CNVConsoleViewMetarMap::OnKeyDown(int* state, int) {
  CLocationListLock listLock;
  if (!m_pLocation || !state) return true;
  // With 5 stations, 4 goes to 5 and wraps to 0. With none, the state returns to 0 at once.
  if (++*state >= m_pLocation->GetStationCount()) *state = 0;
  return true;
}

bool CNVConsoleViewMetarMap::OnKeyLeft(int*, int) { return false; }
bool CNVConsoleViewMetarMap::OnKeyRight(int*, int) { return false; }

bool CNVConsoleViewMetarMap::OnAction(HWND window, int* state) {
  CLocationListLock listLock;
  if (m_pLocation && state && m_NV_Msg_LocationAndSelectedTabChanged != 0) {
    // Posted and not sent, so the message is handled after this call has returned and the list
    // lock is free. It carries the view with the location's index, and the selected station's
    // index. A message id of 0 means there is nothing to post.
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_METAR, m_pLocation->m_Index),
                 (LPARAM)PackState(*state, 1));
  }
  return true;
}

// ---- The stylus ----

int CNVConsoleViewMetarMap::PanelAt(int x, int y) const {
  if (!m_bHasPanelPositions) return -1;
  for (int i = 0; i < m_nStationCount; ++i) {
    const double px = m_PanelX[(size_t)i], py = m_PanelY[(size_t)i];
    // A coordinate that is not above zero marks a panel without a place, and such a panel cannot
    // be hit. Written as a negated test, it rejects NaN too.
    if (!(px > 0) || !(py > 0)) continue;
    const RECT r = PanelRect(i);
    // Right and bottom edges are exclusive, as in GDI rectangles, so adjoining panels never both
    // claim a point. Where panels overlap, the lower index wins.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

// Starts tracking and, when the pen lands on a panel, selects its station straight away.
// m_bDragging then tells LButtonUp that this press belonged to a panel and is not a tap on the
// map.
bool CNVConsoleViewMetarMap::LButtonDown(HWND, int x, int y, int* state, bool*) {
  m_bTracking = true;
  m_ptTrackStart = m_ptTrackLast = POINT{x, y};
  m_bDragging = false;
  const int hit = PanelAt(x, y);
  if (hit >= 0) {
    if (state) *state = hit;
    m_bDragging = true;
  }
  return true;
}

// Looks for the panel under the pen afresh on each move and shifts it by the distance since the
// last recorded point. Returns false when the pen is not down or no panel lies under it.
bool CNVConsoleViewMetarMap::MouseMove(HWND, int x, int y, int* state) {
  if (!m_bTracking) return false;
  const int hit = PanelAt(x, y);
  if (hit < 0) return false;
  // Last point minus new one, hence the subtraction below: moving from 100 to 104 gives dx = -4,
  // and the panel goes 4 to the right.
  const int dx = m_ptTrackLast.x - x, dy = m_ptTrackLast.y - y;
  m_ptTrackLast = POINT{x, y};
  // References into the per-station lists, so the shift and the correction by KeepPanelInside
  // change the stored place directly.
  double& px = m_PanelX[(size_t)hit];
  double& py = m_PanelY[(size_t)hit];
  // The panel follows the pen up to the map's edge, never out of sight.
  px -= dx;
  py -= dy;
  KeepPanelInside(hit, &px, &py);
  if (state) *state = hit;
  return true;
}

// Ends a panel press, or else treats the release as a tap and selects the nearest station,
// provided it lies within one icon size.
bool CNVConsoleViewMetarMap::LButtonUp(HWND, int x, int y, int* state) {
  m_bTracking = false;
  // The station was already selected when the pen went down, so nothing is left to pick.
  if (m_bDragging) {
    m_bDragging = false;
    return true;
  }
  // More than 20 scaled units of sideways travel is no tap. Without station points there is
  // nothing to measure against.
  if (std::abs(m_ptTrackLast.x - x) > ScaleX(20) || !m_bHasStationPoints) return false;
  int nearest = -1;
  long best = 0;
  for (int i = 0; i < m_nStationCount; ++i) {
    const POINT p = m_StationPoints[(size_t)i];
    // Squared distances are enough for comparing and save the square root. On a tie the lower
    // index stays, because the test below is strict.
    const long d = (long)(p.x - x) * (p.x - x) + (long)(p.y - y) * (p.y - y);
    if (nearest < 0 || d < best) {
      nearest = i;
      best = d;
    }
  }
  CIconSet* icons = MapIcons();
  const long size = icons ? icons->GetSize() : 0;
  // The limit is squared as well. With an icon size of 48 it is 2304: a tap 30 across and 30 down
  // gives 1800 and selects, 30 and 40 gives 2500 and does not. Without an icon set the size is 0
  // and no tap can select.
  if (nearest < 0 || best >= size * size) return false;
  if (state) *state = nearest;
  return true;
}
