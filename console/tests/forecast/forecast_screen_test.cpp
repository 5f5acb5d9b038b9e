// The Forecast view as the console shows it: Skyloom started on a test device whose location has
// stored forecast days, hours and a position, its four display modes chosen through the tab
// hand-over, at QVGA and VGA. The screens are judged by their pixels (rows of dark text, the
// coloured icons and sun picture), and kept as PNGs with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "console/views/NVConsoleView.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"

namespace {

using namespace consoletest;

class ForecastScreen : public ConsoleProgram {
 protected:
  ForecastScreen() : ConsoleProgram("Forecast") {}

  void SetUp() override {
    ConsoleProgram::SetUp();
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 30, true);
    forecasttest::WriteForecast(u"XXTW", -33.9, -151.2, 10.0f, 7, 30, false);
  }
};

TEST_P(ForecastScreen, EachModeShowsItsRowsReadably) {
  const ScreenCase& c = GetParam();
  const int scale = (int)c.dpi / 96;
  StartConsole(u"0 2 0");
  const unsigned started = StartupChange();
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    // The screen once the console has painted the mode: its list of rows included.
    unsigned change = started;
    if (mode > 0) {
      const unsigned mark = ChangeMark();
      PostMessageW(FindWindowW(u"Skyloom", u"Skyloom"), m_NV_Msg_LocationAndSelectedTabChanged,
                   (WPARAM)PackState(NV_VIEW_FORECAST, 0), (LPARAM)mode);
      change = AwaitChange("m_NV_Msg_LocationAndSelectedTabChanged", mark);
      ASSERT_GT(change, mark) << "the console did not take the mode";
    }
    Shot shot =
        ScreenOfPaint(std::string(c.name) + "-mode" + std::to_string(mode), change,
                      [mode](const Painted& p) { return p.location == 0 && p.state == mode; });
    const int separator = shot.SeparatorRow();
    ASSERT_GT(separator, 0);
    int dark = 0, coloured = 0;
    // Every mode fills the view from top to bottom with rows of text; the first screenful of a
    // week of days always reaches below the middle.
    shot.Count(separator + 1, shot.image.height / 2, &dark, &coloured);
    EXPECT_GT(dark, 300 * scale * scale) << "the upper rows carry text";
    shot.Count(shot.image.height / 2, shot.image.height * 3 / 4, &dark, &coloured);
    EXPECT_GT(dark, 150 * scale * scale) << "rows reach below the middle";
    shot.Count(separator + 1, shot.image.height * 3 / 4, &dark, &coloured);
    if (mode != 1) {
      // Weather icons (summary, hourly) or the sun picture and moon (sun and moon) are in colour.
      EXPECT_GT(coloured, 400 * scale * scale);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ForecastScreen,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96},
                                           ScreenCase{"vga", 480, 640, 192}),
                         ScreenName);

}  // namespace
