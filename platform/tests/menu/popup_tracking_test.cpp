// Popup menus tracked with real input: the stylus and the keys injected into the program's
// screen, the messages the owner window gets, TrackPopupMenuEx's result, and the pixels of the
// program's screen while the menu is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/menu/menu.h"
#include "platform/menu/menu_layout.h"
#include "platform/registry/registry.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/window/input.h"

namespace {

using nvtest::UiThread;

constexpr UINT kOpen = 101, kSave = 102, kClose = 104, kDeepA = 201, kDeepB = 202;

// Open | Save (grey) | --- | More > {Deep A, Deep B} | Close (checked)
HMENU SampleMenu() {
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, kDeepA, u"Deep A");
  AppendMenuW(sub, MF_STRING, kDeepB, u"Deep B");
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, kOpen, u"Open");
  AppendMenuW(m, MF_STRING | MF_GRAYED, kSave, u"Save");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | MF_POPUP, (UINT_PTR)sub, u"More");
  AppendMenuW(m, MF_STRING | MF_CHECKED, kClose, u"Close");
  return m;
}


void UseVga() {
  nvtest::SetDeviceDword(u"ScreenWidth", 480);
  nvtest::SetDeviceDword(u"ScreenHeight", 640);
  nvtest::SetDeviceDword(u"DpiX", 192);
  nvtest::SetDeviceDword(u"DpiY", 192);
}

// The screen point in the middle of row `row` of a popup whose top-left is (left, top).
POINT RowPoint(int left, int top, int row, HMENU menu) {
  nvmenu::MenuMetrics m = nvmenu::MenuMetrics::OfScreen();
  int y = top + m.Border();
  for (int i = 0; i < row; ++i) {
    bool separator = (GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR) != 0;
    y += separator ? m.SeparatorHeight() : m.ItemHeight();
  }
  bool separator = (GetMenuState(menu, (UINT)row, MF_BYPOSITION) & MF_SEPARATOR) != 0;
  return POINT{left + m.X(30), y + (separator ? m.SeparatorHeight() : m.ItemHeight()) / 2};
}

// A tracked menu on the window thread: starts it, and after the input, its result.
class Tracking {
 public:
  Tracking(UiThread& ui, HMENU menu, UINT flags, int x, int y) : ui_(ui) {
    done_ = ui.Start([this, menu, flags, x, y, &ui] {
      result_ = TrackPopupMenuEx(menu, flags, x, y, ui.Main(), nullptr);
      error_ = GetLastError();
    });
    EXPECT_TRUE(ui.Idle());
  }
  // Waits for the menu to end (the input given must end it).
  BOOL Result() {
    EXPECT_EQ(done_.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return result_;
  }
  bool Ended() { return done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  UiThread& ui_;
  std::future<void> done_;
  BOOL result_ = -1;
  DWORD error_ = 0;
};

std::vector<UINT> Kinds(const UiThread& ui) {
  std::vector<UINT> out;
  for (const auto& m : ui.Log()) {
    if (m.msg == WM_ENTERMENULOOP || m.msg == WM_EXITMENULOOP || m.msg == WM_INITMENUPOPUP ||
        m.msg == WM_COMMAND || m.msg == WM_LBUTTONDOWN || m.msg == WM_LBUTTONUP) {
      out.push_back(m.msg);
    }
  }
  return out;
}

}  // namespace

TEST(PopupTracking, KeysMoveThroughItemsAndSubmenus) {
  UiThread ui;
  struct Case {
    const char* what;
    std::vector<UINT> keys;
    UINT chosen;
  } cases[] = {
      {"down and return choose the first item", {VK_DOWN, VK_RETURN}, kOpen},
      {"a grey item and a separator are passed over", {VK_DOWN, VK_DOWN, VK_RETURN, VK_RETURN}, kDeepA},
      {"up from nothing wraps to the last item", {VK_UP, VK_RETURN}, kClose},
      {"right opens the sub-menu", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, kDeepB},
      {"left closes the sub-menu", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN}, kClose},
      {"escape cancels", {VK_DOWN, VK_ESCAPE}, 0},
      {"escape in a sub-menu cancels the whole menu", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    HMENU menu = SampleMenu();
    ui.ClearLog();
    Tracking t(ui, menu, TPM_RETURNCMD, 20, 30);
    for (UINT vk : c.keys) {
      ui.Key(vk);
      ASSERT_TRUE(ui.Idle()) << c.what;
    }
    EXPECT_EQ(t.Result(), (BOOL)c.chosen) << c.what;
    EXPECT_TRUE(ui.Logged(WM_COMMAND).empty()) << c.what << ": TPM_RETURNCMD posts nothing";
    DestroyMenu(menu);
  }
}

TEST(PopupTracking, StylusChoosesCancelsAndOpensSubmenus) {
  UiThread ui;
  HMENU probe = SampleMenu();
  const int left = 20, top = 30;
  struct Case {
    const char* what;
    std::vector<POINT> taps;
    bool escapeAfter;  // the taps leave the menu open
    UINT chosen;
  } cases[] = {
      {"a tap on an item chooses it", {RowPoint(left, top, 0, probe)}, false, kOpen},
      {"a grey item cannot be chosen", {RowPoint(left, top, 1, probe)}, true, 0},
      {"a separator cannot be chosen", {RowPoint(left, top, 2, probe)}, true, 0},
      {"a tap outside cancels", {POINT{200, 300}}, false, 0},
  };
  for (const Case& c : cases) {
    HMENU menu = SampleMenu();
    ui.ClearLog();
    Tracking t(ui, menu, TPM_RETURNCMD, left, top);
    for (POINT p : c.taps) {
      ui.Tap(p.x, p.y);
      ASSERT_TRUE(ui.Idle()) << c.what;
    }
    if (c.escapeAfter) {
      EXPECT_FALSE(t.Ended()) << c.what << ": the menu stays open";
      ui.Key(VK_ESCAPE);
    }
    EXPECT_EQ(t.Result(), (BOOL)c.chosen) << c.what;
    EXPECT_TRUE(ui.Logged(WM_LBUTTONDOWN).empty()) << c.what << ": the menu's taps never reach the window";
    DestroyMenu(menu);
  }
  DestroyMenu(probe);
}

// On a narrow screen a wide sub-menu opens over the entry that opened it, right under the
// stylus: only a release on the item the press began on, or at the end of a drag, chooses.
TEST(PopupTracking, ATapOrADragChoosesOnlyTheItemItEndsOn) {
  UiThread ui;
  const int left = 10, top = 30;
  auto wideMenu = [] {
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, kDeepA, u"The first item of a wide sub-menu");
    AppendMenuW(sub, MF_STRING, kDeepB, u"The second item of a wide sub-menu");
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, kOpen, u"An item of a rather wide menu");
    AppendMenuW(m, MF_STRING | MF_POPUP, (UINT_PTR)sub, u"An entry that opens a sub-menu");
    AppendMenuW(m, MF_STRING, kClose, u"Another item of the wide menu");
    return m;
  };
  nvmenu::MenuMetrics m = nvmenu::MenuMetrics::OfScreen();
  auto rowY = [&](int row) { return top + m.Border() + row * m.ItemHeight() + m.ItemHeight() / 2; };
  const int x = 150;  // inside the menu and inside the sub-menu over it
  const POINT item{x, rowY(0)}, entry{x, rowY(1)}, below{x, rowY(2)}, outside{x, 300};
  struct Case {
    const char* what;
    std::vector<std::vector<POINT>> strokes;  // each: down at the first point, up at the last
    UINT chosen;                              // 0: the menu stays open (and is escaped)
  } cases[] = {
      {"a tap on an entry with a sub-menu opens it and chooses nothing", {{entry}}, 0},
      {"a tap on an item chooses it", {{item}}, kOpen},
      {"a drag off the menu chooses nothing", {{item, POINT{x, 200}, outside}}, 0},
      {"a drag onto an item of the sub-menu chooses it", {{entry, POINT{x - 40, rowY(1) + 6}, below}}, kDeepB},
      {"a tap on an item of the opened sub-menu chooses it", {{entry}, {entry}}, kDeepA},
  };
  for (const Case& c : cases) {
    HMENU menu = wideMenu();
    ui.ClearLog();
    Tracking t(ui, menu, TPM_RETURNCMD, left, top);
    for (const auto& stroke : c.strokes) {
      nvwin::InjectStylus(nvwin::StylusAction::Down, stroke.front());
      for (size_t i = 1; i + 1 < stroke.size(); ++i) nvwin::InjectStylus(nvwin::StylusAction::Move, stroke[i]);
      nvwin::InjectStylus(nvwin::StylusAction::Up, stroke.back());
      ASSERT_TRUE(ui.Idle()) << c.what;
    }
    if (c.chosen == 0) {
      EXPECT_FALSE(t.Ended()) << c.what << ": the menu stays open";
      if (c.strokes.front().front().y == entry.y) {
        // Nothing is selected in the sub-menu: the return key has nothing to choose.
        ui.Key(VK_RETURN);
        ASSERT_TRUE(ui.Idle());
        EXPECT_FALSE(t.Ended()) << c.what << ": return chose something";
      }
      ui.Key(VK_ESCAPE);
    }
    EXPECT_EQ(t.Result(), (BOOL)c.chosen) << c.what;
    if (c.strokes.front().front().y == entry.y) {
      EXPECT_EQ(ui.Logged(WM_INITMENUPOPUP).size(), 2u) << c.what << ": the sub-menu opened";
    }
    DestroyMenu(menu);
  }
}

TEST(PopupTracking, SubmenuOpensBesideItsItemAndIsAnnounced) {
  UiThread ui;
  HMENU menu = SampleMenu();
  HMENU sub = GetSubMenu(menu, 3);
  Tracking t(ui, menu, TPM_RETURNCMD, 20, 30);
  POINT more = RowPoint(20, 30, 3, menu);
  ui.Tap(more.x, more.y);
  ASSERT_TRUE(ui.Idle());
  auto inits = ui.Logged(WM_INITMENUPOPUP);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ((HMENU)inits[1].wParam, sub);
  EXPECT_EQ(LOWORD(inits[1].lParam), 3) << "the item's position in its menu";

  // The sub-menu lies right of the menu, its top at the item's top.
  nvtest::ScreenPixels screen;
  ui.SaveScreen(1);
  RECT drawn = screen.BoundsNot(ui.Background());
  nvmenu::MenuMetrics m = nvmenu::MenuMetrics::OfScreen();
  EXPECT_GT(drawn.right, 20 + m.X(60) * 2 - 2) << "two menus side by side";
  EXPECT_EQ(drawn.top, 30);

  // Its first item, beside the "More" row.
  ui.Tap(drawn.right - m.X(10), more.y);
  EXPECT_EQ(t.Result(), (BOOL)kDeepA);
  DestroyMenu(menu);
}

TEST(PopupTracking, OwnerHearsTheMenuLoopAndGetsTheCommand) {
  UiThread ui;
  HMENU menu = SampleMenu();
  Tracking t(ui, menu, 0, 20, 30);
  POINT open = RowPoint(20, 30, 0, menu);
  ui.Tap(open.x, open.y);
  EXPECT_EQ(t.Result(), TRUE);
  ASSERT_TRUE(ui.Idle());
  std::vector<UINT> want{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND};
  EXPECT_EQ(Kinds(ui), want);
  auto commands = ui.Logged(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), kOpen);
  EXPECT_EQ(commands[0].lParam, 0);
  auto inits = ui.Logged(WM_INITMENUPOPUP);
  EXPECT_EQ((HMENU)inits[0].wParam, menu);

  // Cancelled without TPM_RETURNCMD: TRUE, and no command.
  ui.ClearLog();
  Tracking cancelled(ui, menu, 0, 20, 30);
  ui.Key(VK_ESCAPE);
  EXPECT_EQ(cancelled.Result(), TRUE);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(ui.Logged(WM_COMMAND).empty());
  DestroyMenu(menu);
}

// The console opens an empty menu and fills it when WM_INITMENUPOPUP arrives.
TEST(PopupTracking, AnEmptyMenuIsFilledWhileItOpens) {
  UiThread ui;
  HMENU menu = CreatePopupMenu();
  ui.SetHook([menu](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != WM_INITMENUPOPUP || (HMENU)wParam != menu) return false;
    while (nvmenu::ItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    AppendMenuW(menu, MF_STRING, 7, u"Filled");
    AppendMenuW(menu, MF_STRING, 8, u"Later");
    *result = 0;
    return true;
  });
  Tracking t(ui, menu, TPM_RETURNCMD, 30, 40);
  ui.Key(VK_DOWN);
  ui.Key(VK_DOWN);
  ui.Key(VK_RETURN);
  EXPECT_EQ(t.Result(), 8);

  // A menu that stays empty shows nothing and ends at once, the loop messages still paired.
  HMENU empty = CreatePopupMenu();
  ui.ClearLog();
  Tracking none(ui, empty, TPM_RETURNCMD, 30, 40);
  EXPECT_EQ(none.Result(), 0);
  std::vector<UINT> want{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP};
  EXPECT_EQ(Kinds(ui), want);
  DestroyMenu(menu);
  DestroyMenu(empty);
}

TEST(PopupTracking, BadCallsFailWithTheirError) {
  UiThread ui;
  HMENU menu = SampleMenu();
  SetLastError(0);
  EXPECT_FALSE(TrackPopupMenuEx(reinterpret_cast<HMENU>(0x1234), 0, 0, 0, ui.Main(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(TrackPopupMenuEx(menu, 0, 0, 0, WindowIdToHandle(0x7FFFFF), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);

  // A second menu while one is tracked on the thread is refused.
  BOOL nested = -1;
  DWORD nestedError = 0;
  ui.SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_INITMENUPOPUP && nested == -1) {
      nested = TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, hwnd, nullptr);
      nestedError = GetLastError();
    }
    return false;
  });
  Tracking t(ui, menu, TPM_RETURNCMD, 10, 10);
  ui.Key(VK_ESCAPE);
  EXPECT_EQ(t.Result(), 0);
  EXPECT_EQ(nested, FALSE);
  EXPECT_EQ(nestedError, (DWORD)ERROR_POPUP_ALREADY_ACTIVE);
  DestroyMenu(menu);
}

TEST(PopupTracking, EndsWhenTheOwnerGoesOrTheProgramQuits) {
  UiThread ui;
  HMENU menu = SampleMenu();
  // The owner destroyed while its menu is open (by a message it handles meanwhile).
  HWND owner = nullptr;
  ui.Run([&] {
    owner = CreateWindowExW(0, u"NvTestMain", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                            nullptr, nullptr, nullptr, &ui);
  });
  BOOL result = -1;
  auto done = ui.Start([&] { result = TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, owner, nullptr); });
  ASSERT_TRUE(ui.Idle());
  ui.Start([&] { DestroyWindow(owner); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(result, 0);

  // A quit message ends the menu and is kept for the program's own loop, which then ends.
  Tracking t(ui, menu, TPM_RETURNCMD, 10, 10);
  ui.Start([&] { PostQuitMessage(3); });
  EXPECT_EQ(t.Result(), 0);
  ASSERT_EQ(ui.LoopEnded().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(ui.LoopEnded().get(), 3);
  DestroyMenu(menu);
}

// Where the menu is drawn: by the alignment flags, and never off the screen; on a QVGA and a VGA
// screen alike (the VGA menu is twice the size).
TEST(PopupTracking, PlacedOnTheScreenByTheFlags) {
  for (bool vga : {false, true}) {
    if (vga) UseVga();
    UiThread ui;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"First");
    AppendMenuW(menu, MF_STRING, 2, u"Second");
    int s = vga ? 2 : 1;
    int w = 240 * s, h = 320 * s;
    struct Case {
      const char* what;
      UINT flags;
      POINT at;
      // Which edges of the drawn menu are known: -1 for an edge not checked.
      LONG left, top, right, bottom;
    } cases[] = {
        {"top-left at the point", TPM_LEFTALIGN | TPM_TOPALIGN, {20 * s, 30 * s}, 20 * s, 30 * s, -1, -1},
        {"bottom-right at the point", TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {200 * s, 250 * s}, -1, -1, 200 * s, 250 * s},
        {"kept on the screen", TPM_LEFTALIGN | TPM_TOPALIGN, {w - 5, h - 5}, -1, -1, w, h},
    };
    for (const Case& c : cases) {
      Tracking t(ui, menu, TPM_RETURNCMD | c.flags, c.at.x, c.at.y);
      nvtest::ScreenPixels screen;
      RECT r = screen.BoundsNot(ui.Background());
      if (c.left >= 0) {
        EXPECT_EQ(r.left, c.left) << c.what << " vga " << vga;
      }
      if (c.top >= 0) {
        EXPECT_EQ(r.top, c.top) << c.what << " vga " << vga;
      }
      if (c.right >= 0) {
        EXPECT_EQ(r.right, c.right) << c.what << " vga " << vga;
      }
      if (c.bottom >= 0) {
        EXPECT_EQ(r.bottom, c.bottom) << c.what << " vga " << vga;
      }
      nvmenu::MenuMetrics m = nvmenu::MenuMetrics::OfScreen();
      EXPECT_EQ(r.bottom - r.top, 2 * m.ItemHeight() + 2) << c.what << " vga " << vga;
      if (c.at.x == 20 * s) ui.SaveScreen(vga ? 3 : 2);
      ui.Key(VK_ESCAPE);
      EXPECT_EQ(t.Result(), 0);
    }
    DestroyMenu(menu);
  }
}

// A menu opened near the bottom stays above the soft-key bar (and the input panel over it), whose
// keys stay in sight; without a bar it may use the whole screen.
TEST(PopupTracking, KeptAboveTheSoftKeyBar) {
  UiThread ui;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"Refresh");
  AppendMenuW(menu, MF_STRING, 2, u"Data management");
  for (int bar : {26, 26 + 80, 0}) {
    nvwin::ReserveStrip("menu bar", nvwin::ScreenEdge::Bottom, bar);
    Tracking t(ui, menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, 20, 300);
    RECT r{};
    EXPECT_TRUE(GetWindowRect(FindWindowW(u"NvMenuPopup", nullptr), &r));
    EXPECT_EQ(r.bottom, 320 - bar) << "a strip of " << bar;
    ui.Key(VK_ESCAPE);
    EXPECT_EQ(t.Result(), 0);
  }
  DestroyMenu(menu);
}

// Marks drawn in the check column: a check, a radio dot, nothing for an unchecked item; grey
// text for a grey item; the highlight under the selected item.
TEST(PopupTracking, ChecksRadioMarksGreyTextAndHighlight) {
  UiThread ui;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING | MF_CHECKED, 1, u"Checked");
  AppendMenuW(menu, MF_STRING, 2, u"Plain");
  AppendMenuW(menu, MF_STRING, 3, u"Radio A");
  AppendMenuW(menu, MF_STRING, 4, u"Radio B");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 5, u"Grey");
  CheckMenuRadioItem(menu, 3, 4, 4, MF_BYCOMMAND);
  const int left = 10, top = 10;
  Tracking t(ui, menu, TPM_RETURNCMD, left, top);
  ui.Key(VK_DOWN);  // highlights "Checked"
  ASSERT_TRUE(ui.Idle());
  nvtest::ScreenPixels screen;
  ui.SaveScreen(4);
  nvmenu::MenuMetrics m = nvmenu::MenuMetrics::OfScreen();
  auto rowRect = [&](int row, int x0, int x1) {
    int y = top + m.Border() + row * m.ItemHeight();
    return RECT{left + x0, y, left + x1, y + m.ItemHeight()};
  };
  auto dark = [&](const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        COLORREF c = screen.At(x, y);
        n += (GetRValue(c) + GetGValue(c) + GetBValue(c)) < 150;
      }
    }
    return n;
  };
  int check = m.CheckColumn();
  // The text column ends inside the menu's right frame.
  int inner = (int)screen.BoundsNot(ui.Background()).right - 1 - left;
  COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  EXPECT_GT(screen.Count(rowRect(0, 1, check), highlightText), 4) << "the check on the highlighted row";
  EXPECT_GT(screen.Count(rowRect(0, check, inner), GetSysColor(COLOR_HIGHLIGHT)), 100);
  EXPECT_EQ(dark(rowRect(1, 1, check)), 0) << "no mark on a plain item";
  EXPECT_GT(dark(rowRect(1, check, inner)), 10) << "black text";
  EXPECT_EQ(dark(rowRect(2, 1, check)), 0) << "the radio item not chosen";
  EXPECT_GT(dark(rowRect(3, 1, check)), 4) << "the radio dot";
  EXPECT_EQ(dark(rowRect(4, check, inner)), 0) << "grey text has no black";
  EXPECT_GT(screen.Count(rowRect(4, check, inner), GetSysColor(COLOR_GRAYTEXT)), 0);
  ui.Key(VK_ESCAPE);
  EXPECT_EQ(t.Result(), 0);
  DestroyMenu(menu);
}

// A menu taller than the screen scrolls: the keys bring every item into view.
TEST(PopupTracking, AMenuTallerThanTheScreenScrolls) {
  UiThread ui;
  HMENU menu = CreatePopupMenu();
  for (UINT i = 0; i < 40; ++i) {
    std::u16string text = u"Location " + std::u16string(1, (char16_t)(u'A' + (i % 26)));
    AppendMenuW(menu, MF_STRING, 1000 + i, text.c_str());
  }
  Tracking t(ui, menu, TPM_RETURNCMD, 10, 10);
  nvtest::ScreenPixels before;
  RECT r = before.BoundsNot(ui.Background());
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 320) << "as tall as the screen, no taller";
  for (int i = 0; i < 36; ++i) ui.Key(VK_DOWN);
  ASSERT_TRUE(ui.Idle());
  ui.SaveScreen(5);
  // The highlighted item is on the screen.
  nvtest::ScreenPixels after;
  EXPECT_GT(after.Count(RECT{r.left, 0, r.right, 320}, GetSysColor(COLOR_HIGHLIGHT)), 100);
  ui.Key(VK_RETURN);
  EXPECT_EQ(t.Result(), 1035);
  DestroyMenu(menu);
}
