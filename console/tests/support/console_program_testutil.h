// The console started as a program on a test device of a chosen screen (size, DPI), with the
// suite installed, the two fixture locations imported and the debug log on: what the screen tests
// of the tab views share. A screen is taken once the console has logged that it painted what the
// test waits for (its "Skyloom painted change N - location L, view V, state S" lines), never by
// comparing screens in a row. Screenshots are kept as PNGs with NV_TEST_SCREENSHOTS=DIR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/support/console_screen_testutil.h"
#include "core/signalling/Signalling.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/decode.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/process.h"
#include "platform/testing/testing.h"
#include "platform/window/window.h"

namespace consoletest {

// How long a test waits for a line of the console's log: a guard against a console that never
// writes it, generous for a busy machine.
inline constexpr DWORD kSignMs = 90000;

struct ScreenCase {
  const char* name;
  unsigned width, height, dpi;
};

// QVGA and VGA, each in portrait and landscape.
inline ::testing::internal::ValueArray<ScreenCase, ScreenCase, ScreenCase, ScreenCase> AllScreens() {
  return ::testing::Values(ScreenCase{"qvga", 240, 320, 96}, ScreenCase{"qvga-landscape", 320, 240, 96},
                           ScreenCase{"vga", 480, 640, 192}, ScreenCase{"vga-landscape", 640, 480, 192});
}

inline std::string ScreenName(const ::testing::TestParamInfo<ScreenCase>& screen) {
  std::string name = screen.param.name;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

class ConsoleProgram : public ::testing::TestWithParam<ScreenCase> {
 protected:
  // The view's name for the kept screenshots.
  explicit ConsoleProgram(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    RunTool("install --files-only " + Quote(nvtest::BuildDir()));
    RunTool("reg import " + Quote(std::string(NV_SOURCE_DIR) + "/console/tests/fixtures/console_locations.reg"));
    SetSignallingProgram(NVProgram_Skyloom);
    RegisterWindowMessages();
    ASSERT_NE(m_NV_Msg_LocationAndSelectedTabChanged, 0u);
    const ScreenCase& c = GetParam();
    nvtest::SetDeviceDword(u"ScreenWidth", c.width);
    nvtest::SetDeviceDword(u"ScreenHeight", c.height);
    nvtest::SetDeviceDword(u"DpiX", c.dpi);
    nvtest::SetDeviceDword(u"DpiY", c.dpi);
    RunTool("reg set 'HKCU\\SOFTWARE\\Quelmor\\Nimbova' Debug dword 1");
  }

  void TearDown() override { EndConsole(); }

  // Ends the console as "Nimbova Shutdown Now" ends it (or, past the guard, by force), so that
  // another can start; nothing when none runs.
  void EndConsole() {
    if (!console_.hProcess) return;
    if (WaitForSingleObject(console_.hProcess, 0) != WAIT_OBJECT_0) {
      PostMessageW(HWND_BROADCAST, m_NV_Msg_ShutdownNow, 0, 0);
      if (WaitForSingleObject(console_.hProcess, kGuardMs) != WAIT_OBJECT_0) {
        TerminateProcess(console_.hProcess, 1);
        WaitForSingleObject(console_.hProcess, kGuardMs);
      }
    }
    CloseHandle(console_.hThread);
    CloseHandle(console_.hProcess);
    console_ = PROCESS_INFORMATION{};
  }

  [[nodiscard]] int Scale() const { return (int)GetParam().dpi / 96; }

  void StartConsole(const std::u16string& commandLine) {
    logStart_ = 0;
    logStart_ = Log().size();
    paintsSeen_ = 0;
    std::u16string line = commandLine;
    ASSERT_TRUE(CreateProcessW(kConsole, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &console_));
    for (int i = 0; i < kAttempts && !Window(); ++i) {
      ASSERT_NE(WaitForSingleObject(console_.hProcess, 50), WAIT_OBJECT_0) << "the console ended";
    }
    ASSERT_TRUE(Window());
  }

  // The device keeps UTC and its clock stands at the whole hour of today: a test chooses how far
  // its place's sunrise, sunset and midnight lie from the screens it compares.
  static void SetDeviceClockToUtcHour(WORD hour, WORD minute = 0) {
    nvtest::SetDeviceText(u"TimeZone", u"Etc/UTC");
    SYSTEMTIME now{};
    GetSystemTime(&now);
    now.wHour = hour;
    now.wMinute = minute;
    now.wSecond = now.wMilliseconds = 0;
    ASSERT_TRUE(SetSystemTime(&now));
  }

  static HWND Window() { return FindWindowW(u"Skyloom", u"Skyloom"); }

  // A console busy past the tool's wait for an answer (a first paint that decodes large
  // pictures, under the sanitizers) gives no screen: an empty one, which the waits below take
  // again. Any other failure of the tool fails the test.
  Shot Screenshot(const std::string& name) {
    const std::string path = nvtest::DeviceRoot() + "/" + name + ".png";
    std::string said;
    if (nvtest::RunCommand(Tool() + " screenshot Skyloom " + Quote(path) + " 2>&1", &said) != 0) {
      EXPECT_NE(said.find("the program did not answer"), std::string::npos) << name << ": " << said;
      return Shot{};
    }
    if (const char* keep = getenv("NV_TEST_SCREENSHOTS")) {
      std::filesystem::copy_file(path, std::string(keep) + "/" + prefix_ + "-" + GetParam().name + "-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    Shot shot;
    std::string why;
    EXPECT_TRUE(nvimgdec::Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), nvimgdec::Format::Png,
                                 &shot.image, &why))
        << why;
    std::filesystem::remove(path);
    return shot;
  }

  // Screens until the test's condition holds on one (each screenshot is a round trip through
  // the console's message loop); a screen that never comes fails the test. On a busy machine
  // the console's data worker, which runs below normal priority, may need longer than a count of
  // quick screenshots: the wait ends only after both the count and the time a sign is given.
  template <typename Ready>
  Shot ScreenWhen(const std::string& name, Ready ready) {
    Shot shot;
    const DWORD start = GetTickCount();
    for (int i = 0; i < kAttempts || GetTickCount() - start < kSignMs; ++i) {
      shot = Screenshot(name);
      if (shot.image.width > 0 && ready(shot)) return shot;
    }
    ADD_FAILURE() << name << ": the screen never showed what was awaited";
    return shot;
  }

  // The screen after the next paint the console logs (one it had not logged when the test last
  // took a screen this way) on which `ready` holds; a paint logged is whole, so no screen is taken
  // between a fill and the paint that finishes it. A screen that never comes fails the test
  // instead of passing on a stale one.
  template <typename Ready>
  Shot ScreenAfterPaint(const std::string& name, Ready ready) {
    Shot shot;
    for (;;) {
      size_t paints = 0;
      if (!AwaitLog(name + ": a paint", [&](const std::string& log) {
            paints = PaintedScreens(log).size();
            return paints > paintsSeen_;
          })) {
        return shot;
      }
      paintsSeen_ = paints;
      shot = Screenshot(name);
      if (shot.image.width > 0 && ready(shot)) return shot;
    }
  }

  // The screen once the rows under the heading carry text and differ from the screen before (the
  // view fills its list once the location is loaded, and again for a new mode).
  Shot ScreenWithRows(const std::string& name, const std::string& before) {
    return ScreenAfterPaint(name, [&](const Shot& shot) {
      const int separator = shot.SeparatorRow();
      if (separator <= 0) return false;
      int dark = 0, coloured = 0;
      shot.Count(separator + 1, shot.image.height / 2, &dark, &coloured);
      return dark > 200 && Signature(shot) != before;
    });
  }

  // The screen once it shows another heading than the one given.
  Shot NextView(const std::string& name, const std::string& heading) {
    return ScreenAfterPaint(name, [&](const Shot& shot) {
      const int separator = shot.SeparatorRow();
      return separator > 0 && shot.Row(0, separator) != heading;
    });
  }

  // What one of the console's "Skyloom painted change ..." lines says it painted.
  struct Painted {
    unsigned change = 0;
    int location = -1, view = -1, state = -1;
  };

  // The debug log of the console started last, as written so far: a console started again
  // appends to the file of the one before.
  std::string Log() const {
    std::string out;
    nvtest::RunCommand(Tool() + " log NV_SL.txt 2>/dev/null", &out);
    return out.size() >= logStart_ ? out.substr(logStart_) : out;
  }

  // The numbers N of the log's lines that hold `text` and end in " - change N", in order.
  static std::vector<unsigned> Changes(const std::string& log, const std::string& text) {
    std::vector<unsigned> numbers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.rfind(" - change ");
      if (at == std::string::npos || line.find(text) == std::string::npos) continue;
      long long number = 0;
      (void)ScanWholeNumber(line.c_str() + at + 10, 0, UINT32_MAX, &number);
      numbers.push_back((unsigned)number);
    }
    return numbers;
  }

  static std::vector<Painted> PaintedScreens(const std::string& log) {
    std::vector<Painted> painted;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("Skyloom painted change ");
      Painted p;
      int change = 0;
      if (at == std::string::npos ||
          ScanWholeNumbers(line.c_str() + at, "Skyloom painted change % - location %, view %, state %",
                           INT_MIN, INT_MAX, {&change, &p.location, &p.view, &p.state}) != 4 ||
          change < 0) {
        continue;
      }
      p.change = (unsigned)change;
      painted.push_back(p);
    }
    return painted;
  }

  // The highest change the console has logged so far: what a test notes before it acts.
  unsigned ChangeMark() const {
    unsigned mark = 0;
    for (unsigned n : Changes(Log(), "")) mark = std::max(mark, n);
    return mark;
  }

  // Reads the console's log until `found` finds its line in it; the console's end or the guard
  // time fails the test. Each reading is a run of the device tool, and between two the test waits
  // on the console's end.
  template <typename Found>
  bool AwaitLog(const std::string& what, Found found) {
    const DWORD start = GetTickCount();
    std::string log;
    for (;;) {
      log = Log();
      if (found(log)) return true;
      if (WaitForSingleObject(console_.hProcess, 20) == WAIT_OBJECT_0) break;
      if (GetTickCount() - start > kSignMs) break;
    }
    ADD_FAILURE() << what << ": not logged\n" << log;
    return false;
  }

  // Waits for the console's line `text` of a change numbered above `mark` and returns its number
  // (0 when it never came).
  unsigned AwaitChange(const std::string& text, unsigned mark) {
    unsigned change = 0;
    (void)AwaitLog(text, [&](const std::string& log) {
      for (unsigned n : Changes(log, text)) change = n > mark ? n : change;
      return change > mark;
    });
    return change;
  }

  // The screen once the console has logged a paint of change `change` or a later one that
  // `shows` accepts (any, by default): what it shows then has taken that change.
  template <typename Shows>
  Shot ScreenOfPaint(const std::string& name, unsigned change, Shows shows) {
    (void)AwaitLog(name + ": a paint of change " + std::to_string(change),
                   [&](const std::string& log) {
                     const std::vector<Painted> painted = PaintedScreens(log);
                     paintsSeen_ = painted.size();
                     for (const Painted& p : painted) {
                       if (p.change >= change && shows(p)) return true;
                     }
                     return false;
                   });
    return Screenshot(name);
  }
  Shot ScreenOfPaint(const std::string& name, unsigned change) {
    return ScreenOfPaint(name, change, [](const Painted&) { return true; });
  }

  // The change from which the started console shows all it will show: a console that finds no
  // icon sets configured (a new device) starts the updater to install them, and draws the
  // weather icons once that updater has said "Nimbova Update Finished"; 0 for a console that had
  // its icons.
  unsigned StartupChange() {
    (void)AwaitLog("the console's first paint",
                   [](const std::string& log) { return !PaintedScreens(log).empty(); });
    if (Log().find("nvupdater.exe /installiconsquietly") == std::string::npos) return 0;
    return AwaitChange("m_NV_Msg_Update_Finished message received", 0);
  }

  static std::string Signature(const Shot& shot) {
    std::string s;
    for (int y = 0; y < shot.image.height; y += 3) {
      for (int x = 0; x < shot.image.width; x += 3) s += std::to_string(shot.At(x, y)) + ",";
    }
    return s;
  }

  // The pixels of the band below the heading's separator down to the bottom (or the band given).
  static void CountBelowHeading(const Shot& shot, int* dark, int* coloured, int bottom = -1) {
    const int separator = shot.SeparatorRow();
    shot.Count(separator + 1, bottom < 0 ? shot.image.height : bottom, dark, coloured);
  }

  PROCESS_INFORMATION console_{};
  std::string prefix_;
  size_t logStart_ = 0;
  size_t paintsSeen_ = 0;  // the console's paint lines a screen was taken after
};

}  // namespace consoletest
