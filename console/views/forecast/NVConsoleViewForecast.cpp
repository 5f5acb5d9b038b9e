// The Forecast tab: its rows are the location's forecast days from today (or today and the
// hours from now), its heading names the location and the mode, and its menus, keys and the
// "Next" soft key change the mode through the view state, so the command line and the tab
// hand-over can open it in any mode.
#include "console/views/forecast/NVConsoleViewForecast.h"

#include <algorithm>

#include "core/records/ConsoleSettings.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/IconSetRegistry.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/Signalling.h"
#include "core/weather/WeatherRecord.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "skin/paint/SkinPlaceholderPages.h"

namespace {

constexpr int kForecastIcon = 124;
// A location index the hand-over reads as "not given".
constexpr int kNoLocation = 255;
// Floor for a row in the sun and moon mode. AdjustRowHeight scales it with ScaleY on a
// high-resolution screen and takes it as plain pixels otherwise.
constexpr int kMinimumSunRowHeight = 41;

struct ModeItem {
  int command;
  int mode;
};
// OnCommand looks a menu command up here to get its mode. AppendModeItems and ModeName spell out
// the same modes themselves, so a further mode has to be entered in all three.
constexpr ModeItem kModeItems[] = {
    {NV_FORECAST_CMD_SUMMARY, kForecastSummary},
    {NV_FORECAST_CMD_DETAILS, kForecastDetails},
    {NV_FORECAST_CMD_SUN_AND_MOON, kForecastSunAndMoon},
    {NV_FORECAST_CMD_HOURLY, kForecastHourly},
};

// The heading's subtitle: the name of the mode shown.
SharedString ModeName(int state) {
  switch (state) {
    case kForecastDetails:
      return LoadLanguageString(NV_FORECAST_CMD_DETAILS, u"");
    case kForecastSunAndMoon:
      return LoadLanguageString(NV_FORECAST_CMD_SUN_AND_MOON, u"");
    case kForecastHourly:
      return LoadLanguageString(NV_FORECAST_CMD_HOURLY, u"");
    default:
      return LoadLanguageString(NV_FORECAST_CMD_SUMMARY, u"");
  }
}

// The icon set follows the same setting that GetTextSize returns, so text size and icon size
// change together. LayOutColumns is prepared for a null result and then lays out with icon size 0.
CIconSet* ListIconSet() {
  return CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nSelectedIcons);
}

}  // namespace

CNVConsoleViewForecast* CNVConsoleViewForecast::s_pView = nullptr;

CNVConsoleViewForecast::CNVConsoleViewForecast()
    : m_nMode(kForecastSummary),
      m_nRows(0),
      m_bHasPressure(false),
      m_bDetailsWide(ConsoleSettings().TestViewSettings(SLVIEW_FORECAST_DETAILS_WIDE, 1)),
      m_nColumnWidths{} {
  s_pView = this;
}

// The pointer is cleared only if it still names this object. If a second view was constructed
// before this one dies, s_pView already points at the newer one and has to survive.
CNVConsoleViewForecast::~CNVConsoleViewForecast() {
  if (s_pView == this) s_pView = nullptr;
}

void CNVConsoleViewForecast::SetDirty(bool dirty, int locationIndex) {
  SetDirtyForLocation(dirty, locationIndex, m_pLocation);
}

// The subtitle follows the state passed in, not m_nMode, so the heading can name a mode the list
// has not yet taken over. Without a location both texts are blanked, which keeps an earlier
// location's name from staying in the caller's heading, and the result is still true.
bool CNVConsoleViewForecast::GetHeading(int state, CNVConsoleHeading& heading) {
  CCacheLock lock(this);
  heading.redrawEachMinute = true;
  heading.leftIconIndex = kForecastIcon;
  heading.rightIconIndex = -1;
  if (!m_pLocation) {
    heading.title.Set(u"");
    heading.subtitle.Set(u"");
    return true;
  }
  const SharedString name = LoadLanguageString(kTextForecastView, u"");
  std::u16string title = m_pLocation->m_CityName.GetText();
  title += u" ";
  title += name.GetText();
  heading.title.Set(title.c_str());
  heading.subtitle = ModeName(state);
  return true;
}

bool CNVConsoleViewForecast::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTextForecastView, u"");
  return true;
}

bool CNVConsoleViewForecast::GetIconIndex(int& icon) {
  icon = kForecastIcon;
  return true;
}

bool CNVConsoleViewForecast::GetTabImageName(SharedString& name) {
  name.Set(u"Forecast_tab");
  return true;
}

// The list lock is held while the location's forecast list is asked for hours, because the data
// worker can replace those records. AddMenuItems passes the view state as the checked mode,
// OnHeadingTap the list's current mode.
void CNVConsoleViewForecast::AppendModeItems(HMENU menu, int checked) {
  CLocationListLock listLock;
  const bool hours = m_pLocation && m_pLocation->m_ForecastList.HasCurrentTimedRecord(false);
  AppendLocalizedMenuItem(NV_FORECAST_CMD_SUMMARY, menu, checked == kForecastSummary, false,
                          nullptr, 0);
  AppendLocalizedMenuItem(NV_FORECAST_CMD_DETAILS, menu, checked == kForecastDetails, false,
                          nullptr, 0);
  AppendLocalizedMenuItem(NV_FORECAST_CMD_SUN_AND_MOON, menu, checked == kForecastSunAndMoon, false,
                          nullptr, 0);
  if (hours) {
    AppendLocalizedMenuItem(NV_FORECAST_CMD_HOURLY, menu, checked == kForecastHourly, false,
                            nullptr, 0);
  }
}

bool CNVConsoleViewForecast::AddMenuItems(int state, HMENU menu) {
  if (!menu) return false;
  AppendModeItems(menu, state);
  if (state == kForecastDetails) {
    HMENU options = CreatePopupMenu();
    if (options) {
      AppendLocalizedMenuItem(NV_FORECAST_CMD_DETAILS_WIDE, options, m_bDetailsWide, false, nullptr,
                              0);
      // Once attached, the submenu belongs to the parent menu and is destroyed with it. If
      // attaching fails it has no owner, so it is destroyed here or its handle would leak.
      if (!AppendLocalizedMenuItem(NV_FORECAST_CMD_DETAILS_MENU, menu, false, false, options, 0)) {
        DestroyMenu(options);
      }
    }
  }
  return true;
}

// A mode command leaves m_nMode alone: it posts the location index and the mode to the window, and
// the list takes the mode later through GenerateCache. Posting returns at once, so the message is
// handled after this method has released the list lock. The wide details option is applied here
// directly. Other commands return false.
bool CNVConsoleViewForecast::OnCommand(int, HWND window, WPARAM wParam, LPARAM) {
  CLocationListLock listLock;
  const int command = (int)LOWORD(wParam);
  for (const ModeItem& item : kModeItems) {
    if (item.command != command) continue;
    const int location = m_pLocation ? m_pLocation->m_Index : kNoLocation;
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged,
                 (WPARAM)PackState(NV_VIEW_FORECAST, location), (LPARAM)item.mode);
    return true;
  }
  if (command != NV_FORECAST_CMD_DETAILS_WIDE) return false;
  // The flag is flipped before it is stored, so the setting receives the new value. Resetting the
  // cache then discards what was drawn with the old columns.
  m_bDetailsWide = !m_bDetailsWide;
  ConsoleSettings().SetViewSettings(SLVIEW_FORECAST_DETAILS_WIDE, m_bDetailsWide, 1);
  ResetCache(-1);
  return true;
}

bool CNVConsoleViewForecast::AddOptionsMenuItems(int, HMENU) { return false; }

// Commands outside the icon set range are left to others. Inside it the cache is reset in any
// case, but the list is dropped only when the command names an icon set.
bool CNVConsoleViewForecast::OnOptionsCommand(int state, HWND, WPARAM wParam, LPARAM) {
  const UINT command = (UINT)LOWORD(wParam);
  if (command < NV_ICON_SET_COMMAND_FIRST || command > NV_ICON_SET_COMMAND_LAST) return false;
  // A new icon set changes the row height: the list is made again with it.
  if (!GetIconSetNameForCommand(command).empty()) Deactivate(state);
  ResetCache(-1);
  return true;
}

bool CNVConsoleViewForecast::HasTextSizes(int) { return true; }

int CNVConsoleViewForecast::GetTextSize(int) { return ConsoleSettings().m_nSelectedIcons; }

void CNVConsoleViewForecast::SetTextSize(int, int size) {
  ConsoleSettings().SetSelectedIcons(size);
}

// Only the first location is shown. The corrected mode is written back through state, so the
// caller's copy, which the key handlers count up and down from, agrees with what the list
// displays. With no location or no state nothing is touched.
void CNVConsoleViewForecast::GenerateCache(HINSTANCE instance, HWND window, HDC, const RECT& view,
                                           int* state, bool, CWeatherForecast** locations,
                                           int count, CTouchTargetList*) {
  if (!locations || count < 1 || !locations[0] || !state) return;
  CCacheLock lock(this);
  // A state that names no mode (a command line's, say) shows the summary.
  *state = ForecastLayoutMode(*state);
  // The list takes a new mode (from the menu, the keys or Next alike) through SetDisplayMode,
  // which lays its columns out again and fills its rows anew.
  FillList(instance, window, view, locations[0], *state);
}

// The base class gets the key first, and the mode moves only if it did not use it. Stepping by one
// relies on the mode constants being consecutive, from summary through details and sun and moon to
// hourly. At summary it returns false and leaves the state as it was.
bool CNVConsoleViewForecast::OnKeyLeft(int* state, int key) {
  if (CNVConsoleView::OnKeyLeft(state, key)) return true;
  if (!state || *state <= kForecastSummary) return false;
  --*state;
  return true;
}

bool CNVConsoleViewForecast::OnKeyRight(int* state, int key) {
  if (CNVConsoleView::OnKeyRight(state, key)) return true;
  if (!state || *state > kForecastSunAndMoon) return false;
  ++*state;
  return true;
}

// Steps forward like the right key, but only while the setting for moving inside views is on.
// False at hourly, the last mode, tells the caller that this view did not use the key.
bool CNVConsoleViewForecast::OnNext(int* state) {
  if (!state || !ConsoleSettings().TestViewSettings(SLVIEW_NEXT_INSIDE_VIEWS, 1)) return false;
  if (*state >= kForecastHourly) return false;
  ++*state;
  return true;
}

bool CNVConsoleViewForecast::OnHeadingTap(HWND window, int menuX, int menuY, int) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return true;
  AppendModeItems(menu, m_nMode);
  // Without TPM_RETURNCMD the choice reaches the window as a WM_COMMAND message, as from any other
  // menu. The call returns when the popup has closed, so the menu can be destroyed right after it.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, menuX, menuY, 0, window, nullptr);
  DestroyMenu(menu);
  return true;
}

bool CNVConsoleViewForecast::IsAvailable(CWeatherForecast* location) {
  return location && location->m_ForecastSource != WEATHER_SOURCE_OFF;
}

// Fills rows with pointers to private copies of the records. The list lock covers the whole walk,
// since the worker may free the originals. Clearing m_RowRecords frees what the former rows
// pointed at, so the old list items must be gone by then. LayOutColumns reads the row count and
// pressure flag set here, so it has to run afterwards.
void CNVConsoleViewForecast::CollectRows(std::vector<LPARAM>& rows) {
  CLocationListLock listLock;
  m_bHasPressure = false;
  m_RowRecords.clear();
  m_nRows = 0;
  if (!m_pLocation) return;
  SYSTEMTIME locationNow;
  m_pLocation->GetLocalTime(&locationNow);
  // Hourly records carry UTC times, so "from now on" is judged in UTC.
  SYSTEMTIME utcNow;
  GetSystemTime(&utcNow);
  CWeatherRecordList& list = m_pLocation->m_ForecastList;
  const bool hourly = m_nMode == kForecastHourly;
  // Both kinds of list start with the record of today at the location; hourly mode then continues
  // with timed records, the others with days. The walk ends at the first missing or invalid
  // record.
  for (CWeatherRecord* record = list.FindFirstDay(&locationNow); record && record->Valid;
       record = hourly ? list.GetNextTimed(1, &utcNow) : list.GetNextDay(1, &locationNow)) {
    auto copy = std::make_unique<CWeatherRecord>();
    copy->CopyFrom(*record, false);
    // The address is taken before the move empties copy. It stays good when the vector grows,
    // because the vector moves the owning pointers and not the records.
    rows.push_back(reinterpret_cast<LPARAM>(copy.get()));
    m_RowRecords.push_back(std::move(copy));
    // One record with a pressure is enough to set the flag for the whole list.
    if (record->Pressure.IsValid()) m_bHasPressure = true;
  }
  m_nRows = (int)rows.size();
}

int CNVConsoleViewForecast::LayOutColumns(HDC dc, int mode) {
  ForecastLayoutInput input;
  input.mode = mode;
  input.detailsWide = m_bDetailsWide;
  input.hasPressure = m_bHasPressure;
  input.rows = m_nRows;
  input.rowHeight = m_nRowHeight;
  input.cacheWidth = m_nCacheWidth;
  input.cacheHeight = m_nCacheHeight;
  CIconSet* icons = ListIconSet();
  input.iconSize = icons ? icons->GetSize() : 0;
  const std::vector<ForecastColumn> columns = LayoutForecastColumns(dc, input);
  // Widths are cleared first because modes differ in column count: going from five columns to
  // three would otherwise leave two old widths for the row painter.
  std::fill(std::begin(m_nColumnWidths), std::end(m_nColumnWidths), 0);
  for (size_t i = 0; i < columns.size() && i < (size_t)kForecastListColumns; ++i) {
    m_nColumnWidths[i] = columns[i].width;
    const SharedString header = LoadLanguageString((UINT)columns[i].headerId, u"");
    SetColumn((int)i, columns[i].width, header.GetText(), LVCFMT_CENTER);
  }
  return (int)columns.size();
}

// Built afresh for each row drawn, so a changed mode, option, font or icon set shows at the next
// paint.
ForecastRowContext CNVConsoleViewForecast::GetRowContext() const {
  CLocationListLock listLock;
  ForecastRowContext context;
  context.mode = m_nMode;
  context.detailsWide = m_bDetailsWide;
  context.hasPressure = m_bHasPressure;
  std::copy(std::begin(m_nColumnWidths), std::end(m_nColumnWidths), context.columnWidths);
  context.fontHeight = m_Font.GetSize();
  context.location = m_pLocation.Find();
  context.icons = ListIconSet();
  return context;
}

void CNVConsoleViewForecast::DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT) {
  // The row data is the address CollectRows stored, pointing into m_RowRecords.
  const auto* record = reinterpret_cast<const CWeatherRecord*>(GetRowData(row));
  DrawForecastRow(dc, GetRowContext(), record, rect, daytime);
}

// Only the sun and moon mode has a minimum. Without high resolution a height of 30 becomes 41,
// while 50 stays 50.
int CNVConsoleViewForecast::AdjustRowHeight(int height) {
  if (m_nMode != kForecastSunAndMoon) return height;
  return std::max(height, ScreenDpi().highRes ? ScaleY(kMinimumSunRowHeight) : kMinimumSunRowHeight);
}

std::u16string CNVConsoleViewForecast::NoDataReason() const {
  CLocationListLock listLock;
  CWeatherForecast* location = m_pLocation.Find();
  return location ? NoWeatherDataReason(location) : std::u16string();
}
