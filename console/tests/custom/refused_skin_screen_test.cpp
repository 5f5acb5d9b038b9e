// A skin whose sizes do not fit any screen, shown by the console's custom view: the view shows
// the page that refuses it, naming the skin's file and line, instead of the skin. The screen is
// judged by its pixels and the console's log, and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"
#include "core/tests/support/png_testutil.h"

namespace {

using namespace consoletest;

class RefusedSkinScreen : public ConsoleProgram {
 protected:
  RefusedSkinScreen() : ConsoleProgram("RefusedSkin") {}

  // Shows the skin Huge.nvc (its page file Page.nvc beside it) and takes the screen once the
  // view shows the page that refuses it; the log names `where` and says `why`.
  void ShowRefusedSkin(const std::string& skin, const std::string& where,
                       const std::string& why = " - a value beyond 4096 pixels - skin not shown") {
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
      return log.find(where + why) != std::string::npos;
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

// A skin of more objects than a skin may have (here over a page and its skin) kept the console
// reading for minutes; now it is refused where it passed the total.
TEST_P(RefusedSkinScreen, ASkinOfTooManyObjectsShowsThePageThatNamesItsFileAndLine) {
  std::string page;
  for (int i = 0; i < 10001; ++i) page += ";TEXT\nx\n0,0,5,5\n\n";
  std::ofstream(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47002/Many.nvc")
      << page;
  ShowRefusedSkin(";WINDOW-1\n0,0,20,20\n#VOID#\nMany.nvc\n0,0,240,100\nINITIAL\n\n",
                  "Many.nvc line 40001", " - more objects than a skin may have - skin not shown");
}

// Forty image objects of one picture of 8192 x 4096 pixels: every paint decoded every picture
// again, and the console showed no screen in minutes. Now the skin's pictures are decoded once
// while it is loaded, and its screen (the picture, and a box drawn after the pictures) shows.
TEST_P(RefusedSkinScreen, ASkinOfLargePicturesShowsItsScreen) {
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  const std::string skins = nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47002/";
  const std::vector<uint8_t> png = pngtest::EncodeBlackPng(8192, 4096);
  std::ofstream(skins + "Large.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::ofstream skin(skins + "Large.nvc");
  skin << ";TITLE\nLarge\n\n";
  for (int i = 0; i < 40; ++i) skin << ";IMAGE\nLarge.png\n0,0,10,10\n\n";
  skin << ";DRAW\nRECT BRUSHCOLOR-255-0-0 PENCOLOR-255-0-0\n0,0,49,49\n\n";
  skin.close();
  StartConsole(u"0 Large.nvc");
  const Shot shot = ScreenWhen("large", [](const Shot& s) {
    const int separator = s.SeparatorRow();
    if (separator <= 0) return false;
    int red = 0, black = 0;
    for (int y = separator + 1; y < s.image.height; ++y) {
      for (int x = 0; x < s.image.width; ++x) {
        red += s.At(x, y) == 0xFF0000 ? 1 : 0;
        black += s.At(x, y) == 0x000000 ? 1 : 0;
      }
    }
    return red > 1000 && black > 10000;
  });
  EXPECT_GT(shot.image.width, 0);
  EXPECT_EQ(Log().find("skin not shown"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Screens, RefusedSkinScreen,
                         ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
