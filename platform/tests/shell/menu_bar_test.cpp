// The menu bar made from the language library's definition, driven by taps and the soft-key
// keys, and changed with the tool-bar and menu-bar messages the programs send.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/menu/menu.h"
#include "platform/menu/menu_layout.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"

namespace {

using nvtest::UiThread;

const char16_t kLanguage[] = u"\\program files\\quelmor\\nimbova\\NV_ENU.dll";

// Installs the built library under its device path before loading it, because LoadLibraryW is
// given that path. A failed install is only recorded, so the caller sees it as a null handle. Each
// test here gives the handle back with FreeLibrary.
HMODULE LanguageLibrary() {
  EXPECT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NV_ENU.dll", kLanguage));
  return LoadLibraryW(kLanguage);
}

// Makes the bar on the window thread; the bar or null.
HWND MakeBar(UiThread& ui, HMODULE library, DWORD flags, UINT id = 34150) {
  HWND bar = nullptr;
  // The lambda fills bar by reference and bar is returned right after, so this relies on Run
  // finishing the lambda first. The bar stays null when creation fails, and the tests stop on that
  // with ASSERT_NE.
  ui.Run([&] {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = ui.Main();
    mbi.dwFlags = flags;
    mbi.nToolBarId = id;
    mbi.hInstRes = library;
    if (SHCreateMenuBar(&mbi)) bar = mbi.hwndMB;
  });
  return bar;
}

// Asks the system on each call, so a change made by creating or destroying a bar shows in the next
// reading.
RECT WorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// Goes through the menu metrics instead of a fixed number, so expected positions scale in the same
// way as the menus.
int BarHeight() { return nvmenu::MenuMetrics::OfScreen().Y(26); }

// The mask has no TBIF_BYINDEX, so the key is found by its command and not by its position. The
// buffer starts zeroed, so a request that writes nothing gives an empty string.
std::u16string KeyText(HWND bar, WPARAM command) {
  WCHAR text[64] = {0};
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = text;
  info.cchText = 64;
  SendMessageW(bar, TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info));
  return text;
}

}  // namespace

TEST(MenuBar, MadeFromTheLanguageLibraryAtTheBottom) {
  HMODULE library = LanguageLibrary();
  ASSERT_NE(library, nullptr);
  UiThread ui;
  HWND bar = MakeBar(ui, library, SHCMBF_HMENU);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(SHFindMenuBar(ui.Main()), bar);

  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.top, 320 - BarHeight());
  EXPECT_EQ(r.bottom, 320);
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(WorkArea().bottom, 320 - BarHeight()) << "the bar's strip is not work area";

  // Left key 31680 "Next"; the right key (command 0) carries the menu, which is also the second
  // pop-up of the bar's menu.
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
  EXPECT_EQ(KeyText(bar, 31680), u"Next");
  HMENU barMenu = (HMENU)SendMessageW(bar, SHCMBM_GETMENU, 0, 0);
  ASSERT_NE(barMenu, nullptr);
  HMENU keyMenu = (HMENU)SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 0);
  EXPECT_NE(keyMenu, nullptr);
  EXPECT_EQ(GetSubMenu(barMenu, 1), keyMenu);
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  // Without TBIF_BYINDEX the 0 passed below is a command. The message answers with the key's
  // position, so 1 means that command 0 sits on the second key, and lParam brings back the menu
  // attached to it.
  info.dwMask = TBIF_LPARAM | TBIF_COMMAND;
  EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ((HMENU)info.lParam, keyMenu);

  // The bar is drawn across the bottom strip.
  ui.SaveScreen(10);
  nvtest::ScreenPixels screen;
  RECT strip{0, 320 - BarHeight(), 240, 320};
  EXPECT_EQ(screen.Count(strip, ui.Background()), 0);
  // The pixel at (2, 318) gives the bar's own colour, and more than half the strip must match it;
  // the rest is left for text and edges. For a bar 26 high that is more than 3120 of 6240 pixels.
  EXPECT_GT(screen.Count(strip, screen.At(2, 318)), 240 * BarHeight() / 2);

  // Runs on the window thread because Windows lets a window be destroyed only by the thread that
  // created it.
  ui.Run([&] { DestroyWindow(bar); });
  EXPECT_EQ(WorkArea().bottom, 320) << "the strip comes back with the bar gone";
  FreeLibrary(library);
}

TEST(MenuBar, SoftKeysPressedByTapAndByKeys) {
  HMODULE library = LanguageLibrary();
  UiThread ui;
  HWND bar = MakeBar(ui, library, SHCMBF_HMENU);
  ASSERT_NE(bar, nullptr);
  // The programs make the left key "Exit" with command 1 (the settings program's main window).
  WCHAR exitText[] = u"Exit";
  TBBUTTONINFOW change{};
  change.cbSize = sizeof change;
  // Only the text and the command are named in the mask, so the change asks for nothing else on
  // the key.
  change.dwMask = TBIF_TEXT | TBIF_COMMAND;
  change.idCommand = 1;
  change.pszText = exitText;
  struct Case {
    const char* what;
    bool changed;
    bool byKey;
    WORD command;
  } cases[] = {
      {"tap on the left key", false, false, 31680},
      {"F1", false, true, 31680},
      {"tap after the change", true, false, 1},
      {"F1 after the change", true, true, 1},
  };
  bool applied = false;
  // The changed cases must come last: the change is made once, before the first of them, and is
  // never undone.
  for (const Case& c : cases) {
    if (c.changed && !applied) {
      // 31680 picks the key by its old command. Once this succeeds the key answers to 1, so the
      // same request repeated finds no key and fails.
      ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFOW, 31680, reinterpret_cast<LPARAM>(&change)));
      EXPECT_EQ(KeyText(bar, 1), u"Exit");
      EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFOW, 31680, reinterpret_cast<LPARAM>(&change)))
          << "the key is found by the command it carries now";
      applied = true;
    }
    // Lets earlier work settle before the log is cleared, so that the single WM_COMMAND counted
    // below belongs to this press.
    ASSERT_TRUE(ui.Idle());
    ui.ClearLog();
    if (c.byKey) {
      ui.Key(VK_F1);
    } else {
      // x = 40 falls on the left key of the 240 wide bar, and y is the middle of the strip: 320 -
      // 13 = 307 for a bar 26 high.
      ui.Tap(40, 320 - BarHeight() / 2);
    }
    ASSERT_TRUE(ui.Idle()) << c.what;
    auto commands = ui.Logged(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u) << c.what;
    EXPECT_EQ(LOWORD(commands[0].wParam), c.command) << c.what;
    EXPECT_EQ((HWND)commands[0].lParam, bar) << c.what;
  }
  ui.SaveScreen(11);
  FreeLibrary(library);
}

TEST(MenuBar, TheRightSoftKeyOpensItsMenuAboveTheBar) {
  HMODULE library = LanguageLibrary();
  UiThread ui;
  HWND bar = MakeBar(ui, library, SHCMBF_HMENU);
  ASSERT_NE(bar, nullptr);
  HMENU keyMenu = (HMENU)SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 0);
  // Filled when it opens, as the console and the settings program fill theirs.
  ui.SetHook([keyMenu](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
    // The message comes before the menu is shown. The old items are deleted first because the menu
    // is opened twice in this test; otherwise the second opening would list the pair twice and the
    // arrow keys would count through a longer menu.
    if (msg == WM_INITMENUPOPUP && (HMENU)wParam == keyMenu) {
      while (nvmenu::ItemCount(keyMenu) > 0) DeleteMenu(keyMenu, 0, MF_BYPOSITION);
      AppendMenuW(keyMenu, MF_STRING, 30236, u"Export Settings ...");
      AppendMenuW(keyMenu, MF_STRING, 30237, u"Import Settings ...");
    }
    return false;
  });
  for (bool byKey : {false, true}) {
    ui.ClearLog();
    if (byKey) {
      ui.Key(VK_F2);
    } else {
      ui.Tap(200, 320 - BarHeight() / 2);
    }
    ASSERT_TRUE(ui.Idle());
    ASSERT_EQ(ui.Logged(WM_INITMENUPOPUP).size(), 1u);
    nvtest::ScreenPixels screen;
    ui.SaveScreen(byKey ? 13 : 12);
    // The menu stands on the bar at the screen's right edge.
    RECT above{0, 0, 240, 320 - BarHeight()};
    // Starts inside out so that the first drawn pixel sets all four edges. If nothing is drawn,
    // right stays 0 and the checks after the loop fail.
    RECT drawn{240, 320, 0, 0};
    for (int y = 0; y < above.bottom; ++y) {
      for (int x = 0; x < 240; ++x) {
        if (screen.At(x, y) == ui.Background()) continue;
        drawn.left = std::min(drawn.left, (LONG)x);
        drawn.top = std::min(drawn.top, (LONG)y);
        // The right and bottom edges of a RECT are exclusive, so a drawn pixel at x = 239 gives
        // right = 240.
        drawn.right = std::max(drawn.right, (LONG)x + 1);
        drawn.bottom = std::max(drawn.bottom, (LONG)y + 1);
      }
    }
    EXPECT_EQ(drawn.right, 240);
    EXPECT_EQ(drawn.bottom, 320 - BarHeight());
    // The menu opens with nothing selected, whether by tap or by key: the first DOWN goes to
    // 30236, the second to 30237, and RETURN chooses it.
    ui.Key(VK_DOWN);
    ui.Key(VK_DOWN);
    ui.Key(VK_RETURN);
    ASSERT_TRUE(ui.Idle());
    auto commands = ui.Logged(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u) << "by key " << byKey;
    EXPECT_EQ(LOWORD(commands[0].wParam), 30237);
  }
  FreeLibrary(library);
}

TEST(MenuBar, KeysRemovedHiddenAndGivenAnotherMenu) {
  HMODULE library = LanguageLibrary();
  UiThread ui;
  HWND bar = MakeBar(ui, library, SHCMBF_HMENU);
  ASSERT_NE(bar, nullptr);
  // The option pages delete the menu key (index 1); the console hides the key of command 0.
  EXPECT_TRUE(SendMessageW(bar, TB_HIDEBUTTON, 0, TRUE));
  // Tries the key both ways while it is hidden, so one look at the log covers the key press and
  // the tap.
  ui.Key(VK_F2);
  ui.Tap(200, 320 - BarHeight() / 2);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(ui.Logged(WM_INITMENUPOPUP).empty()) << "a hidden key does nothing";
  EXPECT_TRUE(SendMessageW(bar, TB_HIDEBUTTON, 0, FALSE));
  EXPECT_TRUE(DrawMenuBar(ui.Main())) << "by the window it belongs to";
  EXPECT_TRUE(DrawMenuBar(bar));

  HMENU mine = CreatePopupMenu();
  AppendMenuW(mine, MF_STRING, 77, u"Mine");
  // The bar hands back the menu it had. It is kept so that it can be restored before the
  // replacement is destroyed; otherwise the key would be left with a dead handle.
  HMENU old = (HMENU)SendMessageW(bar, SHCMBM_SETSUBMENU, 0, (LPARAM)mine);
  EXPECT_NE(old, nullptr);
  ui.Key(VK_F2);
  ASSERT_TRUE(ui.Idle());
  ui.Key(VK_DOWN);
  ui.Key(VK_RETURN);
  ASSERT_TRUE(ui.Idle());
  auto commands = ui.Logged(WM_COMMAND);
  // The log has not been cleared since the test began, so this also shows that the presses on the
  // hidden key sent no command.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 77);
  SendMessageW(bar, SHCMBM_SETSUBMENU, 0, (LPARAM)old);
  DestroyMenu(mine);

  // Drops the opening of the replaced menu from the log, which would otherwise spoil the empty
  // checks at the end.
  ui.ClearLog();
  // This message takes a position, unlike TB_HIDEBUTTON above, which takes a command. Position 1
  // is the menu key; afterwards one key is left, so position 5 is out of range.
  EXPECT_TRUE(SendMessageW(bar, TB_DELETEBUTTON, 1, 0));
  EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(bar, TB_DELETEBUTTON, 5, 0));
  ui.Key(VK_F2);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(ui.Logged(WM_INITMENUPOPUP).empty());
  EXPECT_TRUE(ui.Logged(WM_COMMAND).empty());
  FreeLibrary(library);
}

TEST(MenuBar, BadRequestsAreRefused) {
  HMODULE library = LanguageLibrary();
  UiThread ui;
  // Each case breaks one thing: the first has a good id but lacks SHCMBF_HMENU, the second has the
  // flag but an id that is not in the library.
  struct Case {
    const char* what;
    DWORD flags;
    UINT id;
    DWORD error;
  } cases[] = {
      {"a tool-bar resource", 0, 34150, ERROR_NOT_SUPPORTED},
      {"a menu the library lacks", SHCMBF_HMENU, 999, ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    DWORD error = 0;
    ui.Run([&] {
      SHMENUBARINFO mbi{};
      mbi.cbSize = sizeof mbi;
      mbi.hwndParent = ui.Main();
      mbi.dwFlags = c.flags;
      mbi.nToolBarId = c.id;
      mbi.hInstRes = library;
      // Cleared first so that an older error cannot pass for the expected one. The last error
      // belongs to a thread, so it is also read inside the lambda, on the thread that made the
      // call.
      SetLastError(0);
      EXPECT_FALSE(SHCreateMenuBar(&mbi)) << c.what;
      error = GetLastError();
    });
    EXPECT_EQ(error, c.error) << c.what;
  }
  SHMENUBARINFO bad{};
  bad.cbSize = 3;
  bad.hwndParent = ui.Main();
  EXPECT_FALSE(SHCreateMenuBar(&bad));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SHCreateMenuBar(nullptr));

  // An empty bar (the installer's dialog) has no keys and still takes its strip.
  HWND empty = MakeBar(ui, nullptr, SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON);
  // The empty bar is made with a null library, so it needs no resource to load from.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SendMessageW(empty, TB_BUTTONCOUNT, 0, 0), 0);
  EXPECT_EQ(WorkArea().bottom, 320 - BarHeight());
  ui.Key(VK_F1);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(ui.Logged(WM_COMMAND).empty());
  FreeLibrary(library);
}
