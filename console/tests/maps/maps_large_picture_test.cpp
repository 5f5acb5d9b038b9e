// A map picture far larger than the screen (8192 x 4096, a small file as maps of few colours
// are): the console shows it holding the picture decoded once, measured from outside as the
// system counts the console's memory.
#include <gtest/gtest.h>

#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "console/tests/support/maps_testutil.h"
#include "platform/nvimg/cx_image.h"
#include "platform/text/wtext.h"

namespace {

using namespace consoletest;

constexpr int kWidth = 8192, kHeight = 4096;
// The picture decoded, four bytes a pixel.
constexpr long long kDecodedKiB = (long long)kWidth * kHeight * 4 / 1024;
constexpr uint32_t kField = 0x2E8B57;  // the picture's colour, sea green

class MapsLargePicture : public ConsoleProgram {
 protected:
  MapsLargePicture() : ConsoleProgram("MapsLarge") {}
};

// The map's picture in the cache: one colour, as a PNG under the name the console reads (it
// goes by the file's signature, not its name).
void WriteLargePicture(const std::string& name) {
  CxImage image;
  ASSERT_TRUE(image.Create(kWidth, kHeight, 24));
  ASSERT_TRUE(image.FloodFill(0, 0, RGB(kField >> 16, (kField >> 8) & 0xFF, kField & 0xFF)));
  const std::string device = "\\program files\\quelmor\\nimbova\\cache\\" + name;
  ASSERT_TRUE(image.Save(nvtext::FromUtf8(device).c_str(), CXIMAGE_FORMAT_PNG)) << image.GetLastError();
}

int FieldPixels(const Shot& shot, int top) {
  int count = 0;
  for (int y = top; y < shot.image.height; ++y) {
    for (int x = 0; x < shot.image.width; ++x) count += shot.At(x, y) == kField;
  }
  return count;
}

// The console holds the decoded picture and draws the view's part of it from there; it held a
// second copy before (the view's frame of it at the picture's size, to zoom from), and a third
// and a fourth before that (a bitmap to draw the picture from, and the imaging layer's), 416 MB
// and more for a 98 KB file.
TEST_P(MapsLargePicture, IsShownWithoutCopiesOfIt) {
  if (nvtest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
  mapstest::SetMapCount("XXON", 1);
  mapstest::WriteMap("XXON", 0, true);
  ASSERT_NO_FATAL_FAILURE(WriteLargePicture("XXON-0.jpg"));
  StartConsole(u"0 3 0");
  Shot shot = ScreenWhen("large", [](const Shot& s) {
    const int separator = s.SeparatorRow();
    return separator > 0 && FieldPixels(s, separator + 1) > s.image.width * s.image.height / 4;
  });
  const long long peak = nvtest::PeakResidentKiB(console_.dwProcessId);
  ASSERT_GT(peak, 0);
  // One copy and the program's own memory (about 40 MB), with room for a busy allocator: a
  // second copy (a bitmap of the picture's size to zoom from) does not fit.
  EXPECT_LT(peak, kDecodedKiB + 80 * 1024) << "peak " << peak / 1024 << " MB";
}

INSTANTIATE_TEST_SUITE_P(Screens, MapsLargePicture, ::testing::Values(ScreenCase{"qvga", 240, 320, 96}), ScreenName);

}  // namespace
