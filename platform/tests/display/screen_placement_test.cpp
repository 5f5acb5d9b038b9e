// The host window's picture: the largest whole-number scale that fits, shrinking only a screen
// too large for the room, and host points turned back into the device pixels under them.
#include <gtest/gtest.h>

#include "platform/display/screen_placement.h"

namespace {

using nvdisplay::ScreenPlacement;

struct FitCase {
  const char* what;
  int deviceWidth, deviceHeight, areaWidth, areaHeight;
  int wholeScale;
  RECT target;
};

TEST(ScreenPlacement, TheLargestWholeScaleThatFitsElseShrunkKeepingTheShape) {
  const FitCase cases[] = {
      {"QVGA portrait on a 1024x768 host", 240, 320, 1024, 768, 2, {272, 64, 752, 704}},
      {"QVGA portrait on a full-HD desktop", 240, 320, 1920, 1040, 3, {600, 40, 1320, 1000}},
      {"QVGA landscape, width and height both allow 3", 320, 240, 960, 720, 3, {0, 0, 960, 720}},
      {"VGA exactly the room", 480, 640, 480, 640, 1, {0, 0, 480, 640}},
      {"VGA one pixel short in height: shrunk", 480, 640, 480, 639, 0, {0, 0, 479, 639}},
      {"VGA in a narrow room: the width binds", 480, 640, 400, 600, 0, {0, 33, 400, 566}},
      {"VGA landscape in a flat room: the height binds", 640, 480, 1000, 400, 0,
       {233, 0, 766, 400}},
      {"a host that reports no room keeps the device's size", 240, 320, 0, 0, 1,
       {0, 0, 240, 320}},
      {"a tiny room still shows a pixel", 480, 640, 1, 1, 0, {0, 0, 1, 1}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenPlacement p(c.deviceWidth, c.deviceHeight, c.areaWidth, c.areaHeight);
    EXPECT_EQ(p.WholeScale(), c.wholeScale);
    RECT t = p.Target();
    EXPECT_EQ(t.left, c.target.left);
    EXPECT_EQ(t.top, c.target.top);
    EXPECT_EQ(t.right, c.target.right);
    EXPECT_EQ(t.bottom, c.target.bottom);
  }
}

struct PointCase {
  const char* what;
  int hostX, hostY;
  LONG deviceX, deviceY;
};

TEST(ScreenPlacement, AHostPointIsTheDevicePixelUnderItAndStaysOnTheScreen) {
  // QVGA at scale 2 in a room 20 pixels wider than the picture: 10 pixels of margin each side.
  ScreenPlacement p(240, 320, 500, 640);
  ASSERT_EQ(p.WholeScale(), 2);
  const PointCase cases[] = {
      {"the first host pixel of the picture", 10, 0, 0, 0},
      {"the second host pixel is still device pixel 0", 11, 1, 0, 0},
      {"the next square", 12, 2, 1, 1},
      {"the last host pixel", 489, 639, 239, 319},
      {"left of the picture, in the margin", 3, 100, 0, 50},
      {"right of the picture", 495, 100, 239, 50},
      {"above the window", 100, -7, 45, 0},
      {"below the window", 100, 900, 45, 319},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.what);
    POINT at = p.ToDevice(c.hostX, c.hostY);
    EXPECT_EQ(at.x, c.deviceX);
    EXPECT_EQ(at.y, c.deviceY);
  }
  // Shrunk, a host pixel covers more than one device pixel; both ends still meet the edges.
  ScreenPlacement shrunk(480, 640, 240, 320);
  EXPECT_EQ(shrunk.ToDevice(0, 0).x, 0);
  EXPECT_EQ(shrunk.ToDevice(239, 319).x, 478);
  EXPECT_EQ(shrunk.ToDevice(239, 319).y, 638);
}

}  // namespace
