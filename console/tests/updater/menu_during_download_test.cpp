// The console's menu while the real updater downloads, as a person uses it: the console in its
// host window on an X server without a screen, its menu opened and walked with the mouse
// (xdotool's clicks) and the keys. The download's stand-in services on loopback hold Sydney's
// forecast page, so the run stores London and New York (each stored location is broadcast to
// the console) and then waits. A menu opened before those broadcasts must still open its
// Refresh sub-menu, by a click or by the Right key, and "Stop downloads" (Refresh, Data
// management) must end the running updater.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/options/NVUpdateOptions.h"
#include "core/tests/support/location_testutil.h"
#include "core/tests/support/network_testutil.h"
#include "core/tests/support/screen_text_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/menu/menu_layout.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/text/wtext.h"

namespace {

using namespace consoletest;

const char kServiceHost[] = "https://api.open-meteo.com";
const char16_t kTemplates[] = u"\\program files\\quelmor\\nimbova\\templates\\";
const char16_t kUpdater[] = u"\\program files\\quelmor\\nimbova\\nvupdater.exe";
// Sydney's hourly forecast, the page the stand-in holds.
const char kHeldPage[] = "v1/forecast@latitude=-33.8700@hourly";

class MenuDuringDownload : public ConsoleProgram {
 protected:
  MenuDuringDownload() : ConsoleProgram("MenuDuringDownload") {}

  void SetUp() override {
    if (!peers::XvfbInstalled() || nvtest::RunCommand("command -v xdotool >/dev/null") != 0) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed: the host window cannot be clicked here";
    }
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    SetSignallingProgram(NVProgram_Skyloom);
    RegisterWindowMessages();
    ASSERT_NO_FATAL_FAILURE(dltest::KeepServersOnLoopback());
    ASSERT_NO_FATAL_FAILURE(ServeHeldFixtures());
    const std::u16string base = nvtext::FromUtf8(Base());
    for (const char* name :
         {"OpenMeteoForecast.cwf", "OpenMeteoCurrent.cwf", "OpenMeteoHistory.cwf"}) {
      ASSERT_TRUE(nvtest::InstallWithTextReplaced(
          std::string(NV_SOURCE_DIR) + "/data/templates/" + name, kServiceHost, Base(),
          kTemplates + nvtext::FromUtf8(name)))
          << name;
    }
    for (LPCWSTR setting : {u"MetarServerAviationData", u"MetarServerStationFiles"})
      ASSERT_TRUE(
          RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, setting, base.c_str()));
    const std::u16string check = base + u"/one";
    for (LPCWSTR name : {u"ConnectionCheckPage1", u"ConnectionCheckPage2", u"ConnectionCheckPage3",
                         u"ConnectionCheckPage4", u"VersionCheckPage"})
      ASSERT_TRUE(RegWriteStringCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, name, check.c_str()));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY,
                                       u"WebProxyAutomaticSelection", 0));
    ASSERT_TRUE(RegWriteDwordCreateKey(HKEY_CURRENT_USER, NV_REGISTRY_KEY, u"Debug", 1));
    dltest::SetPlatformText(u"Network", u"connected");
    // The day the stand-in's pages were recorded.
    loctest::SetClock(loctest::Time(2026, 12, 14, 12, 0));
    RunUpdater("/configuredefaultlocations");
    // The weather alone, and no automatic download at the console's start: the test starts the
    // downloads itself, while the menu is open.
    NVUpdateOptions().Load(nullptr);
    NVUpdateOptions().SetImagesEnabled(false, false, false);
    NVUpdateOptions().SetEarthquakesEnabled(false, false, false);
    NVUpdateOptions().SetClockUpdateEnabled(false, false, false);
    NVUpdateOptions().SetUpdatesDisabled(true, false, false);
    NVUpdateOptions().SetUpdatesDisabled(true, true, false);
  }

  void TearDown() override {
    ConsoleProgram::TearDown();
    nvtest::EndStartedProgram(updater_, kGuardMs);
    server_.Stop();
    xvfb_.Stop();
  }

  // The recorded pages of the outside services, Sydney's forecast held after its headers.
  void ServeHeldFixtures() {
    const std::string root = peers::TempDir() + "/outside";
    std::filesystem::copy(NV_SOURCE_DIR "/fetch/tests/template/fixtures/outside", root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string held = root + "/" + kHeldPage;
    std::ifstream in(held, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty()) << held;
    in.close();
    std::ofstream(held, std::ios::binary | std::ios::trunc) << "hold: 0\n" << page;
    ASSERT_TRUE(peers::StartHttpServer(&server_, &port_, root));
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  static void RunUpdater(const std::string& commandLine) {
    std::string out;
    EXPECT_EQ(nvtest::RunCommand(Tool() + " run nvupdater.exe " + commandLine + " 2>&1", &out), 0)
        << commandLine << ": " << out;
  }

  // A manual download of every location, left running; it holds at Sydney's forecast once it
  // has stored the others, which the console is told of.
  void StartHeldDownload() {
    nvtest::EndStartedProgram(updater_, kGuardMs);
    const size_t reloads = Count(ConsoleLog(), "m_NV_Msg_ReloadWeatherData message received");
    std::u16string line = u"/manualdownload";
    ASSERT_TRUE(CreateProcessW(kUpdater, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &updater_));
    ASSERT_EQ(peers::AskHttpServer(Base() + "/holds/began/" + std::to_string(++holds_)), "ok")
        << "the download never reached Sydney's forecast";
    bool told = false;
    for (int i = 0; i < kAttempts && !told; ++i) {
      told = Count(ConsoleLog(), "m_NV_Msg_ReloadWeatherData message received") > reloads;
      if (!told) {
        ASSERT_NE(WaitForSingleObject(updater_.hProcess, 50), WAIT_OBJECT_0) << "the updater ended";
      }
    }
    ASSERT_TRUE(told) << "the console was told of no stored location";
    // The broadcast is handled after it was logged: a round trip through the message loop.
    (void)Screenshot("download-held");
  }

  static std::string ConsoleLog() {
    std::string out;
    nvtest::RunCommand(Tool() + " log NV_SL.txt 2>&1", &out);
    return out;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The console in a host window on a fresh X server; the window's place and scale.
  void StartInHostWindow(const std::u16string& consoleLine) {
    ASSERT_TRUE(peers::StartXvfb(&xvfb_, &display_, 1024, 768));
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("NIMBOVA_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    StartConsole(consoleLine);
    for (const char* name : {"DISPLAY", "NIMBOVA_DISPLAY", "SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"})
      unsetenv(name);
    std::string window;
    int found = 1;
    // xdotool's walk of the windows fails when one goes away under it while the host starts.
    for (int attempt = 0; attempt < 5; ++attempt) {
      window.clear();
      found = nvtest::RunCommand(
          X() + "search --sync --onlyvisible --name '^Nimbova: Skyloom' 2>&1", &window);
      if (found == 0 || window.find("X Error") == std::string::npos) break;
    }
    ASSERT_EQ(found, 0) << "no host window of the console: " << window;
    window = window.substr(0, window.find('\n'));
    std::string geometry;
    ASSERT_EQ(nvtest::RunCommand(X() + "getwindowgeometry --shell " + window, &geometry), 0)
        << geometry;
    auto field = [&geometry](const std::string& name) {
      size_t at = geometry.find(name + "=");
      int number = -1;
      size_t used = 0;
      if (at != std::string::npos)
        (void)ScanLeadingWholeNumber(geometry.c_str() + at + name.size() + 1, INT_MIN, INT_MAX, &number, &used);
      return number;
    };
    left_ = field("X");
    top_ = field("Y");
    scale_ = field("WIDTH") / (int)GetParam().width;
    ASSERT_GT(scale_, 0) << geometry;
    // The screen once the worker selected the location and the menu bar is there.
    ScreenWhen("started", [](const Shot& s) {
      return s.SeparatorRow() > 0 && s.At(s.image.width / 2, s.image.height - 2) != 0xFFFFFFu;
    });
  }

  std::string X() const { return "DISPLAY=" + display_ + " timeout 20 xdotool "; }

  // A person's click on a point of the device's screen: the button down for a moment.
  void Click(POINT p) {
    const std::string at = std::to_string(left_ + p.x * scale_ + scale_ / 2) + " " +
                           std::to_string(top_ + p.y * scale_ + scale_ / 2);
    std::string out;
    ASSERT_EQ(nvtest::RunCommand(
                  X() + "mousemove --sync " + at + " mousedown 1 sleep 0.1 mouseup 1 2>&1", &out),
              0)
        << out;
  }
  void Key(const std::string& name) {
    std::string out;
    ASSERT_EQ(nvtest::RunCommand(X() + "key " + name + " 2>&1", &out), 0) << out;
  }

  static bool MenuShown() {
    HWND menu = FindWindowW(u"NvMenuPopup", nullptr);
    return menu && IsWindowVisible(menu);
  }

  [[nodiscard]] nvmenu::MenuMetrics Metrics() const {
    return nvmenu::MenuMetrics{(int)GetParam().dpi, (int)GetParam().dpi};
  }
  [[nodiscard]] int FontHeight() const { return Metrics().FontHeight(); }

  // The middle of the first menu row that reads the text alone (a row such as "Refresh all" does
  // not read "Refresh"): black on the menu's grey, or, for the highlighted row, white on its
  // blue. x -1 when no row does.
  POINT RowReading(const Shot& shot, const std::u16string& text, bool highlighted) const {
    const std::vector<POINT> rows = RowsReading(shot, text, FontHeight(), highlighted, 14);
    if (rows.empty()) return POINT{-1, -1};
    return POINT{rows[0].x + 2, rows[0].y + DrawInk(text, FontHeight(), FW_NORMAL).height / 2};
  }

  // Where a row of the open menus reads the text, once one does; x -1 when none does within a
  // hundred screens (each a round trip through the console's message loop, which has long
  // handled the click or key by then).
  POINT WhenShown(const std::u16string& text, const std::string& name) {
    for (int i = 0; i < 100; ++i) {
      const POINT at = RowReading(Screenshot(name), text, false);
      if (at.x >= 0) return at;
    }
    return POINT{-1, -1};
  }

  // Down, one row at a time (each step awaited on the screen), until the highlighted row reads
  // the text; a long menu scrolls the row into sight. Its middle.
  POINT KeyTo(const std::u16string& text, const std::string& name) {
    std::string last = Signature(Screenshot(name));
    for (int step = 0; step < 40; ++step) {
      Key("Down");
      Shot moved = ScreenWhen(name, [&](const Shot& s) { return Signature(s) != last; });
      last = Signature(moved);
      POINT at = RowReading(moved, text, true);
      if (at.x >= 0) return at;
    }
    ADD_FAILURE() << "Down never reached " << nvtext::ToUtf8(text);
    return POINT{-1, -1};
  }

  // The main menu opened by a click on its soft key, the right one of the menu bar (the input
  // panel's button takes the bar's right end).
  void OpenMenuByClick() {
    const nvmenu::MenuMetrics m = Metrics();
    const int keys = (int)GetParam().width - m.X(36);
    Click(POINT{keys * 3 / 4, (int)GetParam().height - m.Y(26) / 2});
    for (int i = 0; i < kAttempts && !MenuShown(); ++i) {
      ASSERT_NE(WaitForSingleObject(console_.hProcess, 25), WAIT_OBJECT_0) << "the console ended";
    }
    ASSERT_TRUE(MenuShown()) << "the click on the menu's soft key opened no menu";
  }

  // In the view the console starts in, with clicks: the main menu opened by a click before the
  // download's broadcasts came, Refresh (found with the keys, as a long menu scrolls it into
  // sight) clicked, then Data management, then Stop downloads.
  void StopByClicks(const std::u16string& consoleLine) {
    ASSERT_NO_FATAL_FAILURE(StartInHostWindow(consoleLine));
    ASSERT_NO_FATAL_FAILURE(OpenMenuByClick());
    ASSERT_NO_FATAL_FAILURE(StartHeldDownload());
    const POINT refresh = KeyTo(u"Refresh", "click-refresh");
    ASSERT_GE(refresh.x, 0);
    Click(refresh);
    const POINT management = WhenShown(u"Data management", "click-refresh-clicked");
    ASSERT_GE(management.x, 0) << "the click on Refresh opened no sub-menu";
    Click(management);
    const POINT stop = WhenShown(u"Stop downloads", "click-management-clicked");
    ASSERT_GE(stop.x, 0) << "the click on Data management opened no sub-menu";
    Click(stop);
    ASSERT_EQ(WaitForSingleObject(updater_.hProcess, kGuardMs), WAIT_OBJECT_0)
        << "the download was not stopped";
  }

  peers::Peer server_;
  peers::Peer xvfb_;
  std::string display_;
  int port_ = 0;
  int holds_ = 0;
  int left_ = 0, top_ = 0, scale_ = 1;
  PROCESS_INFORMATION updater_{};
};

TEST_P(MenuDuringDownload, ClickingRefreshOpensItAndStopDownloadsEndsTheRun) { StopByClicks(u"0"); }

// The Earthquakes tab, whose main menu is the longest: the view's own items come first.
TEST_P(MenuDuringDownload, ClickingRefreshInTheEarthquakesViewOpensItAndStopDownloadsEndsTheRun) {
  StopByClicks(u"0 6");
}

// The same with the keys: the menu opened by its soft key's key, each sub-menu opened with Right.
TEST_P(MenuDuringDownload, RightOnRefreshOpensItAndStopDownloadsEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartInHostWindow(u"0"));
  // The pointer over the window, which the X server then gives the keys.
  std::string out;
  ASSERT_EQ(nvtest::RunCommand(X() + "mousemove --sync " + std::to_string(left_ + 20) + " " +
                                   std::to_string(top_ + 20) + " 2>&1",
                               &out),
            0)
      << out;
  Key("F2");
  for (int i = 0; i < kAttempts && !MenuShown(); ++i) {
    ASSERT_NE(WaitForSingleObject(console_.hProcess, 25), WAIT_OBJECT_0) << "the console ended";
  }
  ASSERT_TRUE(MenuShown()) << "F2 opened no menu";
  ASSERT_NO_FATAL_FAILURE(StartHeldDownload());
  ASSERT_GE(KeyTo(u"Refresh", "key-refresh").x, 0);
  Key("Right");
  ASSERT_GE(WhenShown(u"Data management", "key-refresh-right").x, 0)
      << "Right on Refresh opened no sub-menu";
  // Each sub-menu opens with its first row highlighted.
  ASSERT_GE(KeyTo(u"Data management", "key-management").x, 0);
  Key("Right");
  ASSERT_GE(WhenShown(u"Stop downloads", "key-management-right").x, 0);
  ASSERT_GE(KeyTo(u"Stop downloads", "key-stop").x, 0);
  Key("Return");
  ASSERT_EQ(WaitForSingleObject(updater_.hProcess, kGuardMs), WAIT_OBJECT_0)
      << "the download was not stopped";
}

INSTANTIATE_TEST_SUITE_P(Qvga, MenuDuringDownload,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
