// CFontHolder and RoundFontSize: font heights from point sizes and size classes at two screen
// resolutions, the face, escapement and quality rules, the scaled line size, and the DC's font
// being put back.
#include <gtest/gtest.h>

#include <string>

#include "core/drawing/FontHolder.h"
#include "core/tests/support/fonts_testutil.h"
#include "platform/draw/recording.h"

namespace {

std::u16string Face(const LOGFONT& lf) { return std::u16string(lf.lfFaceName); }

struct HeightCase {
  float size;
  int dpi;
  LONG height;
  BYTE quality;
  int lineSize;
};

TEST(FontHolder, HeightQualityAndLineSizeFollowTheScreen) {
  const HeightCase cases[] = {
      // Size classes: pixels at 96 DPI, scaled.
      {-8, 96, -9, DEFAULT_QUALITY, 8},     // not in the table: 9 pixels, line size 8
      {-8, 192, -18, DEFAULT_QUALITY, 16},
      {-12, 96, -13, DEFAULT_QUALITY, 8},   // line size of -12 is the default 8
      {-10, 96, -11, DEFAULT_QUALITY, 10},
      {-9, 96, -10, DEFAULT_QUALITY, 9},
      {-7, 96, -8, CLEARTYPE_QUALITY, 7},   // above -9 on a low-resolution screen
      {-7, 192, -16, DEFAULT_QUALITY, 14},
      {-6, 96, -7, CLEARTYPE_QUALITY, 6},
      {-5, 96, -6, CLEARTYPE_QUALITY, 5},
      {-5, 192, -12, DEFAULT_QUALITY, 10},
      // Points: -(DPI x size) / 72 - 0.9, truncated toward zero; line size size + 2.
      {9, 96, -12, DEFAULT_QUALITY, 11},
      {9, 192, -24, DEFAULT_QUALITY, 22},
      {6, 96, -8, CLEARTYPE_QUALITY, 8},
      {0, 96, 0, CLEARTYPE_QUALITY, 2},
      {10.5f, 96, -14, DEFAULT_QUALITY, 12},
  };
  for (const HeightCase& c : cases) {
    drawtest::SetScreenDpi(c.dpi);
    CFontHolder font(nullptr, c.size, FW_NORMAL, u"Tahoma", 0, false, false);
    SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.dpi << " DPI");
    EXPECT_EQ(font.GetLogFont().lfHeight, c.height);
    EXPECT_EQ(font.GetLogFont().lfQuality, c.quality);
    EXPECT_EQ(font.GetSize(), c.lineSize);
    EXPECT_EQ(font.GetLogFont().lfCharSet, DEFAULT_CHARSET);
    EXPECT_NE(font.GetFont(), nullptr);
  }
}

TEST(FontHolder, ClearTypeOnlyOnLowResolutionScreens) {
  // A high-resolution screen never gets ClearType, even for a tiny font.
  drawtest::SetScreenDpi(96);
  ScreenDpi().highRes = true;
  CFontHolder font(nullptr, -5, FW_NORMAL, nullptr, 0, false, false);
  EXPECT_EQ(font.GetLogFont().lfHeight, -6);
  EXPECT_EQ(font.GetLogFont().lfQuality, DEFAULT_QUALITY);
}

TEST(FontHolder, UnmeasuredScreenUsesSizesUnscaled) {
  ScreenDpi().x = ScreenDpi().y = 0;
  ScreenDpi().base = 0;
  ScreenDpi().highRes = false;
  CFontHolder points(nullptr, 9, FW_NORMAL, nullptr, 0, false, false);
  EXPECT_EQ(points.GetLogFont().lfHeight, -12);
  EXPECT_EQ(points.GetSize(), 11);
  CFontHolder sizeClass(nullptr, -7, FW_NORMAL, nullptr, 0, false, false);
  EXPECT_EQ(sizeClass.GetLogFont().lfHeight, -8);
  EXPECT_EQ(sizeClass.GetSize(), 7);
}

TEST(FontHolder, RoundFontSizeTable) {
  const struct {
    float size;
    int rounded;
  } cases[] = {{0, 2},   {9, 11},  {9.9f, 11}, {10.5f, 12}, {-10, 10}, {-9, 9}, {-7, 7},
               {-6, 6},  {-5, 5},  {-8, 8},    {-12, 8},    {-1, 8},   {-100, 8}};
  for (const auto& c : cases) EXPECT_EQ(RoundFontSize(c.size), c.rounded) << c.size;
}

TEST(FontHolder, FaceEscapementWeightAndStyle) {
  drawtest::SetScreenDpi(96);
  const struct {
    LPCWSTR face;
    std::u16string expected;
  } faces[] = {{u"X", u"Tahoma"},
               {u"", u"Tahoma"},
               {nullptr, u"Tahoma"},
               {u"DejaVu Sans", u"DejaVu Sans"},
               {u"Ab", u"Ab"},
               // Cut to the 31 characters the face field holds.
               {u"0123456789012345678901234567890123456789", u"0123456789012345678901234567890"}};
  for (const auto& f : faces) {
    CFontHolder font(nullptr, 9, FW_NORMAL, f.face, 0, false, false);
    EXPECT_EQ(Face(font.GetLogFont()), f.expected);
  }

  const struct {
    int degrees;
    LONG tenths;
  } angles[] = {{0, 0}, {-90, 2700}, {450, 900}, {90, 900}, {360, 0}, {-360, 0}, {270, 2700}};
  for (const auto& a : angles) {
    CFontHolder font(nullptr, 9, FW_NORMAL, nullptr, a.degrees, false, false);
    EXPECT_EQ(font.GetLogFont().lfEscapement, a.tenths) << a.degrees;
    EXPECT_EQ(font.GetLogFont().lfOrientation, a.tenths) << a.degrees;
  }

  CFontHolder styled(nullptr, 9, FW_BOLD, nullptr, 0, true, true);
  EXPECT_EQ(styled.GetLogFont().lfWeight, FW_BOLD);
  EXPECT_EQ(styled.GetLogFont().lfItalic, 1);
  EXPECT_EQ(styled.GetLogFont().lfUnderline, 1);

  // The font made is the LOGFONT shown.
  LOGFONT made = {};
  ASSERT_GT(GetObject(styled.GetFont(), sizeof made, &made), 0);
  EXPECT_EQ(made.lfHeight, -12);
  EXPECT_EQ(made.lfWeight, FW_BOLD);
  EXPECT_EQ(Face(made), u"Tahoma");
}

TEST(FontHolder, SelectsIntoTheDcAndPutsTheFirstFontBack) {
  drawtest::SetScreenDpi(96);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HGDIOBJ original = GetCurrentObject(dc, OBJ_FONT);
  {
    CFontHolder font(dc, 9, FW_NORMAL, nullptr, 0, false, false);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font.GetFont());
    // A second load replaces the font but keeps the first remembered one for restoring.
    font.Load(12, FW_BOLD, nullptr, 0, false, false);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font.GetFont());
    EXPECT_EQ(font.GetLogFont().lfHeight, -16);
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), original);

  CFontHolder held;
  EXPECT_EQ(held.GetSize(), 10);
  EXPECT_EQ(held.GetFont(), nullptr);
  held.Create(dc, -7, FW_NORMAL, nullptr, 0, false, false);
  HFONT made = held.GetFont();
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), made);
  held.Release();
  EXPECT_EQ(held.GetFont(), nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), original);
  // The released font is gone.
  LOGFONT gone = {};
  EXPECT_EQ(GetObject(made, sizeof gone, &gone), 0);
  DeleteDC(dc);
}

TEST(FontHolder, SelectionShowsInTheDcsRecording) {
  drawtest::SetScreenDpi(192);
  HDC dc = CreateCompatibleDC(nullptr);
  nvgdi::StartRecording(dc);
  {
    CFontHolder font(dc, -7, FW_NORMAL, nullptr, 0, false, false);
  }
  std::vector<std::string> calls = nvgdi::TakeRecording(dc);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SelectObject(font \"Tahoma\" -16 weight 400 esc 0)");
  EXPECT_EQ(calls[1].rfind("SelectObject(font", 0), 0u) << calls[1];
  DeleteDC(dc);
}

}  // namespace
