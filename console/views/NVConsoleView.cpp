// The base behaviour of the console views' operations: what a view that replaces none of them
// does, the stylus tracking with drag-scrolling of a child list, the flick test and the turning
// of a flick into arrow keys or a change of location.
#include "console/views/NVConsoleView.h"

#include <cstdlib>

#include "core/records/ConsoleSettings.h"
#include "console/views/ListViewMessages.h"
#include "core/base/LanguageLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/locations/LocationList.h"
#include "core/signalling/Signalling.h"
#include "nvtexts/TextNames.h"
#include "platform/kernel/kernel.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"
#include "skin/objects/SkinMapsView.h"

namespace {

// Gives the view operations quiet defaults, and real behaviour for the no-data text, the dirty
// flag, side scrolling by key and the stylus. A press records its time and point, moves scroll the
// child list by the distance from the last point, and the flick test compares the end point with
// the start. These steps share the tracking fields, so the flick test has to run before a release
// or cancel clears m_bTracking. HandleFlick then turns the direction pair into posted messages.
// The free functions at the end translate between view types and list indexes, pack two numbers
// into one and compare sizes and points.
constexpr DWORD kFlickMilliseconds = 500;
// Taken before ScaleX is applied. A stroke has to go further than this, so at a scale of 1 a move
// of 20 is no flick and 21 is.
constexpr int kFlickDistance = 20;
constexpr int kKeyScrollStep = 180;
// What a view with nothing to show says.
constexpr UINT kNoDataTextId = kTextNoWeatherData;
// The size class of the no-data line: the list rows' text size.
constexpr float kNoDataFontSize = -9;

// Posted rather than sent, so the window handles the key from its queue after the current stylus
// message; down and up together make one whole press.
void PostKey(HWND window, int key) {
  PostMessageW(window, WM_KEYDOWN, (WPARAM)key, 0);
  PostMessageW(window, WM_KEYUP, (WPARAM)key, 0);
}

}  // namespace

// A new view starts dirty and with a cache size of 0 x 0, so HasCacheSizeChanged reports a change
// for a non-empty rectangle until StoreCacheSize has run.
CNVConsoleView::CNVConsoleView()
    : m_bDirty(true),
      m_nCacheWidth(0),
      m_nCacheHeight(0),
      m_bFullScreen(false),
      m_rcView{},
      m_hList(nullptr),
      m_nRowHeight(0),
      m_nSortColumn(-1),
      m_bSortAscending(false),
      m_bTracking(false),
      m_dwTrackStart(0),
      m_ptTrackStart{},
      m_ptTrackLast{},
      m_nLastKeyDirection(0),
      m_nViewIndex(-1),
      m_bExternalSkin(false) {
  InitializeCriticalSection(&m_csCache);
}

CNVConsoleView::~CNVConsoleView() {
  m_Font.Release();
  // No thread may still hold the section or wait for it at this point.
  DeleteCriticalSection(&m_csCache);
}

void CNVConsoleView::DrawNoDataLine(HDC dc, const RECT& area, const std::u16string& reason) const {
  if (!dc || area.right <= area.left || area.bottom <= area.top) return;
  const SharedString text = LoadLanguageString(kNoDataTextId, u"");
  if (text.IsEmpty()) return;
  CFontHolder font(dc, kNoDataFontSize, FW_NORMAL, nullptr, 0, false, false);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  // DrawTextW takes a rectangle it may change, so each call works on its own copy of the area.
  RECT line = area;
  DrawTextW(dc, text.GetText(), -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (!reason.empty()) {
    // Under the middle line, wrapped to the area.
    RECT below = area;
    // A full font size below the middle clears the lower half of the centred line: for an area
    // from 0 to 200 and a size of 12 the reason starts at 112.
    below.top = (area.top + area.bottom) / 2 + font.GetSize();
    DrawTextW(dc, reason.c_str(), -1, &below, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}

void CNVConsoleView::ResetCache(int) {}
void CNVConsoleView::OnLocationChanged(int, int) {}
void CNVConsoleView::ReleaseCache() {}
void CNVConsoleView::SaveState() {}
void CNVConsoleView::SetDirty(bool dirty, int) { m_bDirty = dirty; }

void CNVConsoleView::SetDirtyForLocation(bool dirty, int locationIndex,
                                         const CShownLocation& shown) {
  // Clearing does not look at the index, while the marking below only ever raises the flag and
  // leaves an earlier mark in place.
  if (!dirty) {
    m_bDirty = false;
    return;
  }
  const bool all = locationIndex == -5 || locationIndex == -2 || locationIndex == -1;
  // The index is looked up by code now: the list may have moved the location since it was shown.
  const int shownIndex = locationIndex >= 0 ? shown.IndexNow() : -1;
  // With the shown location now at index 3, a change of 3 marks the view and a change of 2 does
  // not; with shownIndex at -1 either one does.
  const bool ours = locationIndex >= 0 && (shownIndex < 0 || shownIndex == locationIndex);
  if (all || ours) m_bDirty = true;
}
bool CNVConsoleView::IsDirty() { return m_bDirty; }
// The base holds no pointer into a location, so the flag is enough here; a view that keeps one has
// to drop it in its override.
void CNVConsoleView::ForgetLocationObjects() { m_bDirty = true; }
bool CNVConsoleView::ShowsHeading(int) { return !m_bFullScreen; }
bool CNVConsoleView::GetTabImageName(SharedString&) { return false; }
bool CNVConsoleView::IsInSubView(int) { return false; }
bool CNVConsoleView::AddMenuItems(int, HMENU) { return false; }
bool CNVConsoleView::OnCommand(int, HWND, WPARAM, LPARAM) { return false; }
bool CNVConsoleView::ShowsCloseSoftKey(int) { return false; }
bool CNVConsoleView::AddOptionsMenuItems(int, HMENU) { return false; }
bool CNVConsoleView::OnOptionsCommand(int, HWND, WPARAM, LPARAM) { return false; }
bool CNVConsoleView::HasTextSizes(int) { return false; }
int CNVConsoleView::GetTextSize(int) { return 1; }
void CNVConsoleView::SetTextSize(int, int) {}
void CNVConsoleView::Activate(HINSTANCE, HWND, HDC, const RECT&, int) {}
void CNVConsoleView::Deactivate(int) {}

void CNVConsoleView::Refresh(int, HWND window, const RECT* area, bool erase) {
  // InvalidateRect with a null window would repaint every window, hence the test; a null area
  // stands for the whole client area.
  if (window) InvalidateRect(window, area, erase ? TRUE : FALSE);
}

LRESULT CNVConsoleView::OnNotify(int, HWND, LPARAM) { return 0; }
LRESULT CNVConsoleView::OnDrawItem(int, HWND, LPARAM) { return 0; }
LRESULT CNVConsoleView::OnMeasureItem(int, HWND, LPARAM) { return 0; }
bool CNVConsoleView::OnCommandNotify1(int, HWND, WPARAM, LPARAM) { return false; }
bool CNVConsoleView::OnCommandNotify2(int, HWND, WPARAM, LPARAM) { return false; }
void CNVConsoleView::OnMinuteChanged() {}
bool CNVConsoleView::OnKeyUp(int*, int) { return false; }
bool CNVConsoleView::OnKeyDown(int*, int) { return false; }

bool CNVConsoleView::OnKeyLeft(int*, int) {
  if (!m_hList) return false;
  // The message reads the wanted kind of rectangle from left before it writes its answer over it.
  RECT bounds{LVIR_BOUNDS, 0, 0, 0};
  // A left edge of 0 or more means the list already stands at its left end. When there is no
  // rectangle, as in an empty list, the scroll is sent anyway.
  if (SendMessageW(m_hList, LVM_GETITEMRECT, 0, (LPARAM)&bounds) && bounds.left >= 0) return false;
  SendMessageW(m_hList, LVM_SCROLL, (WPARAM)(-ScaleX(kKeyScrollStep)), 0);
  return true;
}

bool CNVConsoleView::OnKeyRight(int*, int) {
  if (!m_hList) return false;
  RECT bounds{LVIR_BOUNDS, 0, 0, 0};
  if (SendMessageW(m_hList, LVM_GETITEMRECT, 0, (LPARAM)&bounds)) {
    RECT window{};
    GetWindowRect(m_hList, &window);
    LRESULT items = SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0);
    // Rows count as equally high, so the first one's height times the item count tells whether a
    // vertical scroll bar takes some of the width.
    long rowsHeight = (long)(bounds.bottom - bounds.top) * (long)items;
    int reserved = rowsHeight > (window.bottom - window.top) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    // In a list 240 wide, rows ending at 230 fit without a scroll bar; a bar 13 wide brings the
    // need to 243, and the list scrolls.
    if (window.right - window.left >= bounds.right + reserved) return false;
  }
  return SendMessageW(m_hList, LVM_SCROLL, (WPARAM)ScaleX(kKeyScrollStep), 0) != 0;
}

bool CNVConsoleView::OnAction(HWND, int*) { return false; }
bool CNVConsoleView::OnNext(int*) { return false; }
bool CNVConsoleView::OnBack(int*) { return false; }
bool CNVConsoleView::ShowsDoneButton(int) { return false; }
bool CNVConsoleView::ShowsTabBar(int) { return true; }
bool CNVConsoleView::WantsContextMenu(int, int, int) { return false; }
HMENU CNVConsoleView::CreateContextMenu(int) { return nullptr; }
bool CNVConsoleView::OnContextCommand(HWND, int, int, int, int) { return false; }

// Press, move and end points must share one coordinate system. The message forms pass screen
// points, so a direct caller must not mix client points with them.
bool CNVConsoleView::LButtonDown(HWND, int x, int y, int*, bool*) {
  m_bTracking = true;
  m_ptTrackStart = POINT{x, y};
  m_ptTrackLast = m_ptTrackStart;
  m_dwTrackStart = GetTickCount();
  return true;
}

POINT CNVConsoleView::MessagePoint(HWND window, LPARAM lParam) {
  // The casts to short keep the sign: a low word of 0xFFFB becomes -5 and not 65531.
  POINT p{(LONG)(short)LOWORD(lParam), (LONG)(short)HIWORD(lParam)};
  ClientToScreen(window, &p);
  return p;
}

bool CNVConsoleView::OnLButtonDownMessage(HWND list, WPARAM, LPARAM lParam) {
  POINT p = MessagePoint(list, lParam);
  int state = 0;
  bool scratch = false;
  // The call is virtual, so a view's own LButtonDown is reached too; what it writes to state and
  // scratch is dropped.
  return LButtonDown(list, p.x, p.y, &state, &scratch);
}

// Ends the drag without a flick, since MouseMove and IsQuickStroke both ask for m_bTracking.
bool CNVConsoleView::CancelTracking() {
  m_bTracking = false;
  return true;
}

bool CNVConsoleView::LButtonUp(HWND, int, int, int*) {
  m_bTracking = false;
  return true;
}

bool CNVConsoleView::OnLButtonUpMessage(HWND list, WPARAM, LPARAM lParam) {
  POINT p = MessagePoint(list, lParam);
  int state = 0;
  return LButtonUp(list, p.x, p.y, &state);
}

bool CNVConsoleView::MouseMove(HWND, int x, int y, int*) {
  if (!m_bTracking || !m_hList) return false;
  // Last minus new: a stylus moving left gives a positive dx, which scrolls right, so the content
  // follows the stylus.
  int dx = m_ptTrackLast.x - x;
  int dy = m_ptTrackLast.y - y;
  m_ptTrackLast.x = x;
  SendMessageW(m_hList, LVM_SCROLL, (WPARAM)dx, 0);
  // Vertical scrolling goes by whole rows; smaller moves add up until they make one.
  if (std::abs(dy) >= m_nRowHeight) {
    // The last y moves on only here: with rows 20 high, three moves of 8 add up to 8, 16 and 24,
    // and the third scrolls by 24.
    m_ptTrackLast.y = y;
    SendMessageW(m_hList, LVM_SCROLL, 0, (LPARAM)dy);
  }
  return true;
}

bool CNVConsoleView::OnMouseMoveMessage(HWND list, WPARAM, LPARAM lParam) {
  POINT p = MessagePoint(list, lParam);
  int state = 0;
  return MouseMove(list, p.x, p.y, &state);
}

bool CNVConsoleView::AllowsFlick(int) { return true; }

bool CNVConsoleView::IsQuickStroke() const {
  // The unsigned subtraction stays right when GetTickCount wraps round to 0.
  return m_bTracking && (DWORD)(GetTickCount() - m_dwTrackStart) < kFlickMilliseconds;
}

bool CNVConsoleView::DetectFlick(int x, int y, int* dx, int* dy, int) {
  *dx = 0;
  *dy = 0;
  if (!IsQuickStroke()) return false;
  const int distance = ScaleX(kFlickDistance);
  int ddx = x - m_ptTrackStart.x;
  // With a scaled distance of 20, a stroke from x 100 to 60 gives ddx -40 and dx -1. Each axis is
  // judged by itself, so a slanting stroke can set both.
  if (std::abs(ddx) > distance) *dx = ddx > 0 ? 1 : -1;
  int ddy = y - m_ptTrackStart.y;
  if (std::abs(ddy) > distance) *dy = ddy > 0 ? 1 : -1;
  return *dx != 0 || *dy != 0;
}

bool CNVConsoleView::OnFlickMessage(HWND list, WPARAM, LPARAM lParam, int* dx, int* dy, int state) {
  *dx = 0;
  *dy = 0;
  if (!IsQuickStroke()) return false;
  POINT p = MessagePoint(list, lParam);
  return DetectFlick(p.x, p.y, dx, dy, state);
}

bool CNVConsoleView::HandleFlick(HWND window, int dx, int dy) {
  if (dx == 0 && dy == 0) return false;
  // A slanting stroke changes the location instead of pressing a key. A location-independent view
  // uses it up: the answer is true, but nothing is posted.
  if (dx != 0 && dy != 0) {
    if (!IsLocationIndependent()) {
      // A top-level window has no parent: the change then goes to the window itself, so that
      // the stroke is not lost.
      HWND parent = GetParent(window);
      // The first value lies beyond the location count (5 for 4 locations); the direction, 1 or
      // -1, travels in the second.
      PostLocalLocationChanged(parent ? parent : window, (WPARAM)(GetLocationCount() + 1),
                               (LPARAM)dx);
    }
    return true;
  }
  if (dy == 0) {
    // A stroke to the left asks for what lies on the right, hence the opposite arrow.
    PostKey(window, dx < 0 ? VK_RIGHT : VK_LEFT);
  } else {
    PostKey(window, dy < 0 ? VK_UP : VK_DOWN);
  }
  return true;
}

bool CNVConsoleView::OnHeadingTap(HWND, int, int, int) { return false; }
bool CNVConsoleView::IsLocationIndependent() { return false; }
bool CNVConsoleView::ShowsLocationMenu() { return true; }
bool CNVConsoleView::LocationMenuHasAllLocationsItem() { return true; }

// ---- The view list's type table and the packed view state ----

int g_ViewTypeIndex[NV_VIEW_TYPE_COUNT] = {-1, -1, -1, -1, -1, -1, -1};

// Map thumbnails of skins open the Maps view wherever the type table places it.
[[maybe_unused]] static const bool g_SkinMapsViewPointed =
    (g_SkinMapsViewIndex = &g_ViewTypeIndex[NV_VIEW_MAPS], true);

// With the first custom view at index 2 and m_nCustomViews at 3, number 2 gives 4, while number 3
// is out of range and gives 2.
int ViewIndexFromType(int viewType, int customNumber) {
  if (viewType >= NV_VIEW_METAR && viewType < NV_VIEW_TYPE_COUNT) return g_ViewTypeIndex[viewType];
  int first = g_ViewTypeIndex[NV_VIEW_CUSTOM];
  if (customNumber > 0 && customNumber < ConsoleSettings().m_nCustomViews) return first + customNumber;
  return first;
}

int ViewTypeFromIndex(int index) {
  static const int kOrder[] = {NV_VIEW_CUSTOM, NV_VIEW_FORECAST,  NV_VIEW_MAPS,       NV_VIEW_METAR,
                               NV_VIEW_FORECASTS, NV_VIEW_MAP_OVERVIEW, NV_VIEW_EARTHQUAKES};
  for (int type : kOrder) {
    if (g_ViewTypeIndex[type] == index) return type;
  }
  // Custom views after the first have no entry in the table, so their indexes end up here.
  return NV_VIEW_CUSTOM;
}

void StoreCacheSize(CNVConsoleView* view, const RECT& rect) {
  view->m_nCacheWidth = rect.right - rect.left;
  view->m_nCacheHeight = rect.bottom - rect.top;
}

// Only width and height count; a rectangle that merely moved is no change.
bool HasCacheSizeChanged(const CNVConsoleView* view, const RECT& rect) {
  return view->m_nCacheWidth != rect.right - rect.left ||
         view->m_nCacheHeight != rect.bottom - rect.top;
}

// Each half keeps 12 bits, 0 to 4095: 3 and 5 pack to 3 * 4096 + 5 = 12293. A -1 comes back from
// UnpackState as 4095.
int PackState(int high, int low) { return ((high & 0xFFF) << 12) + (low & 0xFFF); }

void UnpackState(int value, int* high, int* low) {
  *high = (value >> 12) & 0xFFF;
  *low = value & 0xFFF;
}

// The right and bottom edges belong to the rectangle here, unlike in PtInRect.
bool PointInRectInclusive(const POINT& point, const RECT& rect) {
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
         point.y <= rect.bottom;
}

// Each coordinate is worked out by itself, so out may be the same point as a or b.
POINT& PointDifference(const POINT& a, POINT& out, const POINT& b) {
  out.x = a.x - b.x;
  out.y = a.y - b.y;
  return out;
}

WaitCursorGuard::WaitCursorGuard(bool show) : m_previous(nullptr), m_shown(show) {
  if (show) m_previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

WaitCursorGuard::~WaitCursorGuard() {
  // Tests m_shown and not m_previous, as SetCursor may have returned null for a previous state
  // without a cursor.
  if (m_shown) SetCursor(m_previous);
}
