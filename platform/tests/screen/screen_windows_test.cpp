// The program's screen inside one program: windows composed by clipping, what uncovered parts
// repaint, painting and erasing, moving and sizing, the z-order with activation and focus,
// stylus and key routing, idle waits, the work area and the screen's metrics.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/draw/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/window/input.h"
#include "platform/window/screen.h"
#include "platform/window/window.h"

namespace {

// Creates real windows of one recording class inside the test process and checks them by the
// pixels on the screen, the messages they hear and what the window calls return. Each window fills
// itself with a colour kept in its user data, so one pixel tells which window owns a spot.
// Painting waits until its message is dispatched, so a test pumps, updates or waits for an idle
// thread before it reads a pixel. All windows append to one message list without a lock; tests
// empty it before the step they check, and the two that start a second thread don't read it while
// that thread runs.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;
std::atomic<int> g_paints{0};

// Paints its client area in the colour kept in GWL_USERDATA and records what it hears.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Paints stay out of the list: they come whenever an area is invalid and would upset tests that
  // read entries by position, such as g_seen[0] for a press.
  if (msg != WM_PAINT) g_seen.push_back(Seen{hwnd, msg, wParam, lParam});
  if (msg == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Larger than any window here, so the fill covers the client area at every size. The paint DC
    // clips it to the update area.
    RECT all{-1000, -1000, 5000, 5000};
    // The user data is zero until someone sets it, so a window that paints before then comes out
    // black.
    HBRUSH b = CreateSolidBrush((COLORREF)GetWindowLongW(hwnd, GWL_USERDATA));
    FillRect(dc, &all, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the window class afresh for each test and destroys whatever windows are left after it.
// Windows that a test creates without Make, such as those of a second thread, are not in made_ and
// must be destroyed by the test itself.
class ScreenWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"NVScreenTest";
    // Without this style the second of two quick taps would arrive as another WM_LBUTTONDOWN; the
    // stylus test expects WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void TearDown() override {
    for (HWND h : made_) {
      // A test may have destroyed the window already, and destroying a parent or owner takes its
      // children and owned windows along, which stand later in the list.
      if (IsWindow(h)) DestroyWindow(h);
    }
    // Comes after the windows, since a class can't be unregistered while a window of it exists; a
    // class left behind would make the next SetUp fail.
    UnregisterClassW(u"NVScreenTest", nullptr);
  }

  // Creates a window and records it for TearDown. The colour can only be stored once the handle
  // exists, so the whole window is invalidated afterwards and the next paint uses the right
  // colour. A failed creation is reported but doesn't stop the test.
  HWND Make(DWORD style, int x, int y, int cx, int cy, COLORREF colour, HWND parent = nullptr,
            DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, u"NVScreenTest", u"w", style, x, y, cx, cy, parent, nullptr,
                             nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    SetWindowLongW(h, GWL_USERDATA, (LONG_PTR)colour);
    InvalidateRect(h, nullptr, TRUE);
    made_.push_back(h);
    return h;
  }

  // Empties the calling thread's queue without blocking. WM_PAINT is handed out when nothing else
  // waits, so on return the invalid windows of this thread have painted too. Windows of other
  // threads are not served; those tests use WaitThreadIdle.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }

  // Reads through the screen's DC, so x and y are screen coordinates and the colour is that of the
  // topmost window there. It doesn't pump: paints still pending are not seen.
  static COLORREF At(int x, int y) {
    HDC s = GetDC(nullptr);
    COLORREF c = GetPixel(s, x, y);
    ReleaseDC(nullptr, s);
    return c;
  }

  // Picks one window's messages of the given kinds in the order they arrived, repeats included.
  // The order of kinds doesn't matter, so comparing the result with a list checks order and count
  // together.
  static std::vector<UINT> MessagesOf(HWND h, std::initializer_list<UINT> kinds) {
    std::vector<UINT> out;
    for (const Seen& s : g_seen) {
      if (s.hwnd != h) continue;
      for (UINT k : kinds) {
        if (s.msg == k) out.push_back(s.msg);
      }
    }
    return out;
  }

  std::vector<HWND> made_;
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The popup covers 40 to 139 both ways, so (50, 50) lies under it and (39, 50) is the last column
// of the main window beside it.
TEST_F(ScreenWindows, WindowsAboveClipThoseBelowAndUncoveredPartsRepaint) {
  HWND main = Make(WS_VISIBLE, 0, 0, 240, 320, kBlue);
  HWND popup = Make(WS_POPUP | WS_VISIBLE, 40, 40, 100, 100, kRed, main);
  Pump();
  EXPECT_EQ(At(10, 10), kBlue);
  EXPECT_EQ(At(50, 50), kRed);
  // The main window draws again: nothing shows through the popup above it.
  InvalidateRect(main, nullptr, TRUE);
  Pump();
  EXPECT_EQ(At(50, 50), kRed);
  EXPECT_EQ(At(39, 50), kBlue);
  // The owned popup stays above its owner when the owner comes to the top.
  SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // GW_HWNDPREV is the window directly above, so main went to the top of the order only as far as
  // its own popup.
  EXPECT_EQ(GetWindow(main, GW_HWNDPREV), popup);
  Pump();
  EXPECT_EQ(At(50, 50), kRed);
  // Hidden, moved or gone: what it covered is painted by the window under it.
  ShowWindow(popup, SW_HIDE);
  Pump();
  EXPECT_EQ(At(50, 50), kBlue);
  ShowWindow(popup, SW_SHOWNA);
  // The popup now covers x 100 to 149 and y 200 to 249: (120, 220) is inside it and (50, 50) is
  // free.
  MoveWindow(popup, 100, 200, 50, 50, TRUE);
  Pump();
  EXPECT_EQ(At(50, 50), kBlue);
  EXPECT_EQ(At(120, 220), kRed);
  DestroyWindow(popup);
  Pump();
  EXPECT_EQ(At(120, 220), kBlue);
  // A window that leaves bare screen behind: the screen is white there again.
  MoveWindow(main, 0, 0, 100, 100, TRUE);
  Pump();
  // No window lies at (150, 150) any more, so nobody gets a WM_PAINT for it; the screen itself has
  // to clear the spot.
  EXPECT_EQ(At(150, 150), kWhite);
  EXPECT_EQ(At(50, 50), kBlue);
}

TEST_F(ScreenWindows, ClippingOfSiblingsAndChildrenFollowsTheStyles) {
  struct Case {
    DWORD parentStyle;
    DWORD lowerStyle;
    COLORREF underUpper;  // the shared corner after the lower sibling paints last
    COLORREF underChild;  // the child's place after the parent paints last
  };
  // The upper child covers 40 to 89 and the lower one 10 to 59, so (45, 45) is shared and (70, 70)
  // is the upper child's alone. Without a clipping style the last to paint wins; with it the red
  // child survives. The second row has only the sibling style, so the lower child spares the upper
  // one but the parent still paints over it.
  const Case cases[] = {
      {0, 0, kGreen, kBlue},
      {0, WS_CLIPSIBLINGS, kRed, kBlue},
      {WS_CLIPCHILDREN, WS_CLIPSIBLINGS, kRed, kRed},
  };
  for (const Case& c : cases) {
    HWND parent = Make(WS_POPUP | WS_VISIBLE | c.parentStyle, 0, 0, 200, 200, kBlue);
    // A new child goes below its siblings: the one made first lies on top.
    HWND upper = Make(WS_CHILD | WS_VISIBLE, 40, 40, 50, 50, kRed, parent);
    HWND lower = Make(WS_CHILD | WS_VISIBLE | c.lowerStyle, 10, 10, 50, 50, kGreen, parent);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), upper);
    Pump();
    InvalidateRect(lower, nullptr, TRUE);
    // UpdateWindow paints this one window at once, so its pixels can be read before any other
    // window paints.
    UpdateWindow(lower);
    EXPECT_EQ(At(45, 45), c.underUpper) << c.lowerStyle;
    InvalidateRect(parent, nullptr, TRUE);
    UpdateWindow(parent);
    EXPECT_EQ(At(70, 70), c.underChild) << c.parentStyle;
    // Outside both children: shows that the parent did paint, also in the row where its children
    // are clipped out.
    EXPECT_EQ(At(150, 150), kBlue);
    // The children a parent paints over were invalid with it and are painted after it.
    Pump();
    EXPECT_EQ(At(70, 70), kRed) << c.parentStyle;
    // Also a child that painted itself between its parent's invalidation and the parent's paint.
    InvalidateRect(parent, nullptr, TRUE);
    UpdateWindow(upper);
    UpdateWindow(parent);
    Pump();
    EXPECT_EQ(At(70, 70), kRed) << c.parentStyle;
    // Takes both children along, so the next row starts on a bare screen.
    DestroyWindow(parent);
    (void)upper;
  }
}

TEST_F(ScreenWindows, PaintIsClippedToTheUpdateAreaAndErasedWithTheClassBrush) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"NVScreenErase";
  // A class brush may be a system colour's index plus one; the one keeps index 0 apart from a null
  // brush.
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOWFRAME + 1);  // black
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND plain = CreateWindowW(u"NVScreenErase", u"e", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  Pump();
  EXPECT_EQ(At(50, 50), RGB(0, 0, 0));
  HDC dc = GetDC(plain);
  RECT all{0, 0, 100, 100};
  HBRUSH red = CreateSolidBrush(kRed);
  // Drawing through GetDC needs no update area, so the whole client area turns red. Later black
  // shows exactly where an erase took place.
  FillRect(dc, &all, red);
  ReleaseDC(plain, dc);
  RECT part{10, 10, 20, 20};
  InvalidateRect(plain, &part, TRUE);
  RECT update{};
  // FALSE asks only for the rectangle and leaves the area invalid for BeginPaint.
  EXPECT_TRUE(GetUpdateRect(plain, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.bottom, 20);
  PAINTSTRUCT ps;
  dc = BeginPaint(plain, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.rcPaint.right, 20);
  EXPECT_FALSE(ps.fErase);  // the class brush erased it
  FillRect(dc, &all, red);  // only the update area takes it
  EndPaint(plain, &ps);
  EXPECT_FALSE(GetUpdateRect(plain, &update, FALSE));
  EXPECT_EQ(At(15, 15), kRed);
  InvalidateRect(plain, &part, TRUE);
  UpdateWindow(plain);  // the default paint only erases
  EXPECT_EQ(At(15, 15), RGB(0, 0, 0));
  // (25, 25) lies outside the invalid square of 10 to 19, so the red from before must still be
  // there.
  EXPECT_EQ(At(25, 25), kRed);
  DeleteObject(red);
  DestroyWindow(plain);
  UnregisterClassW(u"NVScreenErase", nullptr);
}

TEST_F(ScreenWindows, MovingAndSizingTellTheWindowAndMapCoordinates) {
  HWND top = Make(WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 20, 100, 80, kBlue);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 5, 6, 30, 30, kRed, top);
  RECT r{};
  ASSERT_TRUE(GetClientRect(top, &r));
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  // The frame takes one pixel on each side, and the caption's height comes off the top as well.
  // The child's place follows: 10 + 1 + 5 = 16 from the left of the screen.
  EXPECT_EQ(r.right, 100 - 2);
  EXPECT_EQ(r.bottom, 80 - 2 - caption);
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 10 + 1 + 5);
  EXPECT_EQ(r.top, 20 + 1 + caption + 6);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 16);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  POINT q[2] = {{0, 0}, {1, 1}};
  MapWindowPoints(child, top, q, 2);
  // The child's client origin is (5, 6) in the parent's client area, so the point (1, 1) becomes
  // (6, 7).
  EXPECT_EQ(q[1].x, 6);
  // Without frame and caption this is (9, 10) in the client area, inside the child's 5 to 34 by 6
  // to 35.
  EXPECT_EQ(WindowFromPoint(POINT{20, 20 + 1 + caption + 10}), child);
  // A point in the client area but in no child gives the parent itself, not null.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{1, 1}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{6, 7}), child);
  // The frame and the caption bar are drawn with the window's paint.
  Pump();
  EXPECT_EQ(At(10, 20), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(At(100, 22), GetSysColor(COLOR_ACTIVECAPTION));

  g_seen.clear();
  // Without SWP_NOMOVE the zeros count as a position: the window goes from (10, 20) to (0, 0) and
  // changes size, so both WM_MOVE and WM_SIZE are due.
  ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_EQ(MessagesOf(top, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  g_seen.clear();
  SetWindowPos(top, nullptr, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(MessagesOf(top, {WM_MOVE, WM_SIZE}).empty());  // nothing moved
  g_seen.clear();
  MoveWindow(top, 3, 4, 120, 90, TRUE);
  EXPECT_EQ(MessagesOf(top, {WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE}));
  EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x7FFFFFF0), &r));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ScreenWindows, ActivationFocusAndTheZOrder) {
  HWND a = Make(WS_VISIBLE, 0, 0, 100, 100, kBlue);
  HWND b = Make(WS_VISIBLE, 0, 0, 100, 100, kRed);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  HWND field = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, kGreen, a);
  g_seen.clear();
  // SetFocus returns the window that had the focus before, here b.
  EXPECT_EQ(SetFocus(field), b);
  // Focus on a's child activates a first.
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), field);
  EXPECT_EQ(MessagesOf(b, {WM_ACTIVATE, WM_KILLFOCUS}), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_EQ(MessagesOf(field, {WM_SETFOCUS}).size(), 1u);
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  // A topmost window stays above windows brought to the top.
  HWND pinned = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, kGreen, nullptr, WS_EX_TOPMOST | WS_EX_NOACTIVATE);
  // SWP_NOACTIVATE is not given, so b also becomes active, which the hiding below relies on.
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), pinned);
  // The active window hides: the next one is activated.
  EXPECT_EQ(GetActiveWindow(), b);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), a);
  // Minimised: told so, and no longer active.
  g_seen.clear();
  ShowWindow(a, SW_MINIMIZE);
  ASSERT_EQ(MessagesOf(a, {WM_SIZE}).size(), 1u);
  // MessagesOf keeps only message numbers, so the WM_SIZE reason is looked up in the full list.
  // The count of one above ensures that this loop checks something.
  for (const Seen& s : g_seen) {
    if (s.hwnd == a && s.msg == WM_SIZE) {
      EXPECT_EQ(s.wParam, (WPARAM)SIZE_MINIMIZED);
    }
  }
  EXPECT_NE(GetActiveWindow(), a);
  ShowWindow(a, SW_RESTORE);
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(ScreenWindows, StylusGoesToTheWindowUnderItOrTheCaptureAndNeverToDisabledOnes) {
  HWND main = Make(WS_VISIBLE, 0, 0, 240, 320, kBlue);
  HWND panel = Make(WS_CHILD | WS_VISIBLE, 20, 30, 100, 100, kRed, main);
  Pump();
  g_seen.clear();
  // Returns the id of the thread whose window takes the input, and 0 when no window takes it, as
  // with the disabled window below.
  EXPECT_EQ(nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{25, 35}), GetCurrentThreadId());
  nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{25, 35});
  // A second quick tap on a CS_DBLCLKS window is a double tap.
  nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{26, 35});
  nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{26, 35});
  Pump();
  ASSERT_EQ(MessagesOf(panel, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_EQ(g_seen[0].lParam, MAKELPARAM(5, 5));  // client coordinates
  EXPECT_EQ(g_seen[0].wParam, (WPARAM)MK_LBUTTON);

  // With the capture, moves outside still reach the panel.
  SetCapture(panel);
  g_seen.clear();
  nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{200, 300});
  nvwin::InjectStylus(nvwin::StylusAction::Move, POINT{210, 310});
  Pump();
  ASSERT_EQ(MessagesOf(panel, {WM_LBUTTONDOWN, WM_MOUSEMOVE}).size(), 2u);
  // Client coordinates go on beyond the window's edge under capture: 210 - 20 = 190 and 310 - 30 =
  // 280.
  EXPECT_EQ(g_seen[1].lParam, MAKELPARAM(190, 280));
  ReleaseCapture();
  nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{210, 310});
  EXPECT_EQ(GetCapture(), nullptr);

  // A disabled parent: neither it nor its children hear the stylus.
  EnableWindow(main, FALSE);
  EXPECT_FALSE(IsWindowEnabled(main));
  g_seen.clear();
  // The panel itself is still enabled; its disabled parent is enough to keep the press from it.
  EXPECT_EQ(nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{25, 35}), 0u);
  EXPECT_EQ(nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{200, 300}), 0u);
  nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{200, 300});
  Pump();
  EXPECT_TRUE(MessagesOf(panel, {WM_LBUTTONDOWN}).empty());
  EXPECT_TRUE(MessagesOf(main, {WM_LBUTTONDOWN}).empty());
  EnableWindow(main, TRUE);
}

TEST_F(ScreenWindows, KeysGoToTheFocusAsKeysCharactersOrHotKeys) {
  HWND main = Make(WS_VISIBLE, 0, 0, 240, 320, kBlue);
  HWND field = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, kRed, main);
  SetFocus(field);
  ASSERT_TRUE(RegisterHotKey(main, 0xC001, MOD_KEYUP, VK_UP));
  g_seen.clear();
  nvwin::InjectKey('A', true);
  // Read before the queue is pumped: the key counts as down from the moment it is injected.
  EXPECT_EQ(GetKeyState('A') & 0x8000, 0x8000);
  nvwin::InjectKey('A', false);
  nvwin::InjectKey(VK_UP, true);
  nvwin::InjectKey(VK_UP, false);
  Pump();
  // Only A's messages are here: the hot key takes VK_UP before it can reach the focus window.
  EXPECT_EQ(MessagesOf(field, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}),
            (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  std::vector<WPARAM> chars;
  std::vector<LPARAM> hot;
  for (const Seen& s : g_seen) {
    if (s.msg == WM_CHAR) chars.push_back(s.wParam);
    if (s.msg == WM_HOTKEY) hot.push_back(s.lParam);
  }
  // TranslateMessage in Pump makes the character; without Shift the key A gives a small letter.
  EXPECT_EQ(chars, (std::vector<WPARAM>{u'a'}));
  // The hot key's press and, as asked, its release.
  EXPECT_EQ(hot, (std::vector<LPARAM>{MAKELPARAM(0, VK_UP), MAKELPARAM(MOD_KEYUP, VK_UP)}));
  // Another window and another id don't help: the key combination can have only one owner.
  EXPECT_FALSE(RegisterHotKey(field, 7, 0, VK_UP));  // taken
  EXPECT_TRUE(UnregisterHotKey(main, 0xC001));
  EXPECT_FALSE(UnregisterHotKey(main, 0xC001));
}

TEST_F(ScreenWindows, IdleWaitsSeeTheInputHandledAndPaintingFromAnotherThread) {
  std::atomic<HWND> made{nullptr};
  std::atomic<DWORD> thread{0};
  std::atomic<int> taps{0};
  std::thread ui([&] {
    HWND h = CreateWindowW(u"NVScreenTest", u"ui", WS_POPUP | WS_VISIBLE, 0, 0, 120, 120, nullptr,
                           nullptr, nullptr, nullptr);
    SetWindowLongW(h, GWL_USERDATA, (LONG_PTR)kGreen);
    InvalidateRect(h, nullptr, TRUE);
    thread = GetCurrentThreadId();
    // Stored last, since the test's thread waits for it: once it is set, the thread id, the colour
    // and the invalidation are in place.
    made = h;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      // Counted as the message leaves the queue, before it is dispatched. The count is read after
      // WaitThreadIdle, when the release has been taken.
      if (m.message == WM_LBUTTONUP) ++taps;
      DispatchMessageW(&m);
    }
  });
  while (!made) std::this_thread::yield();
  ASSERT_TRUE(nvwin::WaitThreadIdle(thread, 10000));
  EXPECT_EQ(At(60, 60), kGreen);
  // Input handed over, then the thread idle: the input has been handled.
  nvwin::InjectStylus(nvwin::StylusAction::Down, POINT{60, 60});
  nvwin::InjectStylus(nvwin::StylusAction::Up, POINT{60, 60});
  ASSERT_TRUE(nvwin::WaitThreadIdle(thread, 10000));
  EXPECT_EQ(taps, 1);
  // This thread paints the other thread's window through its DC, and asks it to repaint.
  HDC dc = GetDC(made);
  RECT r{0, 0, 10, 10};
  HBRUSH b = CreateSolidBrush(kRed);
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(made, dc);
  EXPECT_EQ(At(5, 5), kRed);
  SetWindowLongW(made, GWL_USERDATA, (LONG_PTR)kBlue);
  InvalidateRect(made, nullptr, FALSE);
  ASSERT_TRUE(nvwin::WaitThreadIdle(thread, 10000));
  EXPECT_EQ(At(5, 5), kBlue);
  // The calling thread is running, not waiting for input, so with no time to wait the answer is
  // false.
  EXPECT_FALSE(nvwin::WaitThreadIdle(GetCurrentThreadId(), 0));
  // A window must be destroyed by its own thread, and before TearDown unregisters the class. The
  // default handling of WM_CLOSE does that; WM_QUIT then ends the loop so that join returns.
  PostMessageW(made, WM_CLOSE, 0, 0);
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  ui.join();
}

TEST_F(ScreenWindows, ReservedStripsShapeTheWorkAreaAndMaximisedWindowsFollow) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 320);
  // Default position and size fill the work area, and such a window follows when the area changes;
  // the small one with its own size stays as it is.
  HWND main = Make(WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, kBlue);
  HWND small = Make(WS_VISIBLE, 0, 0, 50, 50, kRed);
  g_seen.clear();
  nvwin::ReserveStrip("menu bar", nvwin::ScreenEdge::Bottom, 26);
  nvwin::ReserveStrip("top bar", nvwin::ScreenEdge::Top, 10);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 10);
  EXPECT_EQ(work.bottom, 320 - 26);
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 294);
  GetWindowRect(small, &r);
  EXPECT_EQ(r.bottom, 50);
  // One message for each strip reserved, even to a window whose size doesn't change.
  EXPECT_EQ(MessagesOf(small, {WM_SETTINGCHANGE}).size(), 2u);
  // What both strips leave of the height: 320 - 26 - 10 = 284.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 284);
  // Strips are kept by name, and a thickness of 0 gives the space back, so the maximised window
  // below reaches 320 again.
  nvwin::ReserveStrip("top bar", nvwin::ScreenEdge::Top, 0);
  nvwin::ReserveStrip("menu bar", nvwin::ScreenEdge::Bottom, 0);
  ShowWindow(small, SW_MAXIMIZE);
  GetWindowRect(small, &r);
  EXPECT_EQ(r.bottom, 320);
  ShowWindow(small, SW_RESTORE);
  GetWindowRect(small, &r);
  EXPECT_EQ(r.bottom, 50);
}


TEST(ScreenSettings, OrientationResolutionAndPlatform) {
  struct Case {
    DWORD width, height, dpi, orientation;
    int cx, cy, scroll;
  };
  // 90 and 270 degrees swap width and height, 180 doesn't. The scroll bar grows with the dpi: 13
  // at 96, 26 at 192.
  const Case cases[] = {
      {240, 320, 96, 0, 240, 320, 13},
      {240, 320, 96, 90, 320, 240, 13},
      {480, 640, 192, 270, 640, 480, 26},
      {480, 640, 192, 180, 480, 640, 26},
  };
  for (const Case& c : cases) {
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    nvtest::SetDeviceDword(u"Orientation", c.orientation);
    // The metrics follow the settings just written, without a restart or a notification.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx) << c.orientation;
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.cy) << c.orientation;
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), c.scroll);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.right, c.cx);
  }
  WCHAR name[32] = {};
  // The size is in bytes: 64 for 32 characters. The call below offers 4 bytes, too few for the
  // name, and must fail instead of cutting it short.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof name, name, 0));
  EXPECT_EQ(std::u16string(name), u"PocketPC");
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 4, name, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(SystemParametersInfoW(12345, 0, name, 0));
  // The wait cursor is kept until it is put back.
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  HCURSOR before = SetCursor(wait);
  EXPECT_EQ(nvwin::CurrentCursor(), wait);
  SetCursor(before);
  EXPECT_EQ(nvwin::CurrentCursor(), nullptr);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTATOM(5)), nullptr);
}

}  // namespace

namespace {

TEST_F(ScreenWindows, OwnedWindowsGoFirstAndAModalLoopCountsAsIdle) {
  HWND owner = Make(WS_VISIBLE, 0, 0, 100, 100, kBlue);
  HWND owned = Make(WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, kRed, owner);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetParent(owned), owner);
  // An owned popup is no child, although GetParent names its owner.
  EXPECT_FALSE(IsChild(owner, owned));
  g_seen.clear();
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
  std::vector<HWND> destroyed;
  for (const Seen& s : g_seen) {
    if (s.msg == WM_DESTROY) destroyed.push_back(s.hwnd);
  }
  EXPECT_EQ(destroyed, (std::vector<HWND>{owned, owner}));  // the owned window goes first
  EXPECT_EQ(GetActiveWindow(), nullptr);

  // A thread inside a modal loop of its window procedure, waiting for input, is idle.
  std::atomic<DWORD> thread{0};
  std::atomic<bool> inModal{false};
  std::thread ui([&] {
    HWND h = CreateWindowW(u"NVScreenTest", u"modal", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
    thread = GetCurrentThreadId();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      // A message posted to a thread has no window, so DispatchMessageW would deliver it to
      // nobody; the loop has to act on it here.
      if (m.message == WM_USER) {
        inModal = true;
        MSG inner;
        // Stands in for a dialog's own loop: the outer GetMessageW isn't reached until WM_USER + 1
        // arrives, yet the thread must count as idle while this one waits.
        while (GetMessageW(&inner, nullptr, 0, 0) > 0 && inner.message != WM_USER + 1) {
          DispatchMessageW(&inner);
        }
        inModal = false;
        continue;
      }
      DispatchMessageW(&m);
    }
    DestroyWindow(h);
  });
  while (!thread) std::this_thread::yield();
  PostThreadMessageW(thread, WM_USER, 0, 0);
  // True only after the posted message was taken and the thread waits again, now in the inner
  // loop, so inModal can be checked without a race.
  ASSERT_TRUE(nvwin::WaitThreadIdle(thread, 10000));
  EXPECT_TRUE(inModal);
  PostThreadMessageW(thread, WM_USER + 1, 0, 0);
  ASSERT_TRUE(nvwin::WaitThreadIdle(thread, 10000));
  EXPECT_FALSE(inModal);
  PostThreadMessageW(thread, WM_QUIT, 0, 0);
  ui.join();
  // The thread is gone: nothing to wait for.
  EXPECT_TRUE(nvwin::WaitThreadIdle(thread, 0));
}

}  // namespace
