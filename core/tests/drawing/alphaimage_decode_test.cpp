// Decoding through the imaging factory (files, buffers, requested sizes) and pictures of a
// resource library by the type names "PNG" and "TARGA".
#include <gtest/gtest.h>

#include <string>

#include "core/tests/support/alphaimage_testutil.h"
#include "core/drawing/AlphaImage.h"
#include "platform/resource/resource.h"

using namespace imgtest;

namespace {

const char16_t kLibrary[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";

void ExpectPatternPixels(const CAlphaImage& image) {
  ASSERT_EQ(image.m_Width, 5);
  ASSERT_EQ(image.m_Height, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      size_t i = (size_t)y * 5 + x;
      Rgba want = PatternPixel(x, y);
      EXPECT_EQ(image.m_Red[i], want.r) << x << "," << y;
      EXPECT_EQ(image.m_Green[i], want.g) << x << "," << y;
      EXPECT_EQ(image.m_Blue[i], want.b) << x << "," << y;
      EXPECT_EQ(image.m_Alpha[i], want.a) << x << "," << y;
    }
  }
}

}  // namespace

TEST(AlphaImageDecode, BuffersAndRequestedSizes) {
  std::string png = ReadHostBytes(Fixture("pattern.png"));
  CAlphaImage image;

  // Without a factory, and for empty data: E_INVALIDARG.
  EXPECT_EQ(image.LoadFromBuffer(png.data(), (UINT)png.size(), 0, 0), E_INVALIDARG);
  InitImagingFactory();
  ASSERT_NE(GetImagingFactory(), nullptr);
  EXPECT_EQ(image.LoadFromBuffer(nullptr, 10, 0, 0), E_INVALIDARG);
  EXPECT_EQ(image.LoadFromBuffer(png.data(), 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(image.LoadFromBuffer("not a picture", 13, 0, 0), E_FAIL);
  EXPECT_EQ(image.m_Alpha, nullptr);

  ASSERT_EQ(image.LoadFromBuffer(png.data(), (UINT)png.size(), 0, 0), S_OK);
  ExpectPatternPixels(image);

  // One size given: the other keeps the proportions (unsigned division); both given: as asked.
  struct Case {
    int width, height, wantWidth, wantHeight;
  };
  const Case cases[] = {{10, 0, 10, 6}, {0, 6, 10, 6}, {7, -1, 7, 4}, {-3, 2, 3, 2},
                        {10, 3, 10, 3}, {0, 0, 5, 3}};
  for (const Case& c : cases) {
    ASSERT_EQ(image.LoadFromBuffer(png.data(), (UINT)png.size(), c.width, c.height), S_OK);
    EXPECT_EQ(image.m_Width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(image.m_Height, c.wantHeight) << c.width << "x" << c.height;
  }
  // Doubled, the top-left pixel keeps its colour within the scaling's rounding.
  ASSERT_EQ(image.LoadFromBuffer(png.data(), (UINT)png.size(), 10, 6), S_OK);
  EXPECT_NEAR(image.m_Red[0], PatternPixel(0, 0).r, 2);
  EXPECT_NEAR(image.m_Blue[0], PatternPixel(0, 0).b, 2);
  ReleaseImagingFactory();
}

TEST(AlphaImageDecode, FilesThroughTheFactory) {
  InstallFixture("pattern.png", u"\\images\\pattern.png");
  CAlphaImage image;
  EXPECT_EQ(image.LoadWithImagingApi(u"\\images\\pattern.png", 0, 0), E_FAIL);  // no factory
  InitImagingFactory();
  EXPECT_EQ(image.LoadWithImagingApi(u"\\images\\pattern.png", 0, 0), S_OK);
  ExpectPatternPixels(image);
  EXPECT_EQ(image.LoadWithImagingApi(u"\\images\\pattern.png", 0, 9), S_OK);
  EXPECT_EQ(image.m_Width, 15);
  EXPECT_EQ(image.m_Height, 9);
  EXPECT_EQ(image.LoadWithImagingApi(u"\\images\\missing.png", 0, 0), E_FAIL);
  EXPECT_EQ(image.m_Alpha, nullptr);
  ReleaseImagingFactory();
}

TEST(AlphaImageDecode, ResourcesByTypeName) {
  BuildLibrary("library_qvga.txt", kLibrary);
  HMODULE module = LoadLibraryW(kLibrary);
  ASSERT_NE(module, nullptr);

  // The first resource load makes the factory when the program has none.
  ASSERT_EQ(GetImagingFactory(), nullptr);
  CAlphaImage image;
  ASSERT_EQ(image.LoadResource(module, 133), S_OK);  // a PNG item
  EXPECT_NE(GetImagingFactory(), nullptr);
  EXPECT_EQ(image.m_Source, CAlphaImage::kSourceNone);
  ExpectPatternPixels(image);

  ASSERT_EQ(image.LoadResource(module, 134), S_OK);  // a TGA item
  EXPECT_EQ(image.m_Source, CAlphaImage::kSourceTga);
  ExpectPatternPixels(image);

  // A bitmap is no picture, and a missing number fails; both leave the image cleared.
  EXPECT_EQ(image.LoadResource(module, 152), E_FAIL);
  EXPECT_EQ(image.m_Alpha, nullptr);
  EXPECT_EQ(image.m_Width, 0);
  EXPECT_EQ(image.LoadResource(module, 999), E_FAIL);
  EXPECT_EQ(image.LoadResource(nullptr, 133), E_FAIL);
  FreeLibrary(module);
  ReleaseImagingFactory();
}
