// The planar image's own TGA reader: files written by another encoder in both depths, both
// origins, plain and run-length encoded; hand-made packets; and hostile or damaged files, which
// must be refused with the image left cleared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/alphaimage_testutil.h"
#include "core/drawing/AlphaImage.h"

using namespace imgtest;

namespace {

void ExpectCleared(const CAlphaImage& image) {
  EXPECT_EQ(image.m_Red, nullptr);
  EXPECT_EQ(image.m_Green, nullptr);
  EXPECT_EQ(image.m_Blue, nullptr);
  EXPECT_EQ(image.m_Alpha, nullptr);
  EXPECT_EQ(image.m_Width, 0);
  EXPECT_EQ(image.m_Height, 0);
  EXPECT_EQ(image.m_Source, CAlphaImage::kSourceNone);
}

// The pixel (x, y) as red, green, blue, alpha.
Rgba PixelOf(const CAlphaImage& image, int x, int y) {
  size_t i = (size_t)y * image.m_Width + x;
  return {image.m_Red[i], image.m_Green[i], image.m_Blue[i], image.m_Alpha[i]};
}

void ExpectPattern(const CAlphaImage& image, bool withAlpha, const std::string& what) {
  ASSERT_EQ(image.m_Width, 5) << what;
  ASSERT_EQ(image.m_Height, 3) << what;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      Rgba want = PatternPixel(x, y);
      Rgba got = PixelOf(image, x, y);
      EXPECT_EQ(got.r, want.r) << what << " at " << x << "," << y;
      EXPECT_EQ(got.g, want.g) << what << " at " << x << "," << y;
      EXPECT_EQ(got.b, want.b) << what << " at " << x << "," << y;
      EXPECT_EQ(got.a, withAlpha ? want.a : 255) << what << " at " << x << "," << y;
    }
  }
}

// A loaded 2 x 1 image to start from, so a failing load has something to clear.
void Preload(CAlphaImage& image) {
  std::string ok = Tga(2, 2, 1, 24, 0x20, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(image.LoadTgaMemory(ok.data(), (DWORD)ok.size()), S_OK);
  ASSERT_EQ(image.m_Width, 2);
}

}  // namespace

TEST(AlphaImageTga, FixturesOfBothDepthsAndOriginsLoad) {
  struct Case {
    const char* file;
    int type;
    int depth;
    bool topLeft;
  };
  const Case cases[] = {
      {"pattern24_bl.tga", 2, 24, false},
      {"pattern32_tl.tga", 2, 32, true},  // with an identification field
      {"pattern32_bl_rle.tga", 10, 32, false},
      {"pattern24_tl_rle.tga", 10, 24, true},
  };
  for (const Case& c : cases) {
    // The fixture is what its name says.
    std::string bytes = ReadHostBytes(Fixture(c.file));
    ASSERT_GE(bytes.size(), 18u) << c.file;
    EXPECT_EQ((int)(uint8_t)bytes[2], c.type) << c.file;
    EXPECT_EQ((int)(uint8_t)bytes[16], c.depth) << c.file;
    EXPECT_EQ(((uint8_t)bytes[17] & 0x20) != 0, c.topLeft) << c.file;

    CAlphaImage fromMemory;
    EXPECT_EQ(fromMemory.LoadTgaMemory(bytes.data(), (DWORD)bytes.size()), S_OK) << c.file;
    EXPECT_EQ(fromMemory.m_Source, CAlphaImage::kSourceTga);
    ExpectPattern(fromMemory, c.depth == 32, std::string(c.file) + " from memory");

    // The same through a file of the device; the extension is found in any case.
    WriteDeviceBytes(u"\\images\\A.TgA", bytes);
    CAlphaImage fromFile;
    EXPECT_EQ(fromFile.LoadFile(u"\\images\\A.TgA"), S_OK) << c.file;
    EXPECT_EQ(fromFile.m_Source, CAlphaImage::kSourceTga);
    ExpectPattern(fromFile, c.depth == 32, std::string(c.file) + " from a file");
  }
}

TEST(AlphaImageTga, SinglePixelsAndRowOrder) {
  CAlphaImage image;
  // 24 bits: alpha 255; 32 bits: alpha from the file.
  std::string rgb = Tga(2, 1, 1, 24, 0, {30, 20, 10});
  ASSERT_EQ(image.LoadTgaMemory(rgb.data(), (DWORD)rgb.size()), S_OK);
  EXPECT_EQ(PixelOf(image, 0, 0).r, 10);
  EXPECT_EQ(PixelOf(image, 0, 0).b, 30);
  EXPECT_EQ(PixelOf(image, 0, 0).a, 255);
  std::string rgba = Tga(2, 1, 1, 32, 8, {30, 20, 10, 77});
  ASSERT_EQ(image.LoadTgaMemory(rgba.data(), (DWORD)rgba.size()), S_OK);
  EXPECT_EQ(PixelOf(image, 0, 0).a, 77);

  // Two rows: without bit 5 the file's first row is the bottom one; with it, the top one.
  std::vector<uint8_t> rows = {0, 0, 1, 0, 0, 2};
  std::string bottomUp = Tga(2, 1, 2, 24, 0, rows);
  ASSERT_EQ(image.LoadTgaMemory(bottomUp.data(), (DWORD)bottomUp.size()), S_OK);
  EXPECT_EQ(PixelOf(image, 0, 1).r, 1);
  EXPECT_EQ(PixelOf(image, 0, 0).r, 2);
  std::string topDown = Tga(2, 1, 2, 24, 0x20, rows);
  ASSERT_EQ(image.LoadTgaMemory(topDown.data(), (DWORD)topDown.size()), S_OK);
  EXPECT_EQ(PixelOf(image, 0, 0).r, 1);
  EXPECT_EQ(PixelOf(image, 0, 1).r, 2);
}

TEST(AlphaImageTga, RunLengthPackets) {
  CAlphaImage image;
  // 0x83 repeats the next pixel 4 times; 0x03 is followed by 4 literal pixels.
  std::string packets = Tga(10, 4, 2, 24, 0x20,
                            {0x83, 9, 8, 7,  //
                             0x03, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4});
  ASSERT_EQ(image.LoadTgaMemory(packets.data(), (DWORD)packets.size()), S_OK);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(PixelOf(image, x, 0).r, 7);
    EXPECT_EQ(PixelOf(image, x, 0).b, 9);
    EXPECT_EQ(PixelOf(image, x, 1).r, x + 1);
    EXPECT_EQ(PixelOf(image, x, 1).a, 255);
  }

  // A packet running past the end of a row carries on into the next row (here bottom-up), and
  // one running past the end of the image writes nothing outside it.
  std::string crossing = Tga(10, 3, 2, 32, 0,
                             {0x84, 5, 6, 7, 50,  // 5 pixels: 3 in the file's first row, 2 next
                              0x82, 1, 2, 3, 60});  // 3 pixels: 1 left in the image
  ASSERT_EQ(image.LoadTgaMemory(crossing.data(), (DWORD)crossing.size()), S_OK);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(PixelOf(image, x, 1).r, 7) << x;  // the file's first row is the bottom one
    EXPECT_EQ(PixelOf(image, x, 1).a, 50) << x;
  }
  EXPECT_EQ(PixelOf(image, 0, 0).r, 7);
  EXPECT_EQ(PixelOf(image, 1, 0).r, 7);
  EXPECT_EQ(PixelOf(image, 2, 0).r, 3);
  EXPECT_EQ(PixelOf(image, 2, 0).a, 60);
}

TEST(AlphaImageTga, DamagedAndHostileFilesAreRefusedAndLeaveTheImageCleared) {
  const std::vector<uint8_t> onePixel = {1, 2, 3};
  std::string full = Tga(2, 2, 2, 32, 0, std::vector<uint8_t>(16, 9));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"header cut short", Tga(2, 1, 1, 24, 0, onePixel).substr(0, 17)},
      {"colour-mapped true colour", Tga(2, 1, 1, 24, 0, onePixel, 1)},
      {"colour-mapped image", Tga(1, 1, 1, 8, 0, {0}, 1)},
      {"grey image", Tga(3, 1, 1, 8, 0, {0})},
      {"run-length colour-mapped", Tga(9, 1, 1, 8, 0, {0, 0}, 1)},
      {"16 bits", Tga(2, 1, 1, 16, 0, {0, 0})},
      {"8 bits", Tga(2, 1, 1, 8, 0, {0})},
      {"15 bits", Tga(2, 1, 1, 15, 0, {0, 0})},
      {"no width", Tga(2, 0, 1, 24, 0, {})},
      {"no height", Tga(2, 1, 0, 24, 0, {})},
      {"too wide", Tga(2, 8193, 1, 24, 0, onePixel)},
      {"too many pixels", Tga(2, 8192, 2049, 24, 0, onePixel)},
      {"the largest size, no data", Tga(2, 65535, 65535, 32, 0, {})},
      {"identification field cut short", Tga(2, 1, 1, 24, 0, {}, 0, "abc").substr(0, 19)},
      {"pixels cut short", full.substr(0, full.size() - 1)},
      {"run-length header missing", Tga(10, 2, 1, 24, 0, {0x80, 1, 2, 3})},
      {"run pixel cut short", Tga(10, 2, 1, 32, 0, {0x81, 1, 2, 3})},
      {"literal pixels cut short", Tga(10, 2, 1, 24, 0, {0x01, 1, 2, 3, 4, 5})},
  };
  for (const Case& c : cases) {
    CAlphaImage image;
    Preload(image);
    EXPECT_EQ(image.LoadTgaMemory(c.bytes.data(), (DWORD)c.bytes.size()), E_FAIL) << c.what;
    ExpectCleared(image);

    // The file reader follows the same rules.
    WriteDeviceBytes(u"\\images\\bad.tga", c.bytes);
    CAlphaImage fromFile;
    Preload(fromFile);
    EXPECT_EQ(fromFile.LoadFile(u"\\images\\bad.tga"), E_FAIL) << c.what;
    ExpectCleared(fromFile);
  }

  CAlphaImage image;
  Preload(image);
  EXPECT_EQ(image.LoadTgaMemory(nullptr, 10), E_FAIL);
  ExpectCleared(image);
}

TEST(AlphaImageTga, LoadFileChoosesTheReaderByName) {
  InstallFixture("pattern32_tl.tga", u"\\images\\pattern.tga");
  InstallFixture("pattern.png", u"\\images\\pattern.png");
  // A copy of the TGA under another name is not read as TGA.
  InstallFixture("pattern32_tl.tga", u"\\images\\pattern.tgax");

  CAlphaImage image;
  Preload(image);
  EXPECT_EQ(image.LoadFile(u"\\a.b"), E_FAIL);  // four characters
  ExpectCleared(image);
  EXPECT_EQ(image.LoadFile(nullptr), E_FAIL);
  EXPECT_EQ(image.LoadFile(u"\\images\\missing.tga"), E_FAIL);
  ExpectCleared(image);

  // Without an imaging factory only TGA files load.
  ASSERT_EQ(GetImagingFactory(), nullptr);
  EXPECT_EQ(image.LoadFile(u"\\images\\pattern.png"), E_FAIL);
  ExpectCleared(image);
  EXPECT_EQ(image.LoadFile(u"\\images\\pattern.tga"), S_OK);
  EXPECT_EQ(image.m_Source, CAlphaImage::kSourceTga);

  InitImagingFactory();
  ASSERT_NE(GetImagingFactory(), nullptr);
  EXPECT_EQ(image.LoadFile(u"\\images\\pattern.png"), S_OK);
  EXPECT_EQ(image.m_Source, CAlphaImage::kSourceImagingFile);
  ExpectPattern(image, true, "png through the factory");
  // The factory does not read TGA.
  EXPECT_EQ(image.LoadFile(u"\\images\\pattern.tgax"), E_FAIL);
  ExpectCleared(image);
  ReleaseImagingFactory();
  EXPECT_EQ(GetImagingFactory(), nullptr);
}
