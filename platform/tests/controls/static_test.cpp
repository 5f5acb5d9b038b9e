// Static text: where its alignment puts the text, the parent's background answer, the font it
// keeps, a new text shown at once, and the tap it reports only when asked to.
#include <gtest/gtest.h>

#include "platform/controls/controls.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;

RECT Area(HWND c) {
  RECT r{};
  GetWindowRect(c, &r);
  return r;
}

// The middle of the inked columns of the control, as a fraction of its width.
double InkCentre(HWND c) {
  nvtest::ScreenPixels px;
  RECT r = Area(c);
  const COLORREF back = GetSysColor(COLOR_STATIC);
  int left = r.right, right = r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (px.At(x, y) == back) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (right < left) return -1;
  return ((left + right) / 2.0 - r.left) / (double)(r.right - r.left);
}

void CheckAlignment(bool vga) {
  if (vga) ctltest::UseVga();
  ControlHost host;
  const int s = vga ? 2 : 1;
  struct Case {
    DWORD style;
    double low, high;
  } cases[] = {{SS_LEFT, 0.0, 0.3}, {SS_CENTER, 0.4, 0.6}, {SS_RIGHT, 0.7, 1.0}};
  int y = 10 * s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND label = host.Make(u"STATIC", u"Wind", c.style, 10 * s, y, 200 * s, 20 * s, 1);
    ASSERT_NE(label, nullptr);
    y += 30 * s;
  }
  host.Ui().SaveScreen(vga ? 2 : 1);
  int i = 0;
  for (HWND c = GetWindow(host.Ui().Main(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i) {
    ASSERT_LT(i, 3);
    double centre = InkCentre(c);
    EXPECT_GE(centre, cases[i].low) << i;
    EXPECT_LE(centre, cases[i].high) << i;
  }
  EXPECT_EQ(i, 3);
}

TEST(Static, AlignmentPlacesTheTextOnQvga) { CheckAlignment(false); }
TEST(Static, AlignmentPlacesTheTextOnVga) { CheckAlignment(true); }

// The parent's WM_CTLCOLORSTATIC brush fills the background; a new text shows at once.
TEST(Static, ParentBrushAndNewTextAreShown) {
  ControlHost host;
  const COLORREF red = 0x000000FF;
  HBRUSH brush = CreateSolidBrush(red);
  host.Ui().SetHook([brush](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_CTLCOLORSTATIC) return false;
    *result = (LRESULT)brush;
    return true;
  });
  HWND label = host.Make(u"STATIC", u"", SS_LEFT, 10, 10, 100, 20, 1);
  ASSERT_NE(label, nullptr);
  {
    nvtest::ScreenPixels px;
    EXPECT_EQ(px.Count(Area(label), red), 100 * 20);
  }
  ASSERT_FALSE(host.Ui().Logged(WM_CTLCOLORSTATIC).empty());
  EXPECT_EQ((HWND)host.Ui().Logged(WM_CTLCOLORSTATIC).back().lParam, label);
  host.Ui().Run([&] { SetWindowTextW(label, u"Pressure"); });
  ASSERT_TRUE(host.Ui().Idle());
  nvtest::ScreenPixels px;
  EXPECT_LT(px.Count(Area(label), red), 100 * 20 - 20) << "the new text is drawn";
  host.Ui().SetHook(nullptr);
  DeleteObject(brush);
}

// WM_SETFONT's font is what WM_GETFONT answers; none before.
TEST(Static, KeepsTheFontItIsGiven) {
  ControlHost host;
  HWND label = host.Make(u"STATIC", u"Rain", SS_LEFT, 10, 10, 100, 20, 1);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(host.Send(label, WM_GETFONT, 0, 0), 0);
  HFONT font = (HFONT)GetStockObject(SYSTEM_FONT);
  host.Send(label, WM_SETFONT, (WPARAM)font, TRUE);
  EXPECT_EQ(host.Send(label, WM_GETFONT, 0, 0), (LRESULT)font);
}

// A tap is reported as STN_CLICKED only with SS_NOTIFY.
TEST(Static, TapsAreReportedOnlyWithNotify) {
  ControlHost host;
  HWND quiet = host.Make(u"STATIC", u"Quiet", SS_LEFT, 10, 10, 100, 20, 21);
  HWND telling = host.Make(u"STATIC", u"Telling", SS_LEFT | SS_NOTIFY, 10, 40, 100, 20, 22);
  ASSERT_TRUE(quiet && telling);
  host.Tap(quiet);
  EXPECT_TRUE(host.Commands().empty());
  host.Tap(telling);
  auto commands = host.Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], std::make_pair(22, (int)STN_CLICKED));
}

}  // namespace
