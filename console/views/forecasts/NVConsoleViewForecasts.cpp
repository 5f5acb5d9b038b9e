// The Forecasts tab: its rows are the shown locations (with the chart row first in the day-chart
// modes), its heading names the mode, and its menus, keys, heading tap and the "Next" soft key
// change the mode through the view state, so the command line and the tab hand-over can open it
// in any mode. An activated row opens that location's view of the mode.
#include "console/views/forecasts/NVConsoleViewForecasts.h"

#include <algorithm>

#include "core/records/ConsoleSettings.h"
#include "console/views/forecasts/ForecastsColumns.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/Verify.h"
#include "nvtexts/TextNames.h"
#include "platform/menu/menu.h"
#include "platform/window/window.h"

namespace {

constexpr int kIcon = 125;
// The location part of a hand-over that leaves the location as it is.
constexpr int kLocationUnchanged = 0xFFF;

// Read from the settings at each call, so a new text size shows up without the view keeping a
// copy.
CIconSet* ListIconSet() { return CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nSelectedIcons); }

int IconSize() {
  const CIconSet* icons = ListIconSet();
  return icons ? icons->GetSize() : 0;
}

}  // namespace

// The list's sort callback is static and receives only row data and the key, so it reaches the
// view through this pointer.
CNVConsoleViewForecasts* CNVConsoleViewForecasts::s_pView = nullptr;

CNVConsoleViewForecasts::CNVConsoleViewForecasts()
    : m_nMode(kForecastsToday), m_nRows(0), m_Reference{}, m_nColumnWidths{} {
  s_pView = this;
}

CNVConsoleViewForecasts::~CNVConsoleViewForecasts() {
  // A newer view may have taken the pointer over already; destroying the older one must not cut
  // that off.
  if (s_pView == this) s_pView = nullptr;
}

// A dirty view lets its list go too: the list is made again, and measures its rows again, by the
// next GenerateCache.
void CNVConsoleViewForecasts::ResetCache(int reason) {
  // The base class goes first, because the dirty state tested next may be its doing.
  CNVConsoleListView::ResetCache(reason);
  if (!IsDirty()) return;
  // The same lock GenerateCache takes, so the list cannot go away while it is being filled.
  CCacheLock lock(this);
  DestroyList();
}

// Every row shows a location of its own: one location loaded again makes the rows paint anew
// from what is stored now, in every mode, while the list (its scroll, its selection, its sort)
// stays.
void CNVConsoleViewForecasts::SetDirty(bool dirty, int reason) {
  // Three negative reasons make the whole view dirty, so the list is built again. Zero and above
  // only marks the rows outdated, and other negative reasons change nothing.
  if (!dirty) {
    m_bDirty = false;
  } else if (reason == -6 || reason == -2 || reason == -1) {
    m_bDirty = true;
  } else if (reason >= 0) {
    MarkRowsOutdated();
  }
}

bool CNVConsoleViewForecasts::GetHeading(int state, CNVConsoleHeading& heading) {
  heading.title = LoadLanguageString(kTextAllLocations, u"Forecasts");
  // Uses the state passed in, not m_nMode, so a heading can be asked for before the list has been
  // filled in that mode.
  heading.subtitle = LoadLanguageString((UINT)ForecastsModeString(state), u"");
  heading.redrawEachMinute = false;
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  return true;
}

bool CNVConsoleViewForecasts::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTextForecastsView, u"Forecasts");
  return true;
}

bool CNVConsoleViewForecasts::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewForecasts::GetTabImageName(SharedString& name) {
  name.Set(u"Forecasts_tab");
  return true;
}

// Each item's command id is the mode's string id, which is how OnCommand finds its way back to the
// mode.
void CNVConsoleViewForecasts::AppendModeItems(HMENU menu, int checked) {
  for (int mode = 0; mode < kForecastsModes; ++mode) {
    (void)AppendLocalizedMenuItem((UINT)ForecastsModeString(mode), menu, mode == checked, false, nullptr, 0);
  }
}

bool CNVConsoleViewForecasts::AddMenuItems(int state, HMENU menu) {
  if (!menu) return false;
  AppendModeItems(menu, state);
  return true;
}

bool CNVConsoleViewForecasts::OnCommand(int, HWND window, WPARAM wParam, LPARAM) {
  // The low word of a WM_COMMAND parameter is the item id; the high word does not belong to it.
  const int mode = ForecastsModeOfCommand((int)LOWORD(wParam));
  // Not one of this view's items, so the caller can offer the command elsewhere.
  if (mode < 0) return false;
  // The mode is not changed here but posted as a new view state, with a location part that keeps
  // the current location.
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_FORECASTS, kLocationUnchanged),
               (LPARAM)mode);
  return true;
}

bool CNVConsoleViewForecasts::AddOptionsMenuItems(int, HMENU) { return false; }
bool CNVConsoleViewForecasts::OnOptionsCommand(int, HWND, WPARAM, LPARAM) { return false; }
bool CNVConsoleViewForecasts::HasTextSizes(int) { return true; }
int CNVConsoleViewForecasts::GetTextSize(int) { return ConsoleSettings().m_nSelectedIcons; }
// Text size and icon set are one setting, the same one that ListIconSet reads.
void CNVConsoleViewForecasts::SetTextSize(int, int size) { ConsoleSettings().SetSelectedIcons(size); }
bool CNVConsoleViewForecasts::IsLocationIndependent() { return true; }
bool CNVConsoleViewForecasts::ShowsLocationMenu() { return false; }

bool CNVConsoleViewForecasts::IsAvailable(CWeatherForecast*) {
  CLocationListLock lock;
  // Counts locations that are not enabled too, so the view can be available with a single row in
  // it.
  return GetLocationCount() > 1;
}

// Clears the style bit that would make the column headers ignore clicks, since sorting here starts
// from them.
DWORD CNVConsoleViewForecasts::GetListStyle() const { return NV_LIST_VIEW_STYLE & ~(DWORD)LVS_NOSORTHEADER; }

void CNVConsoleViewForecasts::GenerateCache(HINSTANCE instance, HWND window, HDC, const RECT& view, int* state, bool,
                                            CWeatherForecast** locations, int count, CTouchTargetList*) {
  // The first location is needed only because the list pattern is filled for one location; the
  // rows come from the whole location list.
  if (!locations || count < 1 || !locations[0] || !state) return;
  CCacheLock lock(this);
  // A state that names no mode (-1 from a command line, say) shows the current conditions.
  if (*state < 0 || *state >= kForecastsModes) *state = kForecastsCurrent;
  // The list pattern follows one location; this view follows them all through its rows.
  FillList(instance, window, view, locations[0], *state);
}

std::vector<CWeatherForecast*> CNVConsoleViewForecasts::ShownLocations() const {
  std::vector<CWeatherForecast*> shown;
  // The result holds plain pointers, so the caller needs the lock while collecting them and for as
  // long as it uses them.
  NV_VERIFY(CLocationListLock::IsHeldByThisThread());
  const int home = GetHomeCityIndex();
  for (int i = 0; i < GetLocationCount(); ++i) {
    CWeatherForecast* location = GetLocation(i);
    // The home location is shown even when it is not enabled.
    if (location && (location->m_Enabled || i == home)) shown.push_back(location);
  }
  return shown;
}

// Row data is a position counted from 1, with 0 for the chart row: data 3 is entry 2 of
// m_RowLocations. Callers have to expect null, both for the chart row and for a location that is
// no longer found.
CWeatherForecast* CNVConsoleViewForecasts::LocationOfRow(LPARAM data) const {
  if (data <= 0 || (size_t)data > m_RowLocations.size()) return nullptr;
  return m_RowLocations[(size_t)data - 1].Find();
}

// Builds the row data and the table it points into together. In a chart mode two locations give
// the rows 0, 1, 2 and m_nRows 3; in other modes 1, 2 and m_nRows 2.
void CNVConsoleViewForecasts::CollectRows(std::vector<LPARAM>& rows) {
  CLocationListLock lock;
  if (ForecastsHasChartRow(m_nMode)) rows.push_back(0);
  m_RowLocations.clear();
  for (CWeatherForecast* location : ShownLocations()) {
    CShownLocation& row = m_RowLocations.emplace_back();
    row = location;
    // Taken after the entry was added, so the size is already its position counted from 1.
    rows.push_back((LPARAM)m_RowLocations.size());
  }
  m_nRows = (int)rows.size();
}

// Measures the columns for the mode and keeps the widths for painting. It reads m_nRows and
// m_nRowHeight, so the rows must have been collected and measured before.
int CNVConsoleViewForecasts::LayOutColumns(HDC dc, int mode) {
  ForecastsLayoutInput input;
  input.mode = mode;
  {
    CLocationListLock lock;
    input.locations = ShownLocations();
    input.reference = ForecastsReferenceDate(mode, input.locations);
  }
  // Kept so that painting and sorting start from the same day as the column headings.
  m_Reference = input.reference;
  input.viewWidth = m_nCacheWidth;
  input.viewHeight = m_nCacheHeight;
  input.items = m_nRows;
  input.rowHeight = m_nRowHeight;
  input.iconSize = IconSize();
  std::vector<ForecastsColumn> columns;
  {
    CLocationListLock lock;
    columns = LayoutForecastsColumns(dc, input);
  }
  // Columns that this mode does not have must not keep a width from the previous one, because the
  // painter adds up the whole array.
  std::fill(std::begin(m_nColumnWidths), std::end(m_nColumnWidths), 0);
  const int count = std::min((int)columns.size(), kForecastsListColumns);
  for (int i = 0; i < count; ++i) {
    m_nColumnWidths[i] = columns[(size_t)i].width;
    SetColumn(i, columns[(size_t)i].width, columns[(size_t)i].header.c_str(), LVCFMT_CENTER);
  }
  return count;
}

// With a font height of 16, a 48 pixel icon and a scale of 1: the chart modes get 46, the sun
// times 57, the icon timeline max(56, 57) = 57, and the rest max(50, 60) = 60.
int CNVConsoleViewForecasts::RowHeight(int mode, int iconSize, int h) {
  if (ForecastsHasChartRow(mode)) return 2 * (h + ScaleY(7));
  if (mode == kForecastsSunTimes) return 3 * (h + ScaleY(3));
  if (mode == kForecastsIconTimeline) return std::max(iconSize + ScaleY(8), 3 * h + ScaleY(9));
  return std::max(iconSize + ScaleY(2), (int)(ScaleY(9) + 3.2 * h));
}

LRESULT CNVConsoleViewForecasts::OnMeasureItem(int, HWND mainWindow, LPARAM lParam) {
  auto* measure = (MEASUREITEMSTRUCT*)lParam;
  if (!measure || measure->CtlType != ODT_LISTVIEW) return 0;
  HDC dc = GetDC(mainWindow);
  int h = 0;
  {
    // The inner block ends the font holder's life before the device context it was made for is
    // released.
    CFontHolder bold(dc, -9, FW_BOLD, nullptr, 0, false, false);
    h = bold.GetSize();
  }
  if (dc) ReleaseDC(mainWindow, dc);
  // Depends on m_nMode, so the mode must be set before the list asks for its measurements.
  m_nRowHeight = RowHeight(m_nMode, IconSize(), h);
  measure->itemHeight = (UINT)m_nRowHeight;
  return 1;
}

ForecastsRowContext CNVConsoleViewForecasts::GetRowContext(int item, bool focused) const {
  ForecastsRowContext context;
  context.mode = m_nMode;
  context.reference = m_Reference;
  std::copy(std::begin(m_nColumnWidths), std::end(m_nColumnWidths), context.columnWidths);
  context.fontHeight = m_Font.GetSize();
  context.icons = ListIconSet();
  context.item = item;
  context.focused = focused;
  if (ForecastsHasChartRow(m_nMode) && m_hList) {
    const int items = (int)SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0);
    // Goes through the rows in their present order, so after a sort the bars follow the list. The
    // chart row yields no location and is passed over.
    for (int row = 0; row < items && (int)context.charted.size() < kForecastsChartSeries; ++row) {
      if (CWeatherForecast* location = LocationOfRow(GetRowData(row))) context.charted.push_back(location);
    }
  }
  return context;
}

void CNVConsoleViewForecasts::DrawRow(HDC dc, int row, const RECT& rect, bool, UINT itemState) {
  // Held for the whole drawing, because the context carries plain location pointers.
  CLocationListLock lock;
  const ForecastsRowContext context = GetRowContext(row, (itemState & ODS_FOCUS) != 0);
  const LPARAM data = GetRowData(row);
  // Data above 0 whose location is no longer found matches neither branch, and the row stays
  // undrawn.
  if (CWeatherForecast* location = LocationOfRow(data)) {
    DrawForecastsLocationRow(dc, context, *location, rect);
  } else if (data == 0) {
    DrawForecastsChartRow(dc, context, rect);
  }
}

// Turns the row data back into locations and passes the view's mode, date and direction on to
// CompareForecastsRows. The chart row's data 0 becomes the null that the comparison keeps first.
int CALLBACK CNVConsoleViewForecasts::CompareRows(LPARAM a, LPARAM b, LPARAM key) {
  if (!s_pView || a == b || a < 0 || b < 0) return 0;
  ForecastsSortKey sort;
  sort.mode = s_pView->m_nMode;
  sort.reference = s_pView->m_Reference;
  sort.key = key;
  sort.ascending = s_pView->m_bSortAscending;
  CLocationListLock lock;
  return CompareForecastsRows(s_pView->LocationOfRow(a), s_pView->LocationOfRow(b), sort);
}

void CNVConsoleViewForecasts::PostActivation(HWND window, int row) {
  CLocationListLock lock;
  const CWeatherForecast* location = LocationOfRow(GetRowData(row));
  // Activating the chart row opens nothing.
  if (!location) return;
  int viewType = 0, state = 0;
  ForecastsActivation(m_nMode, &viewType, &state);
  // Posted, so the view change runs after this notification has returned to the list.
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(viewType, location->m_Index),
               (LPARAM)state);
}

LRESULT CNVConsoleViewForecasts::OnNotify(int state, HWND mainWindow, LPARAM lParam) {
  const auto* header = (const NMHDR*)lParam;
  if (!header) return 0;
  // Sorting, drawing and other notifications stay with the base class.
  if (header->code != LVN_ITEMACTIVATE) return CNVConsoleListView::OnNotify(state, mainWindow, lParam);
  // While the message id is 0 nothing is posted, but the activation still counts as handled.
  if (m_NV_Msg_LocationAndSelectedTabChanged != 0) PostActivation(mainWindow, ((const NMITEMACTIVATE*)lParam)->iItem);
  return 1;
}

void CNVConsoleViewForecasts::OnMinuteChanged() {
  // The two current conditions modes show no clock, so their rows stay valid.
  if (!ForecastsShowsLocalTime(m_nMode)) return;
  // Has to happen before the repaint is requested, or the list would show the cached rows with the
  // old time again.
  FreeRowCaches();
  if (m_hList) InvalidateRect(m_hList, nullptr, FALSE);
}

bool CNVConsoleViewForecasts::OnKeyLeft(int* state, int key) {
  // The base class may use the key first; the mode changes only if it does not.
  if (CNVConsoleView::OnKeyLeft(state, key)) return true;
  // At the first mode the key is left unhandled instead of wrapping round to the last.
  if (!state || *state <= kForecastsToday) return false;
  --*state;
  return true;
}

bool CNVConsoleViewForecasts::OnKeyRight(int* state, int key) {
  if (CNVConsoleView::OnKeyRight(state, key)) return true;
  // The same at the other end: mode 9 does not wrap round to 0.
  if (!state || *state >= kForecastsTemperatureGraph) return false;
  ++*state;
  return true;
}

bool CNVConsoleViewForecasts::OnNext(int* state) {
  // Moves inside the view only if the user's setting allows it; otherwise the caller decides what
  // comes next.
  if (!state || !ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  // After the last mode "Next" is no longer handled here, so the state never leaves the table.
  if (*state >= kForecastsTemperatureGraph) return false;
  ++*state;
  return true;
}

bool CNVConsoleViewForecasts::OnHeadingTap(HWND window, int menuX, int menuY, int) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return true;
  AppendModeItems(menu, m_nMode);
  // Without a return-command flag the choice reaches the window as WM_COMMAND, so a tap ends in
  // the same OnCommand as the normal menu. The call returns once the menu has closed, and it can
  // then be destroyed.
  TrackPopupMenu(menu, 0, menuX, menuY, 0, window, nullptr);
  DestroyMenu(menu);
  return true;
}
