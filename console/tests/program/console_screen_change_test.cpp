// The console open while the device's screen changes its size and resolution (a QVGA screen
// becomes a VGA one, and back): its heading and its tab bar take the sizes of the new screen, as
// a console started on it has them, without a restart.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using namespace consoletest;

class ConsoleScreenChange : public ConsoleProgram {
 protected:
  ConsoleScreenChange() : ConsoleProgram("ScreenChange") {}

  // The screen once it has the width and its heading's separator lies below `minimum`.
  Shot ScreenOf(const std::string& name, int width, int minimum) {
    return ScreenWhen(name, [=](const Shot& shot) {
      return shot.image.width == width && shot.SeparatorRow() >= minimum;
    });
  }

  // The tab bar's height: its black top line and the grey of its menu square below it.
  static int TabBarHeight(const Shot& shot) {
    for (int y = shot.image.height - 1; y > shot.image.height / 2; --y) {
      if (shot.At(1, y) != 0) continue;
      int height = 1;
      while (y + height < shot.image.height && shot.At(1, y + height) == 0xC0C0C0u) ++height;
      return height;
    }
    return 0;
  }

  static void SetScreen(const ScreenCase& c) {
    const std::string key = "reg set 'HKLM\\Platform' ";
    RunTool(key + "DpiX dword " + std::to_string(c.dpi));
    RunTool(key + "DpiY dword " + std::to_string(c.dpi));
    RunTool(key + "ScreenWidth dword " + std::to_string(c.width));
    RunTool(key + "ScreenHeight dword " + std::to_string(c.height));
  }
};

TEST_P(ConsoleScreenChange, TheHeadingAndTheTabBarFollowALiveChangeOfTheScreen) {
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  const ScreenCase& first = GetParam();
  const ScreenCase other = first.dpi == 96 ? ScreenCase{"vga", 480, 640, 192}
                                           : ScreenCase{"qvga", 240, 320, 96};
  StartConsole(u"0");
  const Shot before = ScreenOf("before", (int)first.width, 1);
  const int heading = before.SeparatorRow();
  const int tabs = TabBarHeight(before);
  ASSERT_GT(tabs, 0) << "the tab bar";

  SetScreen(other);
  const int wanted = heading * (int)other.dpi / (int)first.dpi;
  const Shot after = ScreenOf("after", (int)other.width, wanted - 2);
  // A console started on the new screen, measured alike.
  EndConsole();
  StartConsole(u"0");
  const Shot started = ScreenOf("started", (int)other.width, wanted - 2);
  EXPECT_EQ(after.SeparatorRow(), started.SeparatorRow()) << "the heading's height";
  EXPECT_EQ(TabBarHeight(after), TabBarHeight(started)) << "the tab bar's height";
  EXPECT_NE(TabBarHeight(after), tabs);
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleScreenChange,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96},
                                           ScreenCase{"vga", 480, 640, 192}),
                         ScreenName);

}  // namespace
