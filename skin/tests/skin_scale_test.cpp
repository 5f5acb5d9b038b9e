// Scaling of skin pixel values between 96-DPI files, HIDPI files and the screen in use.
#include <gtest/gtest.h>

#include "core/drawing/ScreenDpi.h"
#include "skin/geometry/SkinScale.h"

TEST(SkinScale, ValuesFollowTheFileAndTheScreen) {
  struct Case {
    int dpiX, dpiY, value;
    bool hiRes, hiDpi;
    int x, y;
  };
  const Case cases[] = {
      {192, 192, 10, true, false, 20, 20},     // a 96-DPI file on a VGA screen
      {192, 192, -10, true, false, -20, -20},  // the sign is kept
      {192, 192, 20, false, true, 10, 10},     // a HIDPI file on a QVGA screen
      {192, 192, 20, true, true, 20, 20},      // a HIDPI file on a VGA screen
      {96, 96, 20, false, false, 20, 20},
      {131, 192, 7, true, false, 10, 14},      // (7 x 131 + 48) / 96 = 10 across, 14 down
      {0, 0, 33, true, false, 33, 33},         // screen not known yet
      // A damaged file's value is held within the bound before it is scaled, so that what
      // painting adds up of such values cannot overflow.
      {96, 96, 2147483647, false, false, kLargestSkinValue, kLargestSkinValue},
      {192, 192, -2147483647, true, false, -2 * kLargestSkinValue, -2 * kLargestSkinValue},
  };
  for (const Case& c : cases) {
    ScreenDpi().x = c.dpiX;
    ScreenDpi().y = c.dpiY;
    EXPECT_EQ(ScaleSkinX(c.value, c.hiRes, c.hiDpi), c.x) << c.dpiX << " " << c.value;
    EXPECT_EQ(ScaleSkinY(c.value, c.hiRes, c.hiDpi), c.y) << c.dpiY << " " << c.value;
  }
}
