// The earthquake list's rows, columns, sort order and hand-over to the world map.
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/views/ConsoleViewDrawing.h"
#include "console/views/earthquakes/EarthquakeTexts.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/settings/DistanceUnits.h"
#include "core/settings/UnitSettings.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "core/units/DistanceValue.h"
#include "nvtexts/TextNames.h"
#include "platform/controls/listview.h"
#include "platform/locale/locale.h"
#include "platform/window/window.h"

namespace {

constexpr int kIcon = 121;
// LVS_SHOWSELALWAYS keeps the chosen row marked while another window has the focus.
constexpr DWORD kListStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
constexpr DWORD kListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE;

// The alignment of each column.
const int kColumnFormats[CNVConsoleViewEarthquakeList::kColumns] = {
    LVCFMT_RIGHT, LVCFMT_RIGHT, LVCFMT_CENTER, LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_RIGHT, LVCFMT_RIGHT,
};

SharedString DateText(const SYSTEMTIME& time, int style) {
  WCHAR buffer[64] = {0};
  FormatRelativeDateUtc(&time, buffer, 64, style);
  SharedString text;
  text.Set(buffer);
  return text;
}

// The local time of day of a UTC time, as the time column shows it.
SharedString TimeOfDayText(const SYSTEMTIME& utc) {
  // The conversion works in place, so it is given a copy and the quake's own time stays in UTC. If
  // the formatting fails, the cell is left empty.
  SYSTEMTIME local = utc;
  (void)UtcToLocalTime(&local);
  WCHAR buffer[32] = {0};
  SharedString text;
  if (GetTimeFormatW(GetLanguageId(), TIME_NOSECONDS, &local, nullptr, buffer, 32) > 0) text.Set(buffer);
  return text;
}

SharedString ColumnHeader(int column) {
  switch (column) {
    case 0: return LoadLanguageString(kTextDate, u"Date");
    case 1: return LoadLanguageString(kTextTime, u"Time");
    case 2: return LoadLanguageString(kTextMagnitude, u"Mag ");
    case 3: return LoadLanguageString(kTextPlaceHeader, u"Place");
    case 4: return LoadLanguageString(kTextAtDepth, u"Depth");
    case 5: return LoadLanguageString(kTextLong, u"Long.");
    default: return LoadLanguageString(kTextLat, u"Lat.");
  }
}

// 1, 0 or -1 as A is greater than, equal to or less than B: equal rows compare equal, so that
// the sort is well defined.
template <typename T>
int Order(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

// Rows carry an index into the quake list, not a pointer. An index outside the list gives null,
// which the callers must check for.
CEarthquake* QuakeAt(LPARAM index) {
  return index >= 0 && index < EarthquakeList().GetCount() ? EarthquakeList().GetQuake((int)index) : nullptr;
}

}  // namespace

CNVConsoleViewEarthquakeList::CNVConsoleViewEarthquakeList() {}

CNVConsoleViewEarthquakeList::~CNVConsoleViewEarthquakeList() {
  ResetCache(-1);
  Deactivate(0);
}

// Empties the list, but only if the view is dirty after SetDirty has weighed the reason. An
// ignored reason on a clean view leaves the rows alone. The next GenerateCache finds the rows gone
// and fills them in again.
void CNVConsoleViewEarthquakeList::ResetCache(int reason) {
  SetDirty(true, reason);
  if (!m_bDirty) return;
  CCacheLock lock(this);
  if (m_hList) SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
}

void CNVConsoleViewEarthquakeList::ReleaseCache() {}

// Clearing works for any reason, while setting is accepted only for the four reasons listed. Other
// reasons leave the flag as it was.
void CNVConsoleViewEarthquakeList::SetDirty(bool dirty, int reason) {
  if (!dirty) {
    m_bDirty = false;
  } else if (reason == -1 || reason == -2 || reason == -4 || reason == -6) {
    m_bDirty = true;
  }
}

bool CNVConsoleViewEarthquakeList::GetHeading(int, CNVConsoleHeading& heading) {
  heading.title = LoadLanguageString(kTextEarthquakesTitle, u"Earthquakes");
  heading.subtitle = LoadLanguageString(kTextEarthquakeList, u"Earthquake list");
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.redrawEachMinute = false;
  return true;
}

bool CNVConsoleViewEarthquakeList::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTextEarthquakesView, u"Earthquakes");
  return true;
}

bool CNVConsoleViewEarthquakeList::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewEarthquakeList::IsLocationIndependent() { return true; }
bool CNVConsoleViewEarthquakeList::ShowsLocationMenu() { return false; }
bool CNVConsoleViewEarthquakeList::IsAvailable(CWeatherForecast*) { return true; }

// ---- The list ----

void CNVConsoleViewEarthquakeList::CreateList(HWND parent, HDC dc, const RECT& view) {
  // A list that already exists is kept, so repeated activation does not create a second window.
  if (m_hList) return;
  m_hList = CreateWindowExW(0, WC_LISTVIEWW, u"", kListStyle, view.left, view.top, view.right - view.left,
                            view.bottom - view.top, parent, nullptr, nullptr, nullptr);
  if (!m_hList) return;
  m_Subclass.Attach(m_hList, this);
  // The font outlives this call because the list goes on using it. Deactivate releases it, and the
  // next list then creates it anew.
  if (!m_Font.GetFont()) {
    HDC listDc = GetDC(m_hList);
    m_Font.Create(listDc, -9.0f, 400, nullptr, 0, false, false);
    ReleaseDC(m_hList, listDc);
  }
  SendMessageW(m_hList, WM_SETFONT, (WPARAM)m_Font.GetFont(), TRUE);
  // A single tap on a row shows its quake on the map, so the list activates a row on the tap.
  SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, kListExStyle, kListExStyle);
  SetUpColumns(dc);
  m_nRowHeight = ScaleY(10);
  SetFocus(m_hList);
}

// Inserts empty columns first, then measures sample texts and gives each column its header,
// alignment and width. The samples are chosen long, so that real values fit without measuring
// every quake.
void CNVConsoleViewEarthquakeList::SetUpColumns(HDC dc) {
  for (int c = 0; c < kColumns; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.pszText = const_cast<LPWSTR>(u"");
    column.iSubItem = c;
    SendMessageW(m_hList, LVM_INSERTCOLUMNW, c, (LPARAM)&column);
  }
  SYSTEMTIME sample{};
  GetSystemTime(&sample);
  // Month, day, hour and minute all get two digits, so that the sample is about as wide as a date
  // and time become.
  sample.wMonth = 12, sample.wDay = 29, sample.wHour = 23, sample.wMinute = 59, sample.wSecond = 59;
  WCHAR date[64] = {0}, time[64] = {0};
  FormatRelativeDate(&sample, date, 64, 14);
  (void)GetTimeFormatW(GetLanguageId(), TIME_NOSECONDS, &sample, nullptr, time, 64);
  // Five digits are more than a real depth in kilometres needs, as the Earth's radius is about
  // 6,400 km.
  const SharedString depth = quaketext::DistanceText(34560);
  CFontHolder font(dc, -9.0f, 400, nullptr, 0, false, false);
  const int widths[kColumns] = {
      MeasureColumnWidth(dc, date, kTextDate, u"Date") + ScaleX(8),
      MeasureColumnWidth(dc, time, kTextTime, u"Time") + ScaleX(8),
      MeasureColumnWidth(dc, u"7.5XX", kTextMagnitude, u"Mag ") + ScaleX(8),
      ScaleX(120),
      MeasureColumnWidth(dc, depth.GetText(), kTextAtDepth, u"Depth") + ScaleX(8),
      ScaleX(50),
      ScaleX(45),
  };
  font.Release();
  for (int c : {0, 1, 2, 4, 6, 5, 3}) {
    const SharedString header = ColumnHeader(c);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = kColumnFormats[c];
    column.cx = widths[c];
    column.pszText = const_cast<LPWSTR>(header.GetText());
    SendMessageW(m_hList, LVM_SETCOLUMNW, c, (LPARAM)&column);
  }
}

// The column numbers are shared with ColumnHeader, kColumnFormats and the widths in SetUpColumns,
// and CompareRows uses them plus one. A column that is moved or added has to change in all of
// these places.
SharedString CNVConsoleViewEarthquakeList::CellText(const CEarthquake& quake, int column) {
  SharedString text;
  switch (column) {
    case 0: return DateText(quake.m_Time, 14);
    case 1: return TimeOfDayText(quake.m_Time);
    case 2: text.Format(u"%2.1f", (double)quake.m_Magnitude); return text;
    case 3: return quake.m_Place;
    case 4: return quaketext::DistanceText(quake.m_Depth);
    case 5: return quaketext::LongitudeText(quake.m_Longitude);
    case 6: return quaketext::LatitudeText(quake.m_Latitude);
    default: return text;
  }
}

void CNVConsoleViewEarthquakeList::SelectRow(int row) {
  // The selection mark is separate from the selected state, and OnAction reads the mark. Without
  // this line a row selected by the program would not be the one opened on the map.
  SendMessageW(m_hList, LVM_SETSELECTIONMARK, 0, row);
  LVITEMW item{};
  item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(m_hList, LVM_SETITEMSTATE, row, (LPARAM)&item);
  SendMessageW(m_hList, LVM_ENSUREVISIBLE, row, FALSE);
}

void CNVConsoleViewEarthquakeList::FillRows(int selected) {
  // A thousand quakes would otherwise redraw the list (its scroll bar) a thousand times. The
  // rows' texts are made when the list shows or reads them (LVN_GETDISPINFO): a fill makes
  // only the few a screen shows.
  SendMessageW(m_hList, WM_SETREDRAW, FALSE, 0);
  SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (int i = 0; i < EarthquakeList().GetCount(); ++i) {
    // A missing quake gets no row, so the row number can fall behind the index i.
    if (!EarthquakeList().GetQuake(i)) continue;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row++;
    item.pszText = LPSTR_TEXTCALLBACKW;
    // The index stays with the row when sorting moves it. Cell texts, sorting and the hand-over to
    // the map all find their quake through it.
    item.lParam = i;
    (void)SendMessageW(m_hList, LVM_INSERTITEMW, 0, (LPARAM)&item);
  }
  // A selection outside the filled rows selects nothing, which also covers an empty list.
  if (selected >= 0 && selected < row) SelectRow(selected);
  SendMessageW(m_hList, WM_SETREDRAW, TRUE, 0);
}

// Answers the list's request for one cell's text by copying it into the buffer that the list
// supplies. Requests that don't ask for text, or have no room for it, are left alone.
void CNVConsoleViewEarthquakeList::SupplyRowText(NMLVDISPINFOW* info) {
  if (!info || !(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  // Emptied before the lookup, so a row whose quake is gone shows a blank cell.
  info->item.pszText[0] = 0;
  const CEarthquake* quake = QuakeAt(info->item.lParam);
  if (!quake) return;
  const SharedString text = CellText(*quake, info->item.iSubItem);
  const std::u16string cell = text.GetText() ? text.GetText() : u"";
  // One place is kept for the closing zero: a buffer of 260 takes at most 259 characters, and
  // longer texts are cut.
  const size_t n = std::min(cell.size(), (size_t)info->item.cchTextMax - 1);
  std::copy(cell.begin(), cell.begin() + (ptrdiff_t)n, info->item.pszText);
  info->item.pszText[n] = 0;
}

void CNVConsoleViewEarthquakeList::Activate(HINSTANCE, HWND parent, HDC dc, const RECT& view, int state) {
  CreateList(parent, dc, view);
  // Makes the next GenerateCache place the list afresh and refill it.
  SetDirty(true, -2);
  if (m_hList) {
    ShowWindow(m_hList, SW_SHOW);
    SetFocus(m_hList);
    // Here the state is the row to select. A list just created has no rows yet, so this has no
    // effect on it, and the selection is made by FillRows during GenerateCache.
    if (state >= 0 && state < (int)SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0)) SelectRow(state);
  }
  m_bTracking = false;
}

// Destroys the window instead of merely hiding it, so CreateList starts over at the next
// activation. Clearing m_hList makes a second call harmless, such as the destructor's after a
// normal deactivation.
void CNVConsoleViewEarthquakeList::Deactivate(int) {
  if (!m_hList) return;
  ShowWindow(m_hList, SW_HIDE);
  m_Font.Release();
  // A child window is destroyed along with its parent, so the handle may no longer name a window.
  if (IsWindow(m_hList)) DestroyWindow(m_hList);
  m_Subclass.Detach();
  m_hList = nullptr;
}

// Nothing to draw here: the list is a child window that paints itself.
void CNVConsoleViewEarthquakeList::Paint(HINSTANCE, HWND, HDC, const RECT&, int) {}

// Brings the list window up to date, as there is no picture to cache. It moves and empties the
// list if the size changed or the view is dirty, loads the quakes, then refills the rows if their
// number differs from the number of quakes.
void CNVConsoleViewEarthquakeList::GenerateCache(HINSTANCE, HWND, HDC, const RECT& view, int* state, bool,
                                                 CWeatherForecast**, int, CTouchTargetList*) {
  CCacheLock lock(this);
  if (HasCacheSizeChanged(this, view) || m_bDirty) {
    if (m_hList) MoveWindow(m_hList, view.left, view.top, view.right - view.left, view.bottom - view.top, TRUE);
    // ResetCache takes the cache lock again while this method holds it, so the lock must allow
    // nesting within a thread.
    ResetCache(-1);
    StoreCacheSize(this, view);
  }
  WaitCursorGuard cursor(true);
  (void)EarthquakeList().LoadFromRegistry();
  if (!m_hList) return;
  // A list just emptied has 0 rows and is refilled as soon as there are quakes. If the counts
  // agree, the rows stay, along with the user's sort order and selection.
  if ((int)SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0) != EarthquakeList().GetCount()) {
    FillRows(state ? *state : 0);
  }
  SetDirty(false, -2);
  InvalidateRect(m_hList, nullptr, FALSE);
}

// Gets the quake index stored with a row. On false, *data is left untouched, so callers must check
// the result before using it.
bool CNVConsoleViewEarthquakeList::ReadRowData(int row, LPARAM* data) const {
  if (!m_hList || row < 0) return false;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(m_hList, LVM_GETITEMW, 0, (LPARAM)&item)) return false;
  *data = item.lParam;
  return true;
}

// Asks the main window to show the quake on the map. The message is posted, not sent, so the
// list's own notification handler can return before the view changes. A message number of 0 posts
// nothing.
void CNVConsoleViewEarthquakeList::PostShowOnMap(HWND window, LPARAM quake) {
  if (m_NV_Msg_LocationAndSelectedTabChanged == 0) return;
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255),
               (LPARAM)PackState((int)quake, 0));
}

// The list passes the stored quake indexes of two rows, plus the key made in OnNotify: the column
// plus one, negative for descending. Plus one is needed because column 0 could not carry a sign.
// INT32_MIN is refused since it has no positive counterpart in 32 bits.
int CALLBACK CNVConsoleViewEarthquakeList::CompareRows(LPARAM a, LPARAM b, LPARAM key) {
  if (a == b || key == 0 || key == (LPARAM)INT32_MIN) return 0;
  const CEarthquake* qa = QuakeAt(a);
  const CEarthquake* qb = QuakeAt(b);
  if (!qa || !qb) return 0;
  int order = 0;
  switch (key < 0 ? -key : key) {
    case 1:
    // Date and time both sort by the full moment, so the time column does not order quakes by time
    // of day alone.
    case 2: order = Order(DiffMinutes(&qa->m_Time, &qb->m_Time), 0.0f); break;
    case 3: order = Order(qa->m_Magnitude, qb->m_Magnitude); break;
    // Compares character codes, not the alphabet of the user's language, so capitals come before
    // small letters.
    case 4: order = Order(std::u16string(qa->m_Place.GetText()).compare(qb->m_Place.GetText()), 0); break;
    case 5: order = Order(qa->m_Depth, qb->m_Depth); break;
    case 6: order = Order(qa->m_Longitude, qb->m_Longitude); break;
    case 7: order = Order(qa->m_Latitude, qb->m_Latitude); break;
    default: return 0;
  }
  return key < 0 ? -order : order;
}

// Handles three notifications from the list: a request for a cell's text, a tap on a row and a tap
// on a column header. Others return 0.
LRESULT CNVConsoleViewEarthquakeList::OnNotify(int, HWND mainWindow, LPARAM lParam) {
  const NMHDR* header = (const NMHDR*)lParam;
  if (!header) return 0;
  if (header->code == LVN_GETDISPINFOW) {
    SupplyRowText((NMLVDISPINFOW*)lParam);
    return 0;
  }
  if (header->code == LVN_ITEMACTIVATE) {
    const NMITEMACTIVATE* activate = (const NMITEMACTIVATE*)lParam;
    LPARAM quake = 0;
    // An activation without a row has a negative item number, which ReadRowData turns away.
    if (ReadRowData(activate->iItem, &quake)) PostShowOnMap(mainWindow, quake);
    return 1;
  }
  if (header->code == LVN_COLUMNCLICK) {
    const NMLISTVIEW* click = (const NMLISTVIEW*)lParam;
    if (click->iSubItem == m_nSortColumn) {
      m_bSortAscending = !m_bSortAscending;
    } else {
      m_nSortColumn = click->iSubItem;
      // A newly chosen column starts in descending order, so the first tap on the magnitude header
      // puts the strongest quakes on top. A second tap reverses it.
      m_bSortAscending = false;
    }
    // The magnitude column, number 2, gives 3 when ascending and -3 when descending.
    const LPARAM key = m_bSortAscending ? m_nSortColumn + 1 : -(m_nSortColumn + 1);
    if (m_hList) SendMessageW(m_hList, LVM_SORTITEMS, (WPARAM)key, (LPARAM)&CompareRows);
    return 0;
  }
  return 0;
}

void CNVConsoleViewEarthquakeList::PressListKey(int key) { m_Subclass.PressListKey(key); }

// The key is passed on to the list, which moves its own selection. It is reported as handled even
// if the list is already at its end.
bool CNVConsoleViewEarthquakeList::OnKeyUp(int*, int) {
  PressListKey(VK_UP);
  return true;
}

bool CNVConsoleViewEarthquakeList::OnKeyDown(int*, int) {
  PressListKey(VK_DOWN);
  return true;
}

bool CNVConsoleViewEarthquakeList::OnAction(HWND window, int*) {
  if (m_NV_Msg_LocationAndSelectedTabChanged != 0 && m_hList) {
    // The mark is -1 when no row was chosen, and ReadRowData then returns false, so nothing is
    // posted.
    const int row = (int)SendMessageW(m_hList, LVM_GETSELECTIONMARK, 0, 0);
    LPARAM quake = 0;
    if (ReadRowData(row, &quake)) PostShowOnMap(window, quake);
  }
  return true;
}
