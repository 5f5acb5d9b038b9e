// The base of every console tab view: the shell talks to the current view only through these 60
// operations (in their fixed slot order), and the data worker to every view through one more, so
// views can be added without touching the shell. The base keeps the cache lock, the view
// rectangle, the child list's font, row height and sort state, and the stylus tracking that turns
// drags into list scrolling and quick strokes into arrow keys or a change of location.
#pragma once

#include "console/views/ShownLocation.h"
#include "core/drawing/FontHolder.h"
#include "core/locations/LocationListLock.h"
#include "core/signalling/AutoLock.h"
#include "core/text/SharedString.h"
#include <atomic>

#include "platform/base/types.h"
#include "platform/draw/gdi.h"

class CWeatherForecast;
class CTouchTargetList;

// View types, as on the console's command line and in the hand-over message.
enum NVConsoleViewType {
  NV_VIEW_CUSTOM = 0,
  NV_VIEW_METAR = 1,
  NV_VIEW_FORECAST = 2,
  NV_VIEW_MAPS = 3,
  NV_VIEW_FORECASTS = 4,
  NV_VIEW_MAP_OVERVIEW = 5,
  NV_VIEW_EARTHQUAKES = 6,
  NV_VIEW_TYPE_COUNT = 7,
};

// What a view's GetHeading answers.
struct CNVConsoleHeading {
  SharedString title;
  SharedString subtitle;
  bool redrawEachMinute = false;
  int leftIconIndex = 0;
  SharedString leftIconFile;
  int rightIconIndex = 0;
};

class CNVConsoleView {
 public:
  CNVConsoleView();
  virtual ~CNVConsoleView();  // slot 0
  CNVConsoleView(const CNVConsoleView&) = delete;
  CNVConsoleView& operator=(const CNVConsoleView&) = delete;

  virtual void ResetCache(int reason);                        // 1
  virtual void OnLocationChanged(int locationIndex, int state);  // 2
  virtual void ReleaseCache();                                // 3
  virtual void SaveState();                                   // 4
  virtual void SetDirty(bool dirty, int locationIndex);       // 5
  virtual bool IsDirty();                                     // 6
  virtual bool ShowsHeading(int state);                       // 7
  virtual bool GetHeading(int state, CNVConsoleHeading& heading) = 0;  // 8
  virtual bool GetTitle(SharedString& title) = 0;             // 9
  virtual bool GetIconIndex(int& icon) = 0;                   // 10
  virtual bool GetTabImageName(SharedString& name);           // 11
  virtual bool IsInSubView(int state);                        // 12
  virtual bool AddMenuItems(int state, HMENU menu);           // 13
  virtual bool OnCommand(int state, HWND window, WPARAM wParam, LPARAM lParam);  // 14
  virtual bool ShowsCloseSoftKey(int state);                  // 15
  virtual bool AddOptionsMenuItems(int state, HMENU menu);    // 16
  virtual bool OnOptionsCommand(int state, HWND window, WPARAM wParam, LPARAM lParam);  // 17
  virtual bool HasTextSizes(int state);                       // 18
  virtual int GetTextSize(int state);                         // 19
  virtual void SetTextSize(int state, int size);              // 20
  virtual void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state);  // 21
  virtual void Deactivate(int state);                         // 22
  virtual void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) = 0;  // 23
  virtual void GenerateCache(HINSTANCE instance, HWND window, HDC dc, const RECT& view,
                             int* state, bool landscape, CWeatherForecast** locations, int count,
                             CTouchTargetList* targets) = 0;  // 24
  virtual void Refresh(int state, HWND window, const RECT* area, bool erase);  // 25
  virtual LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam);       // 26
  virtual LRESULT OnDrawItem(int state, HWND mainWindow, LPARAM lParam);     // 27
  virtual LRESULT OnMeasureItem(int state, HWND mainWindow, LPARAM lParam);  // 28
  virtual bool OnCommandNotify1(int state, HWND window, WPARAM wParam, LPARAM lParam);  // 29
  virtual bool OnCommandNotify2(int state, HWND window, WPARAM wParam, LPARAM lParam);  // 30
  virtual void OnMinuteChanged();                             // 31
  virtual bool OnKeyUp(int* state, int key);                  // 32
  virtual bool OnKeyDown(int* state, int key);                // 33
  virtual bool OnKeyLeft(int* state, int key);                // 34
  virtual bool OnKeyRight(int* state, int key);               // 35
  virtual bool OnAction(HWND window, int* state);             // 36
  virtual bool OnNext(int* state);                            // 37
  virtual bool OnBack(int* state);                            // 38
  virtual bool ShowsDoneButton(int state);                    // 39
  virtual bool ShowsTabBar(int state);                        // 40
  virtual bool WantsContextMenu(int x, int y, int state);     // 41
  virtual HMENU CreateContextMenu(int state);                 // 42
  virtual bool OnContextCommand(HWND window, int command, int state, int x, int y);  // 43
  virtual bool LButtonDown(HWND window, int x, int y, int* state, bool* consumed);  // 44
  virtual bool OnLButtonDownMessage(HWND list, WPARAM wParam, LPARAM lParam);       // 45
  virtual bool CancelTracking();                              // 46
  virtual bool LButtonUp(HWND window, int x, int y, int* state);  // 47
  virtual bool OnLButtonUpMessage(HWND list, WPARAM wParam, LPARAM lParam);  // 48
  virtual bool MouseMove(HWND window, int x, int y, int* state);  // 49
  virtual bool OnMouseMoveMessage(HWND list, WPARAM wParam, LPARAM lParam);  // 50
  virtual bool AllowsFlick(int state);                        // 51
  virtual bool DetectFlick(int x, int y, int* dx, int* dy, int state);  // 52
  virtual bool OnFlickMessage(HWND list, WPARAM wParam, LPARAM lParam, int* dx, int* dy,
                              int state);                     // 53
  virtual bool HandleFlick(HWND window, int dx, int dy);      // 54
  virtual bool OnHeadingTap(HWND window, int menuX, int menuY, int state);  // 55
  virtual bool IsLocationIndependent();                       // 56
  virtual bool ShowsLocationMenu();                           // 57
  virtual bool LocationMenuHasAllLocationsItem();             // 58
  virtual bool IsAvailable(CWeatherForecast* location) = 0;   // 59

  // Not one of the slots: the data worker has loaded the location list again, which frees every
  // location object, and calls this on every view under the list's lock before anything paints.
  // A view lets go of whatever it still points to inside a location (a map, a record) and is
  // dirty; it sends no message and touches no window, as it runs on the worker's thread.
  virtual void ForgetLocationObjects();

  // The view's cache lock, always after the location list's lock: the data worker holds the
  // list's lock while it tells a view of a load, and a view reads its locations under both. The
  // guard takes the two in that order, and the section itself is reached only through it, so no
  // path can take them the other way round.
  class CCacheLock {
   public:
    explicit CCacheLock(CNVConsoleView* view) : m_cache(&view->m_csCache) {}
    CCacheLock(const CCacheLock&) = delete;
    CCacheLock& operator=(const CCacheLock&) = delete;

   private:
    CLocationListLock m_list;  // first
    CAutoLock m_cache;
  };

  // Written by other threads (the data worker) without the cache lock.
  std::atomic<bool> m_bDirty;
  int m_nCacheWidth;
  int m_nCacheHeight;
  bool m_bFullScreen;
  RECT m_rcView;
  HWND m_hList;
  CFontHolder m_Font;
  int m_nRowHeight;
  int m_nSortColumn;
  bool m_bSortAscending;
  bool m_bTracking;
  DWORD m_dwTrackStart;
  POINT m_ptTrackStart;
  POINT m_ptTrackLast;
  int m_nLastKeyDirection;
  int m_nViewIndex;
  bool m_bExternalSkin;

 protected:
  // What a view with nothing to show paints instead of a blank page: one line of the language
  // library's text ("No weather data for this location yet."), centred in the area
  // over what is already there, with the reason under it when one is given (the weather was
  // cleared, the last download failed). Nothing is written when the language library lacks the
  // text.
  void DrawNoDataLine(HDC dc, const RECT& area, const std::u16string& reason = std::u16string()) const;

  // The dirty rule of a view that shows one location: a change of every location (-1, -2, -5)
  // or of the one shown marks it dirty; a change of any location does while none is shown (or
  // the one shown has left the list).
  void SetDirtyForLocation(bool dirty, int locationIndex, const CShownLocation& shown);

 private:
  CRITICAL_SECTION m_csCache;  // through CCacheLock only
  // A message form's point: LPARAM's low and high words, signed (a point left of or above the
  // window is negative), on the screen of the window.
  static POINT MessagePoint(HWND window, LPARAM lParam);
  [[nodiscard]] bool IsQuickStroke() const;
};

// ---- The view list's type table and the packed view state ----

// The list index of the view of the type (for custom views: the first one plus the number).
[[nodiscard]] int ViewIndexFromType(int viewType, int customNumber);
// The type of the view at the list index; 0 when it is none of the stored ones.
[[nodiscard]] int ViewTypeFromIndex(int index);
// The table the two functions read: the list index of each type's view, -1 when absent.
extern int g_ViewTypeIndex[NV_VIEW_TYPE_COUNT];

void StoreCacheSize(CNVConsoleView* view, const RECT& rect);
[[nodiscard]] bool HasCacheSizeChanged(const CNVConsoleView* view, const RECT& rect);

[[nodiscard]] int PackState(int high, int low);
void UnpackState(int value, int* high, int* low);
[[nodiscard]] bool PointInRectInclusive(const POINT& point, const RECT& rect);
POINT& PointDifference(const POINT& a, POINT& out, const POINT& b);

// Shows the wait cursor while a view rebuilds its caches, and puts the previous one back.
class WaitCursorGuard {
 public:
  explicit WaitCursorGuard(bool show);
  ~WaitCursorGuard();
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

 private:
  HCURSOR m_previous;
  bool m_shown;
};
