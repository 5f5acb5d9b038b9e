// The start-up banner's layout, read from a recording of the calls made on the DC.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/ProgramEnvironment.h"
#include "core/drawing/AlphaImage.h"
#include "core/drawing/GraphicsLibrary.h"
#include "core/drawing/LoadingBanner.h"
#include "core/drawing/ScreenDpi.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/tests/support/environment_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/recording.h"

using namespace imgtest;

namespace {

// Checks the banner by what it asks of the DC rather than by comparing whole images. Prepare sets
// the screen resolution and builds the picture libraries, then Paint draws on a white canvas and
// returns the recorded calls as text. The tests look in those lines for rectangles, flags, fonts
// and blit positions, and compare positions in the joined text to prove the order of calls. The
// resolution must be set up before painting, because the expected picture size, font height and
// margins depend on it.
const char16_t kQvga[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";
const char16_t kVga[] = u"\\program files\\quelmor\\nimbova\\NVResVGA.dll";

// Both libraries are built at either resolution, so the size of the blit shows which one the
// banner picked: 5 x 3 from the QVGA library, 10 x 6 from the VGA one.
void Prepare(DWORD dpi) {
  SetScreenDpi(dpi);
  DetectScreenDpi();
  BuildLibrary("library_qvga.txt", kQvga);
  BuildLibrary("library_vga.txt", kVga);
  DataPaths().Load();
}

// Keeps the calls in order, one to a line, so a smaller offset in the result means an earlier
// call. It also serves as the message when a check fails.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The recorded calls whose text begins with the prefix.
std::vector<std::string> Calls(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// "DrawTextW(...) = 14 {50,0,70,14}": the height the call returned.
int ResultOf(const std::string& line) {
  // The last match is taken because the drawn text, which comes earlier in the line, could hold
  // the same characters. The number starts 4 characters on, past the marker; without a marker the
  // result stays -1, which the caller's check for a height above 0 rejects.
  size_t at = line.rfind(") = ");
  int height = -1;
  size_t used = 0;
  if (at != std::string::npos) (void)ScanLeadingWholeNumber(line.c_str() + at + 4, INT_MIN, INT_MAX, &height, &used);
  return height;
}

std::string Rect(int l, int t, int r, int b) {
  char text[80];
  std::snprintf(text, sizeof text, "{%d,%d,%d,%d}", l, t, r, b);
  return text;
}

// texts and blits are filtered copies of lines, each in call order. Their indexes say nothing
// about order between the two kinds; that has to be looked up in the joined lines.
struct Layout {
  std::vector<std::string> lines;
  std::vector<std::string> texts;  // the DrawTextW calls
  std::vector<std::string> blits;  // the picture copied back onto the DC
};

// The first two numbers size the canvas, the next four are the banner's rectangle, which may cover
// only part of it.
Layout Paint(int width, int height, int left, int top, int right, int bottom,
             HGDIOBJ object = nullptr) {
  Canvas canvas(width, height, RGB(255, 255, 255));
  nvgdi::StartRecording(canvas.dc());
  DrawLoadingBanner(canvas.dc(), left, top, right, bottom, object);
  Layout layout;
  // The recording is taken while the canvas still exists; the strings returned outlive it.
  layout.lines = nvgdi::TakeRecording(canvas.dc());
  layout.texts = Calls(layout.lines, "DrawTextW(");
  layout.blits = Calls(layout.lines, "BitBlt(");
  return layout;
}

}  // namespace

TEST(LoadingBanner, FlatRectangleAtQvgaPutsThePictureLeftAndTheTextBesideIt) {
  Prepare(96);
  Layout layout = Paint(240, 100, 0, 0, 240, 100);
  const std::string all = Joined(layout.lines);
  ASSERT_EQ(layout.texts.size(), 3u) << all;

  // Measured in a box of the text's width and 1000 pixels, word-wrapped and centred.
  const std::string& measure = layout.texts[0];
  EXPECT_NE(measure.find("\"Nimbova loading...\""), std::string::npos) << measure;
  EXPECT_NE(measure.find(Rect(50, 0, 239, 1000)), std::string::npos) << measure;
  EXPECT_NE(measure.find("DT_CALCRECT"), std::string::npos) << measure;
  EXPECT_NE(measure.find("DT_WORDBREAK"), std::string::npos) << measure;
  EXPECT_NE(measure.find("DT_CENTER"), std::string::npos) << measure;
  // The text's height depends on the font, so it is read from the recording and not fixed here. A
  // height of 14 would put the top of the drawn text at 50 - 7 = 43.
  int measured = ResultOf(measure);
  ASSERT_GT(measured, 0) << measure;

  // Drawn centred vertically beside the picture, before and after it.
  const std::string textRect = Rect(50, 50 - measured / 2, 239, 100);
  for (int i : {1, 2}) {
    EXPECT_NE(layout.texts[i].find(textRect), std::string::npos) << layout.texts[i];
    EXPECT_EQ(layout.texts[i].find("DT_CALCRECT"), std::string::npos) << layout.texts[i];
  }
  // Picture 133 (5 x 3) centred on (32, 50), between the two texts.
  ASSERT_EQ(layout.blits.size(), 1u) << all;
  // The corner is the centre less half the size, rounded down: 32 - 5 / 2 = 30 and 50 - 3 / 2 =
  // 49. Searching backwards from position 0 makes this a test of how the line begins.
  EXPECT_EQ(layout.blits[0].rfind("BitBlt(30,49,5,3,", 0), 0u) << layout.blits[0];
  size_t blitAt = all.find(layout.blits[0]);
  // The first drawing call must come before the blit and, below, the last one after it.
  EXPECT_LT(all.find(layout.texts[1]), blitAt);
  EXPECT_GT(all.rfind("DrawTextW("), blitAt);

  EXPECT_NE(all.find("SetBkMode(TRANSPARENT)"), std::string::npos) << all;
  // The banner's font: size class -10 is 11 pixels at 96 DPI, weight 400, Tahoma.
  EXPECT_NE(all.find("SelectObject(font \"Tahoma\" -11 weight 400"), std::string::npos) << all;
}

TEST(LoadingBanner, TallRectangleCentresThePictureAboveTheText) {
  Prepare(96);
  Layout layout = Paint(240, 320, 0, 0, 240, 320);
  const std::string all = Joined(layout.lines);
  // No measuring: the text starts 30 pixels below the picture's centre (160 - 80 = 80).
  ASSERT_EQ(layout.texts.size(), 2u) << all;
  for (const std::string& text : layout.texts)
    EXPECT_NE(text.find(Rect(1, 110, 239, 320)), std::string::npos) << text;
  ASSERT_EQ(layout.blits.size(), 1u) << all;
  EXPECT_EQ(layout.blits[0].rfind("BitBlt(118,79,5,3,", 0), 0u) << layout.blits[0];
}

TEST(LoadingBanner, PictureNeverAboveThirtyPixels) {
  Prepare(96);
  // Flat and offset: the picture's y would be 10 + 10 = 20 and becomes 30.
  Layout flat = Paint(240, 100, 5, 10, 205, 30);
  ASSERT_EQ(flat.blits.size(), 1u) << Joined(flat.lines);
  // Across, the centre is the rectangle's left edge plus 32: 5 + 32 - 2 = 33 + 2 = 35, with the
  // row at 30 - 1 = 29.
  EXPECT_EQ(flat.blits[0].rfind("BitBlt(35,29,5,3,", 0), 0u) << flat.blits[0];
  // Tall: 0 + 80 - 80 = 0 becomes 30, and the text follows it.
  Layout tall = Paint(240, 320, 0, 0, 200, 160);
  ASSERT_EQ(tall.blits.size(), 1u) << Joined(tall.lines);
  EXPECT_EQ(tall.blits[0].rfind("BitBlt(98,29,5,3,", 0), 0u) << tall.blits[0];
  ASSERT_EQ(tall.texts.size(), 2u);
  // The text's top is counted from the raised centre, 30 + 30 = 60, not from the 0 it had before.
  EXPECT_NE(tall.texts[0].find(Rect(1, 60, 199, 160)), std::string::npos) << tall.texts[0];
}

TEST(LoadingBanner, HighResolutionScalesTheLayout) {
  Prepare(192);
  // 320 pixels are 160 at 96 DPI: tall only above 300.
  Layout tall = Paint(480, 640, 0, 0, 480, 320);
  ASSERT_EQ(tall.texts.size(), 2u) << Joined(tall.lines);
  // The picture (VGA library: 10 x 6) centred on (240, 160 - 160 = 0, raised to 60).
  ASSERT_EQ(tall.blits.size(), 1u);
  EXPECT_EQ(tall.blits[0].rfind("BitBlt(235,57,10,6,", 0), 0u) << tall.blits[0];
  EXPECT_NE(tall.texts[0].find(Rect(2, 120, 478, 320)), std::string::npos) << tall.texts[0];

  // Exactly 300 pixels is still flat, so the text is measured again. The distances double with the
  // resolution: text from 100, measuring height 2000, picture centred on (64, 150).
  Layout flat = Paint(480, 640, 0, 0, 480, 300);
  ASSERT_EQ(flat.texts.size(), 3u) << Joined(flat.lines);
  EXPECT_NE(flat.texts[0].find(Rect(100, 0, 478, 2000)), std::string::npos) << flat.texts[0];
  ASSERT_EQ(flat.blits.size(), 1u);
  EXPECT_EQ(flat.blits[0].rfind("BitBlt(59,147,10,6,", 0), 0u) << flat.blits[0];
  EXPECT_NE(Joined(flat.lines).find("SelectObject(font \"Tahoma\" -22 weight 400"),
            std::string::npos);
}

TEST(LoadingBanner, TextOfTheLanguageLibrary) {
  Prepare(96);
  envtest::BuildLibrary(std::u16string(kInstall) + u"\\NV_ENU.dll", {{30003, "Loading the sky"}});
  // 0x0409 is the Windows language identifier for US English. It has to be stored before
  // LoadLanguageId runs for the library built above to supply the text.
  ASSERT_TRUE(RegWriteUserDword(nullptr, NV_REGISTRY_KEY, u"LocaleFilename", 0x0409));
  LoadLanguageId();
  Layout layout = Paint(240, 100, 0, 0, 240, 100);
  // Without this check the loop below would pass with no text drawn at all.
  ASSERT_FALSE(layout.texts.empty());
  for (const std::string& text : layout.texts)
    EXPECT_NE(text.find("\"Loading the sky\""), std::string::npos) << text;
}

TEST(LoadingBanner, CallersObjectIsSelectedForTheDurationAndTheDcRestored) {
  Prepare(96);
  // Paint is not used here because its canvas is gone when it returns, while this test still needs
  // the DC and its pixels afterwards.
  Canvas canvas(240, 100, RGB(255, 255, 255));
  HGDIOBJ fontBefore = GetCurrentObject(canvas.dc(), OBJ_FONT);
  HGDIOBJ brushBefore = GetCurrentObject(canvas.dc(), OBJ_BRUSH);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  nvgdi::StartRecording(canvas.dc());
  DrawLoadingBanner(canvas.dc(), 0, 0, 240, 100, brush);
  std::vector<std::string> lines = nvgdi::TakeRecording(canvas.dc());
  const std::string all = Joined(lines);
  size_t selected = all.find("SelectObject(brush RGB(1,2,3))");
  ASSERT_NE(selected, std::string::npos) << all;
  EXPECT_LT(selected, all.find("DrawTextW("));
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), fontBefore);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brushBefore);
  // The brush still belongs to the caller: it must exist after the banner is drawn, and be out of
  // the DC, to be deleted here.
  EXPECT_TRUE(DeleteObject(brush));

  // Something was painted: the picture's opaque corner pixel sits at (30 + 4, 49 + 2).
  Rgba p = PatternPixel(4, 2);
  EXPECT_EQ(canvas.At(34, 51), RGB(p.r, p.g, p.b));
}

TEST(LoadingBanner, WithoutTheGraphicsLibraryTheTextStillShows) {
  // The same steps as Prepare, but with no library built, so there is no picture to load.
  SetScreenDpi(96);
  DetectScreenDpi();
  DataPaths().Load();
  Layout layout = Paint(240, 100, 0, 0, 240, 100);
  // Still three calls, one measuring and two drawing: the flat layout does not change when the
  // picture is absent.
  EXPECT_EQ(layout.texts.size(), 3u) << Joined(layout.lines);
  EXPECT_TRUE(layout.blits.empty());
}
