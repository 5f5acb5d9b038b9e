// The default skin is whole on every screen: its four-day row, which lies below a landscape
// view, is brought into view by the Down key, and a skin taller than its view shows a scroll bar
// at the view's right edge. The console runs as a program; the screens are read by pixels and
// kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using namespace consoletest;

// The bar's track and thumb.
constexpr uint32_t kTrack = 0xE0E0E0;
constexpr uint32_t kThumb = 0x808080;

int CountColour(const Shot& shot, uint32_t colour, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom && y < shot.image.height; ++y) {
    for (int x = left; x < right && x < shot.image.width; ++x) count += shot.At(x, y) == colour;
  }
  return count;
}

// Pixels of the band in the forecast row's blue (its lows, 40-96-176, and their smoothed
// edges): no other text of the default skin is as blue, the city's navy is far darker.
int CountLowBlue(const Shot& shot, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom && y < shot.image.height; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
      count += b - r > 100 && b - g > 60;
    }
  }
  return count;
}

class CustomScroll : public ConsoleProgram {
 protected:
  CustomScroll() : ConsoleProgram("CustomScroll") {}

  [[nodiscard]] bool Landscape() const { return GetParam().width > GetParam().height; }

  // The row below the view's last one: going down from the heading's separator (a pixel per
  // 96 DPI thick), the first that is not white at the view's left edge, where the skin leaves
  // a margin; the tab bar begins there.
  [[nodiscard]] int ViewBottom(const Shot& shot) const {
    int y = ViewTop(shot);
    while (y < shot.image.height && shot.At(0, y) == 0xFFFFFF) ++y;
    return y;
  }

  [[nodiscard]] int ViewTop(const Shot& shot) const { return shot.SeparatorRow() + Scale(); }

  // The rows of the view's right edge that carry the bar's track or thumb.
  [[nodiscard]] int BarPixels(const Shot& shot, uint32_t colour) const {
    const int w = shot.image.width;
    return CountColour(shot, colour, w - 2 * Scale(), ViewTop(shot), w, ViewBottom(shot));
  }

  // The weather drawn: the temperature in colour and dark text below the heading.
  Shot Weather(const std::string& name) {
    const int scale = Scale();
    return ScreenWhen(name, [scale](const Shot& shot) {
      if (shot.SeparatorRow() <= 0) return false;
      int dark = 0, coloured = 0;
      CountBelowHeading(shot, &dark, &coloured, shot.image.height * 3 / 4);
      return dark > 200 * scale * scale && coloured > 300 * scale * scale;
    });
  }
};

TEST_P(CustomScroll, TheDownKeyBringsTheForecastRowIntoViewAndABarShowsTheSkinScrolls) {
  const int scale = Scale();
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 30, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  StartConsole(u"");
  const Shot top = Weather("top");
  const int bottom = ViewBottom(top);
  ASSERT_GT(bottom, top.SeparatorRow() + 40 * scale) << "no view found below the heading";
  if (Landscape()) {
    // The landscape view ends above the four-day row: the bar says that there is more.
    EXPECT_EQ(CountLowBlue(top, ViewTop(top), bottom), 0);
    EXPECT_GT(BarPixels(top, kTrack), 0) << "no scroll bar at the view's right edge";
    EXPECT_GT(BarPixels(top, kThumb), 0) << "no thumb on the scroll bar";
  }

  // The keys of a person who looks for the rest of the page: more than enough to reach the
  // bottom at either size (10 pixels a key at 96 DPI).
  for (int i = 0; i < 16; ++i) RunTool("key Skyloom DOWN");
  const Shot scrolled = ScreenWhen("scrolled", [&](const Shot& shot) {
    return shot.SeparatorRow() > 0 &&
           CountLowBlue(shot, ViewTop(shot), ViewBottom(shot)) > 40 * scale * scale;
  });
  const int scrolledBottom = ViewBottom(scrolled);
  EXPECT_GT(CountLowBlue(scrolled, ViewTop(scrolled), scrolledBottom), 40 * scale * scale)
      << "the four-day row is not in view";
  if (Landscape()) {
    // At the bottom the thumb reaches the view's last row.
    const int w = scrolled.image.width;
    EXPECT_EQ(scrolled.At(w - 1, scrolledBottom - 1), kThumb);
    EXPECT_EQ(scrolled.At(w - 1, ViewTop(scrolled)), kTrack);
  }
}

// A drag of the stylus up over the view brings the row up as well.
TEST_P(CustomScroll, ADragUpBringsTheForecastRowIntoView) {
  const int scale = Scale();
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 30, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  StartConsole(u"");
  const Shot top = Weather("drag-top");
  const int viewTop = ViewTop(top), bottom = ViewBottom(top);
  ASSERT_GT(bottom, viewTop + 40 * scale) << "no view found below the heading";
  // From just above the tab bar to just below the heading, down the middle of the view.
  const int x = top.image.width / 2;
  RunTool("drag Skyloom " + std::to_string(x) + " " + std::to_string(bottom - 4 * scale) + " " +
          std::to_string(x) + " " + std::to_string(viewTop + 4 * scale));
  const Shot dragged = ScreenWhen("dragged", [&](const Shot& shot) {
    return shot.SeparatorRow() > 0 &&
           CountLowBlue(shot, ViewTop(shot), ViewBottom(shot)) > 40 * scale * scale;
  });
  EXPECT_GT(CountLowBlue(dragged, ViewTop(dragged), ViewBottom(dragged)), 40 * scale * scale)
      << "the four-day row is not in view";
}

INSTANTIATE_TEST_SUITE_P(Screens, CustomScroll, AllScreens(), ScreenName);

}  // namespace
