// Drawing planar images and translucent shapes through a 24-bit copy of the screen area, checked
// pixel by pixel against the rounding the platform also blends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/support/alphaimage_testutil.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/MyHdc.h"

using namespace imgtest;

namespace {

// A 1-row image of the given pixels (red, green, blue, alpha).
void MakeRow(CAlphaImage& image, const std::vector<Rgba>& pixels) {
  // Each pixel goes in as blue, green, red, alpha, the order in which the TGA reader takes 32-bit
  // data. With a single row the origin bit 0x20 has no effect on the result.
  std::vector<uint8_t> data;
  for (const Rgba& p : pixels)
    data.insert(data.end(), {(uint8_t)p.b, (uint8_t)p.g, (uint8_t)p.r, (uint8_t)p.a});
  std::string tga = Tga(2, (int)pixels.size(), 1, 32, 0x20, data);
  // ASSERT_EQ only leaves this helper, not the test that called it. After a failed load the test
  // runs on, and its later checks fail as well.
  ASSERT_EQ(image.LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
}

void LoadPattern(CAlphaImage& image) {
  std::string tga = ReadHostBytes(Fixture("pattern32_tl.tga"));
  ASSERT_EQ(image.LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
}

// The pixel that the canvas should hold once source is laid over background. The one alpha of the
// source weighs all three channels.
COLORREF Expected(Rgba source, COLORREF background) {
  return RGB(Mixed(source.r, GetRValue(background), source.a),
             Mixed(source.g, GetGValue(background), source.a),
             Mixed(source.b, GetBValue(background), source.a));
}

}  // namespace

TEST(AlphaImageDraw, BlendChannelsRounding) {
  struct Case {
    int source, dest, alpha;
  };
  // The ends 0 and 255 must give back dest and source exactly. {255, 255, 77} checks that mixing
  // equal values does not drift: t = 65153, t >> 8 = 254, and 65407 >> 8 = 255.
  const Case cases[] = {{200, 10, 0},   {200, 10, 255}, {200, 0, 128}, {255, 0, 128},
                        {1, 254, 1},    {77, 130, 200}, {0, 255, 254}, {255, 255, 77}};
  for (const Case& c : cases) {
    BYTE r, g, b;
    BlendChannels((BYTE)c.source, 0, 255, (BYTE)c.dest, 0, 255, (BYTE)c.alpha, &r, &g, &b);
    // Adding t >> 8 before the last shift turns a division by 256 into a rounded division by 255.
    // For 1 over 254 at alpha 1, t = 64645, t >> 8 = 252, and 64897 >> 8 = 253.
    int t = c.dest * (255 - c.alpha) + c.source * c.alpha + 128;
    EXPECT_EQ(r, (t + (t >> 8)) >> 8) << c.source << " over " << c.dest << " at " << c.alpha;
    // Green mixes 0 with 0 and blue 255 with 255, so they must hold at every alpha. A mix-up of
    // channels would show here.
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255);
  }
  BYTE r, g, b;
  BlendChannels(200, 0, 0, 10, 0, 0, 0, &r, &g, &b);
  EXPECT_EQ(r, 10);
  BlendChannels(200, 0, 0, 10, 0, 0, 255, &r, &g, &b);
  EXPECT_EQ(r, 200);
  // 128 over black: (s x 128 + 128 + ((s x 128 + 128) >> 8)) >> 8.
  BlendChannels(255, 0, 0, 0, 0, 0, 128, &r, &g, &b);
  EXPECT_EQ(r, (255 * 128 + 128 + ((255 * 128 + 128) >> 8)) >> 8);
}

TEST(AlphaImageDraw, AlphaZeroKeepsFullCopiesOthersMix) {
  // Three different channel values, so that swapped red and blue cannot pass unnoticed.
  const COLORREF background = RGB(40, 90, 160);
  Canvas canvas(8, 4, background);
  CAlphaImage image;
  std::vector<Rgba> row = {{250, 20, 30, 0}, {250, 20, 30, 255}, {250, 20, 30, 128},
                           {9, 200, 99, 1},  {9, 200, 99, 254},  {128, 128, 128, 77}};
  MakeRow(image, row);
  // The size -1, -1 stands for the image's own size: the six pixels land on x = 1 to 6, and x = 7
  // must stay background.
  ASSERT_TRUE(image.Draw(canvas.dc(), 1, 2, -1, -1));
  EXPECT_EQ(canvas.At(1, 2), background);
  EXPECT_EQ(canvas.At(2, 2), RGB(250, 20, 30));
  // Starts at 2 because the fully transparent and the fully opaque pixel were compared with plain
  // colours above.
  for (int i = 2; i < (int)row.size(); ++i) {
    EXPECT_EQ(canvas.At(1 + i, 2), Expected(row[i], background)) << i;
  }
  // Nothing around the image changed.
  EXPECT_EQ(canvas.At(0, 2), background);
  EXPECT_EQ(canvas.At(7, 2), background);
  EXPECT_EQ(canvas.At(3, 1), background);
  EXPECT_EQ(canvas.At(3, 3), background);

  // Alpha 128 over black: (s x 128 + 128 + ((s x 128 + 128) >> 8)) >> 8.
  Canvas black(2, 1, RGB(0, 0, 0));
  MakeRow(image, {{200, 100, 3, 128}});
  ASSERT_TRUE(image.Draw(black.dc(), 0, 0));
  // 200 gives 100 and 100 gives 50. The 3 shows the rounding: 3 x 128 + 128 = 512, and (512 + 2)
  // >> 8 = 2, where plain truncation of 1.5 would give 1.
  auto half = [](int s) { return (s * 128 + 128 + ((s * 128 + 128) >> 8)) >> 8; };
  EXPECT_EQ(black.At(0, 0), RGB(half(200), half(100), half(3)));
}

TEST(AlphaImageDraw, PatternOverAColourAndPartlyOutsideTheDc) {
  const COLORREF background = RGB(255, 255, 255);
  Canvas canvas(9, 6, background);
  CAlphaImage image;
  LoadPattern(image);
  ASSERT_TRUE(image.Draw(canvas.dc(), 2, 1));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(canvas.At(2 + x, 1 + y), Expected(PatternPixel(x, y), background)) << x << "," << y;

  // Hanging over the top-left and bottom-right corners: what lies inside is drawn.
  canvas.Fill(background);
  // Canvas pixel (0, 0) is image pixel (0 + 3, 0 + 2), so only the last two pixels of the bottom
  // row are in view.
  ASSERT_TRUE(image.Draw(canvas.dc(), -3, -2));
  EXPECT_EQ(canvas.At(0, 0), Expected(PatternPixel(3, 2), background));
  EXPECT_EQ(canvas.At(1, 0), Expected(PatternPixel(4, 2), background));
  EXPECT_EQ(canvas.At(2, 0), background);
  canvas.Fill(background);
  // On the 9 x 6 canvas only columns 7 and 8 of row 5 are left, which take the first two pixels of
  // the top row.
  ASSERT_TRUE(image.Draw(canvas.dc(), 7, 5));
  EXPECT_EQ(canvas.At(7, 5), Expected(PatternPixel(0, 0), background));
  EXPECT_EQ(canvas.At(8, 5), Expected(PatternPixel(1, 0), background));
}

TEST(AlphaImageDraw, OtherSizesRepeatThePicture) {
  const COLORREF background = RGB(0, 0, 0);
  Canvas canvas(12, 8, background);
  CAlphaImage image;
  LoadPattern(image);
  // 11 x 7 is no multiple of 5 x 3, so the last column and row are cut tiles: c = 10 shows image
  // column 0 and r = 6 shows image row 0.
  ASSERT_TRUE(image.Draw(canvas.dc(), 1, 1, 11, 7));
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 11; ++c)
      EXPECT_EQ(canvas.At(1 + c, 1 + r), Expected(PatternPixel(c % 5, r % 3), background))
          << c << "," << r;
  EXPECT_EQ(canvas.At(0, 0), background);
}

TEST(AlphaImageDraw, EmptyImagesAndSizesDrawNothing) {
  Canvas canvas(4, 4, RGB(1, 2, 3));
  std::vector<COLORREF> before = canvas.All();
  CAlphaImage image;
  EXPECT_FALSE(image.Draw(canvas.dc(), 0, 0));
  LoadPattern(image);
  // A width of 0 is refused; unlike -1 it does not stand for the image's own size.
  EXPECT_FALSE(image.Draw(canvas.dc(), 0, 0, 0, 3));
  EXPECT_FALSE(image.DrawTiled(canvas.dc(), 0, 0, 5, -2));
  EXPECT_FALSE(image.Draw(nullptr, 0, 0));
  EXPECT_EQ(canvas.All(), before);
}

TEST(AlphaImageDraw, DibSectionRoundsRowsToFourPixels) {
  CDibSection dib;
  // m_Width keeps the size asked for, while m_Stride counts pixels, not bytes. At 24 bits, 8
  // pixels take 24 bytes, a multiple of four, so the rows need no padding bytes.
  ASSERT_TRUE(dib.Create(5, 3));
  EXPECT_EQ(dib.m_Width, 5);
  EXPECT_EQ(dib.m_Stride, 8);
  EXPECT_EQ(dib.m_Height, 3);
  BITMAP info = {};
  ASSERT_NE(GetObjectW(dib.m_Bitmap, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // A refused size also gives up the bitmap of the earlier call. The copy below therefore starts
  // without one and takes its 5 x 3 size from the rectangle.
  EXPECT_FALSE(dib.Create(0, 3));
  EXPECT_EQ(dib.m_Bitmap, nullptr);

  // A copy of a DC area comes back where it is put.
  Canvas source(6, 6, RGB(0, 0, 0));
  SetPixel(source.dc(), 2, 3, RGB(10, 20, 30));
  ASSERT_TRUE(dib.CopyFromDc(source.dc(), RECT{1, 1, 6, 4}));
  // Coordinates count from the rectangle's corner: source (2, 3) less (1, 1) is (1, 2).
  EXPECT_EQ(dib.Pixel(1, 2)[0], 30);  // blue, green, red
  EXPECT_EQ(dib.Pixel(1, 2)[2], 10);
  Canvas target(6, 6, RGB(255, 255, 255));
  EXPECT_TRUE(dib.CopyToDc(target.dc(), 0, 0));
  EXPECT_EQ(target.At(1, 2), RGB(10, 20, 30));
  EXPECT_EQ(target.At(5, 0), RGB(255, 255, 255));  // beyond the unrounded width
}

TEST(AlphaImageDraw, TranslucentRectangle) {
  const COLORREF background = RGB(20, 40, 220);
  Canvas canvas(6, 6, background);
  // One differing pixel inside the area shows that each pixel is mixed with what lies under it,
  // not with one common background.
  SetPixel(canvas.dc(), 2, 2, RGB(255, 255, 255));
  // The last two numbers before the colour are width and height, not a corner: x = 1 to 3 and y =
  // 1 to 2 are covered.
  ASSERT_TRUE(AlphaFillRect(canvas.dc(), 1, 1, 3, 2, RGB(200, 100, 0), 90));
  EXPECT_EQ(canvas.At(1, 1), Expected({200, 100, 0, 90}, background));
  EXPECT_EQ(canvas.At(3, 2), Expected({200, 100, 0, 90}, background));
  EXPECT_EQ(canvas.At(2, 2), Expected({200, 100, 0, 90}, RGB(255, 255, 255)));
  EXPECT_EQ(canvas.At(4, 1), background);
  EXPECT_EQ(canvas.At(1, 3), background);
  EXPECT_EQ(canvas.At(0, 0), background);

  EXPECT_FALSE(AlphaFillRect(canvas.dc(), 0, 0, 0, 4, RGB(1, 1, 1), 255));
  EXPECT_FALSE(AlphaFillRect(canvas.dc(), 0, 0, 4, -1, RGB(1, 1, 1), 255));
}

TEST(AlphaImageDraw, TranslucentEllipse) {
  // Opaque red over a pattern: red inside, the four corners unchanged.
  Canvas canvas(12, 10, RGB(0, 120, 0));
  // An odd colour in one corner shows that pixels outside the ellipse keep their own value, not
  // just the general background.
  SetPixel(canvas.dc(), 0, 0, RGB(9, 9, 9));
  ASSERT_TRUE(AlphaFillEllipse(canvas.dc(), 0, 0, 12, 10, RGB(255, 0, 0), 255));
  EXPECT_EQ(canvas.At(6, 5), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(0, 5), RGB(255, 0, 0));  // the outline is part of the ellipse
  EXPECT_EQ(canvas.At(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(canvas.At(11, 0), RGB(0, 120, 0));
  EXPECT_EQ(canvas.At(0, 9), RGB(0, 120, 0));
  EXPECT_EQ(canvas.At(11, 9), RGB(0, 120, 0));

  // White is drawn too (the shape is then found against black), and mixed at the opacity.
  const COLORREF background = RGB(0, 0, 200);
  Canvas blue(12, 10, background);
  // The box covers x = 1 to 10 and y = 1 to 8, so (1, 1) is its corner outside the curve and (0,
  // 5) lies just left of it.
  ASSERT_TRUE(AlphaFillEllipse(blue.dc(), 1, 1, 10, 8, RGB(255, 255, 255), 100));
  EXPECT_EQ(blue.At(6, 5), Expected({255, 255, 255, 100}, background));
  EXPECT_EQ(blue.At(1, 1), background);
  EXPECT_EQ(blue.At(0, 5), background);

  EXPECT_FALSE(AlphaFillEllipse(blue.dc(), 0, 0, 0, 5, RGB(255, 0, 0), 255));
  EXPECT_FALSE(AlphaFillEllipse(blue.dc(), 0, 0, 5, 0, RGB(255, 0, 0), 255));
}

TEST(AlphaImageDraw, ImageFilesStraightIntoADcAndIntoAMemoryDc) {
  InstallFixture("pattern.png", u"\\images\\pattern.png");
  const COLORREF background = RGB(255, 255, 255);
  Canvas canvas(8, 6, background);
  CAlphaImage holder;
  // The holder starts with a picture, so that the failing call below has something to empty.
  LoadPattern(holder);

  // Without a factory, or with a short path, nothing is drawn; the holder is emptied.
  EXPECT_EQ(DrawImageFile(&holder, u"\\images\\pattern.png", canvas.dc(), 1, 1), E_FAIL);
  EXPECT_EQ(holder.m_Alpha, nullptr);
  EXPECT_EQ(LoadImageFileToHdc(&holder, canvas.dc(), u"\\images\\pattern.png"), nullptr);
  InitImagingFactory();
  EXPECT_EQ(DrawImageFile(&holder, u"\\a.b", canvas.dc(), 1, 1), E_FAIL);
  EXPECT_EQ(DrawImageFile(&holder, u"\\images\\missing.png", canvas.dc(), 1, 1), E_FAIL);

  ASSERT_EQ(DrawImageFile(&holder, u"\\images\\pattern.png", canvas.dc(), 2, 1), S_OK);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      COLORREF want = Expected(PatternPixel(x, y), background);
      COLORREF got = canvas.At(2 + x, 1 + y);
      // Drawing a file needs the imaging factory, and a difference of one per channel is allowed
      // here, while Draw() is compared exactly.
      EXPECT_NEAR(GetRValue(got), GetRValue(want), 1) << x << "," << y;
      EXPECT_NEAR(GetGValue(got), GetGValue(want), 1) << x << "," << y;
      EXPECT_NEAR(GetBValue(got), GetBValue(want), 1) << x << "," << y;
    }
  }
  EXPECT_EQ(canvas.At(1, 1), background);
  EXPECT_EQ(canvas.At(7, 1), background);

  // On success the caller owns the returned object and must delete it. It has the size of the
  // picture, not of the canvas.
  TMyHdc* memory = LoadImageFileToHdc(&holder, canvas.dc(), u"\\images\\pattern.png");
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->GetWidth(), 5);
  EXPECT_EQ(memory->GetHeight(), 3);
  // The fully opaque pixel (4, 2) shows as it is.
  EXPECT_EQ(GetPixel(memory->GetDC(), 4, 2) & 0xFFFFFF, RGB(170, 140, 80));
  delete memory;
  EXPECT_EQ(LoadImageFileToHdc(&holder, canvas.dc(), u"\\images\\missing.png"), nullptr);
  EXPECT_EQ(LoadImageFileToHdc(&holder, canvas.dc(), u"\\x"), nullptr);
  // The factory is shared by the whole program, and tests that expect failure without one, like
  // the start of this test, rely on its being released.
  ReleaseImagingFactory();
}
