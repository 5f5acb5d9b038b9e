// The map overview's rows, columns and taps; the list pattern does the list's life and caching.
#include "console/views/overview/NVConsoleViewMapOverview.h"

#include <algorithm>

#include "core/base/FileHelpers.h"
#include "core/base/LanguageLibrary.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/locations/LocationListLock.h"
#include "core/locations/MapImage.h"
#include "core/locations/WeatherForecast.h"
#include "core/settings/BaseOptions.h"
#include "core/signalling/AutoLock.h"
#include "core/signalling/Signalling.h"
#include "core/time/Calendar.h"
#include "nvtexts/TextNames.h"

namespace {
constexpr int kIcon = 127;
// RowText treats an image time with an earlier year, such as a zeroed stamp, as no download and
// shows the name alone.
constexpr WORD kFirstDownloadYear = 2007;
}  // namespace

CNVConsoleViewMapOverview::CNVConsoleViewMapOverview() : m_nTextColumnWidth(0), m_nMapColumns(0) {}

CNVConsoleViewMapOverview::~CNVConsoleViewMapOverview() = default;

// A location loaded again may bring other maps and another time of its images: its row (and
// the columns of the maps) are made anew from what is stored now.
void CNVConsoleViewMapOverview::SetDirty(bool dirty, int reason) {
  // Four of the negative reasons make the whole view dirty. A reason of zero or more is a
  // location's index and outdates the rows; other negative values change nothing.
  if (!dirty) {
    m_bDirty = false;
  } else if (reason == -7 || reason == -6 || reason == -2 || reason == -1) {
    m_bDirty = true;
  } else if (reason >= 0) {
    MarkRowsOutdated();
  }
}

bool CNVConsoleViewMapOverview::GetHeading(int, CNVConsoleHeading& heading) {
  heading.title = LoadLanguageString(kTextMapsRadar, u"Maps");
  heading.subtitle.Set(u"");
  heading.leftIconIndex = kIcon;
  heading.rightIconIndex = -1;
  heading.redrawEachMinute = false;
  return true;
}

bool CNVConsoleViewMapOverview::GetTitle(SharedString& title) {
  title = LoadLanguageString(kTextMapOverview, u"Map overview");
  return true;
}

bool CNVConsoleViewMapOverview::GetIconIndex(int& icon) {
  icon = kIcon;
  return true;
}

bool CNVConsoleViewMapOverview::GetTabImageName(SharedString& name) {
  name.Set(u"mapgrid_tab");
  return true;
}

bool CNVConsoleViewMapOverview::IsLocationIndependent() { return true; }
bool CNVConsoleViewMapOverview::ShowsLocationMenu() { return false; }

// Takes no lock itself: the callers in this file hold CLocationListLock, both for this test and
// for what they then do with the location. An index without a location does not count, so a true
// result also tells them that GetLocation gave a pointer.
bool CNVConsoleViewMapOverview::CountsAsEnabled(int index) {
  CWeatherForecast* location = GetLocation(index);
  return location && (location->m_Enabled || index == GetHomeCityIndex());
}

// IsAvailable calls this with the list's lock already held, so the lock must allow the same thread
// to enter it again.
int CNVConsoleViewMapOverview::MaxEnabledMaps() {
  CLocationListLock lock;
  int most = 0;
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (CountsAsEnabled(i)) most = std::max(most, GetLocation(i)->CountEnabledMaps());
  }
  return most;
}

// The argument is ignored, since the view spans all locations. It takes two counted locations and
// at least one enabled map among them: one location with five maps is not enough.
bool CNVConsoleViewMapOverview::IsAvailable(CWeatherForecast*) {
  CLocationListLock lock;
  int enabled = 0;
  for (int i = 0; i < GetLocationCount(); ++i) enabled += CountsAsEnabled(i);
  return enabled >= 2 && MaxEnabledMaps() > 0;
}

DWORD CNVConsoleViewMapOverview::GetListStyle() const {
  return NV_LIST_VIEW_STYLE | LVS_NOCOLUMNHEADER;
}

// A single tap on a thumbnail opens its map, so the list activates a row on the tap.
DWORD CNVConsoleViewMapOverview::GetListExStyle() const {
  return LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE;
}

void CNVConsoleViewMapOverview::GenerateCache(HINSTANCE instance, HWND window, HDC, const RECT& view, int*, bool,
                                              CWeatherForecast** locations, int count, CTouchTargetList*) {
  if (!locations || count < 1 || !locations[0]) return;
  CCacheLock lock(this);
  // The list pattern follows one location; this view follows them all through the list.
  FillList(instance, window, view, locations[0], 0);
}

// A row stores the location's list index, not a pointer. Drawing, taps and the action key look the
// location up again under the lock and check it for null, so a row never holds on to a location
// object.
void CNVConsoleViewMapOverview::CollectRows(std::vector<LPARAM>& rows) {
  CLocationListLock lock;
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (CountsAsEnabled(i)) rows.push_back((LPARAM)i);
  }
}

SharedString CNVConsoleViewMapOverview::RowText(CWeatherForecast& location) {
  SharedString text = location.m_CityName;
  const SYSTEMTIME& stamp = location.m_ImageTimeStamp;
  if (location.CountEnabledMaps() > 0 && stamp.wYear >= kFirstDownloadYear) {
    WCHAR when[64] = {0};
    FormatRelativeDateUtc(&stamp, when, 64, 10);
    text.Format(u"%s\n%s\n%s", location.m_CityName.GetText(), LoadLanguageString(kTextImagesOf, u"").GetText(), when);
  }
  return text;
}

// Column 0 holds the text and columns 1 to m_nMapColumns the pictures, so the number of maps is
// capped one below the list's column count.
int CNVConsoleViewMapOverview::LayOutColumns(HDC dc, int) {
  m_nMapColumns = std::min(MaxEnabledMaps(), NV_LIST_COLUMN_COUNT - 1);
  int widest = 0;
  {
    CLocationListLock lock;
    for (int i = 0; i < GetLocationCount(); ++i) {
      if (!CountsAsEnabled(i)) continue;
      const SharedString text = RowText(*GetLocation(i));
      RECT measured{0, 0, 0, 0};
      // DT_CALCRECT measures without drawing. Without a DC the width stays 0 and the text column
      // shrinks to its margin.
      if (dc) (void)DrawTextW(dc, text.GetText(), -1, &measured, DT_CALCRECT);
      widest = std::max(widest, (int)(measured.right - measured.left));
    }
  }
  // The text gets at most a third of the view: at a width of 900 and a widest text of 400 it is
  // 300 plus the margin. DrawRow breaks longer lines at words.
  m_nTextColumnWidth = std::min(m_nCacheWidth / 3, widest) + ScaleX(20);
  SetColumn(0, m_nTextColumnWidth, u"");
  // DrawRow steps from picture to picture by this same width. Change both together, or the column
  // reported for a tap no longer matches the picture under it.
  const int thumb = BaseOptions().m_ThumbnailSize + ScaleX(4);
  for (int c = 1; c < m_nMapColumns; ++c) SetColumn(c, thumb, u"");
  if (m_nMapColumns > 0) SetColumn(m_nMapColumns, LastColumnWidth(thumb), u"");
  // Every laid-out column keeps its width: the list finds the row under a tap only within its
  // columns. The user cannot drag them (OnNotify).
  return m_nMapColumns + 1;
}

// The last column takes what the others leave of the view, so a row (its selection, its
// separator, its taps) spans the list at any screen size; it keeps its own width when the
// columns already reach past the view.
int CNVConsoleViewMapOverview::LastColumnWidth(int thumb) const {
  // With a view of 1000, a text column of 320, three maps of 104 and a scroll bar of 20, the
  // earlier columns take 320 + 2 * 104 = 528 and the last one gets 1000 - 20 - 528 = 452.
  const int earlier = m_nTextColumnWidth + (m_nMapColumns - 1) * thumb;
  const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  const int rest = m_nCacheWidth - scrollBar - earlier;
  // The test uses the bare thumbnail size, without the gap, so the rest can be slightly less than
  // thumb; the maximum then keeps the full column width.
  if (scrollBar + BaseOptions().m_ThumbnailSize + earlier < m_nCacheWidth)
    return std::max(thumb, rest);
  return thumb;
}

// The proposed height is ignored. The row fits the thumbnail with its gap or three lines of text,
// the number RowText produces with a date, whichever is higher.
int CNVConsoleViewMapOverview::AdjustRowHeight(int) {
  const int fromFont = m_Font.GetFont() ? 3 * m_Font.GetSize() + ScaleY(15) : 3 * ScaleY(13);
  return std::max(BaseOptions().m_ThumbnailSize + ScaleY(4), fromFont);
}

void CNVConsoleViewMapOverview::DrawRow(HDC dc, int row, const RECT& rect, bool, UINT) {
  CLocationListLock lock;
  const int index = (int)GetRowData(row);
  CWeatherForecast* location = GetLocation(index);
  if (!location) return;
  RECT text{rect.left, rect.top, rect.left + m_nTextColumnWidth, rect.bottom};
  const SharedString words = RowText(*location);
  RECT measured = text;
  (void)DrawTextW(dc, words.GetText(), -1, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
  // Centres the text block by its measured height: 60 in a row of 120 starts 30 down. Text higher
  // than the row starts at the top edge instead of above it.
  text.top += std::max(0, (int)((rect.bottom - rect.top) - (measured.bottom - measured.top)) / 2);
  DrawTextW(dc, words.GetText(), -1, &text, DT_CENTER | DT_WORDBREAK);
  const int size = BaseOptions().m_ThumbnailSize;
  const int y = rect.top + (rect.bottom - rect.top - size) / 2;
  SharedString combined;
  location->GetThumbnailFileName(combined, DataPaths().m_CachePath.GetText());
  // One stored picture can stand for the whole row of thumbnails. If its name is empty, the file
  // is absent or drawing it fails, the maps are drawn one by one below.
  if (!combined.IsEmpty() && FileExists(combined.GetText()) &&
      DrawImageFileAt(dc, text.right, y, combined.GetText(), true, 0)) {
    return;
  }
  int x = rect.left + m_nTextColumnWidth;
  for (int m = 0; m < location->GetMapCount(); ++m) {
    // A disabled map takes no space, so column n shows the nth enabled map. An enabled one moves x
    // on even if nothing could be drawn, which keeps later pictures in their columns.
    if (!location->IsMapEnabled(m)) continue;
    if (CMapImage* map = location->GetMap(m)) (void)map->DrawThumbnail(dc, x, y, DataPaths().m_CachePath.GetText());
    x += size + ScaleX(4);
  }
}

// Expects the caller to hold the list's lock. The message is posted, not sent, so this returns
// without waiting for the window to handle it.
void CNVConsoleViewMapOverview::PostShow(HWND window, int index, int column) {
  CWeatherForecast* location = GetLocation(index);
  if (!location || m_NV_Msg_LocationAndSelectedTabChanged == 0) return;
  if (location->CountEnabledMaps() == 0) {
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_CUSTOM, index), 0);
  } else {
    // The picture's position counts enabled maps from 0: a tap in column 3 sends 2, and a tap on
    // the text column sends -1.
    PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_MAPS, index),
                 (LPARAM)(column - 1));
  }
}

LRESULT CNVConsoleViewMapOverview::OnNotify(int state, HWND mainWindow, LPARAM lParam) {
  const auto* header = (const NMHDR*)lParam;
  if (!header || !m_hList) return 0;
  // Columns cannot be resized by dragging.
  if (header->code == HDN_ITEMCHANGINGW || header->code == HDN_ITEMCHANGINGA) return m_bLayingOut ? 0 : 1;
  if (header->code == LVN_ITEMACTIVATE) {
    const auto* activate = (const NMITEMACTIVATE*)lParam;
    CLocationListLock lock;
    // An activation can arrive without an item, as -1; it counts as handled but opens nothing.
    if (activate->iItem >= 0) PostShow(mainWindow, (int)GetRowData(activate->iItem), activate->iSubItem);
    return 1;
  }
  return CNVConsoleListView::OnNotify(state, mainWindow, lParam);
}

bool CNVConsoleViewMapOverview::OnAction(HWND window, int*) {
  if (m_NV_Msg_LocationAndSelectedTabChanged == 0 || !m_hList) return false;
  // The selection mark is -1 when there is none. For a valid row the message carries 0, the value
  // a tap on the first picture sends.
  const int row = (int)SendMessageW(m_hList, LVM_GETSELECTIONMARK, 0, 0);
  if (row < 0) return false;
  CLocationListLock lock;
  const int index = (int)GetRowData(row);
  if (!GetLocation(index)) return false;
  PostMessageW(window, m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_MAPS, index), 0);
  return true;
}
