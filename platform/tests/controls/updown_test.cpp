// Up-downs with an edit box as buddy, driven by taps on the arrows and by the buddy's arrow
// keys: the number shown, the range and wrapping, what the parent hears and may refuse, the
// alignment beside the buddy, and the look at QVGA and VGA.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using ctltest::ControlHost;
using nvwin::StylusAction;

// Turns what the parent hears into short texts, so that order and values are compared at once.
// "delta 9 1" is a position of 9 about to change by 1; "v 4 10" is a WM_VSCROLL with code 4 and
// position 10.
struct Heard {
  std::mutex lock;
  std::vector<std::string> events;
  bool refuse = false;

  void Attach(ControlHost& host) {
    host.Ui().SetHook([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
      std::lock_guard<std::mutex> g(lock);
      if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) {
        const auto* n = reinterpret_cast<const NMUPDOWN*>(lParam);
        events.push_back("delta " + std::to_string(n->iPos) + " " + std::to_string(n->iDelta));
        *result = refuse ? TRUE : FALSE;
        // The result decides the step: TRUE for UDN_DELTAPOS stops it, FALSE lets it go on. The
        // text was stored before, so refused steps are heard too.
        return true;
      }
      if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        // The position travels in the high word of wParam; the cast to short keeps its sign.
        events.push_back(std::string(msg == WM_VSCROLL ? "v " : "h ") + std::to_string(LOWORD(wParam)) + " " +
                         std::to_string((short)HIWORD(wParam)));
        return true;
      }
      return false;
    });
  }
  // Empties the list as it returns it, so a call whose result is ignored simply discards earlier
  // events.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
};

// Reads the text inside Run and returns a copy; 63 characters fit beside the terminating null.
std::u16string Text(ControlHost& host, HWND w) {
  char16_t buffer[64] = {};
  host.Ui().Run([&] { GetWindowTextW(w, buffer, 64); });
  return buffer;
}

// UDS_AUTOBUDDY takes the previous sibling as buddy, so the edit box must be made just before its
// up-down. UDS_SETBUDDYINT writes the number into it, and UDS_ARROWKEYS lets its up and down keys
// step.
constexpr DWORD kSpin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;

TEST(UpDown, ArrowsAndKeysStepTheBuddyNumberWithinTheRange) {
  ControlHost host;
  Heard heard;
  heard.Attach(host);
  HWND edit = host.Make(u"EDIT", u"", WS_BORDER | ES_NUMBER, 10, 10, 100, 24, 5);
  HWND spin = host.Make(u"msctls_updown32", u"", kSpin, 0, 0, 20, 0, 6);
  ASSERT_TRUE(edit && spin);
  EXPECT_EQ((HWND)host.Send(spin, UDM_GETBUDDY, 0, 0), edit) << "the previous sibling becomes the buddy";
  host.Send(spin, UDM_SETRANGE32, 0, 10);
  host.Send(spin, UDM_SETPOS32, 0, 9);
  EXPECT_EQ(Text(host, edit), u"9");
  // Setting range and position may already have been heard; only the tap's events should be
  // compared.
  heard.Take();
  // The arrows lie one above the other, so a quarter and three quarters of the height hit their
  // middles.
  const POINT up = host.At(spin, 0.5, 0.25), down = host.At(spin, 0.5, 0.75);
  host.Stylus(StylusAction::Down, up);
  host.Stylus(StylusAction::Up, up);
  EXPECT_EQ(Text(host, edit), u"10");
  // The parent is asked first, with the old position and the change. Then the new position comes
  // twice: as SB_THUMBPOSITION (4) and, to close the step, as SB_ENDSCROLL (8).
  const std::vector<std::string> step = {"delta 9 1", "v 4 10", "v 8 10"};
  EXPECT_EQ(heard.Take(), step);
  host.Stylus(StylusAction::Down, up);  // at the top: stays
  host.Stylus(StylusAction::Up, up);
  EXPECT_EQ(Text(host, edit), u"10");
  host.Ui().Run([&] { SetFocus(edit); });
  EXPECT_TRUE(host.Ui().Idle());
  // Two presses without a release are two steps, from 10 by way of 9 to 8.
  host.Key(VK_DOWN, true);
  host.Key(VK_DOWN, true);
  EXPECT_EQ(Text(host, edit), u"8") << "the buddy's arrow keys step it";
  // A number typed into the buddy is where the next step starts.
  host.Send(edit, WM_SETTEXT, 0, (LPARAM)u"3");
  // The up-down last stood at 8. It must read the 3 from the buddy first, so that one step down
  // gives 2 and not 7.
  host.Stylus(StylusAction::Down, down);
  host.Stylus(StylusAction::Up, down);
  EXPECT_EQ(Text(host, edit), u"2");
  EXPECT_EQ(host.Send(spin, UDM_GETPOS32, 0, 0), 2);
  // The parent may refuse a step.
  heard.Take();
  heard.refuse = true;
  host.Stylus(StylusAction::Down, up);
  host.Stylus(StylusAction::Up, up);
  EXPECT_EQ(Text(host, edit), u"2");
  // Only the first event matters here: the question was asked from position 2, and the text above
  // shows that the refusal held.
  EXPECT_EQ(heard.Take().front(), "delta 2 1");
}

TEST(UpDown, WrapsReversedRangesAndThousands) {
  struct Case {
    const char* name;
    DWORD extra;
    // Up moves from low towards high. With low 10 and high 0 that means counting down, so 5
    // becomes 4.
    int low, high, start;
    UINT key;
    const char16_t* shown;
  } cases[] = {
      {"wraps past the top", UDS_WRAP, 0, 3, 3, VK_UP, u"0"},
      {"wraps past the bottom", UDS_WRAP, 0, 3, 0, VK_DOWN, u"3"},
      {"a reversed range steps the other way", 0, 10, 0, 5, VK_UP, u"4"},
      {"thousands are grouped", 0, 0, 5000, 999, VK_UP, u"1,000"},
      {"unless asked not to", UDS_NOTHOUSANDS, 0, 5000, 999, VK_UP, u"1000"},
      {"horizontal takes left and right", UDS_HORZ, 0, 9, 4, VK_RIGHT, u"5"},
      {"horizontal ignores up", UDS_HORZ, 0, 9, 4, VK_UP, u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so no style, position or focus carries over.
    ControlHost host;
    HWND edit = host.Make(u"EDIT", u"", WS_BORDER, 10, 10, 100, 24, 5);
    HWND spin = host.Make(u"msctls_updown32", u"", kSpin | c.extra, 0, 0, 20, 0, 6);
    host.Send(spin, UDM_SETRANGE32, (WPARAM)c.low, c.high);
    host.Send(spin, UDM_SETPOS32, 0, c.start);
    host.Ui().Run([&] { SetFocus(edit); });
    EXPECT_TRUE(host.Ui().Idle());
    // The key goes to the edit box, which has the focus; the up-down steps only because it listens
    // to its buddy's keys.
    host.Key(c.key, true);
    EXPECT_EQ(Text(host, edit), std::u16string(c.shown));
  }
}

TEST(UpDown, AlignsBesideItsBuddyAndLetsGoOfItWhenDestroyed) {
  ControlHost host;
  HWND edit = host.Make(u"EDIT", u"", WS_BORDER, 10, 10, 100, 24, 5);
  HWND spin = host.Make(u"msctls_updown32", u"", kSpin, 0, 0, 20, 0, 6);
  RECT e{}, s{};
  GetWindowRect(edit, &e);
  GetWindowRect(spin, &s);
  // The box was made 100 wide and the up-down 20, which leaves 80. The up-down was made at 0, 0
  // with no height and takes its place and its 24 from the buddy.
  EXPECT_EQ(e.right - e.left, 80) << "the buddy gives up the up-down's width";
  EXPECT_EQ(s.left, e.right);
  EXPECT_EQ(s.top, e.top);
  EXPECT_EQ(s.bottom - s.top, 24);
  // The up-down had been taking the buddy's arrow keys. Once it is gone, the box must handle keys
  // by itself again, which the typed 1 shows.
  host.Ui().Run([&] { DestroyWindow(spin); });
  EXPECT_TRUE(host.Ui().Idle());
  host.Ui().Run([&] { SetFocus(edit); });
  EXPECT_TRUE(host.Ui().Idle());
  host.Key(VK_UP, true);  // reaches the edit box itself, harmlessly
  host.Key('1', true);
  EXPECT_EQ(Text(host, edit), u"1");
}

void CheckLook(bool vga) {
  if (vga) ctltest::UseVga();
  ControlHost host;
  HDC screen = GetDC(nullptr);
  const int scale = GetDeviceCaps(screen, LOGPIXELSX) / 96;
  ReleaseDC(nullptr, screen);
  HWND edit = host.Make(u"EDIT", u"", WS_BORDER, 10 * scale, 10 * scale, 120 * scale, 20 * scale, 5);
  HWND spin = host.Make(u"msctls_updown32", u"", kSpin, 0, 0, 16 * scale, 0, 6);
  HWND list = host.Make(u"EDIT", u"English", WS_BORDER | ES_READONLY, 10 * scale, 50 * scale, 150 * scale, 20 * scale, 7);
  // Its previous sibling is the read-only box, so that one becomes its buddy and the first pair
  // stays untouched.
  HWND horizontal = host.Make(u"msctls_updown32", u"", kSpin | UDS_HORZ, 0, 0, 26 * scale, 0, 8);
  ASSERT_TRUE(edit && spin && list && horizontal);
  host.Send(spin, UDM_SETRANGE32, 0, 100);
  host.Send(spin, UDM_SETPOS32, 0, 42);
  // A horizontal up-down has its arrows side by side, so three quarters of the width is the right
  // one. It stays down until the pixels are counted.
  host.Stylus(StylusAction::Down, host.At(horizontal, 0.75, 0.5));  // held for the picture
  host.Ui().SaveScreen(vga ? 2 : 1);
  nvtest::ScreenPixels px;
  RECT h{};
  GetWindowRect(horizontal, &h);
  RECT right{(h.left + h.right) / 2, h.top, h.right, h.bottom}, left{h.left, h.top, (h.left + h.right) / 2, h.bottom};
  // At scale 1 each half is 13 by 20, or 260 pixels, so more than 86 must be in the highlight
  // colour. The other half may have none.
  const int half = (right.right - right.left) * (right.bottom - right.top);
  EXPECT_GT(px.Count(right, GetSysColor(COLOR_HIGHLIGHT)), half / 3) << "the pressed arrow is inverted";
  EXPECT_EQ(px.Count(left, GetSysColor(COLOR_HIGHLIGHT)), 0);
  EXPECT_GT(px.Count(left, GetSysColor(COLOR_BTNTEXT)), 3 * scale) << "the arrow shows";
  // Ends the press that was held for the picture.
  host.Stylus(StylusAction::Up, host.At(horizontal, 0.75, 0.5));
}

TEST(UpDownLook, ReadsAtAGlanceOnQvga) { CheckLook(false); }
TEST(UpDownLook, ReadsAtAGlanceOnVga) { CheckLook(true); }

}  // namespace
