// The about screen's layout, read from a recording of the calls the painter makes on a DC: the
// order and places of the lines, the logo's place by orientation, the platform line's warning
// and what is left out when a text is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "about/AboutPainter.h"
#include "about/AboutTexts.h"
#include "core/drawing/ScreenDpi.h"
#include "core/tests/support/alphaimage_testutil.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/recording.h"
#include "platform/resource/resource.h"
#include "platform/testing/testing.h"
#include "platform/testing/text_fit.h"

namespace {

const char16_t kLibrary[] = u"\\program files\\quelmor\\nimbova\\NVResQVGA.dll";

// The texts a language library gives, with the graphics library's logo.
CAboutTexts Texts(HMODULE graphics) {
  // Instance stays null, so the logo can come only from the library passed in; passing null gives
  // a screen without a logo.
  CAboutTexts texts;
  texts.GraphicsLibrary = graphics;
  texts.VersionLine = FormatAboutVersionLine();
  texts.BuildDate = SharedString(u"10/14/2009");
  texts.LanguageLine = SharedString(u"Language: English - United States (en-US)");
  texts.SupportLabel = SharedString(u"Support");
  texts.NoticeText = SharedString(u"All rights reserved.");
  return texts;
}

HFONT Font(LONG weight, LONG height = 12) {
  LOGFONTW font = {};
  // A parameter because the fit test draws at two sizes.
  font.lfHeight = height;
  font.lfWeight = weight;
  std::u16string face = u"Tahoma";
  // No terminator is copied; the zeroed LOGFONTW already supplies it.
  std::copy(face.begin(), face.end(), font.lfFaceName);
  return CreateFontIndirectW(&font);
}

struct Painted {
  std::vector<std::string> texts;   // the DrawTextW calls, in order
  std::vector<std::string> logos;   // TransparentImage calls
};

Painted Paint(const CAboutTexts& texts, int width, int height) {
  imgtest::Canvas canvas(width, height, RGB(255, 255, 255));
  HFONT normal = Font(400);
  HFONT bold = Font(700);
  // Recording starts just before the painter runs, so only its calls are captured.
  nvgdi::StartRecording(canvas.dc());
  RECT client = {0, 0, width, height};
  CAboutPainter(canvas.dc(), client, texts, normal, bold).Paint();
  Painted painted;
  // Other recorded calls, such as font and colour changes, are dropped, which keeps the indexes in
  // the tests tied to text and logo calls.
  for (const std::string& line : nvgdi::TakeRecording(canvas.dc())) {
    if (line.rfind("DrawTextW(", 0) == 0) painted.texts.push_back(line);
    if (line.rfind("TransparentImage(", 0) == 0) painted.logos.push_back(line);
  }
  DeleteObject(normal);
  DeleteObject(bold);
  return painted;
}

// The first number after "{" in a recorded call: its rectangle's left; the second, its top.
int RectField(const std::string& line, int field) {
  // Fields run left, top, right, bottom, from 0 to 3. In "{4,50,236,294}" field 1 skips one comma
  // and reads 50. The first brace must belong to the rectangle, so the texts used here contain
  // none.
  size_t at = line.find('{');
  const char* p = line.c_str() + at + 1;
  for (int i = 0; i < field; ++i) p = std::strchr(p, ',') + 1;
  int number = 0;
  size_t used = 0;
  (void)ScanLeadingWholeNumber(p, INT_MIN, INT_MAX, &number, &used);
  return number;
}

// "TransparentImage(x,y,...": the logo's left and top.
int LogoField(const std::string& line, int field) {
  // Counts commas from the opening parenthesis, so field 0 is read directly and field 1 after one
  // comma.
  const char* p = line.c_str() + line.find('(') + 1;
  for (int i = 0; i < field; ++i) p = std::strchr(p, ',') + 1;
  int number = 0;
  size_t used = 0;
  (void)ScanLeadingWholeNumber(p, INT_MIN, INT_MAX, &number, &used);
  return number;
}

bool Has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

// Installs the graphics library on the test device and keeps it loaded for the test, since the
// painter reads the logo from it by resource number.
class AboutPainter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to be on the device before LoadLibraryW can find it; a failed assertion here
    // keeps the test body from running.
    ASSERT_TRUE(nvtest::InstallIntoDevice(nvtest::BuildDir() + "/data/NVResQVGA.dll", kLibrary));
    graphics_ = LoadLibraryW(kLibrary);
    ASSERT_NE(graphics_, nullptr);
  }
  void TearDown() override { FreeLibrary(graphics_); }

  HMODULE graphics_ = nullptr;
};

}  // namespace

TEST_F(AboutPainter, PortraitCentresTheLogoAboveTheLinesInTheirOrder) {
  const Painted painted = Paint(Texts(graphics_), 240, 294);
  ASSERT_EQ(painted.logos.size(), 1u);
  // The logo is 48 pixels wide, so centring it in 240 puts its left edge at 96.
  EXPECT_EQ(LogoField(painted.logos[0], 0), 120 - 24) << painted.logos[0];
  EXPECT_EQ(LogoField(painted.logos[0], 1), 0);
  // An exact count is asserted before indexing, because a missing entry would make the reads below
  // go out of range.
  ASSERT_EQ(painted.texts.size(), 6u);  // five lines, the notice measured and drawn
  EXPECT_TRUE(Has(painted.texts[0], "Nimbova 2.3.1 RC 3 (4759)"));
  // The closing quote pins the end of the text, so a platform warning after the marker would fail
  // the test.
  EXPECT_TRUE(Has(painted.texts[1], "10/14/2009, WM2003 Build\""));
  EXPECT_TRUE(Has(painted.texts[2], "Language: English - United States (en-US)"));
  EXPECT_TRUE(Has(painted.texts[3], "Support: support@quelmor.example"));
  // Entry 4 is the measuring call and entry 5 the visible drawing of the same notice.
  EXPECT_TRUE(Has(painted.texts[5], "All rights reserved."));
  // Below the logo (48 pixels and a gap of 2), every line further down than the one before it.
  EXPECT_EQ(RectField(painted.texts[0], 1), 50);
  // Stops before entry 4: the measuring rectangle starts at 0 and would break the downward order.
  for (size_t i = 1; i < 4; ++i) EXPECT_GT(RectField(painted.texts[i], 1), RectField(painted.texts[i - 1], 1));
  // The texts keep margins of 4 pixels; the notice ends 6 above the bottom.
  EXPECT_EQ(RectField(painted.texts[0], 0), 4);
  // Field 3 is the bottom edge, here 288.
  EXPECT_EQ(RectField(painted.texts[5], 3), 294 - 6);
}

TEST_F(AboutPainter, LandscapePutsTheLogoAtTheLeftAndTheLinesBesideIt) {
  // Wider than high, so the painter takes its landscape branch.
  const Painted painted = Paint(Texts(graphics_), 320, 214);
  ASSERT_EQ(painted.logos.size(), 1u);
  // The bitmap logo has its own scaled offset of 2 in landscape, not the text margin of 4.
  EXPECT_EQ(LogoField(painted.logos[0], 0), 2);
  ASSERT_GE(painted.texts.size(), 4u);
  // The margin of 4 plus the logo's width moves the lines to 52, and their top is a third of the
  // logo's height, 16.
  EXPECT_EQ(RectField(painted.texts[0], 0), 4 + 48);
  EXPECT_EQ(RectField(painted.texts[0], 1), 48 / 3);
}

TEST_F(AboutPainter, EmptyLinesTakeNoSpaceAndAMissingLogoLeavesAGap) {
  // Neither module is set, so both ways of loading the logo fail and the fixed gap of 40 applies.
  CAboutTexts texts = Texts(nullptr);
  texts.LanguageLine = SharedString();
  texts.BuildDate = SharedString();
  // Clearing the date is not enough to empty the platform line; the marker alone would still be
  // drawn.
  texts.ShowBuildMarker = false;
  const Painted painted = Paint(texts, 240, 294);
  EXPECT_TRUE(painted.logos.empty());
  ASSERT_EQ(painted.texts.size(), 4u) << "version, support, notice measured and drawn";
  EXPECT_EQ(RectField(painted.texts[0], 1), 40);
  EXPECT_TRUE(Has(painted.texts[1], "Support: "));
  // Only the unit gap (294 / 20) lies between the version and the support line.
  int versionHeight = 0;
  // The recorded call ends with its return value, the drawn height. Searching from the end avoids
  // a match inside the text.
  size_t used = 0;
  (void)ScanLeadingWholeNumber(painted.texts[0].c_str() + painted.texts[0].rfind(") = ") + 4, INT_MIN, INT_MAX,
                        &versionHeight, &used);
  // The sum is the logo gap, the version's height, the line gap of 2 and one unit of 14. With a
  // height of 12 the support line would start at 68. The skipped language line adds neither its
  // height nor its own unit gap.
  EXPECT_EQ(RectField(painted.texts[1], 1), 40 + versionHeight + 2 + 294 / 20);
}

TEST_F(AboutPainter, ThePlatformLineWarnsOnAnotherPlatformOnly) {
  // The cases cover a silent device, a match that differs in letter case, a mismatch, and a
  // mismatch without a date, where no comma may lead the line.
  struct Case {
    const char16_t* platform;  // null: the device does not say
    const char16_t* date;
    const char16_t* line;
  } cases[] = {
      {nullptr, u"10/14/2009", u"10/14/2009, WM2003 Build"},
      {u"pocketpc", u"10/14/2009", u"10/14/2009, WM2003 Build"},
      {u"Smartphone", u"10/14/2009", u"10/14/2009, WM2003 Build - WRONG PLATFORM"},
      {u"Smartphone", u"", u"WM2003 Build - WRONG PLATFORM"},
  };
  for (const Case& c : cases) {
    // Nothing in the loop clears the setting, so the silent case has to stand first in the table.
    if (c.platform) nvtest::SetDeviceText(u"PlatformType", c.platform);
    CAboutTexts texts = Texts(nullptr);
    texts.BuildDate = SharedString(c.date);
    EXPECT_EQ(std::u16string(CAboutPainter::PlatformLine(texts).GetText()), c.line);
    texts.ShowBuildMarker = false;
    // Without the marker the date stands alone, even on a mismatching platform: the warning
    // depends on the marker being shown.
    EXPECT_EQ(std::u16string(CAboutPainter::PlatformLine(texts).GetText()), c.date);
  }
}

TEST_F(AboutPainter, EveryLineFitsTheScreenAtQvgaAndVga) {
  // The longest platform line there is: a device of another platform.
  nvtest::SetDeviceText(u"PlatformType", u"Smartphone");
  // The second screen doubles the size and the font height of the first.
  struct Screen {
    int width, height, fontHeight;
  } screens[] = {{240, 294, 12}, {480, 588, 24}};
  for (const Screen& screen : screens) {
    CAboutTexts texts = Texts(graphics_);
    // The long date and the warning together force the platform line to wrap on the narrow screen.
    texts.BuildDate = SharedString(u"Wednesday, October 14, 2009");
    imgtest::Canvas canvas(screen.width, screen.height, RGB(255, 255, 255));
    HFONT normal = Font(400, screen.fontHeight);
    HFONT bold = Font(700, screen.fontHeight);
    // Watching is switched on just for this painting and off again after the texts are taken, so
    // one screen's texts do not mix with the next.
    nvgdi::WatchDrawnTexts(true);
    RECT client = {0, 0, screen.width, screen.height};
    CAboutPainter(canvas.dc(), client, texts, normal, bold).Paint();
    const std::vector<nvgdi::DrawnText> drawn = nvgdi::TakeDrawnTexts();
    nvgdi::WatchDrawnTexts(false);
    // Five here against six recorded calls elsewhere: the call that merely measures the notice is
    // not counted as a drawn text.
    EXPECT_EQ(drawn.size(), 5u);
    // Each text that does not fit is reported as its own failure with the screen width, and the
    // loop carries on to the remaining ones.
    for (const std::string& fault : nvtest::TextsThatDoNotFit(drawn)) ADD_FAILURE() << screen.width << ": " << fault;
    DeleteObject(normal);
    DeleteObject(bold);
  }
}

// The same three leading parts are used twice, so the parenthesis is the sole difference between
// the expected lines.
TEST(AboutTexts, TheLanguageLineLeavesOutAnEmptyDetail) {
  EXPECT_EQ(std::u16string(FormatAboutLanguageLine(u"Language", u"English", u"United States", u"en-US").GetText()),
            u"Language: English - United States (en-US)");
  EXPECT_EQ(std::u16string(FormatAboutLanguageLine(u"Language", u"English", u"United States", u"").GetText()),
            u"Language: English - United States");
}

// US English (0x0409) and German (0x0407) order and separate the parts differently, which shows
// that the language id chooses the format while the day stays the same.
TEST(AboutTexts, TheBuildDateIsTheFixedBuildDayInTheLanguagesFormat) {
  EXPECT_EQ(std::u16string(FormatAboutBuildDate(0x0409).GetText()), u"10/14/09");
  EXPECT_EQ(std::u16string(FormatAboutBuildDate(0x0407).GetText()), u"14.10.09");
}
