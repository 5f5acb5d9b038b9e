// The shared rectangle outline: all four edges drawn the pen's width wide, the inside and the
// outside left alone, the DC's pen put back.
#include <gtest/gtest.h>

#include "core/drawing/MyHdc.h"
#include "core/drawing/RectangleOutline.h"
#include "core/tests/support/fonts_testutil.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(RectangleOutline, DrawsEveryEdgeOnlyAndRestoresThePen) {
  drawtest::SetScreenDpi(96);
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  for (int width : {1, 3}) {
    SCOPED_TRACE(width);
    TMyHdc canvas(screen, 100, 80, true, kWhite);
    HDC dc = canvas.GetDC();
    ASSERT_NE(dc, nullptr);
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    DrawRectangleOutline(dc, RECT{20, 10, 80, 60}, kRed, width);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetPixel(dc, 50, 10), kRed) << "top";
    EXPECT_EQ(GetPixel(dc, 80, 35), kRed) << "right";
    EXPECT_EQ(GetPixel(dc, 50, 60), kRed) << "bottom";
    EXPECT_EQ(GetPixel(dc, 20, 35), kRed) << "left";
    EXPECT_EQ(GetPixel(dc, 50, 35), kWhite) << "inside";
    EXPECT_EQ(GetPixel(dc, 50, 10 + width + 1), kWhite) << "below the top edge";
    EXPECT_EQ(GetPixel(dc, 10, 5), kWhite) << "outside";
  }
  ReleaseDC(nullptr, screen);
}

}  // namespace
