// The drawing helpers: library bitmaps with a transparent colour, library pictures and image
// files at a point, centred, anchored in a box and turned, the vertical gradient, and the
// loaders of image and bitmap files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/MyHdc.h"
#include "core/tests/support/alphaimage_testutil.h"

using namespace imgtest;

namespace {

const char16_t kQvga[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlue = RGB(0, 0, 255);

class GraphicsDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScreenDpi(96);
    BuildLibrary("library_qvga.txt", kQvga);
    InstallFixture("pattern.png", u"\\images\\pattern.png");
    InstallFixture("pattern32_tl.tga", u"\\images\\pattern.tga");
    DataPaths().Load();
    InitImagingFactory();
  }
  void TearDown() override { ReleaseImagingFactory(); }
};

COLORREF OverWhite(int x, int y) {
  Rgba p = PatternPixel(x, y);
  return RGB(Mixed(p.r, 255, p.a), Mixed(p.g, 255, p.a), Mixed(p.b, 255, p.a));
}

// Whether the canvas shows the pattern with its top-left corner at x, y over white.
void ExpectPatternAt(const Canvas& canvas, int left, int top, const std::string& what) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(canvas.At(left + x, top + y), OverWhite(x, y)) << what << " at " << x << "," << y;
  EXPECT_EQ(canvas.At(left - 1, top), kWhite) << what;
  EXPECT_EQ(canvas.At(left, top - 1), kWhite) << what;
}

// What the pattern looks like turned by the steps and drawn at x, y over white.
std::vector<COLORREF> TurnedPattern(int steps, int x, int y, int width, int height) {
  Canvas canvas(width, height, kWhite);
  CAlphaImage image;
  std::string tga = ReadHostBytes(Fixture("pattern32_tl.tga"));
  EXPECT_EQ(image.LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
  EXPECT_TRUE(image.Rotate(steps));
  EXPECT_TRUE(image.Draw(canvas.dc(), x, y));
  return canvas.All();
}

}  // namespace

TEST(GraphicsAnchor, FlagsPlaceThePictureInTheBox) {
  struct Case {
    RECT box;
    int flags;
    POINT want;
  };
  // A 6 x 4 picture in the box 10,20 - 40,60.
  const Case cases[] = {
      {{10, 20, 40, 60}, 0, {13, 22}},              // top-left
      {{10, 20, 40, 60}, 1, {25, 22}},              // centred
      {{10, 20, 40, 60}, 2, {37, 22}},              // right
      {{10, 20, 40, 60}, 1 | 2, {37, 22}},          // right wins
      {{10, 20, 40, 60}, 4, {13, 40}},              // middle
      {{10, 20, 40, 60}, 8, {13, 58}},              // bottom
      {{10, 20, 40, 60}, 4 | 8, {13, 58}},          // bottom wins
      {{10, 20, 40, 60}, 1 | 4, {25, 40}},          // centre of the box
      {{10, 20, 11, 21}, 1 | 2 | 4 | 8, {13, 22}},  // a one-pixel box ignores the flags
      {{10, 20, 10, 20}, 2 | 8, {13, 22}},          // so does an empty one
  };
  for (const Case& c : cases) {
    POINT out = {-1, -1};
    POINT p = AnchorInBox(c.box.left, c.box.top, c.box.right, c.box.bottom, 6, 4, c.flags, &out);
    EXPECT_EQ(p.x, c.want.x) << "flags " << c.flags;
    EXPECT_EQ(p.y, c.want.y) << "flags " << c.flags;
    EXPECT_EQ(out.x, p.x);
    EXPECT_EQ(out.y, p.y);
  }
  POINT p = AnchorInBox(0, 0, 2, 2, 6, 4, 1 | 4, nullptr);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
}

TEST_F(GraphicsDraw, LibraryBitmapsLeaveTheTransparentColourOut) {
  Canvas canvas(12, 10, kWhite);
  // test108: 4 x 2, a red left column beside blue.
  ASSERT_TRUE(DrawResourceBitmap(canvas.dc(), 2, 2, 152, true, RGB(255, 0, 0)));
  EXPECT_EQ(canvas.At(2, 2), kWhite);
  EXPECT_EQ(canvas.At(2, 3), kWhite);
  EXPECT_EQ(canvas.At(3, 2), kBlue);
  EXPECT_EQ(canvas.At(5, 3), kBlue);
  EXPECT_EQ(canvas.At(6, 2), kWhite);
  EXPECT_EQ(canvas.At(3, 4), kWhite);

  // Centred: the top-left corner at x - w/2, y - h/2.
  canvas.Fill(kWhite);
  ASSERT_TRUE(DrawResourceBitmap(canvas.dc(), 8, 6, 152, false, RGB(255, 0, 0)));
  EXPECT_EQ(canvas.At(6, 5), kWhite);
  EXPECT_EQ(canvas.At(7, 5), kBlue);
  EXPECT_EQ(canvas.At(9, 6), kBlue);
  EXPECT_EQ(canvas.At(10, 5), kWhite);

  // Another transparent colour keeps the red.
  canvas.Fill(kWhite);
  ASSERT_TRUE(DrawResourceBitmap(canvas.dc(), 0, 0, 152, true, kBlue));
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(1, 0), kWhite);

  EXPECT_FALSE(DrawResourceBitmap(canvas.dc(), 0, 0, 133, true, 255));  // a picture, no bitmap
  EXPECT_FALSE(DrawResourceBitmap(canvas.dc(), 0, 0, 999, true, 255));
}

TEST_F(GraphicsDraw, LibraryPicturesAtAPoint) {
  Canvas canvas(14, 10, kWhite);
  ASSERT_TRUE(DrawResourceImageAt(canvas.dc(), 1, 1, 133, true, 0));
  ExpectPatternAt(canvas, 1, 1, "PNG picture by its corner");

  canvas.Fill(kWhite);
  ASSERT_TRUE(DrawResourceImageAt(canvas.dc(), 8, 5, 134, false, 0));
  ExpectPatternAt(canvas, 6, 4, "TGA picture centred");

  EXPECT_FALSE(DrawResourceImageAt(canvas.dc(), 1, 1, 152, true, 0));  // a bitmap only
  EXPECT_FALSE(DrawResourceImageAt(canvas.dc(), 1, 1, 999, true, 0));

  // Turned pictures: negative steps turn too; whole turns draw the picture as it is.
  Canvas turned(14, 10, kWhite);
  ASSERT_TRUE(DrawResourceImageAt(turned.dc(), 3, 2, 133, true, -7));
  EXPECT_EQ(turned.All(), TurnedPattern(-7, 3, 2, 14, 10));
  EXPECT_NE(turned.All(), TurnedPattern(0, 3, 2, 14, 10));
  turned.Fill(kWhite);
  ASSERT_TRUE(DrawResourceImageAt(turned.dc(), 3, 2, 133, true, 7));
  EXPECT_EQ(turned.All(), TurnedPattern(7, 3, 2, 14, 10));
  turned.Fill(kWhite);
  ASSERT_TRUE(DrawResourceImageAt(turned.dc(), 3, 2, 133, true, 60));
  ExpectPatternAt(turned, 3, 2, "a whole turn");
}

TEST_F(GraphicsDraw, ImageFilesAtAPointCentredAndAnchored) {
  Canvas canvas(20, 12, kWhite);
  ASSERT_TRUE(DrawImageFileAt(canvas.dc(), 2, 3, u"\\images\\pattern.png", true, 0));
  ExpectPatternAt(canvas, 2, 3, "file by its corner");
  canvas.Fill(kWhite);
  ASSERT_TRUE(DrawImageFileAt(canvas.dc(), 10, 6, u"\\images\\pattern.tga", false, 0));
  ExpectPatternAt(canvas, 8, 5, "file centred");
  EXPECT_FALSE(DrawImageFileAt(canvas.dc(), 2, 3, u"\\images\\missing.png", true, 0));

  canvas.Fill(kWhite);
  ASSERT_TRUE(DrawImageFileCentred(u"\\images\\pattern.png", canvas.dc(), POINT{10, 6}, 0));
  ExpectPatternAt(canvas, 8, 5, "file centred on a point");
  EXPECT_FALSE(DrawImageFileCentred(u"\\images\\missing.png", canvas.dc(), POINT{10, 6}, 0));
  Canvas turned(20, 12, kWhite);
  ASSERT_TRUE(DrawImageFileCentred(u"\\images\\pattern.png", turned.dc(), POINT{10, 6}, -15));
  EXPECT_EQ(turned.All(), TurnedPattern(-15, 8, 5, 20, 12));

  // Right and bottom in the box 0,0 - 20,12: centred on (18, 11), drawn from (16, 10).
  canvas.Fill(kWhite);
  RECT box = {0, 0, 20, 12};
  ASSERT_TRUE(DrawImageFileAnchored(u"\\images\\pattern.png", canvas.dc(), &box, 2 | 8, 0));
  EXPECT_EQ(canvas.At(16, 10), OverWhite(0, 0));
  EXPECT_EQ(canvas.At(19, 11), OverWhite(3, 1));
  EXPECT_EQ(canvas.At(15, 10), kWhite);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 12);

  // A box without a size takes the picture's.
  canvas.Fill(kWhite);
  RECT empty = {4, 5, 4, 5};
  ASSERT_TRUE(DrawImageFileAnchored(u"\\images\\pattern.png", canvas.dc(), &empty, 1 | 4, 0));
  EXPECT_EQ(empty.right, 9);
  EXPECT_EQ(empty.bottom, 8);
  ExpectPatternAt(canvas, 4, 5, "anchored in an empty box");
  RECT flat = {4, 5, 14, 5};
  ASSERT_TRUE(DrawImageFileAnchored(u"\\images\\pattern.png", canvas.dc(), &flat, 0, 0));
  EXPECT_EQ(flat.right, 14);
  EXPECT_EQ(flat.bottom, 8);

  RECT untouched = {1, 1, 1, 1};
  EXPECT_FALSE(DrawImageFileAnchored(u"\\images\\missing.png", canvas.dc(), &untouched, 0, 0));
  EXPECT_EQ(untouched.right, 1);
  EXPECT_FALSE(DrawImageFileAnchored(u"\\images\\pattern.png", canvas.dc(), nullptr, 0, 0));
}

TEST_F(GraphicsDraw, VerticalGradient) {
  Canvas canvas(6, 12, kWhite);
  const COLORREF top = RGB(200, 0, 100);
  const COLORREF bottom = RGB(0, 250, 100);
  RECT rect = {1, 2, 5, 10};
  GradientFillRect(canvas.dc(), &rect, top, bottom);
  // Row i of n takes c1 + (c2 - c1) x i / n in 16 bits, whose high byte is the colour.
  auto channel = [](int c1, int c2, int i, int n) {
    return ((c1 << 8) + ((c2 - c1) << 8) * i / n) >> 8;
  };
  for (int i = 0; i < 8; ++i) {
    COLORREF want = RGB(channel(200, 0, i, 8), channel(0, 250, i, 8), 100);
    EXPECT_EQ(canvas.At(1, 2 + i), want) << i;
    EXPECT_EQ(canvas.At(4, 2 + i), want) << i;
  }
  EXPECT_EQ(canvas.At(1, 2), top);
  EXPECT_EQ(canvas.At(0, 5), kWhite);
  EXPECT_EQ(canvas.At(5, 5), kWhite);
  EXPECT_EQ(canvas.At(2, 10), kWhite);
  EXPECT_EQ(canvas.At(2, 1), kWhite);
}

TEST_F(GraphicsDraw, PictureSizesAndFileLoaders) {
  int width = -1, height = -1;
  ASSERT_TRUE(GetResourceImageSize(133, &width, &height));  // PNG
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 3);
  ASSERT_TRUE(GetResourceImageSize(134, &width, &height));  // TGA
  EXPECT_EQ(width, 5);
  ASSERT_TRUE(GetResourceImageSize(152, &width, &height));  // bitmap only
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  width = height = -1;
  EXPECT_FALSE(GetResourceImageSize(999, &width, &height));
  EXPECT_FALSE(GetResourceImageSize(0, &width, &height));
  EXPECT_FALSE(GetResourceImageSize(-5, &width, &height));
  EXPECT_EQ(width, -1);

  Canvas canvas(2, 2, kWhite);
  EXPECT_EQ(LoadImageFile(canvas.dc(), nullptr), nullptr);
  EXPECT_EQ(LoadImageFile(canvas.dc(), u""), nullptr);
  EXPECT_EQ(LoadImageFile(canvas.dc(), u"\\images\\missing.png"), nullptr);
  TMyHdc* image = LoadImageFile(canvas.dc(), u"\\images\\pattern.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 5);
  EXPECT_EQ(image->GetHeight(), 3);
  delete image;

  InstallFixture("test108.bmp", u"\\images\\test.bmp");
  HBITMAP bitmap = nullptr;
  HANDLE second = reinterpret_cast<HANDLE>(1);
  ASSERT_TRUE(LoadBitmapFile(u"\\images\\test.bmp", &bitmap, &second));
  EXPECT_EQ(second, nullptr);
  BITMAP info = {};
  ASSERT_NE(GetObjectW(bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 2);
  DeleteObject(bitmap);
  second = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(LoadBitmapFile(u"\\images\\missing.bmp", &bitmap, &second));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(second, nullptr);
}
