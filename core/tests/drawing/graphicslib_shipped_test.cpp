// The graphics libraries the suite ships (built into the build tree's data folder): each passes
// its self-test on its screen and holds every picture the status icon and the start-up banner
// draw, at its resolution's size. Skipped when the libraries have not been built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/LoadingBanner.h"
#include "core/drawing/ScreenDpi.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "platform/draw/recording.h"
#include "platform/text/wtext.h"

using namespace imgtest;

namespace {

// Installs the shipped library for the resolution; false when it was not built.
bool InstallShipped(const std::string& name) {
  std::string built = std::string(NV_BUILD_DIR) + "/data/" + name;
  if (!std::filesystem::exists(built)) return false;
  std::u16string device = std::u16string(kInstall) + u"\\" + nvtext::FromUtf8(name);
  return nvtest::InstallIntoDevice(built, device);
}

void CheckLibrary(DWORD dpi, const std::string& name, int scale) {
  SetScreenDpi(dpi);
  if (!InstallShipped(name)) GTEST_SKIP() << name << " has not been built";
  DataPaths().Load();
  ASSERT_NE(GetGraphicsResourceDll(), nullptr);

  // The banner's picture and every picture of the update-status icon.
  const int pictures[] = {133, 150, 152, 153, 121, 160, 107, 124, 104, 127};
  for (int id : pictures) {
    int width = 0, height = 0;
    EXPECT_TRUE(GetResourceImageSize(id, &width, &height)) << id;
    EXPECT_EQ(width % scale, 0) << id;
  }
  int width = 0, height = 0;
  ASSERT_TRUE(GetResourceImageSize(NV_LOADING_PICTURE_ID, &width, &height));
  EXPECT_EQ(width, 48 * scale);
  EXPECT_EQ(height, 48 * scale);

  // The banner draws the picture centred at the left of a flat rectangle.
  Canvas canvas(240 * scale, 100 * scale, RGB(255, 255, 255));
  DetectScreenDpi();
  nvgdi::StartRecording(canvas.dc());
  DrawLoadingBanner(canvas.dc(), 0, 0, 240 * scale, 100 * scale, nullptr);
  std::string all;
  for (const std::string& line : nvgdi::TakeRecording(canvas.dc())) all += line + "\n";
  char blit[64];
  std::snprintf(blit, sizeof blit, "BitBlt(%d,%d,%d,%d,", 32 * scale - 24 * scale,
                50 * scale - 24 * scale, 48 * scale, 48 * scale);
  EXPECT_NE(all.find(blit), std::string::npos) << all;
  ReleaseImagingFactory();
}

}  // namespace

TEST(ShippedGraphicsLibrary, QvgaLibrary) { CheckLibrary(96, "NVResQVGA.dll", 1); }

TEST(ShippedGraphicsLibrary, VgaLibrary) { CheckLibrary(192, "NVResVGA.dll", 2); }
