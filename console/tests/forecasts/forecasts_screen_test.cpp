// The Forecasts view as the console shows it: Skyloom started on a test device whose two
// locations have twelve stored days and current conditions, each of the ten display modes chosen
// through the tab hand-over, at QVGA and VGA in portrait and landscape. The screens are judged
// by their pixels (rows of text, the chart's series colours, the day bands of the charts) and
// kept as PNGs with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "console/views/NVConsoleView.h"
#include "console/views/forecasts/ForecastsModes.h"

namespace {

using namespace consoletest;

class ForecastsScreen : public ConsoleProgram {
 protected:
  ForecastsScreen() : ConsoleProgram("Forecasts") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 12, 0, true);
    forecasttest::WriteForecast(u"XXTW", -33.9, -151.2, 10.0f, 12, 0, false);
    forecasttest::WriteCurrentConditions(u"XXON");
    forecasttest::WriteCurrentConditions(u"XXTW");
  }

  static int Pixels(const Shot& shot, int top, uint32_t rgb) {
    int count = 0;
    for (int y = top; y < shot.image.height; ++y) {
      for (int x = 0; x < shot.image.width; ++x) count += shot.At(x, y) == rgb;
    }
    return count;
  }
};

TEST_P(ForecastsScreen, EachModeShowsEveryLocationReadably) {
  const int scale = Scale();
  StartConsole(u"0 4 0");
  const unsigned started = StartupChange();
  for (int mode = 0; mode < kForecastsModes; ++mode) {
    SCOPED_TRACE(mode);
    // The screen once the console has painted the mode.
    unsigned change = started;
    if (mode > 0) {
      const unsigned mark = ChangeMark();
      PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_FORECASTS, 0xFFF),
                   (LPARAM)mode);
      change = AwaitChange("m_NV_Msg_LocationAndSelectedTabChanged", mark);
      ASSERT_GT(change, mark) << "the console did not take the mode";
    }
    Shot shot = ScreenOfPaint("mode" + std::to_string(mode), change,
                              [mode](const Painted& p) { return p.state == mode; });
    const int separator = shot.SeparatorRow();
    ASSERT_GT(separator, 0);
    int dark = 0, coloured = 0;
    shot.Count(separator + 1, shot.image.height, &dark, &coloured);
    EXPECT_GT(dark, 250 * scale * scale) << "the rows carry text";
    if (ForecastsHasChartRow(mode)) {
      // The chart's first two series, and the names in their colours.
      EXPECT_GT(Pixels(shot, separator + 1, 0x1C63A1u), 40 * scale * scale);
      EXPECT_GT(Pixels(shot, separator + 1, 0x2FA01Cu), 40 * scale * scale);
    }
    if (ForecastsIsGraphMode(mode)) {
      EXPECT_GT(Pixels(shot, separator + 1, 0xCCCCFFu), 200 * scale * scale) << "day bands";
    }
    if (mode == kForecastsToday || mode == kForecastsCurrent || mode == kForecastsIconTimeline) {
      EXPECT_GT(coloured, 300 * scale * scale) << "weather icons";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ForecastsScreen, AllScreens(), ScreenName);

}  // namespace
