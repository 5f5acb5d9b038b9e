// The console started as a program of a test device with two fixture locations: its screen in
// three shapes, the hand-over of a second start, a "Nimbova Reload" broadcast, "Nimbova Shutdown
// Now", and once in a real host window on an X server without a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/tests/support/console_screen_testutil.h"
#include "core/signalling/NamedEventMarker.h"
#include "core/signalling/Signalling.h"
#include "core/signalling/UpdaterProtocol.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/menu/menu_layout.h"
#include "platform/registry/registry.h"
#include "platform/testing/peers/peers.h"
#include "platform/testing/started_program.h"
#include "platform/testing/testing.h"
#include "platform/text/wtext.h"
#include "platform/window/window.h"

namespace {

using namespace consoletest;

DWORD ReadUserDword(const char16_t* key, const char16_t* name) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  DWORD value = 0, size = sizeof value, type = 0;
  RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  return value;
}

class ConsoleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg import " + Quote(std::string(NV_TEST_DATA_DIR) + "/../fixtures/console_locations.reg"));
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
    RegisterWindowMessages();
  }

  void TearDown() override {
    for (PROCESS_INFORMATION* pi : {&first_, &second_}) nvtest::EndStartedProgram(*pi, kGuardMs);
  }

  void Start(PROCESS_INFORMATION* pi, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kConsole, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, pi));
  }

  // Starts the console and waits until its window exists.
  void StartConsole(const std::u16string& commandLine) {
    Start(&first_, commandLine);
    for (int i = 0; i < kAttempts && !FindWindowW(u"Skyloom", u"Skyloom"); ++i) {
      ASSERT_NE(WaitForSingleObject(first_.hProcess, 50), WAIT_OBJECT_0) << "the console ended";
    }
    ASSERT_TRUE(FindWindowW(u"Skyloom", u"Skyloom"));
  }

  Shot Screenshot(const std::string& name) {
    std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    RunTool("screenshot Skyloom " + Quote(path));
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(path, std::string(keep) + "/Console-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    Shot shot;
    std::string why;
    EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                 nvimgdec::Format::Png, &shot.image, &why)) << why;
    return shot;
  }

  // Screens until the console shows its heading (the data worker selects the location first).
  Shot ScreenWithHeading(const std::string& name) {
    Shot shot;
    for (int i = 0; i < kAttempts; ++i) {
      shot = Screenshot(name);
      if (shot.SeparatorRow() > 0) break;
    }
    return shot;
  }

  DWORD EndWithShutdown() {
    PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first_.hProcess, kGuardMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(first_.hProcess, &code);
    return code;
  }

  std::string Log() {
    std::string out;
    nvtest::RunCommand(Tool() + " log NV_SL.txt 2>&1", &out);
    return out;
  }

  PROCESS_INFORMATION first_{};
  PROCESS_INFORMATION second_{};
};

struct ScreenCase {
  const char* name;
  unsigned width, height, dpi;
  int heading;  // the heading bar's height
};

TEST_F(ConsoleProgram, ShowsHeadingViewAndTabsInEachScreenShape) {
  const ScreenCase cases[] = {
      {"qvga-portrait", 240, 320, 96, 20},
      {"qvga-landscape", 320, 240, 96, 16},
      {"vga-portrait", 480, 640, 192, 40},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    StartConsole(u"0");
    Shot shot = ScreenWithHeading(c.name);
    ASSERT_EQ(shot.image.width, (int)c.width);
    ASSERT_EQ(shot.image.height, (int)c.height);
    int separator = shot.SeparatorRow();
    EXPECT_EQ(separator, c.heading - (int)c.dpi / 96) << "the heading's line (Sy(1) high) at its bottom";
    // The view area of a view not yet built is a plain white page.
    EXPECT_EQ(shot.At((int)c.width / 2, (int)c.height / 2), 0xFFFFFFu);
    // The heading carries dark text (the location and the view's name) on white.
    int dark = 0;
    for (int y = 0; y < separator; ++y) {
      for (int x = 0; x < (int)c.width; ++x) dark += shot.At(x, y) < 0x404040u;
    }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(EndWithShutdown(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = PROCESS_INFORMATION{};
  }
}

TEST_F(ConsoleProgram, SecondStartHandsItsRequestToTheFirstAndEnds) {
  StartConsole(u"0");
  Shot before = ScreenWithHeading("handover-before");
  int separator = before.SeparatorRow();
  ASSERT_GT(separator, 0);
  DWORD firstId = ReadUserDword(u"SOFTWARE\\Quelmor\\Nimbova", u"ProcID_Skyloom");
  EXPECT_EQ(firstId, first_.dwProcessId);

  // Location 1 with the Forecast view (type 2).
  Start(&second_, u"1 2");
  ASSERT_EQ(WaitForSingleObject(second_.hProcess, kGuardMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(second_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadUserDword(u"SOFTWARE\\Quelmor\\Nimbova", u"ProcID_Skyloom"), firstId)
      << "the second start writes no process id";

  Shot after;
  for (int i = 0; i < kAttempts; ++i) {
    after = Screenshot("handover-after");
    if (after.Row(0, separator) != before.Row(0, separator)) break;
  }
  EXPECT_NE(after.Row(0, separator), before.Row(0, separator)) << "the heading shows the request";
  EXPECT_EQ(WaitForSingleObject(first_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the first still runs";
  EXPECT_EQ(EndWithShutdown(), 0u);
}

TEST_F(ConsoleProgram, ReloadBroadcastMakesTheWorkerLoadNewerData) {
  StartConsole(u"0");
  ASSERT_GT(ScreenWithHeading("reload").SeparatorRow(), 0);
  // The updater stored new data for location 0.
  SYSTEMTIME now{};
  GetSystemTime(&now);
  WCHAR stamp[64];
  swprintf(stamp, 64, u"%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                   now.wHour, now.wMinute, now.wSecond);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quelmor\\Nimbova\\XXON", 0, KEY_ALL_ACCESS,
                          &key), ERROR_SUCCESS);
  std::u16string text(stamp);
  RegSetValueExW(key, u"TimezoneTimeStamp", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 (DWORD)((text.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Reload, 0, 0);

  // The worker's load of location 0 that the broadcast asked for: logged after the window took
  // the message. The log is read until then, waiting on the console's end between two readings.
  bool loaded = false;
  for (const DWORD start = GetTickCount(); !loaded && GetTickCount() - start < kGuardMs;) {
    const std::string log = Log();
    const size_t taken = log.find("m_NV_Msg_ReloadWeatherData message received");
    loaded = taken != std::string::npos &&
             log.find("Skyloom data worker thread - loaded 0", taken) != std::string::npos;
    if (!loaded && WaitForSingleObject(first_.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  EXPECT_TRUE(loaded) << Log();
  // The log holds every line queued before the console ended, its worker's last one included.
  EXPECT_EQ(EndWithShutdown(), 0u);
  EXPECT_NE(Log().find("m_NV_Msg_ShutdownNow message received"), std::string::npos);
  EXPECT_NE(Log().find("Skyloom data worker thread stopping"), std::string::npos)
      << "the worker left before the process ended";
}

// The update-status icon in the menu square: the running icon while the updater works, blinking
// off every other second, and the location's own icon again when the updater is done.
TEST_F(ConsoleProgram, StatusIconBlinksWhileTheUpdaterRuns) {
  StartConsole(u"0");
  Shot idle = ScreenWithHeading("status-idle");
  // The menu square: the tab bar's left 26 x 26 pixels, above the menu bar (QVGA).
  const int barTop = 320 - nvmenu::MenuMetrics{96, 96}.Y(26) - 26;
  auto squareOf = [&](const Shot& s) {
    std::string pixels;
    for (int y = barTop + 3; y < barTop + 23; ++y) {
      for (int x = 3; x < 23; ++x) pixels += std::to_string(s.At(x, y)) + ",";
    }
    return pixels;
  };
  auto plain = [&](const Shot& s) {
    uint32_t first = s.At(3, barTop + 3);
    for (int y = barTop + 3; y < barTop + 23; ++y) {
      for (int x = 3; x < 23; ++x) {
        if (s.At(x, y) != first) return false;
      }
    }
    return true;
  };
  ASSERT_FALSE(plain(idle)) << "the location's status icon";
  // The updater's marker, as a running download holds it: without it the console takes the
  // updater for gone.
  auto updater = std::make_unique<CNamedEventMarker>(NV_UPDATER_DOWNLOAD_MARKER, true);
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Updating, 3, 0);
  bool running = false, off = false;
  for (int i = 0; i < kAttempts && !(running && off); ++i) {
    Shot s = Screenshot("status-busy");
    running = running || (!plain(s) && squareOf(s) != squareOf(idle));
    off = off || (running && plain(s));
  }
  EXPECT_TRUE(running) << "the running icon";
  EXPECT_TRUE(off) << "blink phase 2 shows no icon";
  PostMessageW(HWND_BROADCAST, m_NV_Msg_UpdateFinished, 0, 0);
  bool back = false;
  for (int i = 0; i < kAttempts && !back; ++i) back = squareOf(Screenshot("status-done")) == squareOf(idle);
  EXPECT_TRUE(back) << "the location's icon again";

  // An updater killed midway sends no "Update Finished": its marker going is enough.
  PostMessageW(HWND_BROADCAST, m_NV_Msg_Updating, 4, 0);
  running = false;
  for (int i = 0; i < kAttempts && !running; ++i) running = squareOf(Screenshot("status-busy-again")) != squareOf(idle);
  EXPECT_TRUE(running) << "the running icon again";
  updater.reset();
  back = false;
  for (int i = 0; i < kAttempts && !back; ++i) back = squareOf(Screenshot("status-killed")) == squareOf(idle);
  EXPECT_TRUE(back) << "the location's icon once the updater is gone";
  bool logged = false;
  for (int i = 0; i < kAttempts && !logged; ++i)
    logged = Log().find("No updater at work any more - update state cleared") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(EndWithShutdown(), 0u);
}

TEST_F(ConsoleProgram, RunsInARealHostWindow) {
  if (!peers::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  peers::Peer xvfb;
  std::string display;
  ASSERT_TRUE(peers::StartXvfb(&xvfb, &display, 1024, 768));
  setenv("DISPLAY", display.c_str(), 1);
  setenv("NIMBOVA_DISPLAY", "sdl", 1);
  StartConsole(u"0");
  Shot shot = ScreenWithHeading("host-window");
  EXPECT_GT(shot.SeparatorRow(), 0);
  // Closing the host window asks the console to close; it ends by itself.
  PostMessageW(FindWindowW(u"Skyloom", u"Skyloom"), WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(first_.hProcess, kGuardMs), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(first_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// A tap on a main-menu entry that has a sub-menu (Views, Locations, Refresh, Online, Options)
// opens the sub-menu and starts nothing, even where the sub-menu opens under the stylus. The
// entries are found as a person would: the keys move the highlight down the menu, and an entry
// whose highlighted row shows the sub-menu arrow is one; each is then tapped with nvdevice.
// Another program that comes to the front (the settings program, as Options → Settings… starts
// it) leaves the console: with "Close when deactivated" on (the fixture's settings) the console
// ends; with it off, it goes on running.
TEST_F(ConsoleProgram, ClosesWhenAnotherProgramTakesTheFrontAndItsOptionIsOn) {
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "option on" : "option off");
    RunTool(std::string("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Skyloom' SLViewSettings dword ") +
            (closes ? "0xd1d5000a" : "0xc1d5000a"));
    StartConsole(u"0");
    ASSERT_GT(ScreenWithHeading("deactivated-before").SeparatorRow(), 0);
    PROCESS_INFORMATION settings{};
    std::u16string line;
    ASSERT_TRUE(CreateProcessW(u"\\program files\\quelmor\\nimbova\\Skytune.exe", line.data(),
                               nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &settings));
    if (closes) {
      EXPECT_EQ(WaitForSingleObject(first_.hProcess, kGuardMs), WAIT_OBJECT_0) << "the console still runs";
    } else {
      HWND front = nullptr;
      for (int i = 0; i < kAttempts && !front; ++i) {
        front = FindWindowW(u"Nimbova Options", nullptr);
        if (!front) {
          ASSERT_NE(WaitForSingleObject(settings.hProcess, 50), WAIT_OBJECT_0);
        }
      }
      ASSERT_TRUE(front) << "the settings program shows no window";
      // A screenshot goes through the console's message queue after the word that it was left.
      (void)Screenshot("deactivated-kept");
      EXPECT_EQ(WaitForSingleObject(first_.hProcess, 0), (DWORD)WAIT_TIMEOUT) << "the console ended";
    }
    nvtest::EndStartedProgram(settings, kGuardMs);
    nvtest::EndStartedProgram(first_, kGuardMs);
  }
}

TEST_F(ConsoleProgram, TappingAMenuEntryWithASubMenuStartsNothing) {
  const std::u16string install = u"\\program files\\quelmor\\nimbova\\";
  for (const char16_t* name : {u"nvupdater.exe", u"Skytune.exe", u"about.exe"}) {
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/bin/nv_command_recorder", install + name));
  }
  // No automatic download: its busy state would change the screen between the pictures compared,
  // and its start would be one more program started. The default update type with both automatic
  // kinds (cellular and other connections) switched off.
  RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova\\Update' UpdateType dword 0x3FA303EF");
  StartConsole(u"0");
  Shot before = ScreenWithHeading("menu-before");
  const int width = before.image.width, height = before.image.height;
  std::string settingsBefore;
  RunTool("reg export 'HKCU\\SOFTWARE\\Quelmor'", &settingsBefore);
  const nvmenu::MenuMetrics m{96, 96};
  const int barTop = height - m.Y(26);

  // The menu's rectangle: where the screen changed above the menu bar.
  RunTool("key Skyloom F2");
  Shot menu = Screenshot("menu-open");
  RECT box{width, height, 0, 0};
  for (int y = 0; y < barTop; ++y) {
    for (int x = 0; x < width; ++x) {
      if (menu.At(x, y) == before.At(x, y)) continue;
      box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                 std::max<LONG>(box.bottom, y + 1)};
    }
  }
  ASSERT_LT(box.left, box.right) << "the main menu did not open";

  // Down the menu with the keys until the highlight comes back to the first row.
  constexpr uint32_t kHighlight = 0x000080;
  std::vector<int> entries;  // the middle rows of the entries with a sub-menu
  int first = -1;
  for (int step = 0; step < 40; ++step) {
    RunTool("key Skyloom DOWN");
    Shot s = Screenshot("menu-step");
    int top = -1, bottom = -1;
    for (int y = box.top; y < box.bottom; ++y) {
      if (s.At((box.left + box.right) / 2, y) == kHighlight) {
        if (top < 0) top = y;
        bottom = y + 1;
      }
    }
    ASSERT_GE(top, 0) << "no highlighted row after " << step + 1 << " steps";
    if (top == first) break;
    if (first < 0) first = top;
    int arrow = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = box.right - 1 - m.ArrowColumn(); x < box.right - 1; ++x) arrow += s.At(x, y) == 0xFFFFFFu;
    }
    if (arrow > 3) entries.push_back((top + bottom) / 2);
  }
  RunTool("key Skyloom ESCAPE");
  ASSERT_GE(entries.size(), 5u) << "Views, Locations, Refresh, Online and Options";

  const std::string x = std::to_string((box.left + box.right) / 2);
  // The skin shows the device's time: a screen is compared only with one of the same minute, and
  // an entry whose screens a turning minute parted is tried once more.
  const auto minute = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour * 60 + now.wMinute;
  };
  for (int y : entries) {
    SCOPED_TRACE("the entry at y " + std::to_string(y));
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int startMinute = minute();
      const Shot shown = Screenshot("menu-entry-before");
      RunTool("key Skyloom F2");
      RunTool("tap Skyloom " + x + " " + std::to_string(y));
      Shot open = Screenshot("menu-entry-tapped");
      RunTool("key Skyloom ESCAPE");
      Shot after = Screenshot("menu-entry-closed");
      if (minute() != startMinute && attempt == 0) continue;
      EXPECT_NE(open.Row(box.top, box.bottom), shown.Row(box.top, box.bottom)) << "the menu stays open";
      EXPECT_EQ(after.Row(0, height), shown.Row(0, height)) << "the console shows what it showed";
      break;
    }
  }
  // Nothing was started, opened or changed.
  std::string started;
  nvtest::RunCommand(Tool() + " reg get 'HKCU\\SOFTWARE\\NimbovaTest\\Started' 2>/dev/null", &started);
  EXPECT_EQ(started, "") << "a program was started";
  EXPECT_FALSE(std::filesystem::exists(nvtest::DeviceRoot() + "/run/shell.log")) << "an address was opened";
  std::string settingsAfter;
  RunTool("reg export 'HKCU\\SOFTWARE\\Quelmor'", &settingsAfter);
  EXPECT_EQ(settingsAfter, settingsBefore);
  EXPECT_EQ(EndWithShutdown(), 0u);
}

// The screen turns while the console runs (the device tool writes the orientation and tells the
// programs): the console lays itself out anew, as a console started in that orientation does.
// At QVGA and VGA, portrait to landscape and back.
TEST_F(ConsoleProgram, LaysItselfOutAnewWhenTheScreenTurns) {
  struct Case {
    const char* name;
    unsigned width, height, dpi;
  } cases[] = {{"qvga", 240, 320, 96}, {"vga", 480, 640, 192}};
  auto turn = [](int degrees) {
    RunTool("reg set 'HKLM\\Platform' Orientation dword " + std::to_string(degrees));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    // How a console started in each orientation looks.
    Shot started[2];
    for (int landscape : {0, 1}) {
      turn(landscape ? 90 : 0);
      StartConsole(u"0");
      const std::string name = std::string(c.name) + (landscape ? "-started-landscape" : "-started-portrait");
      started[landscape] = ScreenWithHeading(name);
      // The menu bar along the bottom comes a moment after the heading.
      for (int i = 0; i < kAttempts; ++i) {
        const Shot& s = started[landscape];
        if (s.At(s.image.width / 2, s.image.height - 2) != 0xFFFFFFu) break;
        started[landscape] = Screenshot(name);
      }
      EXPECT_EQ(EndWithShutdown(), 0u);
      CloseHandle(first_.hThread);
      CloseHandle(first_.hProcess);
      first_ = PROCESS_INFORMATION{};
    }
    ASSERT_EQ(started[1].image.width, (int)c.height);
    // Started in portrait, turned to landscape and back.
    turn(0);
    StartConsole(u"0");
    ScreenWithHeading(std::string(c.name) + "-before-turning");
    for (int landscape : {1, 0}) {
      turn(landscape ? 90 : 0);
      const std::string name = std::string(c.name) + (landscape ? "-turned-landscape" : "-turned-portrait");
      Shot turned;
      for (int i = 0; i < 100; ++i) {
        turned = Screenshot(name);
        if (turned.image.width == started[landscape].image.width &&
            turned.Row(0, turned.image.height) == started[landscape].Row(0, turned.image.height)) {
          break;
        }
      }
      ASSERT_EQ(turned.image.width, started[landscape].image.width) << name;
      ASSERT_EQ(turned.image.height, started[landscape].image.height) << name;
      EXPECT_EQ(turned.SeparatorRow(), started[landscape].SeparatorRow()) << name;
      EXPECT_TRUE(turned.Row(0, turned.image.height) == started[landscape].Row(0, turned.image.height))
          << name << ": not as a console started so";
    }
    EXPECT_EQ(EndWithShutdown(), 0u);
    CloseHandle(first_.hThread);
    CloseHandle(first_.hProcess);
    first_ = PROCESS_INFORMATION{};
  }
}

}  // namespace
