// The console's clock after the device clock was set while it is open (as the updater sets it
// from the time servers): the default view's time turns to the next minute when the device
// clock reaches it, not a minute after the console's last turn. The turn is seen on the screen,
// where the view's time line changes.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using namespace consoletest;

class ConsoleClock : public ConsoleProgram {
 protected:
  ConsoleClock() : ConsoleProgram("Clock") {}

  // The rows of the view's time line (below the place's name), as they read on the screen.
  std::string TimeLine(const Shot& shot) const {
    const int top = shot.SeparatorRow() + 1 + 24 * Scale();
    if (top <= 24 * Scale() || top + 18 * Scale() > shot.image.height) return "";
    return shot.Row(top, top + 18 * Scale());
  }

  // Screens until the time line turns at a minute (changes while the device clock is within the
  // first seconds of a minute; a change at another time, the view filling in, only moves the
  // line watched); the device clock when it did, or a zero time when it did not within `waitMs`.
  SYSTEMTIME WhenTurned(const std::string& name, DWORD waitMs) {
    const DWORD start = GetTickCount();
    std::string shown;
    while (GetTickCount() - start < waitMs) {
      const std::string now = TimeLine(Screenshot(name));
      SYSTEMTIME clock{};
      GetSystemTime(&clock);
      if (now.empty()) continue;
      if (!shown.empty() && now != shown && clock.wSecond < 15) return clock;
      shown = now;
    }
    return SYSTEMTIME{};
  }
};

// The clock set 50 seconds ahead right after a minute turned: the next minute shows when the
// device clock reaches it (ten seconds later), not a minute after the turn before (when the
// device clock reads 50 seconds past it).
TEST_P(ConsoleClock, TheMinuteTurnsAtTheDeviceClocksMinuteAfterTheClockWasSet) {
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  SetDeviceClockToUtcHour(10);
  SYSTEMTIME start{};
  GetSystemTime(&start);
  start.wMinute = 20;
  start.wSecond = 40;
  ASSERT_TRUE(SetSystemTime(&start));
  StartConsole(u"0");
  const SYSTEMTIME turned = WhenTurned("first-turn", 60000);
  ASSERT_NE(turned.wYear, 0) << "the console's first minute turn";

  SYSTEMTIME ahead = turned;
  ahead.wSecond = 50;
  ASSERT_TRUE(SetSystemTime(&ahead));
  const SYSTEMTIME next = WhenTurned("after-setting", 40000);
  ASSERT_NE(next.wYear, 0) << "no minute turned within seconds of the device clock's minute";
  EXPECT_EQ(next.wMinute, (ahead.wMinute + 1) % 60);
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleClock,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96},
                                           ScreenCase{"vga-landscape", 640, 480, 192}),
                         ScreenName);

}  // namespace
