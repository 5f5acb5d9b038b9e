// The wind arrow as drawn: the compass from the graphics library when the normal set has none,
// no arrow for calm or variable wind, the arrow turned to where the wind comes from, and with
// WindVector turned downwind and moved to the compass's edge. Uses the shipped QVGA library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/ScreenDpi.h"
#include "core/icons/WindArrow.h"
#include "core/settings/UnitSettings.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/units/SpeedValue.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

class WindArrow : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string built = std::string(NV_BUILD_DIR) + "/data/NVResQVGA.dll";
    if (!std::filesystem::exists(built)) GTEST_SKIP() << "NVResQVGA.dll has not been built";
    ASSERT_TRUE(
        nvtest::InstallIntoDevice(built, std::u16string(imgtest::kInstall) + u"\\NVResQVGA.dll"));
    imgtest::SetScreenDpi(96);
    DetectScreenDpi();
    // The program reads its screen once; an earlier test of the program may have read another.
    ScreenDpi().x = ScreenDpi().y = 96;
    ScreenDpi().base = 96;
    ScreenDpi().highRes = false;
    DataPaths().Load();
    InitImagingFactory();
    m_wind.Set(20.0, SPEED_MPH);
  }
  void TearDown() override {
    UnitSettings().m_WindVector = false;
    ReleaseImagingFactory();
  }
  // Painted pixels left of x < 32 - 6 and right of x > 32 + 6.
  static void Sides(const imgtest::Canvas& c, int* left, int* right) {
    *left = *right = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (c.At(x, y) == kWhite) continue;
        if (x < 26) ++*left;
        if (x > 38) ++*right;
      }
    }
  }
  CSpeedValue m_wind;
};

}  // namespace

TEST_F(WindArrow, CompassCalmAndDirections) {
  imgtest::Canvas compass(64, 64, kWhite);
  CSpeedValue calm;
  calm.Set(0.0, SPEED_MPH);
  EXPECT_EQ(DrawWindArrow(compass.dc(), nullptr, {32, 32}, true, calm, 4, 12.7f, 32.7f), 15);
  int left = 0, right = 0;
  Sides(compass, &left, &right);
  EXPECT_GT(left, 30);  // the compass rose, round and whole
  EXPECT_NEAR(left, right, left / 4);

  // Variable wind (17) and no wind draw no arrow.
  imgtest::Canvas variable(64, 64, kWhite);
  EXPECT_EQ(DrawWindArrow(variable.dc(), nullptr, {32, 32}, false, m_wind, 17, 12.7f, 32.7f), 15);
  imgtest::Canvas none(64, 64, kWhite);
  DrawWindArrow(none.dc(), nullptr, {32, 32}, false, calm, 4, 12.7f, 32.7f);
  for (const imgtest::Canvas* c : {&variable, &none}) {
    for (COLORREF px : c->All()) ASSERT_EQ(px, kWhite);
  }

  // A light east wind (its arrow has a head and no feathers): the arrow lies across the point,
  // its head to the east.
  CSpeedValue light;
  light.Set(5.0, SPEED_MPH);
  imgtest::Canvas east(64, 64, kWhite);
  DrawWindArrow(east.dc(), nullptr, {32, 32}, false, light, 4, 12.7f, 32.7f);
  Sides(east, &left, &right);
  EXPECT_GT(right, left);
  EXPECT_GT(left, 0);

  // Downwind: the head points west and the arrow moves to the east edge of the compass.
  UnitSettings().m_WindVector = true;
  imgtest::Canvas downwind(64, 64, kWhite);
  DrawWindArrow(downwind.dc(), nullptr, {32, 32}, false, light, 4, 12.7f, 32.7f);
  Sides(downwind, &left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 20);
}
