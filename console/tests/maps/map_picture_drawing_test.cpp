// The Maps view draws the shown part of its picture a band at a time from the decoded picture:
// every pixel must be what a stretch of a bitmap of the whole picture gives, at any zoom (the
// average of the covered pixels when shrinking, the nearest pixel when enlarging), offset and
// clip by the view's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/views/maps/MapPictureDrawing.h"
#include "core/drawing/MyHdc.h"
#include "platform/nvimg/cx_image.h"

namespace {

constexpr int kViewWidth = 240, kViewHeight = 250;

// A picture whose every pixel differs from its neighbours, so that a pixel taken from the wrong
// source row or column shows, made as a BMP file's bytes. Odd sides, so that spans do not divide
// evenly.
void MakeNoisyPicture(CxImage* picture, int width, int height) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t size = 54 + (uint32_t)stride * (uint32_t)height;
  std::vector<uint8_t> bmp(size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = (uint8_t)(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, (uint32_t)width), put32(22, (uint32_t)height);
  bmp[26] = 1, bmp[28] = 24;
  uint32_t state = 12345;
  for (size_t at = 54; at < size; ++at) {
    state = state * 1103515245u + 12345u;
    bmp[at] = (uint8_t)(state >> 16);
  }
  ASSERT_TRUE(picture->Decode(bmp.data(), size, CXIMAGE_FORMAT_BMP)) << picture->GetLastError();
}

struct Placement {
  const char* what;
  int x, y, width, height;
};

TEST(MapPictureDrawing, DrawsWhatAStretchOfTheWholePictureDraws) {
  CxImage picture;
  ASSERT_NO_FATAL_FAILURE(MakeNoisyPicture(&picture, 1237, 853));
  const int pw = (int)picture.GetWidth(), ph = (int)picture.GetHeight();
  TMyHdc whole;
  ASSERT_TRUE(whole.Init(nullptr, pw, ph, true, RGB(255, 255, 255)));
  ASSERT_TRUE(picture.Blt(whole.GetDC(), 0, 0));
  const Placement placements[] = {
      {"fitted to the view's width", 0, 0, 240, 165},
      {"smallest zoom", 108, 113, 24, 16},
      {"panned left and up, shrunk", -333, -171, 1000, 689},
      {"its own size, off centre", -517, -300, 1237, 853},
      {"enlarged, its right part shown", -3000, -20, 4800, 3309},
      {"the largest zoom, its bottom corner", -4680, -3059, 4800, 3309},
      {"below the top rows (full screen)", 17, 20, 200, 137},
      {"wider, not higher", -100, 0, 1500, 500},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.what);
    TMyHdc expected, drawn;
    ASSERT_TRUE(expected.Init(nullptr, kViewWidth, kViewHeight, true, RGB(255, 255, 255)));
    ASSERT_TRUE(drawn.Init(nullptr, kViewWidth, kViewHeight, true, RGB(255, 255, 255)));
    SetStretchBltMode(expected.GetDC(), HALFTONE);
    ASSERT_TRUE(StretchBlt(expected.GetDC(), p.x, p.y, p.width, p.height, whole.GetDC(), 0, 0, pw, ph, SRCCOPY));
    // Bands of a few thousand pixels: many bands, each seam a place to go wrong.
    ASSERT_TRUE(DrawPictureStretched(nullptr, drawn.GetDC(), RECT{0, 0, kViewWidth, kViewHeight}, picture, p.x, p.y,
                                     p.width, p.height, 7000));
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kViewHeight; ++y) {
      for (int x = 0; x < kViewWidth; ++x) {
        if (GetPixel(expected.GetDC(), x, y) == GetPixel(drawn.GetDC(), x, y)) continue;
        if (differing++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
  }
}

}  // namespace
