// Geometry, alignment, colour and text-style lines of skin objects, with a fixed screen DPI:
// scaled values, percentages and edge-relative values, image names refused as geometry, the
// alignment letters in order, the colour words, and the style line's fields and size factor.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/ScreenDpi.h"
#include "platform/draw/gdi.h"
#include "skin/geometry/SkinBoxes.h"
#include "skin/geometry/SkinColour.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/geometry/SkinScale.h"
#include "skin/geometry/SkinTextStyleLine.h"

namespace {

void SetDpi(int dpi) {
  ScreenDpi().x = dpi;
  ScreenDpi().y = dpi;
  ScreenDpi().base = 96;
  ScreenDpi().highRes = dpi > 139;
}

SkinReference Reference(int width, int height, bool hiRes = false, bool hiDpi = false) {
  SkinReference reference;
  reference.rect = RECT{0, 0, 240, 320};
  reference.hiRes = hiRes;
  reference.hiDpi = hiDpi;
  reference.width = width;
  reference.height = height;
  return reference;
}

}  // namespace

TEST(SkinGeometry, ValuesScaleWithTheScreenAndTheSkinsOwnResolution) {
  struct Case {
    int dpi;
    bool hiRes, hiDpi;
    int value, expected;
  } cases[] = {
      {192, true, false, 10, 20},  {192, true, false, -10, -20}, {192, true, true, 10, 10},
      {96, false, false, 10, 10},  {128, false, true, 20, 15},   {128, false, false, 20, 20},
  };
  for (const Case& c : cases) {
    SetDpi(c.dpi);
    EXPECT_EQ(ScaleSkinX(c.value, c.hiRes, c.hiDpi), c.expected) << c.dpi << " " << c.value;
    EXPECT_EQ(ScaleSkinY(c.value, c.hiRes, c.hiDpi), c.expected) << c.dpi << " " << c.value;
  }
}

TEST(SkinGeometry, PercentagesLettersAndEdgeDistances) {
  SetDpi(96);
  struct Case {
    const char16_t* text;
    bool horizontal;
    int expected;
  } cases[] = {
      {u"50%-10", true, 110}, {u"50%+10", true, 130}, {u"W-20", true, 220}, {u"W", true, 240},
      {u"w", true, 240},      {u"25%", true, 60},     {u"H-0", false, 400}, {u"H", false, 400},
      {u"h-25", false, 375},  {u"17", true, 17},      {u"-4px", false, -4}, {u"50%", false, 200},
  };
  SkinReference reference = Reference(240, 400);
  for (const Case& c : cases) {
    int value = -1;
    bool read = c.horizontal ? ParseSkinX(c.text, value, reference) : ParseSkinY(c.text, value, reference);
    EXPECT_TRUE(read) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(value, c.expected);
  }
  for (const char16_t* bad : {u"x", u"", u"abc"}) {
    int value = 0;
    EXPECT_FALSE(ParseSkinX(bad, value, reference));
  }
}

TEST(SkinGeometry, WithoutAReferenceSizeTheRectangleIsMeasuredAndNoted) {
  SetDpi(96);
  bool heightUsed = false;
  SkinReference reference = Reference(0, 0);
  reference.rectHeightUsed = &heightUsed;
  int value = 0;
  ASSERT_TRUE(ParseSkinX(u"W-40", value, reference));
  EXPECT_EQ(value, 200);
  EXPECT_FALSE(heightUsed);
  ASSERT_TRUE(ParseSkinY(u"50%", value, reference));
  EXPECT_EQ(value, 160);
  EXPECT_TRUE(heightUsed);
}

TEST(SkinGeometry, GeometryLinesReadFieldByFieldAndStopAtTheFirstBadOne) {
  SetDpi(192);
  SkinReference reference = Reference(480, 640, true, false);
  int x = -1, y = -1, width = -1, height = -1;
  UINT alignment = 0;
  std::u16string line = u"10, 20, W-20,  30, CV";
  ASSERT_TRUE(ParseObjectGeometry(&line, reference, &x, &y, &width, &height, &alignment));
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(width, 440);
  EXPECT_EQ(height, 60);
  EXPECT_EQ(alignment, static_cast<UINT>(DT_NOPREFIX | DT_CENTER | DT_VCENTER | DT_SINGLELINE));

  x = y = width = height = -1;
  line = u"5,6,zz,8";
  EXPECT_FALSE(ParseObjectGeometry(&line, reference, &x, &y, &width, &height, nullptr));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);

  line = u"sun.png";
  EXPECT_FALSE(ParseObjectGeometry(&line, reference, &x, &y, &width, &height, nullptr));
  line = u"SUN.Tga";
  EXPECT_FALSE(ParseObjectGeometry(&line, reference, &x, &y, &width, &height, nullptr));
  EXPECT_TRUE(ParseObjectGeometry(nullptr, reference, &x, &y, &width, &height, nullptr));
}

TEST(SkinGeometry, AlignmentLettersApplyInOrder) {
  struct Case {
    const char16_t* letters;
    UINT expected;
  } cases[] = {
      {u"", DT_NOPREFIX},
      {u"RL", DT_NOPREFIX},
      {u"lc", DT_NOPREFIX | DT_CENTER},
      {u"CR", DT_NOPREFIX | DT_RIGHT},
      {u"BV", DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE},
      {u"WB", DT_NOPREFIX | DT_WORDBREAK | DT_BOTTOM | DT_SINGLELINE},
      {u"BT", DT_NOPREFIX | DT_SINGLELINE},
      {u"E", DT_NOPREFIX | SkinAlignShortenToFit},
  };
  for (const Case& c : cases) {
    std::u16string letters = c.letters;
    EXPECT_EQ(ParseTextAlignment(&letters), c.expected);
  }
  EXPECT_EQ(ParseTextAlignment(nullptr), static_cast<UINT>(DT_NOPREFIX));
}

TEST(SkinGeometry, ColourWords) {
  struct Case {
    const char16_t* text;
    bool valid;
    COLORREF colour;
    bool system;
  } cases[] = {
      {u"0-0-255", true, RGB(0, 0, 255), false},
      {u"12-34-56", true, RGB(12, 34, 56), false},
      {u"TODAY", true, RGB(128, 128, 128), true},
      {u"HIGHLIGHTTEXT", true, RGB(192, 192, 255), false},
      {u"HIGHLIGHTEXT", true, RGB(192, 192, 255), false},
      {u"HIGHLIGHT", true, RGB(192, 192, 192), false},
      {u"12-34", false, 0, false},
      {u"today", false, 0, false},
  };
  for (const Case& c : cases) {
    COLORREF colour = 1;
    bool system = true;
    EXPECT_EQ(ParseSkinColor(c.text, colour, system), c.valid);
    if (c.valid) {
      EXPECT_EQ(colour, c.colour);
      EXPECT_EQ(system, c.system);
    }
  }
}

TEST(SkinGeometry, TextStyleLines) {
  SetDpi(96);
  SkinTextStyle style;
  std::u16string line = u"Tahoma, 10, BOLD, 0-0-255";
  ASSERT_TRUE(ParseTextStyle(&line, &style));
  EXPECT_EQ(style.face, u"Tahoma");
  EXPECT_FLOAT_EQ(style.size, 6.4f);
  EXPECT_EQ(style.weight, 700);
  EXPECT_EQ(style.textColour, RGB(0, 0, 255));

  line = u"Tahoma, 1, NORMAL, 0-0-0";
  ASSERT_TRUE(ParseTextStyle(&line, &style));
  EXPECT_FLOAT_EQ(style.size, 8.0f);

  line = u"Tahoma, 10, BOLD";
  EXPECT_FALSE(ParseTextStyle(&line, &style));

  // A colour with commas takes three tokens; the angle is the token after them.
  line = u"Verdana, 12, UPPER ITALIC UNDERLINE SHADOW GLOW-255-255-0 GLOWEXPAND-3, 10,20,30, 90";
  ASSERT_TRUE(ParseTextStyle(&line, &style));
  EXPECT_EQ(style.textColour, RGB(10, 20, 30));
  EXPECT_EQ(style.angle, 90);
  EXPECT_TRUE(style.upperCase && style.italic && style.underline && style.shadow && style.glow);
  EXPECT_EQ(style.glowColour, RGB(255, 255, 0));
  EXPECT_EQ(style.glowExpand, 3);

  line = u"Tahoma, 8, NORMAL, TODAY";
  ASSERT_TRUE(ParseTextStyle(&line, &style));
  EXPECT_TRUE(style.themeColour);

  // On the 120-140 DPI screens sizes shrink more.
  SetDpi(131);
  line = u"Tahoma, 10, NORMAL, 0-0-0";
  ASSERT_TRUE(ParseTextStyle(&line, &style));
  EXPECT_FLOAT_EQ(style.size, 5.5f);
  EXPECT_FALSE(ParseTextStyle(nullptr, &style));
}

TEST(SkinGeometry, SquaresAlignInTheirBox) {
  struct Case {
    int boxWidth, boxHeight;
    UINT flags;
    RECT expected;
  } cases[] = {
      {100, 50, 0, {10, 20, 26, 36}},  {100, 50, 2, {94, 20, 110, 36}},
      {100, 50, 1, {52, 20, 68, 36}},  {100, 50, 8, {10, 54, 26, 70}},
      {100, 50, 4 | 1, {52, 37, 68, 53}}, {1, 1, 2 | 8, {3, 20, 19, 36}},
  };
  for (const Case& c : cases) {
    RECT rect{3, 4, 5, 6};
    AlignRectInBox(10, 20, c.boxWidth, c.boxHeight, 16, c.flags, &rect);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
  }
}

// A value beyond the range was once cut down to it and the skin drawn with it; a value as large
// as an int overflowed the sums made of it. Now such a value is no value, and the reading is told
// where it stood, so that the skin is refused with its file and line named.
TEST(SkinGeometry, ValuesBeyondTheRangeAreRefusedAndTheReadingToldWhere) {
  SetDpi(96);
  constexpr int kMost = kLargestSkinValue;
  const std::u16string file = u"\\Skins\\huge.nvc";
  struct Case {
    const char16_t* text;
    bool valid;
    int expected;  // when valid
  } cases[] = {
      {u"4096", true, kMost},           {u"-4096", true, -kMost},
      {u"W-4096", true, 240 - kMost},   {u"100%+3856", true, kMost},
      {u"4097", false, 0},              {u"-4097", false, 0},
      {u"2147483647", false, 0},        {u"-2147483648", false, 0},
      {u"4294967297", false, 0},        {u"99999999999999999999999", false, 0},
      {u"100%-2147483648", false, 0},   {u"2147483647%", false, 0},
      {u"-2147483647%", false, 0},      {u"1800%", false, 0},
      {u"W--2147483648", false, 0},     {u"W-2147483647", false, 0},
      {u"H-5000", false, 0},            {u"50%+2147483647", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    SkinSizeFault fault;
    SkinReference reference = Reference(240, 400);
    reference.fault = &fault;
    reference.file = &file;
    reference.line = 7;
    int value = 12345;
    EXPECT_EQ(ParseSkinX(c.text, value, reference), c.valid);
    EXPECT_EQ(value, c.valid ? c.expected : 12345);
    EXPECT_EQ(fault.line, c.valid ? 0 : 7);
    EXPECT_EQ(fault.file, c.valid ? u"" : file);
  }
  // The first value beyond the range is the one named; a geometry line stops at it.
  SkinSizeFault fault;
  SkinReference reference = Reference(240, 400);
  reference.fault = &fault;
  reference.file = &file;
  reference.line = 3;
  const std::u16string line = u"0,0,2147483647,2147483647";
  int x = 1, y = 1, width = 1, height = 1;
  EXPECT_FALSE(ParseObjectGeometry(&line, reference, &x, &y, &width, &height, nullptr));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(fault.line, 3);
  reference.line = 9;
  EXPECT_FALSE(ParseSkinY(u"5000", y, reference));
  EXPECT_EQ(fault.line, 3);
  // Read outside a file, a value beyond the range is refused all the same.
  EXPECT_FALSE(ParseSkinX(u"5000", x, Reference(240, 400)));

  // The "n,n,n" lines read like the skin's own patterns, without wrapping a long number.
  long long numbers[3] = {};
  EXPECT_EQ(ReadSkinIntegers(u" 60 ,0,3", numbers, 3), 1);
  EXPECT_EQ(ReadSkinIntegers(u" 60, 0,3", numbers, 3), 3);
  EXPECT_EQ(ReadSkinIntegers(u"60,-20,99999999999999999999", numbers, 3), 3);
  EXPECT_EQ(numbers[1], -20);
  EXPECT_GT(numbers[2], 1LL << 40);
  EXPECT_EQ(ReadSkinIntegers(u"x", numbers, 3), 0);

  // Font sizes past any screen are cut down; a size that is no number is the default.
  struct Size {
    const char16_t* line;
    float expected;
  } sizes[] = {
      {u"Tahoma, 1e39, NORMAL, 0-0-0", 2000.0f},
      {u"Tahoma, 99999999, NORMAL, 0-0-0", 2000.0f},
      {u"Tahoma, -1e39, NORMAL, 0-0-0", 8.0f},
  };
  for (const Size& s : sizes) {
    SkinTextStyle style;
    std::u16string text = s.line;
    ASSERT_TRUE(ParseTextStyle(&text, &style));
    EXPECT_FLOAT_EQ(style.size, s.expected) << std::string(text.begin(), text.end());
  }
  // A glow is drawn once for each pixel of its square: a few pixels wide at most.
  SkinTextStyle glow;
  std::u16string text = u"Tahoma, 10, GLOW-0-0-0 GLOWEXPAND-2147483647, 0-0-0";
  ASSERT_TRUE(ParseTextStyle(&text, &glow));
  EXPECT_EQ(glow.glowExpand, 16);
}
