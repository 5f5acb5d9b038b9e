// The owner-drawn list pattern that the console's list views share (forecast, forecasts, METAR
// stations, map overview, earthquake list): a child list made when the view is activated and
// destroyed when it is left, a subclass procedure that hands keys and stylus events to the view
// and the main window, and each row painted once per look into a cached bitmap that every later
// paint only copies. A view derives from this class and supplies its columns, its rows and its
// row painter; the pattern keeps the caches honest when data, size, mode, columns or icon set
// change.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "console/views/ShownLocation.h"
#include "console/views/NVConsoleView.h"
#include "console/views/lists/NVListSubclass.h"
#include "core/drawing/MyHdc.h"
#include "platform/base/types.h"
#include "platform/controls/listview.h"
#include "platform/controls/owner_draw.h"
#include "platform/window/window.h"

class CWeatherForecast;

// The style of the child list unless a view states its own: a visible child in report mode, one
// selection shown always, rows drawn by the owner, headers that do not sort.
#define NV_LIST_VIEW_STYLE \
  (WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | \
   LVS_OWNERDRAWFIXED | LVS_NOSORTHEADER)
// How many columns a list gets unless its view states its own count; views lay out the ones
// they use and leave the rest at 0.
#define NV_LIST_COLUMN_COUNT 10

class CNVConsoleListView : public CNVConsoleView {
 public:
  CNVConsoleListView();
  // Resets the caches and destroys the list, then the base destructor runs.
  ~CNVConsoleListView() override;

  // ---- The view operations the pattern supplies ----
  void ResetCache(int reason) override;
  void ReleaseCache() override;
  void Activate(HINSTANCE instance, HWND parent, HDC dc, const RECT& view, int state) override;
  void Deactivate(int state) override;
  // The list paints itself; a view without rows (or without a list) says so in one line.
  void Paint(HINSTANCE instance, HWND window, HDC dc, const RECT& view, int state) override;
  void Refresh(int state, HWND window, const RECT* area, bool erase) override;
  LRESULT OnNotify(int state, HWND mainWindow, LPARAM lParam) override;
  LRESULT OnDrawItem(int state, HWND mainWindow, LPARAM lParam) override;
  LRESULT OnMeasureItem(int state, HWND mainWindow, LPARAM lParam) override;
  // Move the list's selection by handing it the arrow key; true also without a list.
  bool OnKeyUp(int* state, int key) override;
  bool OnKeyDown(int* state, int key) override;

  // ---- The hooks a list view supplies ----

  // The display mode the view shows now (a view with modes keeps it, as the forecast keeps
  // m_nMode, and overrides both). Rows are painted only while the columns are laid out for it;
  // FillList hands a new mode to SetDisplayMode and lays the columns out again.
  [[nodiscard]] virtual int GetDisplayMode() const { return 0; }
  virtual void SetDisplayMode(int) {}
  // The records of the rows in order (each becomes one item's LPARAM). Runs under the cache
  // lock with m_pLocation set; the count of rows is the size of what it leaves in rows.
  virtual void CollectRows(std::vector<LPARAM>& rows) = 0;
  // Sets the widths and headers of the columns for the mode through SetColumn, measuring with
  // the list's DC, which holds a font of size -8, weight 400 (null when the list has none: use
  // the fallback widths). Runs with m_bLayingOut set;
  // answers how many columns it laid out (the user may drag only these).
  [[nodiscard]] virtual int LayOutColumns(HDC dc, int mode) = 0;
  // Paints one row into the rectangle of a row bitmap (its origin at 0, 0). The background is
  // filled and the text colour set for the item state already; daytime tells whether it is day
  // at the location now.
  virtual void DrawRow(HDC dc, int row, const RECT& rect, bool daytime, UINT itemState) = 0;
  // A view's own lower bound on the measured row height (the forecast's sun-and-moon mode).
  [[nodiscard]] virtual int AdjustRowHeight(int height) { return height; }
  // Views that sort answer their compare function (ascending for a positive parameter of
  // column + 1, descending for a negative one); null for a list that does not sort.
  [[nodiscard]] virtual PFNLVCOMPARE GetCompareFunction() { return nullptr; }
  // How many columns the list is made with (a view whose modes need more says so).
  [[nodiscard]] virtual int GetColumnCount() const { return NV_LIST_COLUMN_COUNT; }
  // The extended style the list is given: whole rows selected, and for a view whose rows act on
  // a single tap also one-click activation.
  [[nodiscard]] virtual DWORD GetListExStyle() const { return LVS_EX_FULLROWSELECT; }
  // The style the list is created with.
  [[nodiscard]] virtual DWORD GetListStyle() const { return NV_LIST_VIEW_STYLE; }
  // Why the view has nothing to show, told under its no-data line; empty by default.
  [[nodiscard]] virtual std::u16string NoDataReason() const { return std::u16string(); }

  // ---- What views call ----

  // Makes the list at the view rectangle as a child of the parent; nothing without a location
  // or when the list exists.
  void CreateList(HINSTANCE instance, HWND parent, HDC dc, const RECT& view);
  // Hides and destroys the list and releases its font.
  void DestroyList();
  // Frees every row bitmap and the three arrays.
  void FreeRowCaches();
  // The list-filling steps a view's GenerateCache runs under the cache lock: a new location, a
  // changed size or a dirty view, a changed mode, then (when dirty) the rows themselves.
  void FillList(HINSTANCE instance, HWND window, const RECT& view, CWeatherForecast* location,
                int mode);
  // Lays the columns out for the mode: m_bLayingOut set around LayOutColumns, the columns
  // beyond the laid-out ones emptied, m_nLayoutMode and m_nResizableColumns set.
  void LayOutListColumns(int mode);
  // One column's width, header text and alignment; for LayOutColumns.
  void SetColumn(int column, int width, LPCWSTR header, int format = LVCFMT_LEFT);
  // A new icon set was chosen: the rows must be measured and painted again.
  void IconSetChanged();
  // The records the rows show were loaded again (the data worker, from its own thread): the
  // next fill paints every row anew, lays the columns out and sorts again, and keeps the list,
  // its scroll position and its selection while the rows stay the same records.
  void MarkRowsOutdated() { m_bRowsOutdated = true; }
  // The record of a row (its item's LPARAM); 0 when there is none.
  [[nodiscard]] LPARAM GetRowData(int row) const;
  // Sorts the rows by the column as a click on its header would.
  void SortByColumn(int column);

  // The list's own window procedure, which the subclass procedure calls for what it does not
  // take itself.
  [[nodiscard]] WNDPROC GetListProcedure() const { return m_Subclass.GetListProcedure(); }

  // ---- The list-view fields ----
  CShownLocation m_pLocation;  // by code: found again under the list's lock
  std::unique_ptr<std::unique_ptr<TMyHdc>[]> m_ppRowNormal;
  std::unique_ptr<std::unique_ptr<TMyHdc>[]> m_ppRowSelected;
  // The item state each row's selected-look bitmap was painted for (all bits set: none yet),
  // so a bitmap is only reused for the state it shows.
  std::unique_ptr<UINT[]> m_pRowState;
  int m_nRowCache;
  bool m_bLayingOut;
  int m_nLayoutMode;
  int m_nResizableColumns;

 protected:
  HINSTANCE m_hInstance;
  HWND m_hParent;

 private:
  // FillList's last step: the rows of a dirty view go into the list.
  void FillRows(HINSTANCE instance, HWND window, const RECT& view);
  // FillList's last step for rows whose records were loaded again.
  void RenewRows(HINSTANCE instance, HWND window, const RECT& view);
  // Whether the list's items are the rows given, in any order.
  [[nodiscard]] bool HoldsRows(std::vector<LPARAM> rows) const;
  // Sorts the rows again as the user last sorted them; nothing when they never did.
  void SortAgain();
  // The three arrays sized for the list's items; false when they cannot be had.
  [[nodiscard]] bool EnsureRowArrays(int items);
  // A new bitmap of one row in the look of the item state; null when it cannot be made.
  [[nodiscard]] std::unique_ptr<TMyHdc> PaintRow(HDC reference, int row, const RECT& item,
                                                 UINT state);
  void PressListKey(int key);
  // After the list painted itself: the no-data line over an empty list.
  void PaintEmptyList(HWND list);

  CNVListSubclass m_Subclass;
  std::atomic<bool> m_bRowsOutdated{false};
};
