// The list view driven by messages and by the stylus and keys: items, sub-items and item data;
// selection, focus and the selection mark with the LVN_ITEMCHANGED the parent hears; taps (NM_
// CLICK, LVN_ITEMACTIVATE), header taps and divider drags (LVN_COLUMNCLICK, HDN_ITEMCHANGING
// with a refusal, HDN_ITEMCHANGED); keys (LVN_KEYDOWN, moves, return, the check box's space);
// a sort whose compare function contradicts itself; owner-drawn rows; scrolling; a fill with its
// drawing held back (WM_SETREDRAW); texts the parent supplies when asked (LVN_GETDISPINFO); the
// icon view.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/draw/screen_frames.h"
#include "platform/tests/controls/list_test_support.h"

namespace {

using ctltest::ControlHost;
using ctltest::Heard;
using ctltest::ParentEar;
using nvwin::StylusAction;

constexpr DWORD kSingle = LVS_SINGLESEL | LVS_SHOWSELALWAYS;

LPARAM DataOf(ControlHost& host, HWND list, int item) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  return host.Send(list, LVM_GETITEMW, 0, (LPARAM)&it) ? it.lParam : -1;
}

std::u16string TextOf(ControlHost& host, HWND list, int item, int sub) {
  char16_t buffer[64] = {};
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.iSubItem = sub;
  it.pszText = buffer;
  it.cchTextMax = 64;
  return host.Send(list, LVM_GETITEMW, 0, (LPARAM)&it) ? std::u16string(buffer) : u"<fail>";
}

int Selected(ControlHost& host, HWND list) { return (int)host.Send(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

TEST(Listview, ItemsSubItemsDataAndBadIndexes) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, 0, RECT{5, 5, 235, 200}, {80, 60, 60}, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(host.Send(list, LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(TextOf(host, list, 2, 0), u"r2c0");
  EXPECT_EQ(TextOf(host, list, 2, 2), u"r2c2");
  EXPECT_EQ(TextOf(host, list, 2, 7), u"") << "a sub-item never set is empty";
  EXPECT_EQ(DataOf(host, list, 3), 103);
  struct Bad {
    const char* name;
    UINT msg;
    WPARAM wParam;
  } bad[] = {{"get item", LVM_GETITEMW, 0}, {"delete", LVM_DELETEITEM, 9}, {"ensure visible", LVM_ENSUREVISIBLE, 9},
             {"item rect", LVM_GETITEMRECT, 9}, {"set text", LVM_SETITEMTEXTW, 9}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    LVITEMW it{};
    it.iItem = 9;
    RECT r{};
    LPARAM arg = b.msg == LVM_GETITEMRECT ? (LPARAM)&r : (LPARAM)&it;
    EXPECT_EQ(host.Send(list, b.msg, b.wParam, arg), FALSE);
  }
  EXPECT_EQ(host.Send(list, LVM_GETITEMCOUNT, 0, 0), 4);
  LVCOLUMNW col{};
  char16_t title[16] = {};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.pszText = title;
  col.cchTextMax = 16;
  EXPECT_TRUE(host.Send(list, LVM_GETCOLUMNW, 1, (LPARAM)&col));
  EXPECT_EQ(std::u16string(title), u"Col1");
  EXPECT_EQ(col.cx, 60);
  EXPECT_FALSE(host.Send(list, LVM_GETCOLUMNW, 5, (LPARAM)&col));
  // Deleting keeps the selection mark on its item.
  host.Send(list, LVM_SETSELECTIONMARK, 0, 2);
  host.Send(list, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(host.Send(list, LVM_GETSELECTIONMARK, 0, 0), 1);
  host.Send(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(host.Send(list, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(host.Send(list, LVM_GETSELECTIONMARK, 0, 0), -1);
}

// A tap selects and focuses the row (the parent hears LVN_ITEMCHANGED for the old and the new
// row and NM_CLICK), sets the selection mark; a tap on the selected row activates it, and with
// one-click activation the first tap does.
TEST(Listview, TapsSelectAndActivate) {
  struct Case {
    const char* name;
    DWORD exStyle;
    bool activatesFirstTap;
  } cases[] = {{"plain", LVS_EX_FULLROWSELECT, false}, {"one click", LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlHost host;
    HWND list = ctltest::MakeReportList(host, kSingle, c.exStyle, RECT{5, 5, 235, 200}, {80, 60, 60}, 5);
    ASSERT_NE(list, nullptr);
    ParentEar ear(host);
    ctltest::TapRow(host, list, 1);
    ctltest::TapRow(host, list, 3);
    EXPECT_EQ(Selected(host, list), 3);
    EXPECT_EQ(host.Send(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED), 3);
    EXPECT_EQ(host.Send(list, LVM_GETSELECTIONMARK, 0, 0), 3);
    EXPECT_EQ(host.Send(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    std::vector<std::pair<int, bool>> changes;
    for (const Heard& h : ear.Codes(LVN_ITEMCHANGED)) {
      if ((h.newState ^ h.oldState) & LVIS_SELECTED) changes.emplace_back(h.item, (h.newState & LVIS_SELECTED) != 0);
    }
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}, {3, true}}));
    auto clicks = ear.Codes(NM_CLICK);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].item, 3);
    EXPECT_EQ(clicks[1].data, 103);
    EXPECT_EQ(ear.Codes(LVN_ITEMACTIVATE).size(), c.activatesFirstTap ? 2u : 0u);
    ctltest::TapRow(host, list, 3);
    auto activations = ear.Codes(LVN_ITEMACTIVATE);
    ASSERT_FALSE(activations.empty());
    EXPECT_EQ(activations.back().item, 3);
    EXPECT_EQ(activations.back().data, 103);
  }
}

// Programs set states too: one selected row in a single-selection list, one focused row; the
// parent may refuse a change through LVN_ITEMCHANGING... and hears of each change.
TEST(Listview, SetItemStateKeepsOneSelectedAndFocused) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, 0, RECT{5, 5, 235, 200}, {100}, 4);
  HWND multi = ctltest::MakeReportList(host, LVS_SHOWSELALWAYS, 0, RECT{5, 205, 235, 300}, {100}, 4, 31);
  ASSERT_TRUE(list && multi);
  for (HWND l : {list, multi}) {
    LVITEMW st{};
    st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    host.Send(l, LVM_SETITEMSTATE, 0, (LPARAM)&st);
    host.Send(l, LVM_SETITEMSTATE, 2, (LPARAM)&st);
  }
  EXPECT_EQ(host.Send(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(host.Send(multi, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_EQ(host.Send(multi, LVM_GETITEMSTATE, 0, LVIS_FOCUSED), 0) << "one focused row";
  EXPECT_EQ(host.Send(multi, LVM_GETITEMSTATE, 2, LVIS_FOCUSED), LVIS_FOCUSED);
  LVITEMW none{};
  none.stateMask = LVIS_SELECTED;
  host.Send(multi, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
  EXPECT_EQ(host.Send(multi, LVM_GETSELECTEDCOUNT, 0, 0), 0) << "item -1 is every item";
}

// A tap on a header title reports LVN_COLUMNCLICK, except with LVS_NOSORTHEADER.
TEST(Listview, HeaderTapsReportTheColumn) {
  for (bool noSort : {false, true}) {
    SCOPED_TRACE(noSort);
    ControlHost host;
    HWND list = ctltest::MakeReportList(host, kSingle | (noSort ? LVS_NOSORTHEADER : 0), 0, RECT{5, 5, 235, 200}, {80, 60, 60}, 3);
    ASSERT_NE(list, nullptr);
    ParentEar ear(host);
    const POINT title = ctltest::ScreenOf(list, POINT{80 + 30, 5});
    host.Stylus(StylusAction::Down, title);
    host.Stylus(StylusAction::Up, title);
    auto clicks = ear.Codes(LVN_COLUMNCLICK);
    if (noSort) {
      EXPECT_TRUE(clicks.empty());
    } else {
      ASSERT_EQ(clicks.size(), 1u);
      EXPECT_EQ(clicks[0].item, -1);
      EXPECT_EQ(clicks[0].subItem, 1);
    }
    EXPECT_EQ(Selected(host, list), -1) << "a header tap selects no row";
  }
}

// Dragging a divider changes the column's width as the parent allows: each step asks
// (HDN_ITEMCHANGINGW) and tells (HDN_ITEMCHANGEDW); a refusal keeps the width. The program's
// own width changes ask and tell the same way.
TEST(Listview, DividerDragsAskTheParent) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle | LVS_NOSORTHEADER, 0, RECT{5, 5, 235, 200}, {80, 60, 0}, 3);
  ASSERT_NE(list, nullptr);
  ParentEar ear(host);
  ear.refuseWidth = [](int column, int) { return column != 0; };
  const POINT edge0 = ctltest::ScreenOf(list, POINT{80, 5});
  host.Stylus(StylusAction::Down, edge0);
  host.Stylus(StylusAction::Move, POINT{edge0.x + 20, edge0.y});
  host.Stylus(StylusAction::Up, POINT{edge0.x + 20, edge0.y});
  EXPECT_EQ(host.Send(list, LVM_GETCOLUMNWIDTH, 0, 0), 100);
  auto asked = ear.Codes(HDN_ITEMCHANGINGW);
  auto told = ear.Codes(HDN_ITEMCHANGEDW);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].width, 100);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].item, 0);
  EXPECT_TRUE(ear.Codes(LVN_COLUMNCLICK).empty());
  ear.Clear();
  const POINT edge1 = ctltest::ScreenOf(list, POINT{160, 5});
  host.Stylus(StylusAction::Down, edge1);
  host.Stylus(StylusAction::Move, POINT{edge1.x - 30, edge1.y});
  host.Stylus(StylusAction::Up, POINT{edge1.x - 30, edge1.y});
  EXPECT_EQ(host.Send(list, LVM_GETCOLUMNWIDTH, 1, 0), 60) << "refused";
  EXPECT_EQ(ear.Codes(HDN_ITEMCHANGINGW).size(), 1u);
  EXPECT_TRUE(ear.Codes(HDN_ITEMCHANGEDW).empty());
  ear.Clear();
  ear.refuseWidth = nullptr;
  host.Send(list, LVM_SETCOLUMNWIDTH, 2, MAKELPARAM(40, 0));
  EXPECT_EQ(host.Send(list, LVM_GETCOLUMNWIDTH, 2, 0), 40);
  EXPECT_EQ(ear.Codes(HDN_ITEMCHANGINGW).size(), 1u);
  EXPECT_EQ(ear.Codes(HDN_ITEMCHANGEDW).size(), 1u);
}

// Every key is told first as LVN_KEYDOWN; the arrows move the selection and bring it into
// view; return activates; space turns the focused row's check box.
TEST(Listview, KeysMoveActivateAndCheck) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES, RECT{5, 5, 235, 120}, {150}, 20);
  ASSERT_NE(list, nullptr);
  ParentEar ear(host);
  ctltest::TapRow(host, list, 0);
  EXPECT_EQ(host.Send(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "unchecked";
  host.Key(VK_SPACE, true);
  EXPECT_EQ(host.Send(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2)) << "checked";
  for (int i = 0; i < 12; ++i) host.Key(VK_DOWN, true);
  EXPECT_EQ(Selected(host, list), 12);
  const int top = (int)host.Send(list, LVM_GETTOPINDEX, 0, 0);
  const int page = (int)host.Send(list, LVM_GETCOUNTPERPAGE, 0, 0);
  EXPECT_GE(12, top);
  EXPECT_LT(12, top + page) << "the selection was scrolled into view";
  host.Key(VK_RETURN, true);
  auto activations = ear.Codes(LVN_ITEMACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].item, 12);
  auto keys = ear.Codes(LVN_KEYDOWN);
  ASSERT_EQ(keys.size(), 14u);
  EXPECT_EQ(keys[0].key, VK_SPACE);
  EXPECT_EQ(keys.back().key, VK_RETURN);
}

int CALLBACK ByData(LPARAM a, LPARAM b, LPARAM order) { return (int)(order > 0 ? a - b : b - a); }

std::mt19937 g_noise(7);
int CALLBACK Contradicting(LPARAM, LPARAM, LPARAM) { return (int)(g_noise() % 3) - 1; }

// LVM_SORTITEMS orders by the compare function; a function that contradicts itself still leaves
// every item exactly once, with its state; the selection mark follows its item.
TEST(Listview, SortKeepsEveryItemWhateverTheCompareSays) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, 0, RECT{5, 5, 235, 300}, {100}, 40);
  ASSERT_NE(list, nullptr);
  LVITEMW st{};
  st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  host.Send(list, LVM_SETITEMSTATE, 5, (LPARAM)&st);
  host.Send(list, LVM_SETSELECTIONMARK, 0, 5);
  host.Send(list, LVM_SORTITEMS, (WPARAM)-1, (LPARAM)&ByData);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(DataOf(host, list, i), 139 - i);
  EXPECT_EQ(Selected(host, list), 34);
  EXPECT_EQ(host.Send(list, LVM_GETSELECTIONMARK, 0, 0), 34);
  EXPECT_EQ(TextOf(host, list, 34, 0), u"r5c0") << "texts travel with their items";
  for (int round = 0; round < 20; ++round) {
    host.Send(list, LVM_SORTITEMS, 0, (LPARAM)&Contradicting);
    std::multiset<LPARAM> seen;
    for (int i = 0; i < 40; ++i) seen.insert(DataOf(host, list, i));
    ASSERT_EQ(seen.size(), 40u);
    ASSERT_EQ(std::set<LPARAM>(seen.begin(), seen.end()).size(), 40u) << "no item lost or doubled";
    const int selected = Selected(host, list);
    ASSERT_GE(selected, 0);
    ASSERT_EQ(DataOf(host, list, selected), 105) << "the state stays with its item";
    ASSERT_EQ(host.Send(list, LVM_GETSELECTIONMARK, 0, 0), selected);
  }
}

// Owner-drawn rows: the owner is asked for the row height (ODT_LISTVIEW) when the list is made
// and again on WM_WINDOWPOSCHANGED, and paints each shown row with its item data and state.
TEST(Listview, OwnerDrawnRowsAskTheOwner) {
  ControlHost host;
  ParentEar ear(host);
  ear.rowHeight = 30;
  HWND list = ctltest::MakeReportList(host, kSingle | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER, LVS_EX_FULLROWSELECT,
                                      RECT{5, 5, 235, 200}, {120, 110}, 10);
  ASSERT_NE(list, nullptr);
  auto measured = ear.Messages(WM_MEASUREITEM);
  ASSERT_FALSE(measured.empty());
  EXPECT_EQ(measured[0].ctlType, (UINT)ODT_LISTVIEW);
  RECT r = ctltest::ItemRect(host, list, 1);
  EXPECT_EQ(r.bottom - r.top, 30);
  EXPECT_EQ(r.top, 30) << "no header";
  EXPECT_EQ(r.right - r.left, 230);
  ear.Clear();
  ear.rowHeight = 40;
  host.Ui().Run([&] {
    RECT w{};
    GetWindowRect(list, &w);
    WINDOWPOS wp{list, nullptr, 0, 0, w.right - w.left, w.bottom - w.top, 0x216};
    SendMessageW(list, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  });
  ASSERT_TRUE(host.Ui().Idle());
  EXPECT_EQ(ear.Messages(WM_MEASUREITEM).size(), 1u);
  EXPECT_EQ(ctltest::ItemRect(host, list, 1).top, 40);
  ctltest::TapRow(host, list, 2);
  ear.Clear();
  host.Ui().Run([&] { InvalidateRect(list, nullptr, FALSE); });
  ASSERT_TRUE(host.Ui().Idle());
  auto drawn = ear.Messages(WM_DRAWITEM);
  ASSERT_FALSE(drawn.empty());
  std::set<int> rows;
  for (const Heard& h : drawn) {
    EXPECT_EQ(h.ctlType, (UINT)ODT_LISTVIEW);
    EXPECT_EQ(h.data, 100 + h.item);
    EXPECT_EQ(h.changed, (UINT)ODA_DRAWENTIRE);
    rows.insert(h.item);
    const UINT expected = h.item == 2 ? (UINT)(ODS_SELECTED | ODS_FOCUS) : 0u;
    EXPECT_EQ(h.itemState & (ODS_SELECTED | ODS_FOCUS), expected) << h.item;
  }
  EXPECT_EQ(*rows.begin(), 0);
  EXPECT_LE(*rows.rbegin(), 4) << "only the shown rows";
}

// LVM_SCROLL moves by whole rows and by pixels sideways; LVM_ENSUREVISIBLE brings a row into
// view; LVM_GETITEMRECT follows.
TEST(Listview, ScrollAndEnsureVisible) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, LVS_EX_FULLROWSELECT, RECT{5, 5, 200, 150}, {150, 150}, 30);
  ASSERT_NE(list, nullptr);
  const RECT first = ctltest::ItemRect(host, list, 0);
  const int row = first.bottom - first.top;
  EXPECT_TRUE(host.Send(list, LVM_SCROLL, 0, row * 3));
  EXPECT_EQ(host.Send(list, LVM_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(ctltest::ItemRect(host, list, 3).top, first.top);
  EXPECT_TRUE(host.Send(list, LVM_SCROLL, 40, 0));
  EXPECT_EQ(ctltest::ItemRect(host, list, 3).left, first.left - 40);
  EXPECT_TRUE(host.Send(list, LVM_SCROLL, -1000, -row * 100));
  EXPECT_EQ(ctltest::ItemRect(host, list, 0).left, 0);
  EXPECT_EQ(host.Send(list, LVM_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(host.Send(list, LVM_ENSUREVISIBLE, 25, FALSE));
  const RECT r = ctltest::ItemRect(host, list, 25);
  RECT client{};
  GetClientRect(list, &client);
  EXPECT_GE(r.top, first.top);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) << "the columns are wider than the list";
}

// A list filled with its drawing held back changes nothing on the screen, however many rows come
// and wherever it scrolls; let go, it shows them all at once, scroll bar and selection in step.
TEST(Listview, AFillWithTheDrawingHeldShowsOnceWhenLetGo) {
  ControlHost host;
  HWND list = ctltest::MakeReportList(host, kSingle, LVS_EX_FULLROWSELECT, RECT{5, 5, 200, 150}, {150}, 0);
  ASSERT_NE(list, nullptr);
  uint64_t before = 0, held = 0;
  host.Ui().Run([&] {
    before = nvgdi::ScreenFrameGeneration();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int r = 0; r < 300; ++r) {
      std::u16string text = u"row " + std::u16string(1, (char16_t)(u'0' + r % 10));
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = r;
      item.pszText = text.data();
      item.lParam = r;
      SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    }
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 250, (LPARAM)&state);
    SendMessageW(list, LVM_ENSUREVISIBLE, 250, FALSE);
    held = nvgdi::ScreenFrameGeneration();
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  });
  ASSERT_TRUE(host.Ui().Idle());
  EXPECT_EQ(held, before) << "the screen changed while the drawing was held";
  EXPECT_GT(nvgdi::ScreenFrameGeneration(), held) << "nothing was drawn when it was let go";
  EXPECT_EQ(host.Send(list, LVM_GETITEMCOUNT, 0, 0), 300);
  for (int r : {0, 137, 299}) EXPECT_EQ(DataOf(host, list, r), r);
  EXPECT_EQ(Selected(host, list), 250);
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
  host.Ui().Run([&] { GetScrollInfo(list, SB_VERT, &bar); });
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(bar.nMax, 299);
  const int top = (int)host.Send(list, LVM_GETTOPINDEX, 0, 0);
  EXPECT_EQ(bar.nPos, top);
  EXPECT_LE(top, 250);
  EXPECT_GT(top + 20, 250);
}

// Items inserted with LPSTR_TEXTCALLBACK have their texts asked of the parent, for each sub-item,
// only when they are read or painted: a long fill asks nothing, a paint asks only the rows it
// shows, and an item given a text of its own stops asking.
TEST(Listview, CallbackTextsAreAskedWhenShownOrRead) {
  ControlHost host;
  std::mutex lock;
  std::vector<std::pair<int, int>> asked;  // item, sub-item
  host.Ui().SetHook([&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg != WM_NOTIFY || ((const NMHDR*)lParam)->code != LVN_GETDISPINFOW) return false;
    auto* info = (NMLVDISPINFOW*)lParam;
    const std::u16string text = u"d" + std::u16string(1, (char16_t)(u'0' + info->item.lParam % 10)) + u"." +
                                std::u16string(1, (char16_t)(u'0' + info->item.iSubItem));
    const size_t n = std::min(text.size(), (size_t)info->item.cchTextMax - 1);
    std::copy(text.begin(), text.begin() + (ptrdiff_t)n, info->item.pszText);
    info->item.pszText[n] = 0;
    std::lock_guard<std::mutex> g(lock);
    asked.emplace_back(info->item.iItem, info->item.iSubItem);
    return true;
  });
  auto takeAsked = [&] {
    std::lock_guard<std::mutex> g(lock);
    auto out = asked;
    asked.clear();
    return out;
  };
  HWND list = ctltest::MakeReportList(host, kSingle, LVS_EX_FULLROWSELECT, RECT{5, 5, 200, 150}, {60, 60}, 0);
  ASSERT_NE(list, nullptr);
  host.Ui().Run([&] {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int r = 0; r < 500; ++r) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = r;
      item.pszText = LPSTR_TEXTCALLBACKW;
      item.lParam = r;
      SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item);
    }
  });
  EXPECT_TRUE(takeAsked().empty()) << "a fill asked for texts";
  host.Ui().Run([&] { SendMessageW(list, WM_SETREDRAW, TRUE, 0); });
  ASSERT_TRUE(host.Ui().Idle());
  const auto painted = takeAsked();
  ASSERT_FALSE(painted.empty()) << "the paint showed no text";
  for (const auto& [item, sub] : painted) {
    EXPECT_LT(item, 20) << "a row not shown was asked for";
    EXPECT_LT(sub, 2);
  }
  EXPECT_EQ(TextOf(host, list, 137, 0), u"d7.0");
  EXPECT_EQ(TextOf(host, list, 137, 1), u"d7.1");
  char16_t buffer[8] = {};
  LVITEMW read{};
  read.iSubItem = 1;
  read.pszText = buffer;
  read.cchTextMax = 3;
  EXPECT_EQ(host.Send(list, LVM_GETITEMTEXTW, 42, (LPARAM)&read), 2) << "cut to the buffer";
  EXPECT_EQ(std::u16string(buffer), u"d2");
  takeAsked();
  std::u16string own = u"own";
  LVITEMW set{};
  set.mask = LVIF_TEXT;
  set.iItem = 137;
  set.pszText = own.data();
  EXPECT_TRUE(host.Send(list, LVM_SETITEMW, 0, (LPARAM)&set));
  EXPECT_EQ(TextOf(host, list, 137, 0), u"own");
  EXPECT_TRUE(takeAsked().empty()) << "an item with its own text still asked";
  host.Ui().SetHook(nullptr);
}

// The icon view (the settings program's category list): icons on a grid of the spacing asked
// for, and with one-click activation a tap on an icon activates it.
TEST(Listview, IconViewGridAndOneTapActivation) {
  ControlHost host;
  HWND list = host.Make(u"SysListView32", u"", LVS_ICON | LVS_SINGLESEL | LVS_NOCOLUMNHEADER | LVS_NOSORTHEADER | WS_TABSTOP, 0, 0, 240, 260, 40);
  ASSERT_NE(list, nullptr);
  host.Send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_ONECLICKACTIVATE);
  host.Send(list, LVM_SETICONSPACING, 0, MAKELPARAM(73, 60));
  for (int i = 0; i < 8; ++i) {
    std::u16string text = u"Page " + std::u16string(1, (char16_t)(u'0' + i));
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = i;
    it.iImage = i;
    it.pszText = text.data();
    host.Send(list, LVM_INSERTITEMW, 0, (LPARAM)&it);
  }
  const RECT second = ctltest::ItemRect(host, list, 1);
  const RECT fourth = ctltest::ItemRect(host, list, 3);
  EXPECT_EQ(second.left, 73);
  EXPECT_EQ(fourth.left, 0) << "three to a row in 240 pixels";
  EXPECT_EQ(fourth.top, 60);
  ParentEar ear(host);
  const RECT icon = ctltest::ItemRect(host, list, 4, LVIR_ICON);
  const POINT p = ctltest::ScreenOf(list, POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
  host.Stylus(StylusAction::Down, p);
  host.Stylus(StylusAction::Up, p);
  auto activations = ear.Codes(LVN_ITEMACTIVATE);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].item, 4);
  host.Key(VK_RIGHT, true);
  EXPECT_EQ(Selected(host, list), 5);
  host.Key(VK_UP, true);
  EXPECT_EQ(Selected(host, list), 2);
}

// The look at QVGA and VGA: the header in the button colour, the selected row marked across
// the whole row, the checked box carrying a tick.
void CheckReportLook(bool vga) {
  if (vga) ctltest::UseVga();
  ControlHost host;
  const int s = vga ? 2 : 1;
  HWND list = ctltest::MakeReportList(host, kSingle | WS_BORDER, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                                      RECT{5 * s, 5 * s, 235 * s, 200 * s}, {90 * s, 60 * s, 60 * s}, 12);
  ASSERT_NE(list, nullptr);
  host.Ui().Run([&] { SetFocus(list); });
  ctltest::TapRow(host, list, 1);
  LVITEMW st{};
  st.state = INDEXTOSTATEIMAGEMASK(2);
  st.stateMask = LVIS_STATEIMAGEMASK;
  host.Send(list, LVM_SETITEMSTATE, 3, (LPARAM)&st);
  host.Ui().SaveScreen(vga ? 2 : 1);
  nvtest::ScreenPixels px;
  auto onScreen = [&](RECT r) {
    POINT a{r.left, r.top};
    ClientToScreen(list, &a);
    return RECT{a.x, a.y, a.x + (r.right - r.left), a.y + (r.bottom - r.top)};
  };
  const RECT row1 = onScreen(ctltest::ItemRect(host, list, 1));
  const int rowHeight = row1.bottom - row1.top;
  EXPECT_GE(rowHeight, 14 * s);
  const RECT columns2and3{row1.left + 90 * s, row1.top, row1.right, row1.bottom};
  const int area = (columns2and3.right - columns2and3.left) * rowHeight;
  EXPECT_GT(px.Count(columns2and3, GetSysColor(COLOR_HIGHLIGHT)), area / 2) << "full-row selection";
  RECT client{};
  GetClientRect(list, &client);
  const RECT header = onScreen(RECT{0, 0, client.right, 4 * s});
  EXPECT_GT(px.Count(header, GetSysColor(COLOR_BTNFACE)), (int)(header.right - header.left)) << "the header";
  const RECT box3 = onScreen(RECT{0, ctltest::ItemRect(host, list, 3).top, 20 * s, ctltest::ItemRect(host, list, 3).bottom});
  const RECT box4 = onScreen(RECT{0, ctltest::ItemRect(host, list, 4).top, 20 * s, ctltest::ItemRect(host, list, 4).bottom});
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(px.Count(box3, ink), px.Count(box4, ink) + 8 * s) << "the tick";
}

TEST(ListviewLook, ReportOnQvga) { CheckReportLook(false); }
TEST(ListviewLook, ReportOnVga) { CheckReportLook(true); }

}  // namespace
