// Icons handed out as planes: the image is never scaled; the planes are as large as the larger of
// the requested and the picture's size in each dimension, with the picture centred.
#include <gtest/gtest.h>

#include <vector>

#include "apilib/IconPlanes.h"
#include "core/drawing/AlphaImage.h"
#include "core/tests/support/alphaimage_testutil.h"

namespace {

// A picture whose pixel (x, y) has red x + 1, green y + 1, blue 7 and alpha 255.
void MakePicture(CAlphaImage* image, int width, int height) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(7);                 // blue
      pixels.push_back((uint8_t)(y + 1));  // green
      pixels.push_back((uint8_t)(x + 1));  // red
      pixels.push_back(255);               // alpha
    }
  }
  // Top-left origin (descriptor bit 5), 8 bits of alpha.
  const std::string tga = imgtest::Tga(2, width, height, 32, 0x28, pixels);
  ASSERT_EQ(image->LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
  ASSERT_EQ(image->m_Width, width);
  ASSERT_EQ(image->m_Height, height);
}

struct Planes {
  BYTE* red = nullptr;
  BYTE* green = nullptr;
  BYTE* blue = nullptr;
  BYTE* alpha = nullptr;
  IconPlanes Pointers() { return {&red, &green, &blue, &alpha}; }
  ~Planes() {
    delete[] red;
    delete[] green;
    delete[] blue;
    delete[] alpha;
  }
};

TEST(IconPlanes, SizedToTheLargerOfRequestAndPictureWithThePictureCentred) {
  struct Case {
    int pictureWidth, pictureHeight, requestWidth, requestHeight;
    int planesWidth, planesHeight, left, top;
  } cases[] = {
      {32, 32, 48, 48, 48, 48, 8, 8},  // smaller picture: centred in the request
      {48, 48, 32, 32, 48, 48, 0, 0},  // larger picture: its own size comes back
      {32, 48, 48, 32, 48, 48, 8, 0},  // narrower but higher: no write outside the planes
      {48, 31, 32, 48, 48, 48, 0, 8},  // odd differences round down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " at "
                                    << c.requestWidth << "x" << c.requestHeight);
    CAlphaImage image;
    MakePicture(&image, c.pictureWidth, c.pictureHeight);
    Planes planes;
    SIZE size = {c.requestWidth, c.requestHeight};
    ASSERT_TRUE(CopyIconToPlanes(image, planes.Pointers(), &size));
    EXPECT_EQ(size.cx, c.planesWidth);
    EXPECT_EQ(size.cy, c.planesHeight);
    for (int y = 0; y < c.planesHeight; ++y) {
      for (int x = 0; x < c.planesWidth; ++x) {
        const size_t at = (size_t)y * c.planesWidth + x;
        const int px = x - c.left, py = y - c.top;
        const bool inside = px >= 0 && py >= 0 && px < c.pictureWidth && py < c.pictureHeight;
        ASSERT_EQ(planes.red[at], inside ? px + 1 : 0) << x << "," << y;
        ASSERT_EQ(planes.green[at], inside ? py + 1 : 0) << x << "," << y;
        ASSERT_EQ(planes.blue[at], inside ? 7 : 0) << x << "," << y;
        ASSERT_EQ(planes.alpha[at], inside ? 255 : 0) << x << "," << y;
      }
    }
  }
}

TEST(IconPlanes, NothingIsHandedOutForAnEmptyPictureOrAnImpossibleSize) {
  CAlphaImage empty;
  Planes planes;
  SIZE size = {32, 32};
  EXPECT_FALSE(CopyIconToPlanes(empty, planes.Pointers(), &size));
  EXPECT_EQ(planes.red, nullptr);

  CAlphaImage image;
  MakePicture(&image, 4, 4);
  // A negative request reads as a huge one.
  size = {-1, 32};
  EXPECT_FALSE(CopyIconToPlanes(image, planes.Pointers(), &size));
  EXPECT_EQ(planes.red, nullptr);
  EXPECT_EQ(planes.alpha, nullptr);
  EXPECT_FALSE(CopyIconToPlanes(image, {&planes.red, nullptr, &planes.blue, &planes.alpha}, &size));
  EXPECT_FALSE(CopyIconToPlanes(image, planes.Pointers(), nullptr));
}

}  // namespace
