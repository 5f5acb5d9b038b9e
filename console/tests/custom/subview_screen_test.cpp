// A skin whose sub-view comes before its select-current object, shown by the console's custom
// view at QVGA and VGA in portrait and landscape: the skin's own objects stay where their
// geometry puts them, and the sub-view shows its layout in its place. The screens are judged by
// their pixels and kept with NV_TEST_SCREENSHOTS=DIR.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/tests/support/console_program_testutil.h"
#include "core/tests/support/forecast_testutil.h"

namespace {

using namespace consoletest;

// The box of the pixels of one colour below the heading (left, top; -1 when there are none),
// with the view's top as row 0.
struct Ink {
  int left = -1, top = -1, count = 0;
};

Ink InkBelowHeading(const Shot& shot, uint32_t colour) {
  Ink ink;
  const int top = shot.SeparatorRow() + 1;
  for (int y = top; y < shot.image.height; ++y) {
    for (int x = 0; x < shot.image.width; ++x) {
      if (shot.At(x, y) != colour) continue;
      if (ink.top < 0) ink.top = y - top;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      ++ink.count;
    }
  }
  return ink;
}

void WriteSkin(const std::string& name, const std::string& text) {
  std::ofstream(nvtest::DeviceRoot() + "/fs/program files/quelmor/nimbova/Skins/47002/" + name)
      << text;
}

class SubViewScreen : public ConsoleProgram {
 protected:
  SubViewScreen() : ConsoleProgram("SubView") {}
};

// Before, the sub-view's paint left its corner in the flow, and the select-current object after
// it started the skin's objects there: the red box at 0,0 was drawn at the sub-view's place
// (20,60), over it.
TEST_P(SubViewScreen, ASubViewBeforeTheSelectCurrentObjectLeavesTheSkinsObjectsInPlace) {
  const int scale = Scale();
  forecasttest::WriteForecast(u"XXON", 51.5, 0.12, 0.0f, 7, 24, true);
  forecasttest::WriteCurrentConditions(u"XXON");
  WriteSkin("SubPart.nvc", ";DRAW\nRECT BRUSHCOLOR-0-0-255 PENCOLOR-0-0-255\n0,0,39,19\n\n");
  WriteSkin("SubFirst.nvc",
            ";TITLE\nSub-view first\n\n"
            ";SUBVIEW\nSubPart.nvc\n20,60,100,40\n\n\n"
            ";CURRENT\n0\n\n"
            ";DRAW\nRECT BRUSHCOLOR-255-0-0 PENCOLOR-255-0-0\n0,0,9,9\n\n");
  StartConsole(u"0 SubFirst.nvc");
  const Shot shot = ScreenWhen("subview-first", [](const Shot& s) {
    return s.SeparatorRow() > 0 && InkBelowHeading(s, 0x0000FF).count > 0 &&
           InkBelowHeading(s, 0xFF0000).count > 0;
  });
  const Ink red = InkBelowHeading(shot, 0xFF0000);
  const Ink blue = InkBelowHeading(shot, 0x0000FF);
  // Within the pixel a VGA screen's wider pen may move a box's edge by.
  EXPECT_NEAR(red.left, 0, 1);
  EXPECT_NEAR(red.top, 0, 1) << "the red box is drawn at the sub-view's place";
  EXPECT_NEAR(blue.left, 20 * scale, 1);
  EXPECT_NEAR(blue.top, 60 * scale, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, SubViewScreen, AllScreens(), ScreenName);

}  // namespace
