// Styled text as drawn pixels, with DejaVu Sans from a fixed file: where the shadow and glow
// land around the letters, that a shortened text stays inside its rectangle and that the
// theme colour is the one drawn.
#include <gtest/gtest.h>

#include "core/drawing/FontHolder.h"
#include "core/drawing/StyledText.h"
#include "core/tests/support/fonts_testutil.h"

namespace {

using drawtest::Dib;
using drawtest::Find;
using drawtest::Ink;
using drawtest::Near;

int Luminance(uint32_t p) {
  return (drawtest::Red(p) * 30 + drawtest::Green(p) * 59 + drawtest::Blue(p) * 11) / 100;
}

class StyledTextPixels : public testing::Test {
 protected:
  void SetUp() override { drawtest::InstallTestFont(); }

  // Draws into a fresh picture with a font of the point size.
  void Draw(Dib& dib, const RECT& rect, const char16_t* text, const SkinTextStyle& style,
            UINT format, bool selected = false, float points = 9) {
    ASSERT_TRUE(dib.ok());
    CFontHolder font(dib.dc(), points, FW_BOLD, nullptr, 0, false, false);
    SetBkMode(dib.dc(), TRANSPARENT);
    DrawTextWithEllipsis(dib.dc(), &rect, text, &style, format, selected);
  }
};

TEST_F(StyledTextPixels, PlainTextSitsInItsRectangle) {
  drawtest::SetScreenDpi(96);
  Dib dib(200, 50, RGB(255, 255, 255));
  SkinTextStyle style;
  RECT rect = {10, 10, 190, 40};
  Draw(dib, rect, u"Nimbova", style, DT_LEFT | DT_SINGLELINE);
  Ink ink = Find(dib, [](uint32_t p) { return Luminance(p) < 128; });
  ASSERT_GT(ink.count, 60);
  SIZE size = {};
  {
    CFontHolder font(dib.dc(), 9, FW_BOLD, nullptr, 0, false, false);
    GetTextExtentPoint32(dib.dc(), u"Nimbova", 7, &size);
  }
  EXPECT_GE(ink.box.left, 10);
  EXPECT_LE(ink.box.left, 12);
  EXPECT_NEAR(ink.box.right - ink.box.left, size.cx, 2);
  EXPECT_GE(ink.box.top, 10);
  EXPECT_LE(ink.box.bottom, 10 + size.cy);
  // Black text: nothing coloured.
  EXPECT_EQ(Find(dib, [](uint32_t p) {
              return drawtest::Red(p) != drawtest::Green(p) || drawtest::Green(p) != drawtest::Blue(p);
            }).count,
            0);
}

TEST_F(StyledTextPixels, ShadowFallsOneScaledPixelRightAndDown) {
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    drawtest::SetScreenDpi(dpi);
    const int offset = dpi / 96;
    Dib dib(200, 60, RGB(255, 255, 255));
    SkinTextStyle style;
    style.shadow = true;
    style.glowColour = RGB(255, 0, 0);
    RECT rect = {10, 10, 190, 55};
    Draw(dib, rect, u"HHH", style, DT_LEFT | DT_SINGLELINE);
    Ink black = Find(dib, Near(drawtest::Pixel(0, 0, 0), 40));
    Ink red = Find(dib, Near(drawtest::Pixel(255, 0, 0), 40));
    ASSERT_GT(black.count, 20);
    ASSERT_GT(red.count, 5);
    // The shadow shows only where the letters do not cover it: at their right and bottom.
    EXPECT_EQ(red.box.right - black.box.right, offset);
    EXPECT_EQ(red.box.bottom - black.box.bottom, offset);
    EXPECT_GT(red.box.left, black.box.left);
    EXPECT_GT(red.box.top, black.box.top);
  }
}

TEST_F(StyledTextPixels, GlowSurroundsTheLettersByItsExpand) {
  drawtest::SetScreenDpi(96);
  Dib dib(200, 60, RGB(128, 128, 128));
  SkinTextStyle style;
  style.glow = true;
  style.glowExpand = 2;
  style.textColour = RGB(255, 255, 255);  // the glow is its inverse: black
  RECT rect = {20, 15, 190, 55};
  Draw(dib, rect, u"HIH", style, DT_LEFT | DT_SINGLELINE, false, 16);
  Ink white = Find(dib, [](uint32_t p) { return Luminance(p) > 215; });
  Ink dark = Find(dib, [](uint32_t p) { return Luminance(p) < 40; });
  ASSERT_GT(white.count, 20);
  ASSERT_GT(dark.count, white.count);
  // Antialiased edges blur the boxes by a pixel.
  EXPECT_NEAR(white.box.left - dark.box.left, 2, 1);
  EXPECT_NEAR(dark.box.right - white.box.right, 2, 1);
  EXPECT_NEAR(white.box.top - dark.box.top, 2, 1);
  EXPECT_NEAR(dark.box.bottom - white.box.bottom, 2, 1);

  // Against expand 1, a pixel more glow on every side (two where the copies' soft edges add
  // up); the letters stay.
  Dib narrow(200, 60, RGB(128, 128, 128));
  style.glowExpand = 1;
  Draw(narrow, rect, u"HIH", style, DT_LEFT | DT_SINGLELINE, false, 16);
  Ink white1 = Find(narrow, [](uint32_t p) { return Luminance(p) > 215; });
  Ink dark1 = Find(narrow, [](uint32_t p) { return Luminance(p) < 40; });
  EXPECT_EQ(white1.box.left, white.box.left);
  EXPECT_EQ(white1.box.right, white.box.right);
  EXPECT_NEAR(dark1.box.left - dark.box.left, 1.5, 0.5);
  EXPECT_NEAR(dark.box.right - dark1.box.right, 1.5, 0.5);
  EXPECT_NEAR(dark1.box.top - dark.box.top, 1.5, 0.5);
  EXPECT_NEAR(dark.box.bottom - dark1.box.bottom, 1.5, 0.5);
  EXPECT_LT(dark1.count, dark.count);
}

TEST_F(StyledTextPixels, ShortenedTextStaysInsideItsRectangle) {
  drawtest::SetScreenDpi(96);
  SkinTextStyle style;
  RECT rect = {5, 5, 60, 40};
  const char16_t* text = u"Partly cloudy with a chance of rain";
  // Unclipped and unshortened the text runs far beyond the rectangle.
  Dib whole(300, 50, RGB(255, 255, 255));
  Draw(whole, rect, text, style, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  Ink long_ = Find(whole, [](uint32_t p) { return Luminance(p) < 128; });
  EXPECT_GT(long_.box.right, 150);

  Dib shortened(300, 50, RGB(255, 255, 255));
  Draw(shortened, rect, text, style, DT_LEFT | DT_SINGLELINE | DT_NOCLIP | DT_NV_SHORTEN_TO_FIT);
  Ink ink = Find(shortened, [](uint32_t p) { return Luminance(p) < 128; });
  ASSERT_GT(ink.count, 20);
  EXPECT_LE(ink.box.right, rect.right);
  EXPECT_GE(ink.box.right, rect.right - 12);  // it uses the room it has

  // With a glow the glow must fit as well.
  Dib glowing(300, 50, RGB(128, 128, 128));
  style.glow = true;
  style.glowExpand = 2;
  style.textColour = RGB(255, 255, 255);
  Draw(glowing, rect, text, style, DT_LEFT | DT_SINGLELINE | DT_NOCLIP | DT_NV_SHORTEN_TO_FIT);
  Ink dark = Find(glowing, [](uint32_t p) { return Luminance(p) < 40; });
  EXPECT_LE(dark.box.right, rect.right + 2);
}

TEST_F(StyledTextPixels, ThemeColourIsTheSkinsTodayColour) {
  drawtest::SetScreenDpi(96);
  SetSkinTodayTextColour(RGB(0, 160, 0));
  SetSkinHighlightTextColour(RGB(0, 0, 200));
  SkinTextStyle style;
  style.themeColour = true;
  style.textColour = RGB(255, 0, 0);  // not used
  RECT rect = {5, 5, 150, 40};
  Dib normal(160, 45, RGB(255, 255, 255));
  Draw(normal, rect, u"HHHH", style, DT_LEFT | DT_SINGLELINE, false, 16);
  EXPECT_GT(Find(normal, Near(drawtest::Pixel(0, 160, 0), 30)).count, 20);
  EXPECT_EQ(Find(normal, Near(drawtest::Pixel(255, 0, 0), 60)).count, 0);

  Dib selected(160, 45, RGB(255, 255, 255));
  Draw(selected, rect, u"HHHH", style, DT_LEFT | DT_SINGLELINE, true, 16);
  EXPECT_GT(Find(selected, Near(drawtest::Pixel(0, 0, 200), 30)).count, 20);
  EXPECT_EQ(Find(selected, Near(drawtest::Pixel(0, 160, 0), 60)).count, 0);
}

}  // namespace
