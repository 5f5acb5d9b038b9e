// The Maps tab as the console shows it, on pictures, frames and thumbnails in the cache: a still
// picture with the zoom panel and the thumbnail strip, an animated one with its control, at QVGA
// and VGA in portrait and landscape. The screens are judged by their pixels and kept with
// NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/maps_testutil.h"
#include "console/views/NVConsoleView.h"
#include "core/tests/support/screen_text_testutil.h"

namespace {

using namespace consoletest;

class MapsScreen : public ConsoleProgram {
 protected:
  MapsScreen() : ConsoleProgram("Maps") {}
};

// Pixels of the picture's own colours: the pale field and the bright blob.
int PicturePixels(const Shot& shot, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const int r = (int)(p >> 16) & 0xFF, g = (int)(p >> 8) & 0xFF, b = (int)p & 0xFF;
      count += (b >= 160 && r < 170 && g >= 110) || (r == 255 && b == 30) || (r >= 160 && b < 170 && g >= 110 && b > 100);
    }
  }
  return count;
}

TEST_P(MapsScreen, APictureFillsTheViewWithItsControls) {
  mapstest::SetMapCount("XXON", 3);
  mapstest::WriteMap("XXON", 0, true);
  mapstest::WriteMap("XXON", 1, true, 6, 4);
  mapstest::WriteMap("XXON", 2, true);
  StartConsole(u"0 3 0");
  Shot still = ScreenWhen("still", [](const Shot& shot) {
    const int separator = shot.SeparatorRow();
    return separator > 0 && PicturePixels(shot, separator + 1, shot.image.height) > shot.image.width * shot.image.height / 4;
  });
  const std::string before = still.Row(still.SeparatorRow() + 1, still.image.height / 2);

  // The animated picture: another picture, with the control at the bottom.
  PostMessageW(Window(), m_NV_Msg_LocationAndSelectedTabChanged, (WPARAM)PackState(NV_VIEW_MAPS, 0), 1);
  Shot animated = ScreenWhen("animated", [&before](const Shot& shot) {
    const int separator = shot.SeparatorRow();
    return separator > 0 && shot.Row(separator + 1, shot.image.height / 2) != before &&
           PicturePixels(shot, separator + 1, shot.image.height) > shot.image.width * shot.image.height / 4;
  });
  int dark = 0, coloured = 0;
  animated.Count(animated.image.height / 2, animated.image.height, &dark, &coloured);
  EXPECT_GT(dark, 50) << "the control's time and the strip's frame lines";
}

// The image shown has no picture while the other one has: the view says so of this image (not
// that the images have not been downloaded) and the strip below shows the other one's thumbnail.
TEST_P(MapsScreen, AnImageWithoutItsPictureSaysSoWhileTheStripShowsTheOthers) {
  mapstest::SetMapCount("XXON", 2);
  mapstest::WriteMap("XXON", 0, true);
  mapstest::WriteMap("XXON", 1, true);
  std::filesystem::remove(mapstest::CacheFolder() / "XXON-0.jpg");
  std::filesystem::remove(mapstest::CacheFolder() / "XXON-thumb0.bmp");
  const int text = 11 * Scale();
  StartConsole(u"0 3 0");
  Shot shot = ScreenWhen("missing-picture", [&](const Shot& s) {
    return ShowsText(s, u"This map image", text, FW_NORMAL) || ShowsText(s, u"The map images", text, FW_NORMAL);
  });
  EXPECT_TRUE(ShowsText(shot, u"This map image", text, FW_NORMAL));
  EXPECT_FALSE(ShowsText(shot, u"The map images", text, FW_NORMAL)) << "all images said to be missing";
  // The strip lies along the bottom; the other image's thumbnail is in it.
  EXPECT_GT(PicturePixels(shot, shot.image.height * 3 / 4, shot.image.height), 200 * Scale() * Scale());
}

INSTANTIATE_TEST_SUITE_P(Screens, MapsScreen, AllScreens(), ScreenName);

}  // namespace
