// A skin whose sizes do not fit any screen, shown by the console's custom view: the view shows
// the page that refuses it, naming the skin's file and line, instead of the skin. The screen is
// judged by its pixels and the console's log, and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using namespace consoletest;

class RefusedSkinScreen : public ConsoleProgram {
 protected:
  RefusedSkinScreen() : ConsoleProgram("RefusedSkin") {}

  // Shows the skin Huge.nvc (its page file Page.nvc beside it) and takes the screen once the
  // view shows the page that refuses it; the log names `where`.
  void ShowRefusedSkin(const std::string& skin, const std::string& where) {
    forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
    forecasttest::WriteCurrentConditions(u"XXON");
    const std::string skins =
        nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47002/";
    std::ofstream(skins + "Page.nvc")
        << ";DRAW\nRECT BRUSHCOLOR-0-0-255 PENCOLOR-0-0-255\n0,0,9,9\n\n";
    std::ofstream(skins + "Huge.nvc")
        << ";TITLE\nHuge\n\n" << skin
        << ";DRAW\nRECT BRUSHCOLOR-255-0-0 PENCOLOR-255-0-0\n0,0,49,49\n\n";
    StartConsole(u"0 Huge.nvc");
    ASSERT_TRUE(AwaitLog("the refusal", [&](const std::string& log) {
      return log.find(where + " - a value beyond 4096 pixels - skin not shown") !=
             std::string::npos;
    }));
    // The page's two centred texts, and nothing of the skin's boxes.
    const Shot shot = ScreenWhen("refused", [](const Shot& s) {
      const int separator = s.SeparatorRow();
      if (separator <= 0) return false;
      int dark = 0, coloured = 0;
      s.Count(separator + 1, s.image.height, &dark, &coloured);
      return dark > 100;
    });
    int boxes = 0;
    for (int y = shot.SeparatorRow() + 1; y < shot.image.height; ++y) {
      for (int x = 0; x < shot.image.width; ++x) {
        const uint32_t pixel = shot.At(x, y);
        boxes += pixel == 0xFF0000 || pixel == 0x0000FF ? 1 : 0;
      }
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(Log().find("failed to initialise bitmap"), std::string::npos) << Log();
  }
};

// A height as large as an int overflowed the rows the view renders into (an undefined sum under
// the sanitizers); the console found no bitmap of that size and stayed on its loading banner for
// good, with nothing but "failed to initialise bitmap - error 87" in its log.
TEST_P(RefusedSkinScreen, AHeightBeyondAnyScreenShowsThePageThatNamesItsFileAndLine) {
  ShowRefusedSkin(";HEIGHT\n2147483647\n\n", "Huge.nvc line 5");
}

// The page of a nested window as wide and high as an int goes: the console stayed on its loading
// banner, as no bitmap of that height could be made.
TEST_P(RefusedSkinScreen, APageOfAbsurdSizeShowsThePageThatNamesItsFileAndLine) {
  ShowRefusedSkin(";WINDOW-1\n0,0,20,20\n#VOID#\nPage.nvc\n0,0,2147483647,2147483647\nINITIAL\n\n",
                  "Huge.nvc line 8");
}

INSTANTIATE_TEST_SUITE_P(Screens, RefusedSkinScreen,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
