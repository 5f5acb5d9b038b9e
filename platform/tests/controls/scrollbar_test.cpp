// Scroll bars and ScrollWindowEx: what SetScrollInfo keeps, a bar that hides when nothing is to
// scroll (giving its room to the client area), the requests taps on the bar's parts send, a
// thumb drag reported while dragging and where it is let go, and content and children moved by
// ScrollWindowEx.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/tests/controls/list_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

// The main window gets a vertical bar of range 0..99, page 10.
void GiveMainABar(ControlHost& host, int pos = 0) {
  host.Ui().Run([&] {
    HWND main = host.Ui().Main();
    SetWindowLongW(main, GWL_STYLE, GetWindowLongW(main, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, pos, 0};
    SetScrollInfo(main, SB_VERT, &si, TRUE);
  });
  ASSERT_TRUE(host.Ui().Idle());
}

// The requests (low words) of the WM_VSCROLL messages the main window got, with the thumb's
// place for the thumb requests.
std::vector<std::pair<int, int>> Requests(ControlHost& host) {
  std::vector<std::pair<int, int>> out;
  for (const nvtest::LoggedMessage& m : host.Ui().Logged(WM_VSCROLL)) out.emplace_back(LOWORD(m.wParam), (short)HIWORD(m.wParam));
  return out;
}

RECT BarOf(HWND hwnd) {
  RECT w{};
  GetWindowRect(hwnd, &w);
  const int cx = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{w.right - cx, w.top, w.right, w.bottom};
}

TEST(ScrollBar, SetScrollInfoKeepsPageAndPositionInRange) {
  struct Case {
    const char* name;
    SCROLLINFO set;
    int page, pos;
  } cases[] = {
      {"plain", {sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 50, 0}, 10, 50},
      {"position past the last page", {sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 95, 0}, 10, 90},
      {"negative position", {sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, -4, 0}, 10, 0},
      {"page beyond the range", {sizeof(SCROLLINFO), SIF_ALL, 0, 9, 50, 3, 0}, 10, 0},
      {"no page", {sizeof(SCROLLINFO), SIF_ALL, 5, 20, 0, 20, 0}, 0, 20},
  };
  ControlHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    int returned = -1;
    host.Ui().Run([&] {
      returned = SetScrollInfo(host.Ui().Main(), SB_VERT, &c.set, FALSE);
      GetScrollInfo(host.Ui().Main(), SB_VERT, &got);
    });
    EXPECT_EQ((int)got.nPage, c.page);
    EXPECT_EQ(got.nPos, c.pos);
    EXPECT_EQ(returned, c.pos);
  }
  BOOL bad = TRUE;
  host.Ui().Run([&] {
    SCROLLINFO si{0, SIF_ALL, 0, 0, 0, 0, 0};
    bad = GetScrollInfo(host.Ui().Main(), SB_VERT, &si) || GetScrollInfo(host.Ui().Main(), 7, nullptr);
  });
  EXPECT_FALSE(bad) << "a bad size or bar fails";
}

// A bar with nothing to scroll hides and gives its width to the client area (the window hears
// WM_SIZE); SIF_DISABLENOSCROLL keeps it.
TEST(ScrollBar, HidesWhenNothingScrollsUnlessAskedToStay) {
  ControlHost host;
  GiveMainABar(host);
  HWND main = host.Ui().Main();
  RECT withBar{};
  GetClientRect(main, &withBar);
  host.Ui().ClearLog();
  host.Ui().Run([&] {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    SetScrollInfo(main, SB_VERT, &si, TRUE);
  });
  RECT without{};
  GetClientRect(main, &without);
  EXPECT_FALSE(GetWindowLongW(main, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(without.right - withBar.right, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_FALSE(host.Ui().Logged(WM_SIZE).empty());
  host.Ui().Run([&] {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
    SetScrollInfo(main, SB_VERT, &si, TRUE);
    si = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
    SetScrollInfo(main, SB_VERT, &si, TRUE);
  });
  EXPECT_TRUE(GetWindowLongW(main, GWL_STYLE) & WS_VSCROLL) << "kept with SIF_DISABLENOSCROLL";
}

// A tap on each part of the bar sends its request, then SB_ENDSCROLL.
TEST(ScrollBar, TapsOnThePartsSendTheirRequests) {
  ControlHost host;
  GiveMainABar(host, 40);
  const RECT bar = BarOf(host.Ui().Main());
  const int cx = bar.right - bar.left;
  const int mid = (bar.left + bar.right) / 2;
  struct Case {
    const char* name;
    int y;
    int request;
  } cases[] = {
      {"up arrow", bar.top + cx / 2, SB_LINEUP},
      {"down arrow", bar.bottom - cx / 2, SB_LINEDOWN},
      {"track above the thumb", bar.top + cx + 2, SB_PAGEUP},
      {"track below the thumb", bar.bottom - cx - 2, SB_PAGEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Ui().ClearLog();
    host.Stylus(StylusAction::Down, POINT{mid, c.y});
    host.Stylus(StylusAction::Up, POINT{mid, c.y});
    auto got = Requests(host);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, c.request);
    EXPECT_EQ(got[1].first, SB_ENDSCROLL);
    EXPECT_TRUE(host.Ui().Logged(WM_LBUTTONDOWN).empty()) << "the bar's tap is not the client's";
  }
}

// Dragging the thumb reports its place while it moves and, when let go, where it ends; the
// position itself stays the program's to set.
TEST(ScrollBar, ThumbDragReportsTrackAndFinalPlace) {
  ControlHost host;
  GiveMainABar(host, 0);
  HWND main = host.Ui().Main();
  const RECT bar = BarOf(main);
  const int mid = (bar.left + bar.right) / 2;
  const int arrow = bar.right - bar.left;
  const POINT grip{mid, bar.top + arrow + 3};
  host.Ui().ClearLog();
  host.Stylus(StylusAction::Down, grip);
  host.Stylus(StylusAction::Move, POINT{mid, bar.bottom - 1});
  EXPECT_EQ(GetScrollPos(main, SB_VERT), 0) << "the program moves the position";
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(main, SB_VERT, &si);
  EXPECT_EQ(si.nTrackPos, 90) << "dragged to the end";
  host.Stylus(StylusAction::Up, POINT{mid, bar.bottom - 1});
  auto got = Requests(host);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair((int)SB_THUMBTRACK, 90));
  EXPECT_EQ(got[got.size() - 2], std::make_pair((int)SB_THUMBPOSITION, 90));
  EXPECT_EQ(got.back().first, SB_ENDSCROLL);
}

// ScrollWindowEx moves the drawn content and, with SW_SCROLLCHILDREN, the children; the strip
// that comes into view is reported and invalidated.
TEST(ScrollWindowEx, MovesContentAndChildren) {
  ControlHost host;
  HWND button = host.Make(u"BUTTON", u"Go", BS_PUSHBUTTON, 20, 100, 80, 30, 5);
  ASSERT_NE(button, nullptr);
  RECT before{};
  GetWindowRect(button, &before);
  RECT update{};
  int kind = 0;
  host.Ui().Run([&] {
    RECT c{};
    GetClientRect(host.Ui().Main(), &c);
    kind = ScrollWindowEx(host.Ui().Main(), 0, -40, nullptr, nullptr, nullptr, &update, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  });
  ASSERT_TRUE(host.Ui().Idle());
  RECT after{};
  GetWindowRect(button, &after);
  EXPECT_EQ(after.top, before.top - 40);
  EXPECT_EQ(after.left, before.left);
  RECT client{};
  GetClientRect(host.Ui().Main(), &client);
  EXPECT_EQ(kind, SIMPLEREGION);
  EXPECT_EQ(update.top, client.bottom - 40);
  EXPECT_EQ(update.bottom, client.bottom);
  nvtest::ScreenPixels px;
  EXPECT_GT(px.Count(after, GetSysColor(COLOR_BTNFACE)), 0) << "the button shows at its new place";
  // Without SW_SCROLLCHILDREN the children stay.
  host.Ui().Run([&] { ScrollWindowEx(host.Ui().Main(), 0, 25, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE); });
  ASSERT_TRUE(host.Ui().Idle());
  RECT still{};
  GetWindowRect(button, &still);
  EXPECT_EQ(still.top, after.top);
}

}  // namespace
