// The home-screen item in the home-screen host running as a program of the device, touched as a
// person touches it through the device tool: a tap on a tab selects that location, a swipe steps
// to the next one, a tap on the panel carries out its target (the console opens), a hold opens
// the popup menu, and the tap after a menu was closed is a tap again; and the same with a mouse
// on the host window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/tests/support/forecast_testutil.h"
#include "core/registry/Registry.h"
#include "core/text/TextHelpers.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/testing.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "today/tests/item/item_test_support.h"

namespace {

constexpr DWORD kGuardMs = 20000;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ItemTouchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(Tool("install --files-only " + Quote(nvtest::BuildDir()), &out), 0) << out;
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_argument_recorder",
                                          u"\\program files\\quelmor\\nimbova\\Skyloom.exe"));
    itemtest::InstallStandInUpdater();
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    const char16_t* codes[] = {u"LON", u"NYC", u"SYD"};
    const char16_t* names[] = {u"London", u"New York", u"Sydney"};
    for (int i = 0; i < 3; ++i) {
      std::u16string value = u"CityCode" + std::u16string(1, (char16_t)(u'1' + i));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, value.c_str(), codes[i]));
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, forecasttest::LocationKey(codes[i]).c_str(),
                                          u"CityName", names[i]));
      forecasttest::WriteForecast(codes[i], 51.5, 0.1, 0.0f, 7, 24, true);
    }
  }
  // Starts the home screen; with an X display, in a host window on it.
  void StartHost(const std::string& display = "") {
    if (!display.empty()) {
      // The child takes the environment of the moment; the test itself stays headless.
      setenv("DISPLAY", display.c_str(), 1);
      setenv("NIMBOVA_DISPLAY", "sdl", 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_RENDER_DRIVER", "software", 1);
    }
    std::u16string line = u"nvtoday.exe";
    const bool started = CreateProcessW(u"\\windows\\nvtoday.exe", line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, nullptr, &host_);
    for (const char* name : {"DISPLAY", "NIMBOVA_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"}) unsetenv(name);
    ASSERT_TRUE(started);
  }
  void TearDown() override { EndHost(); }
  void EndHost() { itemtest::EndProgram(&host_); }
  static int Tool(const std::string& args, std::string* out) {
    return nvtest::RunCommand(Quote(nvtest::BuildDir() + "/bin/nvdevice") + " " + args + " 2>&1", out);
  }
  static std::string Log() {
    std::string out;
    (void)Tool("log", &out);
    return out;
  }
  // Repeats the device tool's gesture until the item's log has the line: the item builds its
  // first panel on a thread of its own after it is shown, and a touch before that finds nothing.
  bool TouchUntilLogged(const std::string& gesture, const std::string& line) {
    return TouchUntilLogged(
        [&] {
          // Before the home screen has its window the tool finds nobody to touch: not yet ready.
          std::string out;
          (void)Tool(gesture, &out);
        },
        line);
  }
  bool TouchUntilLogged(const std::function<void()>& touch, const std::string& line) {
    const size_t before = Count(line);
    for (int attempt = 0; attempt < 20; ++attempt) {
      touch();
      if (Count(line) > before) return true;
      if (WaitForSingleObject(host_.hProcess, 1000) == WAIT_OBJECT_0) return false;
    }
    return false;
  }
  static size_t Count(const std::string& line) {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  }
  static bool MenuShown() {
    HWND menu = FindWindowW(u"NvMenuPopup", nullptr);
    return menu && IsWindowVisible(menu);
  }
  PROCESS_INFORMATION host_{};
};

TEST_F(ItemTouchProgram, TapsSwipesAndHoldsActAsAPersonMeansThem) {
  StartHost();
  // A tap on the "New York" tab, the second of three, selects it.
  ASSERT_TRUE(TouchUntilLogged("tap nvtoday 130 9", "Tab 1 tapped: location 1 selected")) << Log();
  std::string out;
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    EXPECT_EQ(Tool("screenshot nvtoday " + Quote(std::string(keep) + "/ItemTouchProgram-newyork.png"), &out), 0);
  }
  // A swipe across the panel steps to the next location.
  ASSERT_TRUE(TouchUntilLogged("drag nvtoday 200 60 40 60", "GetNextCity called")) << Log();
  // A hold opens the popup menu; Escape closes it; the tap after it is a tap again.
  ASSERT_EQ(Tool("tap --hold 1500 nvtoday 120 60", &out), 0) << out;
  EXPECT_TRUE(MenuShown()) << "the hold opened the popup menu";
  if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
    EXPECT_EQ(Tool("screenshot nvtoday " + Quote(std::string(keep) + "/ItemTouchProgram-menu.png"), &out), 0);
  }
  ASSERT_EQ(Tool("key nvtoday ESCAPE", &out), 0) << out;
  EXPECT_FALSE(MenuShown());
  const size_t before = Count("Tab 0 tapped: location 0 selected");
  ASSERT_EQ(Tool("tap nvtoday 30 9", &out), 0) << out;
  EXPECT_EQ(Count("Tab 0 tapped: location 0 selected"), before + 1) << "the first tap after the menu counts";
  // A tap on the panel carries out its target: the console opens.
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"nimbova skin test program started");
  ASSERT_EQ(Tool("tap nvtoday 120 60", &out), 0) << out;
  EXPECT_EQ(WaitForSingleObject(started, kGuardMs), WAIT_OBJECT_0) << "the console was started";
  CloseHandle(started);
}

// A hold begun at once after a menu closed opens the menu: the hold is recognised only after its
// time, long after the 200 ms in which no second menu opens. The device tool answers once the
// item has closed the menu and is idle again; the press follows at once from this process, well
// inside the 200 ms, and a key given after it is answered only once the hold has been judged.
TEST_F(ItemTouchProgram, AHoldBegunAtOnceAfterTheMenuClosedOpensTheMenuAgain) {
  StartHost();
  ASSERT_TRUE(TouchUntilLogged("tap nvtoday 30 9", "Tab 0 tapped: location 0 selected")) << Log();
  auto Stylus = [this](nvwin::StylusAction action) {
    return nvwin::SendStylusToProgram(host_.dwProcessId, action, POINT{120, 60});
  };
  std::string out;
  for (const char* close : {"key nvtoday ESCAPE", "tap nvtoday 230 300"}) {
    ASSERT_EQ(Tool("tap --hold 1500 nvtoday 120 60", &out), 0) << out;
    ASSERT_TRUE(MenuShown()) << "the first hold opened the popup menu";
    ASSERT_EQ(Tool(close, &out), 0) << out;
    ASSERT_TRUE(Stylus(nvwin::StylusAction::Down));
    ASSERT_FALSE(MenuShown()) << close << " closed the menu";
    ASSERT_EQ(Tool("key nvtoday 0x10", &out), 0) << out;
    EXPECT_TRUE(MenuShown()) << "the hold begun at once after " << close << " opened the menu";
    ASSERT_TRUE(Stylus(nvwin::StylusAction::Up));
    ASSERT_EQ(Tool("key nvtoday ESCAPE", &out), 0) << out;
    ASSERT_FALSE(MenuShown());
  }
}

// The same by a person's mouse on the host window (an X server without a screen, xdotool's clicks).
TEST_F(ItemTouchProgram, ClicksInTheHostWindowTapSwipeAndHold) {
  if (!peers::XvfbInstalled() || nvtest::RunCommand("command -v xdotool >/dev/null", nullptr) != 0) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed: the host window cannot be clicked here";
  }
  peers::Peer xvfb;
  std::string display;
  ASSERT_TRUE(peers::StartXvfb(&xvfb, &display, 1024, 768));
  StartHost(display);
  const std::string x = "DISPLAY=" + display + " timeout 20 xdotool ";
  // xdotool's search walks every window of the X server and gives up with an X error when one
  // goes away under it, as the host's first windows may while it starts: a search that met such
  // an error is made again (a few times), one that found nothing within its time is not.
  std::string window;
  int found = 1;
  for (int attempt = 0; attempt < 5; ++attempt) {
    window.clear();
    found = nvtest::RunCommand(x + "search --sync --onlyvisible --name '^Nimbova: nvtoday$' 2>&1", &window);
    if (found == 0 || window.find("X Error") == std::string::npos) break;
  }
  ASSERT_EQ(found, 0) << "no host window titled after the device and the home screen: " << window;
  window = window.substr(0, window.find('\n'));
  std::string geometry;
  ASSERT_EQ(nvtest::RunCommand(x + "getwindowgeometry --shell " + window, &geometry), 0) << geometry;
  auto field = [&geometry](const std::string& name) {
    size_t at = geometry.find(name + "=");
    int number = -1;
    size_t used = 0;
    if (at != std::string::npos)
      (void)ScanLeadingWholeNumber(geometry.c_str() + at + name.size() + 1, INT_MIN, INT_MAX, &number, &used);
    return number;
  };
  const int left = field("X"), top = field("Y"), scale = field("WIDTH") / 240;
  ASSERT_GT(scale, 0) << geometry;
  auto at = [&](int dx, int dy) {
    return std::to_string(left + dx * scale + scale / 2) + " " + std::to_string(top + dy * scale + scale / 2);
  };
  auto run = [&](const std::string& what) {
    std::string out;
    EXPECT_EQ(nvtest::RunCommand(x + what + " 2>&1", &out), 0) << what << ": " << out;
  };
  // The item is ready once a tap on its first tab is taken.
  ASSERT_TRUE(TouchUntilLogged("tap nvtoday 30 9", "Tab 0 tapped: location 0 selected")) << Log();
  // A click on the "New York" tab selects it: a person's click, the button down for a moment.
  const size_t before = Count("Tab 1 tapped: location 1 selected");
  run("mousemove --sync " + at(130, 9) + " mousedown 1 sleep 0.15 mouseup 1");
  bool selected = false;
  for (int i = 0; i < 400 && !selected; ++i) {
    selected = Count("Tab 1 tapped: location 1 selected") > before;
    if (!selected) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 25), WAIT_OBJECT_0) << "the home screen ended";
    }
  }
  ASSERT_TRUE(selected) << "the click was not a tap on the tab: " << (MenuShown() ? "a menu opened" : "nothing");
  // A stroke across the panel steps to the next location.
  ASSERT_TRUE(TouchUntilLogged(
      [&] { run("mousemove --sync " + at(200, 60) + " mousedown 1 mousemove --sync " + at(120, 60) +
                " mousemove --sync " + at(40, 60) + " mouseup 1"); },
      "GetNextCity called"))
      << Log();
  // The button held down opens the popup menu.
  run("mousemove --sync " + at(120, 60) + " mousedown 1 sleep 1.5 mouseup 1");
  bool shown = false;
  for (int i = 0; i < 400 && !shown; ++i) {
    shown = MenuShown();
    if (!shown) {
      ASSERT_NE(WaitForSingleObject(host_.hProcess, 25), WAIT_OBJECT_0) << "the home screen ended";
    }
  }
  EXPECT_TRUE(shown) << "the hold opened the popup menu";
  // The home screen goes before its X server does.
  EndHost();
}

}  // namespace
