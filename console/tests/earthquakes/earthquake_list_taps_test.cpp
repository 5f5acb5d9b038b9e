// The earthquake list on real windows: a single tap on a row that is not selected shows that
// quake on the world map (the tab-change message to the main window), and the list's keys go to
// the main window through the list views' shared subclass procedure rather than moving the list
// on their own. Every row reads as its quake's columns, in the list's order and after a sort.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/earthquake_testutil.h"
#include "console/views/NVConsoleView.h"
#include "console/views/earthquakes/NVConsoleViewEarthquakeList.h"
#include "core/earthquakes/EarthquakeList.h"
#include "core/earthquakes/EarthquakeStore.h"
#include "core/signalling/Signalling.h"
#include "platform/controls/controls.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

using quaketest::Quake;

// Stores three quakes, puts a real list view on a UI thread and drives it with messages, taps and
// keys. The hook in SetUp hands the control's WM_NOTIFY traffic to the view, and what the view
// posts to the main window is read back from the UI thread's log. Each test expects the list
// freshly filled and unsorted, so SetUp rebuilds it and TearDown clears the shared quake list.
constexpr RECT kView{10, 30, 230, 300};

class EarthquakeListTaps : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSignallingProgram(NVProgram_Skyloom);
    RegisterWindowMessages();
    ASSERT_NE(m_NV_Msg_LocationAndSelectedTabChanged, 0u);
    CEarthquakeList list;
    // Magnitudes rise in the order added, so a sort by greatest magnitude has to reverse the rows
    // to C, B, A and cannot pass by leaving them alone.
    for (const CEarthquake& quake :
         {Quake(10, 20, 5.0, u"A"), Quake(-20, 20, 6.0, u"B"), Quake(35, 20, 7.1, u"C")}) {
      ASSERT_TRUE(list.Add(quake));
    }
    ASSERT_TRUE(SaveEarthquakes(list, false));
    // Set before Activate, so that notifications the control sends while it is being created and
    // filled reach the view too.
    ui.SetHook([this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
      if (msg != WM_NOTIFY) return false;
      *result = view.OnNotify(0, ui.Main(), lParam);
      return true;
    });
    ui.Run([this] {
      int state = 0;
      view.Activate(nullptr, ui.Main(), nullptr, kView, state);
      view.GenerateCache(nullptr, ui.Main(), nullptr, kView, &state, false, nullptr, 0, nullptr);
    });
    ASSERT_TRUE(ui.Idle());
    ASSERT_NE(view.m_hList, nullptr);
  }
  void TearDown() override {
    // The view lets go of its list while the hook still stands. The hook captures this fixture, so
    // it is removed before the members it uses are destroyed.
    ui.Run([this] { view.Deactivate(0); });
    ui.SetHook(nullptr);
    EarthquakeList().Clear();
  }

  // LVM_GETITEMRECT reads the wanted part of the row from the rectangle's left field, hence
  // LVIR_BOUNDS there. The result is in client coordinates; the two corners are mapped to the
  // screen, where a row from y 40 to 60 gives a tap at y 50.
  POINT RowOnScreen(int row) {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    ui.Run([&] { SendMessageW(view.m_hList, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)&r); });
    MapWindowPoints(view.m_hList, nullptr, (LPPOINT)&r, 2);
    return POINT{r.left + 20, (r.top + r.bottom) / 2};
  }
  // The row's index into EarthquakeList(), which stays with the quake when sorting moves its row.
  LPARAM RowData(int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    ui.Run([&] { SendMessageW(view.m_hList, LVM_GETITEMW, 0, (LPARAM)&item); });
    return item.lParam;
  }

  std::u16string CellOfRow(int row, int column) {
    char16_t buffer[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 128;
    ui.Run([&] { SendMessageW(view.m_hList, LVM_GETITEMTEXTW, (WPARAM)row, (LPARAM)&item); });
    return buffer;
  }
  // Each row's seven cells read as the columns say of the quake the row holds.
  void ExpectRowsShowTheirQuakes() {
    for (int row = 0; row < EarthquakeList().GetCount(); ++row) {
      // Looked up through the row's data rather than its number, so the same check holds in any
      // sort order. A failed assertion here leaves only this helper, not the calling test.
      const CEarthquake* quake = EarthquakeList().GetQuake((int)RowData(row));
      ASSERT_NE(quake, nullptr) << row;
      for (int c = 0; c < CNVConsoleViewEarthquakeList::kColumns; ++c) {
        EXPECT_EQ(CellOfRow(row, c), std::u16string(CNVConsoleViewEarthquakeList::CellText(*quake, c).GetText()))
            << "row " << row << " column " << c;
      }
    }
  }

  nvtest::UiThread ui;
  CNVConsoleViewEarthquakeList view;
};

TEST_F(EarthquakeListTaps, RowsShowTheirQuakesInOrderAndAfterASort) {
  int rows = 0;
  ui.Run([&] { rows = (int)SendMessageW(view.m_hList, LVM_GETITEMCOUNT, 0, 0); });
  ASSERT_EQ(rows, EarthquakeList().GetCount());
  for (int row = 0; row < rows; ++row) EXPECT_EQ(RowData(row), row) << "rows follow the list";
  ExpectRowsShowTheirQuakes();
  EXPECT_EQ(CellOfRow(0, 3), std::u16string(EarthquakeList().GetQuake(0)->m_Place.GetText()));
  // A click on the header of column 2, the magnitude, given straight to the view as the control
  // would report it.
  NMLISTVIEW click{};
  click.hdr.hwndFrom = view.m_hList;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iSubItem = 2;
  ui.Run([&] { view.OnNotify(0, ui.Main(), (LPARAM)&click); });
  EXPECT_EQ(CellOfRow(0, 2), u"7.1") << "the greatest magnitude first";
  EXPECT_EQ(CellOfRow(0, 3), u"C");
  EXPECT_EQ(CellOfRow(2, 3), u"A");
  ExpectRowsShowTheirQuakes();
}

TEST_F(EarthquakeListTaps, OneTapOnAnUnselectedRowShowsItsQuakeOnTheMap) {
  // Messages logged during SetUp must not count towards the single hand-over expected below.
  ui.ClearLog();
  const POINT row = RowOnScreen(2);
  ui.Tap(row.x, row.y);
  ASSERT_TRUE(ui.Idle());
  const auto posted = ui.Logged(m_NV_Msg_LocationAndSelectedTabChanged);
  ASSERT_EQ(posted.size(), 1u) << "one tap, one hand-over";
  // PackState puts its first value above the low 12 bits: 6 * 4096 + 255 = 24831, where 255 means
  // that no location is given.
  EXPECT_EQ(posted[0].wParam, (WPARAM)PackState(NV_VIEW_EARTHQUAKES, 255));
  // The quake's index with sub-view 0, the map: row 2 of the unsorted list gives 2 * 4096 + 0 =
  // 8192.
  EXPECT_EQ(posted[0].lParam, (LPARAM)PackState((int)RowData(2), 0));
}

TEST_F(EarthquakeListTaps, KeysReachTheMainWindowAndTheViewMovesTheList) {
  ui.ClearLog();
  ui.Run([this] { SendMessageW(view.m_hList, WM_KEYDOWN, VK_DOWN, 0); });
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(ui.Logged(WM_KEYDOWN).size(), 1u) << "the key goes on to the main window";
  // LVM_GETNEXTITEM answers -1 when nothing is selected, so -2 can only mean that the query never
  // ran.
  int selected = -2;
  ui.Run([&] { selected = (int)SendMessageW(view.m_hList, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); });
  EXPECT_EQ(selected, 0) << "the list itself did not move";
  int state = 0;
  // The same key given to the view itself takes the selection from row 0 to row 1.
  ui.Run([&] { EXPECT_TRUE(view.OnKeyDown(&state, VK_DOWN)); });
  ui.Run([&] { selected = (int)SendMessageW(view.m_hList, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); });
  EXPECT_EQ(selected, 1);
}

}  // namespace
