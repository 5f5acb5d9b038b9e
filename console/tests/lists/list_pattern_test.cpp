// The owner-drawn list pattern of the console's list views, on real windows of the platform: a
// small view of the tests' own counts its row paints, so the tests see rows painted once and
// copied afterwards, a changed selection or focus painted afresh, the caches dropped on every
// change that makes them stale, keys handed to the main window and the view, a stylus lifted
// outside the list reaching the main window at the main window's coordinates, and sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "console/tests/support/listed_locations_testutil.h"
#include "console/views/lists/NVConsoleListView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/locations/WeatherForecast.h"
#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

constexpr int kRows = 6;
// Where the view lies in the main window: away from its corner, so that a point in the list's
// coordinates and the same point in the main window's differ.
constexpr RECT kView{12, 30, 228, 290};
constexpr COLORREF kMarker = RGB(200, 40, 160);
// Modes from this one on lay out columns wider than the view.
constexpr int kWideModes = 2;

// A list view whose rows are the numbers 1000 + row; each paint is recorded with its state.
class CountingListView : public CNVConsoleListView {
 public:
  bool GetHeading(int, CNVConsoleHeading&) override { return false; }
  bool GetTitle(SharedString&) override { return false; }
  bool GetIconIndex(int&) override { return false; }
  bool IsAvailable(CWeatherForecast*) override { return true; }
  void GenerateCache(HINSTANCE instance, HWND window, HDC, const RECT& view, int* state, bool,
                     CWeatherForecast** locations, int, CTouchTargetList*) override {
    if (!locations) return;
    FillList(instance, window, view, locations[0], state ? *state : 0);
  }

  int GetDisplayMode() const override { return m_mode; }
  void SetDisplayMode(int mode) override { m_mode = mode; }
  void CollectRows(std::vector<LPARAM>& rows) override {
    for (int row = 0; row < m_rowCount; ++row) rows.push_back(1000 + row);
  }
  int LayOutColumns(HDC, int mode) override {
    ++m_layouts;
    if (mode >= kWideModes) {
      // Wider than the view together, so the list scrolls sideways.
      for (int column = 0; column < 3; ++column) SetColumn(column, 150, u"Wide");
      return 3;
    }
    SetColumn(0, 70, u"One");
    SetColumn(1, 60, u"Two");
    if (mode == 1) SetColumn(2, 40, u"Three");
    return mode == 1 ? 3 : 2;
  }
  // A marker square at the left leaves the background the pattern filled visible beside it.
  void DrawRow(HDC dc, int row, const RECT& rect, bool, UINT state) override {
    RECT marker{rect.left, rect.top, rect.left + 8, rect.top + 8};
    HBRUSH brush = CreateSolidBrush(kMarker);
    FillRect(dc, &marker, brush);
    DeleteObject(brush);
    std::lock_guard<std::mutex> g(m_lock);
    m_paints.emplace_back(row, state);
  }
  PFNLVCOMPARE GetCompareFunction() override { return m_sorts ? &Compare : nullptr; }
  DWORD GetListStyle() const override {
    return m_sorts ? (NV_LIST_VIEW_STYLE & ~(DWORD)LVS_NOSORTHEADER) : NV_LIST_VIEW_STYLE;
  }

  static int CALLBACK Compare(LPARAM a, LPARAM b, LPARAM parameter) {
    const int order = a < b ? -1 : (a > b ? 1 : 0);
    return parameter > 0 ? order : -order;
  }

  std::vector<std::pair<int, UINT>> Paints() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_paints;
  }
  void ClearPaints() {
    std::lock_guard<std::mutex> g(m_lock);
    m_paints.clear();
  }

  int m_mode = 0;
  int m_rowCount = kRows;
  int m_layouts = 0;
  bool m_sorts = false;

 private:
  std::mutex m_lock;
  std::vector<std::pair<int, UINT>> m_paints;
};

// The console's main window as far as the pattern needs it: owner drawing, measuring and
// notifications go to the view, as the shell's window procedure sends them.
class ListFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ui.SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
      if (msg == WM_DRAWITEM) *result = view.OnDrawItem(0, ui.Main(), lParam);
      else if (msg == WM_MEASUREITEM) *result = view.OnMeasureItem(0, ui.Main(), lParam);
      else if (msg == WM_NOTIFY) *result = view.OnNotify(0, ui.Main(), lParam);
      else return false;
      return true;
    });
  }
  void TearDown() override {
    ui.Run([this] { view.Deactivate(0); });
    ui.SetHook(nullptr);
  }

  // Activation and the first cache, as the shell does when the view becomes current.
  void Show(int state = 0) {
    ui.Run([&] {
      view.Activate(nullptr, ui.Main(), nullptr, kView, state);
      Generate(state, kView);
    });
    ASSERT_TRUE(ui.Idle());
    ASSERT_NE(view.m_hList, nullptr);
  }
  void Generate(int state, const RECT& rect) {
    CWeatherForecast* locations[] = {&location};
    view.GenerateCache(nullptr, ui.Main(), nullptr, rect, &state, false, locations, 1, nullptr);
  }
  void RunAndIdle(const std::function<void()>& fn) {
    ui.Run(fn);
    ASSERT_TRUE(ui.Idle());
  }
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    RunAndIdle([&] { result = SendMessageW(view.m_hList, msg, wParam, lParam); });
    return result;
  }
  // The whole list painted again (the pattern decides what is painted and what is copied).
  void Repaint() {
    RunAndIdle([&] {
      InvalidateRect(view.m_hList, nullptr, FALSE);
      UpdateWindow(view.m_hList);
    });
  }
  int VisibleRows() { return (int)std::min<LRESULT>(Send(LVM_GETCOUNTPERPAGE, 0, 0), view.m_rowCount); }
  RECT RowOnScreen(int row) {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    Send(LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r);
    MapWindowPoints(view.m_hList, nullptr, (LPPOINT)&r, 2);
    return r;
  }
  int Selected() { return (int)Send(LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }
  void Select(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    Send(LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
  }
  std::vector<int> RowsPainted() {
    std::vector<int> rows;
    for (const auto& p : view.Paints()) rows.push_back(p.first);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<int> FirstRows(int count) {
    std::vector<int> rows;
    for (int row = 0; row < count; ++row) rows.push_back(row);
    return rows;
  }

  nvtest::UiThread ui;
  CountingListView view;
  CWeatherForecast location;
  consoletest::ListedLocations listed{&location};
};

TEST_F(ListFixture, RowsArePaintedOnceAndCopiedFromTheCacheAfterwards) {
  Show();
  const int visible = VisibleRows();
  ASSERT_GT(visible, 1);
  EXPECT_EQ(RowsPainted(), FirstRows(visible)) << "each visible row painted once";
  EXPECT_EQ(Send(LVM_GETITEMCOUNT, 0, 0), kRows);
  EXPECT_EQ(view.GetRowData(2), 1002);
  EXPECT_EQ(view.m_nRowCache, kRows);
  EXPECT_EQ(view.m_nResizableColumns, 2);

  view.ClearPaints();
  ui.ClearLog();
  Repaint();
  Repaint();
  EXPECT_TRUE(view.Paints().empty()) << "a repaint copies the cached rows";
  EXPECT_GE((int)ui.Logged(WM_DRAWITEM).size(), 2 * visible);
  nvtest::ScreenPixels screen;
  for (int row = 0; row < visible; ++row) {
    const RECT r = RowOnScreen(row);
    EXPECT_EQ(screen.At(r.left + 2, r.top + 2), kMarker) << "row " << row << " copied to the screen";
    EXPECT_EQ(screen.At(r.left + 20, r.top + 2), GetSysColor(COLOR_WINDOW)) << "row " << row;
  }
  // Rows are as high as the pattern measured them.
  const RECT first = RowOnScreen(0);
  EXPECT_EQ(first.bottom - first.top, view.m_nRowHeight);
  EXPECT_GT(view.m_nRowHeight, 0);
}

// A row's cached bitmap is kept for the whole state it was painted in: selected without focus,
// then focused, then without focus again is painted each time, in the look of that state.
TEST_F(ListFixture, ASelectionOrFocusChangePaintsTheRowInItsNewLook) {
  Show();
  RunAndIdle([&] { SetFocus(ui.Main()); });
  Select(1);
  Repaint();
  view.ClearPaints();
  struct Step {
    const char* name;
    bool focusList;
    UINT state;
    COLORREF background;
  } steps[] = {
      {"focused", true, ODS_SELECTED | ODS_FOCUS, GetSysColor(COLOR_HIGHLIGHT)},
      {"focus gone", false, ODS_SELECTED, GetSysColor(COLOR_WINDOW)},
      {"focused again", true, ODS_SELECTED | ODS_FOCUS, GetSysColor(COLOR_HIGHLIGHT)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    view.ClearPaints();
    RunAndIdle([&] { SetFocus(s.focusList ? view.m_hList : ui.Main()); });
    Repaint();
    const auto paints = view.Paints();
    ASSERT_EQ(paints.size(), 1u) << "only the selected row is painted again";
    EXPECT_EQ(paints[0].first, 1);
    EXPECT_EQ(paints[0].second & (ODS_SELECTED | ODS_FOCUS), s.state);
    nvtest::ScreenPixels screen;
    const RECT r = RowOnScreen(1);
    EXPECT_EQ(screen.At(r.left + 20, r.top + 2), s.background);
  }
  // A row that loses the selection shows its normal bitmap again, unpainted.
  view.ClearPaints();
  Select(3);
  Repaint();
  const auto paints = view.Paints();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].first, 3);
  nvtest::ScreenPixels screen;
  const RECT r = RowOnScreen(1);
  EXPECT_EQ(screen.At(r.left + 20, r.top + 2), GetSysColor(COLOR_WINDOW));
}

// Every change that makes the rows stale drops the caches, so the rows are painted again.
TEST_F(ListFixture, CachesAreDroppedOnDataSizeModeColumnsAndIconSet) {
  struct Case {
    const char* name;
    std::function<void(ListFixture&)> change;
    int layoutMode;
  } cases[] = {
      {"data", [](ListFixture& f) { f.view.ResetCache(-1); f.Generate(0, kView); }, 0},
      {"size", [](ListFixture& f) { f.Generate(0, RECT{kView.left, kView.top, kView.right - 20, kView.bottom}); }, 0},
      {"mode", [](ListFixture& f) { f.Generate(1, kView); }, 1},
      {"column width", [](ListFixture& f) { SendMessageW(f.view.m_hList, LVM_SETCOLUMNWIDTH, 1, 90); }, 0},
      {"icon set", [](ListFixture& f) { f.view.IconSetChanged(); f.Generate(0, kView); }, 0},
      {"release", [](ListFixture& f) { f.view.ReleaseCache(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show();
    const int visible = VisibleRows();
    view.ClearPaints();
    RunAndIdle([&] { c.change(*this); });
    Repaint();
    EXPECT_EQ(RowsPainted(), FirstRows(VisibleRows())) << "every visible row painted again";
    EXPECT_GT(visible, 0);
    EXPECT_EQ(view.m_nLayoutMode, c.layoutMode);
    EXPECT_EQ(view.m_nResizableColumns, c.layoutMode == 1 ? 3 : 2);
    RunAndIdle([&] { view.Deactivate(0); });
    EXPECT_EQ(view.m_hList, nullptr);
  }
}

// The user may drag the laid-out columns only; a refused drag keeps the caches.
TEST_F(ListFixture, ColumnsBeyondTheLaidOutOnesCannotBeResized) {
  Show();
  view.ClearPaints();
  struct Case {
    int column;
    bool allowed;
  } cases[] = {{0, true}, {1, true}, {2, false}, {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    view.ClearPaints();
    Send(LVM_SETCOLUMNWIDTH, (WPARAM)c.column, 33);
    EXPECT_EQ(Send(LVM_GETCOLUMNWIDTH, (WPARAM)c.column, 0) == 33, c.allowed);
    Repaint();
    EXPECT_EQ(view.Paints().empty(), !c.allowed);
  }
}

// A list whose item count changes under the pattern (an item added) rebuilds its arrays before
// drawing, and the new row is painted.
TEST_F(ListFixture, AnItemAddedUnderThePaintRebuildsTheArrays) {
  view.m_rowCount = 2;
  Show();
  view.ClearPaints();
  RunAndIdle([&] {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 2;
    item.pszText = const_cast<LPWSTR>(u"Test");
    item.lParam = 1002;
    SendMessageW(view.m_hList, LVM_INSERTITEMW, 0, (LPARAM)&item);
  });
  Repaint();
  EXPECT_EQ(view.m_nRowCache, 3);
  EXPECT_EQ(RowsPainted(), FirstRows(3));
}

// The list never acts on a key itself: it goes to the main window, which calls the view's key
// operations; those move the list's selection.
TEST_F(ListFixture, KeysGoToTheMainWindowAndTheViewMovesTheSelection) {
  Show();
  Select(2);
  RunAndIdle([&] { SetFocus(view.m_hList); });
  ui.ClearLog();
  ui.Key(VK_DOWN);
  ASSERT_TRUE(ui.Idle());
  const auto downs = ui.Logged(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, ui.Main());
  EXPECT_EQ(downs[0].wParam, (WPARAM)VK_DOWN);
  EXPECT_EQ(ui.Logged(WM_KEYUP).size(), 1u);
  EXPECT_EQ(Selected(), 2) << "the list did not move by itself";

  int state = 0;
  bool handled = false;
  RunAndIdle([&] { handled = view.OnKeyDown(&state, VK_DOWN); });
  EXPECT_TRUE(handled);
  EXPECT_EQ(Selected(), 3);
  RunAndIdle([&] { handled = view.OnKeyUp(&state, VK_UP) && view.OnKeyUp(&state, VK_UP); });
  EXPECT_EQ(Selected(), 1);
  RunAndIdle([&] { view.Deactivate(0); });
  RunAndIdle([&] { handled = view.OnKeyDown(&state, VK_DOWN); });
  EXPECT_TRUE(handled) << "handled also without a list";
}

// A tap inside the list selects its row; a stylus that was pressed on the list and lifted
// outside it reaches the main window at the main window's own coordinates, and the list lets go
// of the stylus.
TEST_F(ListFixture, AStylusOutsideTheListReachesTheMainWindowAtItsCoordinates) {
  Show();
  const RECT row = RowOnScreen(2);
  const POINT inside{row.left + 30, (row.top + row.bottom) / 2};
  ui.ClearLog();
  ui.Tap(inside.x, inside.y);
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(Selected(), 2);
  EXPECT_TRUE(ui.Logged(WM_LBUTTONDOWN).empty()) << "a tap inside stays with the list";

  RECT list{};
  GetWindowRect(view.m_hList, &list);
  const POINT outside{list.right + 5, list.bottom + 10};
  ui.ClearLog();
  nvwin::InjectStylus(nvwin::StylusAction::Down, inside);
  ASSERT_TRUE(ui.Idle());
  ASSERT_EQ(GetCapture(), view.m_hList) << "the list holds the stylus while it is down";
  nvwin::InjectStylus(nvwin::StylusAction::Move, outside);
  ASSERT_TRUE(ui.Idle());
  nvwin::InjectStylus(nvwin::StylusAction::Up, outside);
  ASSERT_TRUE(ui.Idle());
  const auto moves = ui.Logged(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u) << "a move outside the list goes to the main window";
  const auto ups = ui.Logged(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].hwnd, ui.Main());
  POINT expected = outside;
  ScreenToClient(ui.Main(), &expected);
  EXPECT_EQ((short)LOWORD(ups[0].lParam), expected.x);
  EXPECT_EQ((short)HIWORD(ups[0].lParam), expected.y);
  EXPECT_NE(GetCapture(), view.m_hList);
  EXPECT_FALSE(view.m_bTracking);
}

// A click on a column header sorts: first descending, then ascending; the rows are painted in
// their new order.
TEST_F(ListFixture, AColumnClickSortsDescendingThenAscending) {
  view.m_sorts = true;
  Show();
  auto order = [&] {
    std::vector<LPARAM> rows;
    for (int row = 0; row < kRows; ++row) rows.push_back(view.GetRowData(row));
    return rows;
  };
  std::vector<LPARAM> ascending{1000, 1001, 1002, 1003, 1004, 1005};
  std::vector<LPARAM> descending(ascending.rbegin(), ascending.rend());
  RECT list{};
  GetWindowRect(view.m_hList, &list);
  const RECT first = RowOnScreen(0);
  const POINT header{list.left + 80, (list.top + first.top) / 2};  // over column 1's title
  struct Step {
    const char* name;
    std::vector<LPARAM> rows;
    bool ascending;
  } steps[] = {{"first click", descending, false}, {"second click", ascending, true}, {"third click", descending, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    view.ClearPaints();
    ui.Tap(header.x, header.y);
    ASSERT_TRUE(ui.Idle());
    Repaint();
    EXPECT_EQ(order(), s.rows);
    EXPECT_EQ(view.m_nSortColumn, 1);
    EXPECT_EQ(view.m_bSortAscending, s.ascending);
    EXPECT_EQ(RowsPainted(), FirstRows(VisibleRows())) << "the rows are painted in their new order";
  }
  // Another column starts descending again.
  RunAndIdle([&] { view.SortByColumn(0); });
  EXPECT_EQ(view.m_nSortColumn, 0);
  EXPECT_FALSE(view.m_bSortAscending);
  EXPECT_EQ(order(), descending);
}

// A list with no rows says why it is empty in one line of the language library's text, in the
// middle of the list and clear of its header; once rows come, the line goes.
TEST_F(ListFixture, AnEmptyListSaysItHasNoData) {
  ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll",
                                        u"\\program files\\quelmor\\nimbova\\NV_ENU.dll"));
  DataPaths().Load();
  view.m_rowCount = 0;
  Show();
  Repaint();
  RECT list{};
  GetWindowRect(view.m_hList, &list);
  const int middle = (list.top + list.bottom) / 2;
  auto dark = [&](int top, int bottom) {
    nvtest::ScreenPixels screen;
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = list.left; x < list.right; ++x) {
        const COLORREF p = screen.At(x, y);
        count += GetRValue(p) < 96 && GetGValue(p) < 96 && GetBValue(p) < 96;
      }
    }
    return count;
  };
  EXPECT_GT(dark(middle - 8, middle + 8), 20) << "the line is written across the middle";
  EXPECT_EQ(dark(list.top + (list.bottom - list.top) / 4, middle - 12), 0) << "and only there";

  view.m_rowCount = 1;
  RunAndIdle([&] {
    view.SetDirty(true, -2);
    Generate(0, kView);
  });
  Repaint();
  EXPECT_EQ(dark(middle - 8, middle + 8), 0) << "a list with rows says nothing of missing data";
}

}  // namespace

namespace {

// A list scrolled sideways in one wide mode opens the next at its left edge, where the column
// the rows are read by is.
TEST_F(ListFixture, AModeChangeScrollsTheListBackToItsLeftEdge) {
  Show(kWideModes);
  const LONG left = RowOnScreen(0).left;
  bool scrolled = false;
  RunAndIdle([&] { scrolled = view.OnKeyRight(nullptr, VK_RIGHT); });
  ASSERT_TRUE(scrolled);
  ASSERT_LT(RowOnScreen(0).left, left) << "RIGHT scrolled the wide mode sideways";

  RunAndIdle([&] { Generate(kWideModes + 1, kView); });
  EXPECT_EQ(RowOnScreen(0).left, left);
  // Within one mode a refill keeps the place the user scrolled to.
  RunAndIdle([&] { scrolled = view.OnKeyRight(nullptr, VK_RIGHT); });
  ASSERT_TRUE(scrolled);
  const LONG kept = RowOnScreen(0).left;
  RunAndIdle([&] {
    view.SetDirty(true, -1);
    Generate(kWideModes + 1, kView);
  });
  EXPECT_EQ(RowOnScreen(0).left, kept);
}

}  // namespace
