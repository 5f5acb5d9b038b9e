// The views' shared drawing helpers, read back from the pixels they leave in a memory bitmap.
#include <gtest/gtest.h>

#include <memory>

#include "console/shell/ConsoleScreen.h"
#include "console/shell/ConsoleShell.h"
#include "console/views/ConsoleViewDrawing.h"
#include "console/views/NVConsoleView.h"
#include "core/base/ProgramEnvironment.h"
#include "core/drawing/MyHdc.h"
#include "core/drawing/ScreenDpi.h"
#include "platform/draw/gdi.h"
#include "platform/testing/testing.h"

namespace {

// Runs each drawing helper on a fresh white 200 x 100 bitmap and checks single pixels, measured
// widths or the pointers handed back. The fixture first writes the test's DPI into the shared
// ScreenDpi() state, then makes the bitmap, so every expectation can be written in units of
// Scale(). The heading test also needs a view, which it puts into the global g_Shell for the
// length of one call.
constexpr COLORREF kWhite = RGB(255, 255, 255);

class ConsoleDrawing : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ScreenDpi().x = ScreenDpi().y = GetParam();
    ScreenDpi().base = 96;
    // The same limit of 139 chooses the high resolution flag here and the argument of
    // DrawHeadingBar below, so the two agree: 96 gives false, 192 true.
    ScreenDpi().highRes = GetParam() > 139;
    ASSERT_TRUE(canvas_.Init(nullptr, 200, 100, true, kWhite));
  }
  // Whole-number division: 96 gives 1 and 192 gives 2, but 144 would give 1 although it counts as
  // high resolution.
  [[nodiscard]] int Scale() const { return GetParam() / 96; }
  [[nodiscard]] COLORREF At(int x, int y) const { return GetPixel(canvas_.GetDC(), x, y); }
  TMyHdc canvas_;
};

TEST_P(ConsoleDrawing, SeparatorLineEndsAtItsRowAndIsOneScaledPixelHigh) {
  DrawSeparatorLine(canvas_.GetDC(), 50, 10, 100, RGB(0, 0, 0));
  // At 192 DPI the rows 48 and 49 are black, while 47 and 50 stay white.
  for (int y = 50 - Scale(); y < 50; ++y) EXPECT_EQ(At(60, y), RGB(0, 0, 0)) << y;
  EXPECT_EQ(At(60, 50 - Scale() - 1), kWhite);
  EXPECT_EQ(At(60, 50), kWhite);
  EXPECT_EQ(At(100, 49), kWhite) << "right edge not included";
}

TEST_P(ConsoleDrawing, ScaledRectangleIsAnOutline) {
  DrawScaledRectangle(canvas_.GetDC(), RECT{20, 20, 80, 60}, RGB(255, 0, 0));
  EXPECT_EQ(At(50, 20), RGB(255, 0, 0));
  EXPECT_EQ(At(20, 40), RGB(255, 0, 0));
  EXPECT_EQ(At(50, 40), kWhite) << "inside stays";
}

TEST_P(ConsoleDrawing, TextPanelIsFramedAndFilled) {
  TMyHdc* panel = nullptr;
  RenderTextPanel(canvas_.GetDC(), &panel, nullptr, u"EGLL 12C", true);
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(panel->GetWidth(), 4 * Scale());
  EXPECT_LE(panel->GetWidth(), 60 * Scale() + 4 * Scale());
  EXPECT_EQ(GetPixel(panel->GetDC(), 0, 0), kWhite) << "light frame";
  // Just inside the frame at the lower left. A COLORREF holds blue in its high byte, so this is
  // red 0x63, green 0xBE, blue 0xD3.
  EXPECT_EQ(GetPixel(panel->GetDC(), Scale(), panel->GetHeight() - Scale() - 1),
            (COLORREF)0xD3BE63);
  RenderTextPanel(canvas_.GetDC(), &panel, nullptr, u"EGLL", false);
  EXPECT_EQ(GetPixel(panel->GetDC(), 0, 0), RGB(0, 0, 0)) << "dark frame; the old panel replaced";
  // The caller owns the panel left in the pointer; with null text the pointer stays null and there
  // is nothing to delete.
  delete panel;
  TMyHdc* none = nullptr;
  RenderTextPanel(canvas_.GetDC(), &none, nullptr, nullptr, true);
  EXPECT_EQ(none, nullptr);
}

TEST_P(ConsoleDrawing, ColumnWidthTakesTheWiderOfSampleAndHeader) {
  HDC dc = canvas_.GetDC();
  int narrow = MeasureColumnWidth(dc, u"1", 0, u"Temperature");
  int wide = MeasureColumnWidth(dc, u"A much longer sample text", 0, u"Temperature");
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(MeasureColumnWidth(dc, nullptr, 0, u"Temperature"), narrow)
      << "a missing sample counts as 0";
  // With neither text only the fixed part is left: 12 pixels at 96 DPI, 24 at 192.
  EXPECT_EQ(MeasureColumnWidth(dc, nullptr, 0, nullptr), 12 * Scale());
}

TEST_P(ConsoleDrawing, BitmapResourceWithoutALibraryLeavesNoTarget) {
  DataPaths().Load();
  TMyHdc* target = new TMyHdc();
  EXPECT_FALSE(LoadBitmapResourceToDc(canvas_.GetDC(), &target, 133));
  EXPECT_EQ(target, nullptr);
}

// A view whose heading has a title and both icons (resources no library holds, so only the
// text shows where the icons leave it room).
class CHeadingView : public CNVConsoleView {
 public:
  bool GetHeading(int, CNVConsoleHeading& heading) override {
    heading.title = SharedString(u"IIII");
    heading.subtitle = SharedString(u"IIII");
    heading.leftIconIndex = 9001;
    heading.rightIconIndex = 9002;
    return true;
  }
  bool GetTitle(SharedString&) override { return false; }
  bool GetIconIndex(int&) override { return false; }
  void Paint(HINSTANCE, HWND, HDC, const RECT&, int) override {}
  void GenerateCache(HINSTANCE, HWND, HDC, const RECT&, int*, bool, CWeatherForecast**, int,
                     CTouchTargetList*) override {}
  bool IsAvailable(CWeatherForecast*) override { return true; }
};

TEST_P(ConsoleDrawing, HeadingTextKeepsClearOfItsScaledIcons) {
  g_Shell.views[0] = std::make_unique<CHeadingView>();
  g_Shell.viewCount = 1;
  const int height = 20 * Scale();
  EXPECT_TRUE(DrawHeadingBar(canvas_.GetDC(), RECT{0, 0, 200, height}, GetParam() > 139, 0));
  // The view is taken out before the first ASSERT, which would leave the function early and keep
  // it in the global shell.
  g_Shell.views[0].reset();
  g_Shell.viewCount = 0;
  int first = -1, last = -1;
  for (int x = 0; x < 200; ++x) {
    // The lowest Scale() rows are left out, so dark pixels there cannot pass for text.
    for (int y = 0; y < height - Scale(); ++y) {
      if (GetRValue(At(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
      }
    }
  }
  ASSERT_GE(first, 0) << "the title is drawn";
  EXPECT_GE(first, 20 * Scale()) << "the left icon's room";
  EXPECT_LE(first, 24 * Scale());
  EXPECT_LT(last, 200 - 14 * Scale()) << "the right icon's room";
  // At 192 DPI the last dark column must lie in 164 ... 171, at 96 DPI in 182 ... 185.
  EXPECT_GE(last, 200 - 18 * Scale());
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleDrawing, ::testing::Values(96, 192));

}  // namespace
