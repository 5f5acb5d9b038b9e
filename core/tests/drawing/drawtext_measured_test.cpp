// Text drawn in a box as tall as the text: vertical placement flags act within the text's own
// height, whatever the height of the caller's rectangle; the horizontal ones still use its width.
#include <gtest/gtest.h>

#include "core/drawing/DrawTextMeasured.h"
#include "core/drawing/FontHolder.h"
#include "core/tests/support/fonts_testutil.h"

namespace {

using drawtest::Dib;
using drawtest::Find;
using drawtest::Ink;

bool Dark(uint32_t p) { return drawtest::Red(p) < 128 && drawtest::Green(p) < 128; }

}  // namespace

TEST(DrawTextMeasured, TheBoxEndsUnderTheTextSoBottomAndCentreStayAtTheTop) {
  drawtest::InstallTestFont();
  drawtest::SetScreenDpi(96);
  struct Case {
    UINT flags;
    bool right;
  } cases[] = {
      {DT_LEFT | DT_SINGLELINE | DT_BOTTOM, false},
      {DT_RIGHT | DT_SINGLELINE | DT_VCENTER, true},
      {DT_CENTER | DT_SINGLELINE | DT_BOTTOM, false},
  };
  for (const Case& c : cases) {
    Dib dib(200, 120, RGB(255, 255, 255));
    ASSERT_TRUE(dib.ok());
    CFontHolder font(dib.dc(), 9, FW_NORMAL, nullptr, 0, false, false);
    SetBkMode(dib.dc(), TRANSPARENT);
    SIZE size = {};
    GetTextExtentPoint32(dib.dc(), u"Updated 12:05", 13, &size);
    const RECT rect = {10, 10, 190, 110};
    EXPECT_GT(DrawTextMeasured(dib.dc(), u"Updated 12:05", -1, &rect, c.flags), 0) << c.flags;
    Ink ink = Find(dib, Dark);
    ASSERT_GT(ink.count, 20) << c.flags;
    EXPECT_GE(ink.box.top, 10) << c.flags;
    EXPECT_LE(ink.box.bottom, 10 + size.cy) << c.flags;
    if (c.right) {
      EXPECT_GE(ink.box.right, 190 - 3) << c.flags;
    }
  }
}

TEST(DrawTextMeasured, NothingToDrawGivesZero) {
  Dib dib(20, 20, RGB(255, 255, 255));
  const RECT rect = {0, 0, 20, 20};
  EXPECT_EQ(DrawTextMeasured(nullptr, u"x", -1, &rect, DT_LEFT), 0);
  EXPECT_EQ(DrawTextMeasured(dib.dc(), nullptr, -1, &rect, DT_LEFT), 0);
  EXPECT_EQ(DrawTextMeasured(dib.dc(), u"x", -1, nullptr, DT_LEFT), 0);
}
