// The shared owner-drawn list pattern of the console's list views (see the header): the list's
// life with its view, the subclass procedure that gives keys and the stylus to the view and the
// main window, and the per-row bitmap caches that make scrolling and selection cheap.
#include "console/views/lists/NVConsoleListView.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/records/ConsoleSettings.h"
#include "console/views/ConsoleViewDrawing.h"
#include "core/drawing/FontHolder.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/IconSet.h"
#include "core/icons/NimbovaOptionsIcons.h"
#include "core/locations/WeatherForecast.h"
#include "core/signalling/AutoLock.h"
#include "platform/window/scrollbar.h"
#include "platform/window/window.h"

namespace {

// The list's font, and the rows' own font while they are painted.
constexpr float kListFontSize = -8;
constexpr float kRowFontSize = -9;
constexpr int kFontWeight = 400;
// No row bitmap has been painted for a selected look yet.
constexpr UINT kNoState = 0xFFFFFFFFu;
// What makes the list measure its rows again without moving it.
constexpr UINT kRemeasureFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

void CreateListFont(CFontHolder& font) {
  // Made without a DC: the font only goes to the list, and a holder bound to a DC that is
  // released at once would select its old font back into a DC that is gone.
  font.Create(nullptr, kListFontSize, kFontWeight, nullptr, 0, false, false);
}

template <typename T>
std::unique_ptr<T[]> NewArray(int count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[(size_t)count]());
}

}  // namespace

CNVConsoleListView::CNVConsoleListView()
    : m_nRowCache(0),
      m_bLayingOut(false),
      m_nLayoutMode(-1),
      m_nResizableColumns(0),
      m_hInstance(nullptr),
      m_hParent(nullptr) {}

CNVConsoleListView::~CNVConsoleListView() {
  CNVConsoleListView::ResetCache(-1);
  DestroyList();
}

// ---- The list's life ----

void CNVConsoleListView::Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int) {
  m_hInstance = instance;
  m_hParent = parent;
  CreateList(instance, parent, dc, view);
  SetDirty(true, -2);
  if (m_hList) {
    ShowWindow(m_hList, SW_SHOW);
    SetFocus(m_hList);
  }
  m_bTracking = false;
}

void CNVConsoleListView::Deactivate(int) { DestroyList(); }

void CNVConsoleListView::CreateList(HINSTANCE instance, HWND parent, HDC, const RECT& view) {
  CLocationListLock listLock;
  if (!m_pLocation || m_hList) return;
  HWND list = CreateWindowExW(0, WC_LISTVIEW, u"", GetListStyle(), view.left, view.top,
                              view.right - view.left, view.bottom - view.top, parent, nullptr,
                              instance, nullptr);
  if (!list) return;
  m_hParent = parent;
  m_hInstance = instance;
  m_Subclass.Attach(list, this, [this](HWND painted) { PaintEmptyList(painted); });
  m_hList = list;
  if (!m_Font.GetFont()) CreateListFont(m_Font);
  SendMessageW(list, WM_SETFONT, (WPARAM)m_Font.GetFont(), TRUE);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, GetListExStyle(), GetListExStyle());
  for (int column = 0; column < GetColumnCount(); ++column) {
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = LVCFMT_LEFT;
    info.cx = 0;
    info.pszText = const_cast<LPWSTR>(u"");
    info.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, (WPARAM)column, (LPARAM)&info);
  }
  SetFocus(list);
}

void CNVConsoleListView::DestroyList() {
  if (!m_hList) return;
  HWND list = m_hList;
  ShowWindow(list, SW_HIDE);
  // The window goes before its font, so that nothing paints with a deleted font.
  if (IsWindow(list)) DestroyWindow(list);
  m_Font.Release();
  m_Subclass.Detach();
  m_hList = nullptr;
}

void CNVConsoleListView::IconSetChanged() {
  DestroyList();
  ResetCache(-1);
}

// ---- Caches ----

void CNVConsoleListView::ResetCache(int reason) {
  SetDirty(true, reason);
  if (!IsDirty()) return;
  CCacheLock lock(this);
  if (m_hList) SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
  m_nLayoutMode = -1;
  FreeRowCaches();
}

void CNVConsoleListView::ReleaseCache() {
  CCacheLock lock(this);
  FreeRowCaches();
}

void CNVConsoleListView::FreeRowCaches() {
  CCacheLock lock(this);
  m_ppRowNormal.reset();
  m_ppRowSelected.reset();
  m_pRowState.reset();
  m_nRowCache = 0;
}

void CNVConsoleListView::Paint(HINSTANCE, HWND, HDC dc, const RECT& view, int) {
  // With a list, the list's own painting says it (PaintEmptyList).
  if (m_hList || !dc) return;
  FillRect(dc, &view, (HBRUSH)GetStockObject(WHITE_BRUSH));
  DrawNoDataLine(dc, view, NoDataReason());
}

void CNVConsoleListView::PaintEmptyList(HWND list) {
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0) return;
  RECT client{};
  GetClientRect(list, &client);
  HDC dc = GetDC(list);
  if (!dc) return;
  DrawNoDataLine(dc, client, NoDataReason());
  ReleaseDC(list, dc);
}

void CNVConsoleListView::Refresh(int state, HWND window, const RECT* area, bool erase) {
  CNVConsoleView::Refresh(state, window, area, erase);
  if (!m_hList) return;
  if (!area || !window) {
    InvalidateRect(m_hList, nullptr, FALSE);
    return;
  }
  // The area is the window's; the list lies elsewhere in it.
  RECT inList = *area;
  MapWindowPoints(window, m_hList, (LPPOINT)&inList, 2);
  InvalidateRect(m_hList, &inList, FALSE);
}

// ---- Filling the list ----

void CNVConsoleListView::FillList(HINSTANCE instance, HWND window, const RECT& view,
                                  CWeatherForecast* location, int mode) {
  CCacheLock lock(this);
  if (location != m_pLocation) {
    ResetCache(-1);
    m_pLocation = location;
  }
  if (HasCacheSizeChanged(this, view) || IsDirty()) {
    ResetCache(-1);
    StoreCacheSize(this, view);
    if (m_hList) {
      MoveWindow(m_hList, view.left, view.top, view.right - view.left, view.bottom - view.top,
                 TRUE);
    }
  }
  if (mode != GetDisplayMode()) {
    SetDisplayMode(mode);
    if (m_hList) {
      FreeRowCaches();
      SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
      // A mode has columns of its own: one scrolled sideways in the last mode would open with
      // its first columns (the names or dates the rows are read by) off screen.
      SendMessageW(m_hList, WM_HSCROLL, SB_LEFT, 0);
      LayOutListColumns(GetDisplayMode());
      RECT at{};
      GetWindowRect(m_hList, &at);
      WINDOWPOS position{};
      position.hwnd = m_hList;
      position.cx = at.right - at.left;
      position.cy = at.bottom - at.top;
      position.flags = kRemeasureFlags;
      SendMessageW(m_hList, WM_WINDOWPOSCHANGED, 0, (LPARAM)&position);
    }
    SetDirty(true, -2);
  }
  if (IsDirty()) {
    m_bRowsOutdated = false;
    FillRows(instance, window, view);
  } else if (m_bRowsOutdated.exchange(false)) {
    RenewRows(instance, window, view);
  }
}

void CNVConsoleListView::RenewRows(HINSTANCE instance, HWND window, const RECT& view) {
  std::vector<LPARAM> rows;
  CollectRows(rows);
  if (!m_hList || !HoldsRows(rows)) {
    ResetCache(-1);
    FillRows(instance, window, view);
    return;
  }
  FreeRowCaches();
  // Column widths follow what the rows show (names, local times, the maps a location has).
  LayOutListColumns(GetDisplayMode());
  SortAgain();
}

bool CNVConsoleListView::HoldsRows(std::vector<LPARAM> rows) const {
  const int items = (int)SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0);
  if (items != (int)rows.size()) return false;
  std::vector<LPARAM> held;
  for (int row = 0; row < items; ++row) held.push_back(GetRowData(row));
  std::sort(held.begin(), held.end());
  std::sort(rows.begin(), rows.end());
  return held == rows;
}

void CNVConsoleListView::FillRows(HINSTANCE instance, HWND window, const RECT& view) {
  WaitCursorGuard cursor(true);
  std::vector<LPARAM> rows;
  CollectRows(rows);
  if (!m_hList) CreateList(instance, window, nullptr, view);
  if (m_hList && SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0) != (LRESULT)rows.size()) {
    if (SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0) > 0) FreeRowCaches();
    // Each row would otherwise redraw the list (its scroll bar) as it comes.
    SendMessageW(m_hList, WM_SETREDRAW, FALSE, 0);
    SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
    for (size_t row = 0; row < rows.size(); ++row) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = (int)row;
      item.pszText = const_cast<LPWSTR>(u"Test");
      item.lParam = rows[row];
      SendMessageW(m_hList, LVM_INSERTITEMW, 0, (LPARAM)&item);
    }
    LayOutListColumns(GetDisplayMode());
    SendMessageW(m_hList, WM_SETREDRAW, TRUE, 0);
  } else if (m_hList) {
    // A list made without rows (no data yet) still shows its mode's columns, as one emptied of
    // its rows does.
    if (m_nLayoutMode != GetDisplayMode()) LayOutListColumns(GetDisplayMode());
    // The same number of rows may be other records: each item takes its row's data again, so
    // that no item keeps what the view has let go of.
    CCacheLock lock(this);
    for (size_t row = 0; row < rows.size(); ++row) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = (int)row;
      item.lParam = rows[row];
      SendMessageW(m_hList, LVM_SETITEMW, 0, (LPARAM)&item);
    }
  }
  SetDirty(false, -2);
}

void CNVConsoleListView::LayOutListColumns(int mode) {
  CCacheLock lock(this);
  m_bLayingOut = true;
  HDC dc = m_hList ? GetDC(m_hList) : nullptr;
  CFontHolder font;
  if (dc) font.Create(dc, kListFontSize, kFontWeight, nullptr, 0, false, false);
  int laidOut = LayOutColumns(dc, mode);
  if (laidOut < 0) laidOut = 0;
  if (laidOut > GetColumnCount()) laidOut = GetColumnCount();
  for (int column = laidOut; column < GetColumnCount(); ++column) SetColumn(column, 0, u"");
  font.Release();
  if (dc) ReleaseDC(m_hList, dc);
  m_nResizableColumns = laidOut;
  m_bLayingOut = false;
  m_nLayoutMode = mode;
  if (m_hList) InvalidateRect(m_hList, nullptr, TRUE);
}

void CNVConsoleListView::SetColumn(int column, int width, LPCWSTR header, int format) {
  if (!m_hList) return;
  LVCOLUMNW info{};
  info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  info.fmt = format;
  info.cx = width;
  info.pszText = const_cast<LPWSTR>(header ? header : u"");
  SendMessageW(m_hList, LVM_SETCOLUMNW, (WPARAM)column, (LPARAM)&info);
}

LPARAM CNVConsoleListView::GetRowData(int row) const {
  if (!m_hList || row < 0) return 0;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return SendMessageW(m_hList, LVM_GETITEMW, 0, (LPARAM)&item) ? item.lParam : 0;
}

// ---- Owner drawing ----

LRESULT CNVConsoleListView::OnMeasureItem(int, HWND, LPARAM lParam) {
  auto* measure = (MEASUREITEMSTRUCT*)lParam;
  if (!measure || measure->CtlType != ODT_LISTVIEW) return 0;
  const CIconSet* icons = CNimbovaOptionsIcons::GetIconSet(ConsoleSettings().m_nSelectedIcons);
  int height = (icons ? icons->GetSize() : 0) + ScaleY(5);
  if (!m_Font.GetFont() && m_hList) {
    CreateListFont(m_Font);
    SendMessageW(m_hList, WM_SETFONT, (WPARAM)m_Font.GetFont(), TRUE);
  }
  const double minimum =
      m_Font.GetFont() ? ScaleY(9) + 3.2 * m_Font.GetSize() : 3.2 * ScaleY(8) + ScaleY(9);
  if (height < minimum) height = (int)minimum;
  height = AdjustRowHeight(height);
  m_nRowHeight = height;
  measure->itemHeight = (UINT)height;
  return 1;
}

bool CNVConsoleListView::EnsureRowArrays(int items) {
  if (items != m_nRowCache) {
    FreeRowCaches();
    m_nRowCache = items;
  }
  if (!m_ppRowNormal) m_ppRowNormal = NewArray<std::unique_ptr<TMyHdc>>(m_nRowCache);
  if (!m_ppRowSelected) m_ppRowSelected = NewArray<std::unique_ptr<TMyHdc>>(m_nRowCache);
  if (!m_pRowState) {
    m_pRowState = NewArray<UINT>(m_nRowCache);
    if (m_pRowState) {
      for (int row = 0; row < m_nRowCache; ++row) m_pRowState[row] = kNoState;
    }
  }
  return m_ppRowNormal && m_ppRowSelected && m_pRowState;
}

LRESULT CNVConsoleListView::OnDrawItem(int, HWND, LPARAM lParam) {
  const auto* draw = (const DRAWITEMSTRUCT*)lParam;
  if (!draw || draw->CtlType != ODT_LISTVIEW) return 0;
  if (draw->itemAction != ODA_DRAWENTIRE && draw->itemAction != ODA_SELECT) return 1;
  CCacheLock lock(this);
  if (!m_pLocation || !m_hList || draw->hwndItem != m_hList) return 1;
  if (!m_Font.GetFont()) {
    CreateListFont(m_Font);
    SendMessageW(m_hList, WM_SETFONT, (WPARAM)m_Font.GetFont(), TRUE);
  }
  const int items = (int)SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0);
  if (!EnsureRowArrays(items)) return 1;
  const int row = (int)draw->itemID;
  if (row < 0 || row >= m_nRowCache) return 1;
  const UINT state = draw->itemState;
  std::unique_ptr<TMyHdc>& slot = state != 0 ? m_ppRowSelected[row] : m_ppRowNormal[row];
  // A selected-look bitmap shows one whole state (selected, focused, ...): another state paints
  // the row afresh, so a highlight is never taken from a state the row no longer has.
  if (state != 0 && m_pRowState[row] != state) slot.reset();
  if (!slot && m_nLayoutMode == GetDisplayMode() && !m_bLayingOut) {
    slot = PaintRow(draw->hDC, row, draw->rcItem, state);
    if (slot && state != 0) m_pRowState[row] = state;
  }
  if (slot) {
    BitBlt(draw->hDC, draw->rcItem.left, draw->rcItem.top, slot->GetWidth(), slot->GetHeight(),
           slot->GetDC(), 0, 0, SRCCOPY);
  }
  return 1;
}

std::unique_ptr<TMyHdc> CNVConsoleListView::PaintRow(HDC reference, int row, const RECT& item,
                                                     UINT state) {
  CLocationListLock listLock;
  const int width = item.right - item.left;
  const int height = item.bottom - item.top;
  if (width <= 0 || height <= 0) return nullptr;
  auto bitmap = std::make_unique<TMyHdc>();
  if (!bitmap->Init(reference, width, height, false, 0)) return nullptr;
  HDC dc = bitmap->GetDC();
  CFontHolder font(dc, kRowFontSize, kFontWeight, nullptr, 0, false, false);
  SetBkMode(dc, TRANSPARENT);
  const bool focused = (state & ODS_FOCUS) != 0;
  RECT background{0, 0, width, height - ScaleY(1)};
  FillRect(dc, &background, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  COLORREF previous =
      SetTextColor(dc, GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT content{0, 0, width, height - ScaleY(2)};
  DrawRow(dc, row, content, m_pLocation->IsDaytime(nullptr), state);
  DrawSeparatorLine(dc, height, 0, width, GetSysColor(COLOR_GRAYTEXT));
  SetTextColor(dc, previous);
  font.Release();
  return bitmap;
}

// ---- Notifications and sorting ----

LRESULT CNVConsoleListView::OnNotify(int, HWND, LPARAM lParam) {
  const auto* header = (const NMHDR*)lParam;
  if (!header || !m_hList) return 0;
  if (header->hwndFrom != m_hList && GetParent(header->hwndFrom) != m_hList) return 0;
  switch (header->code) {
    case HDN_ITEMCHANGEDW:
      if (!m_bLayingOut) {
        FreeRowCaches();
        InvalidateRect(m_hList, nullptr, FALSE);
      }
      return 0;
    case HDN_ITEMCHANGINGW:
    case HDN_ITEMCHANGINGA: {
      if (m_bLayingOut) return 0;
      const int column = ((const NMHEADERW*)lParam)->iItem;
      return (m_nResizableColumns < 1 || column >= m_nResizableColumns) ? 1 : 0;
    }
    case LVN_COLUMNCLICK:
      if (GetCompareFunction()) SortByColumn(((const NMLISTVIEW*)lParam)->iSubItem);
      return 0;
    default:
      return 0;
  }
}

void CNVConsoleListView::SortByColumn(int column) {
  PFNLVCOMPARE compare = GetCompareFunction();
  if (!compare || !m_hList || column < 0) return;
  CCacheLock lock(this);
  if (column == m_nSortColumn) {
    m_bSortAscending = !m_bSortAscending;
  } else {
    m_nSortColumn = column;
    m_bSortAscending = false;
  }
  SortAgain();
}

void CNVConsoleListView::SortAgain() {
  PFNLVCOMPARE compare = GetCompareFunction();
  if (!compare || !m_hList || m_nSortColumn < 0) return;
  CCacheLock lock(this);
  FreeRowCaches();
  const LPARAM parameter = m_bSortAscending ? m_nSortColumn + 1 : -(m_nSortColumn + 1);
  SendMessageW(m_hList, LVM_SORTITEMS, (WPARAM)parameter, (LPARAM)compare);
  InvalidateRect(m_hList, nullptr, FALSE);
}

// ---- Keys and the stylus ----

bool CNVConsoleListView::OnKeyUp(int*, int) {
  PressListKey(VK_UP);
  return true;
}

bool CNVConsoleListView::OnKeyDown(int*, int) {
  PressListKey(VK_DOWN);
  return true;
}

void CNVConsoleListView::PressListKey(int key) { m_Subclass.PressListKey(key); }
