// The input panel shown and hidden (by the programs' calls, by ShowWindow on the window found by
// its class, by the bar's button), the work area that follows it, and the shell's dialog,
// full-screen, activation and setting-change calls that keep windows clear of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/menu/menu_layout.h"
#include "platform/shell/input_panel_keys.h"
#include "platform/shell/shell_ui.h"
#include "platform/testing/testing.h"
#include "platform/testing/ui_thread.h"
#include "platform/tests/controls/control_test_support.h"

namespace {

using nvtest::UiThread;

RECT WorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int BarHeight() { return nvmenu::MenuMetrics::OfScreen().Y(26); }
int PanelHeight() { return nvmenu::MenuMetrics::OfScreen().Y(80); }

HWND EmptyBar(UiThread& ui, DWORD flags = SHCMBF_EMPTYBAR) {
  HWND bar = nullptr;
  ui.Run([&] {
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = ui.Main();
    mbi.dwFlags = flags;
    if (SHCreateMenuBar(&mbi)) bar = mbi.hwndMB;
  });
  return bar;
}

RECT RectOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

size_t SipChanges(const UiThread& ui) {
  size_t n = 0;
  for (const auto& m : ui.Logged(WM_SETTINGCHANGE)) n += m.wParam == SPI_SETSIPINFO;
  return n;
}

}  // namespace

TEST(InputPanel, ShownAndHiddenEveryWayTheProgramsUse) {
  UiThread ui;
  ASSERT_NE(EmptyBar(ui), nullptr);
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  ASSERT_NE(panel, nullptr);
  const LONG barTop = 320 - BarHeight();
  struct Case {
    const char* what;
    std::function<void()> show;
    std::function<void()> hide;
  } cases[] = {
      {"SipShowIM", [] { SipShowIM(SIPF_ON); }, [] { SipShowIM(SIPF_OFF); }},
      {"SHSipPreference", [&] { SHSipPreference(ui.Main(), SIP_UP); },
       [&] { SHSipPreference(ui.Main(), SIP_DOWN); }},
      {"ShowWindow on the panel", [&] { ShowWindow(panel, SW_SHOW); },
       [&] { ShowWindow(panel, SW_HIDE); }},
  };
  for (const Case& c : cases) {
    ui.ClearLog();
    ui.Run(c.show);
    ASSERT_TRUE(ui.Idle());
    EXPECT_TRUE(IsWindowVisible(panel)) << c.what;
    RECT r = RectOf(panel);
    EXPECT_EQ(r.bottom, barTop) << c.what << ": the panel stands on the bar";
    EXPECT_EQ(r.top, barTop - PanelHeight()) << c.what;
    EXPECT_EQ(WorkArea().bottom, barTop - PanelHeight()) << c.what;
    EXPECT_EQ(SipChanges(ui), 1u) << c.what << ": the windows hear of it";
    ui.SaveScreen(20);
    ui.Run(c.hide);
    ASSERT_TRUE(ui.Idle());
    EXPECT_FALSE(IsWindowVisible(panel)) << c.what;
    EXPECT_EQ(WorkArea().bottom, barTop) << c.what;
    EXPECT_EQ(SipChanges(ui), 2u) << c.what;
  }
}

TEST(InputPanel, TheBarsButtonTogglesThePanelUnlessHidden) {
  UiThread ui;
  HWND bar = EmptyBar(ui);
  ASSERT_NE(bar, nullptr);
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  const int y = 320 - BarHeight() / 2;
  ui.Tap(120, y);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(IsWindowVisible(panel));
  ui.Tap(120, y);
  ASSERT_TRUE(ui.Idle());
  EXPECT_FALSE(IsWindowVisible(panel));
  // The console hides the button when it hides its bar's place.
  ui.Run([&] { EXPECT_TRUE(SHFullScreen(ui.Main(), SHFS_HIDESIPBUTTON | SHFS_HIDETASKBAR)); });
  ui.Tap(120, y);
  ASSERT_TRUE(ui.Idle());
  EXPECT_FALSE(IsWindowVisible(panel));
  ui.Run([&] { SHFullScreen(ui.Main(), SHFS_SHOWSIPBUTTON); });
  ui.Tap(120, y);
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(IsWindowVisible(panel));
}

TEST(InputPanel, AWindowFollowsTheWorkAreaThroughTheSettingChange) {
  // Before the window's thread: the hook below writes it until that thread ends.
  SHACTIVATEINFO sai{};
  sai.cbSize = 12;  // the handheld's size, as the programs write it
  UiThread ui;
  ASSERT_NE(EmptyBar(ui), nullptr);
  const LONG barTop = 320 - BarHeight();
  ui.SetHook([&sai](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
    if (msg == WM_SETTINGCHANGE) SHHandleWMSettingChange(hwnd, wParam, lParam, &sai);
    return false;
  });
  ui.Run([&] { MoveWindow(ui.Main(), 0, 0, 240, barTop, TRUE); });
  ui.Run([] { SipShowIM(SIPF_ON); });
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(RectOf(ui.Main()).bottom, barTop - PanelHeight());
  EXPECT_EQ(sai.fSipUp, 1u);
  ui.Run([] { SipShowIM(SIPF_OFF); });
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(RectOf(ui.Main()).bottom, barTop);
  EXPECT_EQ(sai.fSipUp, 0u);

  // A smaller window is the program's own business.
  ui.Run([&] { MoveWindow(ui.Main(), 10, 10, 100, 100, TRUE); });
  ui.Run([] { SipShowIM(SIPF_ON); });
  ASSERT_TRUE(ui.Idle());
  EXPECT_EQ(RectOf(ui.Main()).bottom, 110);
  EXPECT_FALSE(SHHandleWMSettingChange(ui.Main(), SPI_SETSIPINFO, 0, nullptr));
}

TEST(InputPanel, ActivationPutsBackThePanelOfTheWindow) {
  UiThread ui;
  SHACTIVATEINFO sai{};
  sai.cbSize = sizeof sai;
  ui.Run([&] {
    SipShowIM(SIPF_ON);
    EXPECT_TRUE(SHHandleWMActivate(ui.Main(), WA_INACTIVE, 0, &sai, 0));
    SipShowIM(SIPF_OFF);  // another window put it down
    EXPECT_TRUE(SHHandleWMActivate(ui.Main(), WA_ACTIVE, 0, &sai, 0));
  });
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(IsWindowVisible(FindWindowW(u"SipWndClass", nullptr)));
  ui.Run([&] {
    EXPECT_TRUE(SHHandleWMActivate(ui.Main(), WA_INACTIVE, 0, &sai, 0));
    SipShowIM(SIPF_OFF);
    SipShowIM(SIPF_ON);
    EXPECT_TRUE(SHHandleWMActivate(ui.Main(), WA_CLICKACTIVE, 0, &sai, 0));
  });
  ASSERT_TRUE(ui.Idle());
  EXPECT_TRUE(IsWindowVisible(FindWindowW(u"SipWndClass", nullptr)));
  SHACTIVATEINFO bad{};
  bad.cbSize = 5;
  EXPECT_FALSE(SHHandleWMActivate(ui.Main(), WA_ACTIVE, 0, &bad, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

// The about screen and the installer's dialog: a full-screen shell dialog with the Done button
// and the input panel down (flags 0x0D).
TEST(ShellDialog, InitialisedFullScreenWithDoneButtonAndPanelDown) {
  UiThread ui;
  struct Case {
    const char* what;
    DWORD flags;
    RECT want;
    DWORD done;
  } cases[] = {
      {"flags 0x0D",
       SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN,
       {0, 0, 240, 320 - BarHeight()},
       SHDB_SHOW},
      {"without a menu bar", SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_SIPDOWN, {0, 0, 240, 320}, 0},
  };
  for (const Case& c : cases) {
    HWND dlg = nullptr;
    ui.Run([&] {
      SipShowIM(SIPF_ON);
      dlg = CreateWindowExW(0, u"NvTestMain", u"Dialog", WS_POPUP | WS_VISIBLE, 30, 30, 50, 50,
                            nullptr, nullptr, nullptr, &ui);
      SHINITDLGINFO info{SHIDIM_FLAGS, dlg, c.flags};
      EXPECT_TRUE(SHInitDialog(&info)) << c.what;
    });
    ASSERT_TRUE(ui.Idle());
    RECT r = RectOf(dlg);
    EXPECT_EQ(r.left, c.want.left) << c.what;
    EXPECT_EQ(r.top, c.want.top) << c.what;
    EXPECT_EQ(r.right, c.want.right) << c.what;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
    EXPECT_FALSE(IsWindowVisible(FindWindowW(u"SipWndClass", nullptr))) << c.what;
    EXPECT_EQ(nvshell::DoneButtonState(dlg), c.done) << c.what;
    ui.Run([&] { DestroyWindow(dlg); });
  }
  // An empty menu bar on request; bad calls are refused.
  ui.Run([&] {
    SHINITDLGINFO info{SHIDIM_FLAGS, ui.Main(), SHIDIF_EMPTYMENU};
    EXPECT_TRUE(SHInitDialog(&info));
    EXPECT_NE(SHFindMenuBar(ui.Main()), nullptr);
    EXPECT_FALSE(SHInitDialog(nullptr));
    EXPECT_FALSE(SHDoneButton(ui.Main(), 9));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SHDoneButton(ui.Main(), SHDB_HIDE));
  });
  EXPECT_EQ(nvshell::DoneButtonState(ui.Main()), (DWORD)SHDB_HIDE);
}

namespace {

// Taps the panel's key that types ch (or stands for vk) as the panel lays its keys out now.
void TapPanelKey(ctltest::ControlHost& host, HWND panel, bool shifted, char16_t ch, UINT vk = 0) {
  RECT client{};
  GetClientRect(panel, &client);
  const std::vector<nvshell::PanelKey> keys = nvshell::PanelKeys(client.right, client.bottom, shifted);
  for (const nvshell::PanelKey& key : keys) {
    if (key.ch != ch || key.vk != vk) continue;
    POINT at{(key.rect.left + key.rect.right) / 2, (key.rect.top + key.rect.bottom) / 2};
    ClientToScreen(panel, &at);
    host.Stylus(nvwin::StylusAction::Down, at);
    host.Stylus(nvwin::StylusAction::Up, at);
    return;
  }
  ADD_FAILURE() << "no key for " << (int)ch << " / " << vk;
}

std::u16string TextOf(ctltest::ControlHost& host, HWND edit) {
  char16_t text[64] = {};
  host.Ui().Run([&] { GetWindowTextW(edit, text, 64); });
  return text;
}

// An edit box with the focus and the input panel shown for it.
void ShowPanelForAnEditBox(ctltest::ControlHost& host, HWND* edit, HWND* panel) {
  *edit = host.Make(u"EDIT", u"", WS_BORDER, 10, 10, 200, 24, 7);
  ASSERT_NE(*edit, nullptr);
  host.Ui().Run([&] {
    SetFocus(*edit);
    SipShowIM(SIPF_ON);
  });
  ASSERT_TRUE(host.Ui().Idle());
  *panel = FindWindowW(u"SipWndClass", nullptr);
  ASSERT_NE(*panel, nullptr);
}

}  // namespace

// A typo corrected on the panel alone: letters, Backspace, Shift for one capital or sign, Space;
// Enter and Space reach the focus window as their keys.
TEST(InputPanel, TypesIntoTheFocusWindowAndCorrectsATypo) {
  ctltest::ControlHost host;
  HWND edit = nullptr, panel = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowPanelForAnEditBox(host, &edit, &panel));
  ASSERT_TRUE(IsWindowVisible(panel));
  TapPanelKey(host, panel, false, 0, VK_SHIFT);
  for (char16_t c : std::u16string(u"L")) TapPanelKey(host, panel, true, c);
  for (char16_t c : std::u16string(u"odnon")) TapPanelKey(host, panel, false, c);
  EXPECT_EQ(TextOf(host, edit), u"Lodnon") << "Shift holds for one character";
  for (int i = 0; i < 4; ++i) TapPanelKey(host, panel, false, 0, VK_BACK);
  EXPECT_EQ(TextOf(host, edit), u"Lo");
  for (char16_t c : std::u16string(u"ndon")) TapPanelKey(host, panel, false, c);
  TapPanelKey(host, panel, false, 0, VK_SPACE);
  TapPanelKey(host, panel, false, 0, VK_SHIFT);
  TapPanelKey(host, panel, true, u'!');
  TapPanelKey(host, panel, false, u'1');
  EXPECT_EQ(TextOf(host, edit), u"London !1");
  TapPanelKey(host, panel, false, 0, VK_SHIFT);
  host.Ui().SaveScreen(1);  // the shifted keys
  EXPECT_EQ(GetFocus(), edit) << "the panel never takes the focus";

  TapPanelKey(host, panel, false, 0, VK_SHIFT);
  host.Ui().Run([&] { SetFocus(host.Ui().Main()); });
  host.Ui().ClearLog();
  TapPanelKey(host, panel, false, 0, VK_RETURN);
  auto keys = host.Ui().Logged(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].wParam, (WPARAM)VK_RETURN);
  EXPECT_EQ(host.Ui().Logged(WM_KEYUP).size(), 1u);
}

// With the stylus alone a person types a map's address, a proxy's "host:port" and a device path:
// every character they need has a key, plain or shifted.
TEST(InputPanel, TypesAnAddressAProxyAndAPath) {
  ctltest::ControlHost host;
  HWND edit = nullptr, panel = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowPanelForAnEditBox(host, &edit, &panel));
  RECT client{};
  GetClientRect(panel, &client);
  const std::vector<nvshell::PanelKey> plain = nvshell::PanelKeys(client.right, client.bottom, false);
  const auto isPlain = [&](char16_t c) {
    for (const nvshell::PanelKey& key : plain)
      if (key.ch == c) return true;
    return false;
  };
  const std::u16string text = u"http://a_b.example/x~y proxy:80 \\my_maps\\a~1.gif";
  for (char16_t c : text) {
    if (c == u' ') {
      TapPanelKey(host, panel, false, 0, VK_SPACE);
    } else if (isPlain(c)) {
      TapPanelKey(host, panel, false, c);
    } else {
      TapPanelKey(host, panel, false, 0, VK_SHIFT);
      TapPanelKey(host, panel, true, c);
    }
  }
  EXPECT_EQ(TextOf(host, edit), text);
}
