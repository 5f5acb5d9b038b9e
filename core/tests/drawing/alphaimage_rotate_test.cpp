// Turning a planar image in sixtieths of a turn about its centre.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tests/support/alphaimage_testutil.h"
#include "core/drawing/AlphaImage.h"

using namespace imgtest;

namespace {

// An opaque-where-marked image of the size: every marked pixel is white and opaque, the rest
// black and transparent. Rows are strings, 'X' marking.
void Make(CAlphaImage& image, const std::vector<std::string>& rows) {
  int height = (int)rows.size();
  int width = (int)rows[0].size();
  std::vector<uint8_t> data;
  for (const std::string& row : rows) {
    for (char c : row) {
      uint8_t v = c == 'X' ? 255 : 0;
      data.insert(data.end(), {v, v, v, v});
    }
  }
  std::string tga = Tga(2, width, height, 32, 0x20, data);
  ASSERT_EQ(image.LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
}

std::vector<std::string> Picture(const CAlphaImage& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.m_Height; ++y) {
    std::string row;
    for (int x = 0; x < image.m_Width; ++x) {
      uint8_t a = image.m_Alpha[(size_t)y * image.m_Width + x];
      row += a == 255 ? 'X' : a == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<uint8_t> Planes(const CAlphaImage& image) {
  size_t n = (size_t)image.m_Width * image.m_Height;
  std::vector<uint8_t> all;
  for (const uint8_t* plane : {image.m_Red, image.m_Green, image.m_Blue, image.m_Alpha})
    all.insert(all.end(), plane, plane + n);
  return all;
}

// An upward arrow in a 7 x 7 box whose centre is (3, 3).
const std::vector<std::string> kArrowUp = {
    ".......",  //
    "...X...",  //
    "..XXX..",  //
    ".X.X.X.",  //
    "...X...",  //
    "...X...",  //
    ".......",  //
};

}  // namespace

TEST(AlphaImageRotate, StepTablesAreExactAtQuarterTurns) {
  EXPECT_EQ(CosineOfSteps(0), 1.0);
  EXPECT_EQ(CosineOfSteps(15), 0.0);
  EXPECT_EQ(CosineOfSteps(30), -1.0);
  EXPECT_EQ(CosineOfSteps(45), 0.0);
  EXPECT_EQ(SineOfSteps(0), 0.0);
  EXPECT_EQ(SineOfSteps(15), 1.0);
  EXPECT_EQ(SineOfSteps(45), -1.0);
  EXPECT_EQ(SineOfSteps(-15), -1.0);
  EXPECT_EQ(CosineOfSteps(10), 0.5);
  EXPECT_NEAR(SineOfSteps(5), 0.5, 1e-15);
  EXPECT_EQ(CosineOfSteps(-1), CosineOfSteps(59));
  EXPECT_EQ(CosineOfSteps(61), CosineOfSteps(1));
}

TEST(AlphaImageRotate, QuarterTurnsPointTheArrowClockwise) {
  CAlphaImage image;
  Make(image, kArrowUp);
  ASSERT_TRUE(image.Rotate(15));
  EXPECT_EQ(Picture(image), (std::vector<std::string>{
                                ".......",  //
                                "...X...",  //
                                "....X..",  //
                                ".XXXXX.",  //
                                "....X..",  //
                                "...X...",  //
                                ".......",  //
                            }));

  Make(image, kArrowUp);
  ASSERT_TRUE(image.Rotate(30));
  EXPECT_EQ(Picture(image), (std::vector<std::string>{
                                ".......",  //
                                "...X...",  //
                                "...X...",  //
                                ".X.X.X.",  //
                                "..XXX..",  //
                                "...X...",  //
                                ".......",  //
                            }));
}

TEST(AlphaImageRotate, NegativeAndLargeCountsWrap) {
  CAlphaImage a, b;
  Make(a, kArrowUp);
  Make(b, kArrowUp);
  ASSERT_TRUE(a.Rotate(-1));
  ASSERT_TRUE(b.Rotate(59));
  EXPECT_EQ(Planes(a), Planes(b));
  // A negative count really turns the picture (anticlockwise).
  Make(b, kArrowUp);
  EXPECT_NE(Planes(a), Planes(b));

  Make(a, kArrowUp);
  Make(b, kArrowUp);
  ASSERT_TRUE(a.Rotate(-15));
  ASSERT_TRUE(b.Rotate(105));
  EXPECT_EQ(Planes(a), Planes(b));
  EXPECT_EQ(Picture(a)[3], ".XXXXX.");
  EXPECT_EQ(Picture(a)[2], "..X....");  // the point now faces left
}

TEST(AlphaImageRotate, WholeTurnsKeepPixelsButLoseTheLastRowAndColumn) {
  for (int steps : {0, 60, -60}) {
    CAlphaImage image;
    Make(image, {"XXXX", "XXXX", "XXXX"});
    ASSERT_TRUE(image.Rotate(steps));
    EXPECT_EQ(Picture(image), (std::vector<std::string>{"XXX.", "XXX.", "...."})) << steps;
  }
}

TEST(AlphaImageRotate, PivotIsTheCentreOfAnOblongImage) {
  // 9 x 5: the centre is (4, 2). A mark right of the centre ends below it after a quarter
  // turn, and left of it after a half turn.
  CAlphaImage image;
  const std::vector<std::string> mark = {
      ".........",  //
      ".........",  //
      ".....XX..",  //
      ".........",  //
      ".........",  //
  };
  Make(image, mark);
  ASSERT_TRUE(image.Rotate(15));
  EXPECT_EQ(Picture(image), (std::vector<std::string>{
                                ".........",  //
                                ".........",  //
                                ".........",  //
                                "....X....",  //
                                "....X....",  //
                            }));
  Make(image, mark);
  ASSERT_TRUE(image.Rotate(30));
  EXPECT_EQ(Picture(image)[2], "..XX.....");
}

TEST(AlphaImageRotate, PixelsFromOutsideAreTransparentAndColoursAreSampled) {
  // A fully opaque square turned by 45 degrees: its corners come from outside the source.
  std::vector<std::string> full(9, std::string(9, 'X'));
  CAlphaImage image;
  Make(image, full);
  ASSERT_TRUE(image.Rotate(7));
  std::vector<std::string> turned = Picture(image);
  EXPECT_EQ(turned[0][0], '.');
  EXPECT_EQ(turned[0][8], '.');
  EXPECT_EQ(turned[8][0], '.');
  EXPECT_EQ(turned[8][8], '.');
  EXPECT_EQ(turned[4][4], 'X');

  // Half-way between two source columns: the weights of 128/256 each give the mean, truncated.
  std::vector<uint8_t> data = {0, 0, 100, 255, 0, 0, 201, 255, 0, 0, 0, 255,
                               0, 0, 100, 255, 0, 0, 201, 255, 0, 0, 0, 255,
                               0, 0, 100, 255, 0, 0, 201, 255, 0, 0, 0, 255};
  std::string tga = Tga(2, 3, 3, 32, 0x20, data);
  ASSERT_EQ(image.LoadTgaMemory(tga.data(), (DWORD)tga.size()), S_OK);
  EXPECT_EQ(CAlphaImage::SampleBilinear(image.m_Red, 3, 0, 0, 1, 0, 0.5, 0.0), 150);
  // Each product is truncated: 37 + 25 + 37 + 25.
  EXPECT_EQ(CAlphaImage::SampleBilinear(image.m_Red, 3, 0, 0, 1, 1, 0.25, 0.5), 124);
}
