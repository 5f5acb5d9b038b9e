// DrawTextWithEllipsis and MeasureStyledText, seen through the calls they make on a recording
// DC: the shortening steps, the shadow and glow passes with their offsets and colours, the
// casing, the theme colours and the DC's text colour being put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drawing/FontHolder.h"
#include "core/drawing/StyledText.h"
#include "core/tests/support/fonts_testutil.h"
#include "platform/draw/recording.h"

namespace {

struct Call {
  std::string name;   // "DrawTextW", "SetTextColor", ...
  std::string text;   // DrawTextW: the text
  std::string rect;   // DrawTextW: the rectangle given
  bool measure = false;
  std::string colour;  // SetTextColor: "RGB(r,g,b)"
};

std::vector<Call> Parse(const std::vector<std::string>& lines) {
  std::vector<Call> calls;
  for (const std::string& line : lines) {
    Call c;
    c.name = line.substr(0, line.find('('));
    if (c.name == "DrawTextW") {
      size_t open = line.find('"');
      size_t close = line.find('"', open + 1);
      c.text = line.substr(open + 1, close - open - 1);
      size_t rectOpen = line.find('{', close);
      size_t rectClose = line.find('}', rectOpen);
      c.rect = line.substr(rectOpen, rectClose - rectOpen + 1);
      c.measure = line.find("DT_CALCRECT") != std::string::npos;
    } else if (c.name == "SetTextColor") {
      c.colour = line.substr(line.find('(') + 1);
      c.colour.pop_back();
    }
    calls.push_back(c);
  }
  return calls;
}

std::string Rect(int left, int top, int right, int bottom) {
  return "{" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
         "," + std::to_string(bottom) + "}";
}

class StyledTextCalls : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::InstallTestFont();
    drawtest::SetScreenDpi(96);
    m_dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(m_dc, nullptr);
    m_font.Create(m_dc, 9, FW_NORMAL, nullptr, 0, false, false);
    SetTextColor(m_dc, RGB(1, 2, 3));
  }
  void TearDown() override {
    m_font.Release();
    DeleteDC(m_dc);
  }

  int Width(const char16_t* text) {
    SIZE size = {};
    GetTextExtentPoint32(m_dc, text, (int)std::u16string(text).size(), &size);
    return size.cx;
  }
  int LineHeight() {
    SIZE size = {};
    GetTextExtentPoint32(m_dc, u"A", 1, &size);
    return size.cy;
  }

  std::vector<Call> Draw(const RECT& rect, const char16_t* text, const SkinTextStyle* style,
                         UINT format, bool selected = false) {
    nvgdi::StartRecording(m_dc);
    DrawTextWithEllipsis(m_dc, &rect, text, style, format, selected);
    return Parse(nvgdi::TakeRecording(m_dc));
  }

  // The texts measured, in order, and the text finally drawn (the last call).
  static std::vector<std::string> Measured(const std::vector<Call>& calls) {
    std::vector<std::string> texts;
    for (const Call& c : calls) {
      if (c.name == "DrawTextW" && c.measure) texts.push_back(c.text);
    }
    return texts;
  }
  static std::vector<std::string> Drawn(const std::vector<Call>& calls) {
    std::vector<std::string> texts;
    for (const Call& c : calls) {
      if (c.name == "DrawTextW" && !c.measure) texts.push_back(c.text);
    }
    return texts;
  }

  HDC m_dc = nullptr;
  CFontHolder m_font;
  SkinTextStyle m_style;
};

TEST_F(StyledTextCalls, ShortensOneCharacterAtATimeUntilItFits) {
  // Room for "ab..." but not for "abc...".
  ASSERT_GT(Width(u"abc..."), Width(u"ab..."));
  RECT rect = {0, 0, Width(u"ab..."), 100};
  std::vector<Call> calls = Draw(rect, u"abcdefgh", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Measured(calls), (std::vector<std::string>{"abcdefgh", "abcd...", "abc...", "ab..."}));
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"ab..."});
  EXPECT_EQ(calls[calls.size() - 2].rect, Rect(0, 0, rect.right, 100));
}

TEST_F(StyledTextCalls, TextThatFitsIsMeasuredOnceAndDrawnWhole) {
  RECT rect = {5, 5, 5 + Width(u"Nimbova"), 5 + LineHeight()};
  std::vector<Call> calls = Draw(rect, u"Nimbova", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Measured(calls), std::vector<std::string>{"Nimbova"});
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"Nimbova"});

  // Without the shortening bit nothing is measured, whatever the size.
  RECT tiny = {0, 0, 3, 3};
  calls = Draw(tiny, u"Nimbova", &m_style, DT_SINGLELINE);
  EXPECT_TRUE(Measured(calls).empty());
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"Nimbova"});
}

TEST_F(StyledTextCalls, TooLowForAnyTextThenShortensForTheWidthAlone) {
  // The first attempt also wants the height, which no text gives here: it runs down to "...".
  // The second starts again from the full text and checks only the width.
  RECT rect = {0, 0, Width(u"abcd..."), LineHeight() - 4};
  std::vector<Call> calls = Draw(rect, u"abcdefgh", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Measured(calls),
            (std::vector<std::string>{"abcdefgh", "abcd...", "abc...", "ab...", "a...", "...",
                                      "abcdefgh", "abcd..."}));
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"abcd..."});
}

TEST_F(StyledTextCalls, NeverShortensPastTheDots) {
  // Not even "..." fits: both attempts stop at "..." and that is drawn.
  RECT rect = {0, 0, 2, 100};
  std::vector<Call> calls = Draw(rect, u"abcdef", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  // The first cut takes four characters ("abcdef" -> "ab..."), each later one a single one.
  EXPECT_EQ(Measured(calls), (std::vector<std::string>{"abcdef", "ab...", "a...", "...", "abcdef",
                                                       "ab...", "a...", "..."}));
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"..."});

  // Three characters or fewer are never shortened.
  calls = Draw(rect, u"abc", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Measured(calls), (std::vector<std::string>{"abc", "abc"}));
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"abc"});

  // Four characters become the dots alone.
  calls = Draw(rect, u"abcd", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"..."});
}

TEST_F(StyledTextCalls, MeasureCountsTheShadowAndGlow) {
  // With a shadow and a glow of 2 the measured box grows by 1 + 2 to the right and 2 to the
  // left, so a rectangle exactly as wide as the text needs one shortening.
  m_style.shadow = true;
  m_style.glow = true;
  m_style.glowExpand = 2;
  RECT rect = {0, 0, Width(u"abcdefgh"), 100};
  std::vector<Call> calls =
      Draw(rect, u"abcdefgh", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  std::vector<std::string> measured = Measured(calls);
  ASSERT_GE(measured.size(), 2u);
  EXPECT_EQ(measured[0], "abcdefgh");
  EXPECT_EQ(measured[1], "abcd...");
}

TEST_F(StyledTextCalls, ShadowIsOneScaledPixelAwayInTheInverseColour) {
  m_style.shadow = true;
  m_style.textColour = RGB(10, 20, 30);
  RECT rect = {10, 10, 110, 40};
  std::vector<Call> calls = Draw(rect, u"Sky", &m_style, DT_SINGLELINE);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].colour, "RGB(245,235,225)");
  EXPECT_EQ(calls[1].rect, Rect(11, 11, 111, 41));
  EXPECT_EQ(calls[2].colour, "RGB(10,20,30)");
  EXPECT_EQ(calls[3].rect, Rect(10, 10, 110, 40));
  EXPECT_EQ(calls[3].text, "Sky");
  EXPECT_EQ(calls[4].colour, "RGB(1,2,3)");  // the DC's colour again

  // Twice the DPI moves the shadow two pixels; a glow colour of its own is used for it.
  drawtest::SetScreenDpi(192);
  m_style.glowColour = RGB(0, 0, 255);
  calls = Draw(rect, u"Sky", &m_style, DT_SINGLELINE);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].colour, "RGB(0,0,255)");
  EXPECT_EQ(calls[1].rect, Rect(12, 12, 112, 42));
}

TEST_F(StyledTextCalls, GlowDrawsEveryOffsetBeforeTheText) {
  m_style.glow = true;
  m_style.glowExpand = 1;
  m_style.textColour = RGB(255, 255, 255);
  RECT rect = {20, 20, 80, 40};
  std::vector<Call> calls = Draw(rect, u"Wind", &m_style, DT_LEFT);
  ASSERT_EQ(calls.size(), 1u + 9u + 1u + 1u + 1u);
  EXPECT_EQ(calls[0].colour, "RGB(0,0,0)");
  std::vector<std::string> offsets;
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(calls[i].name, "DrawTextW");
    EXPECT_EQ(calls[i].text, "Wind");
    offsets.push_back(calls[i].rect);
  }
  std::vector<std::string> expected;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) expected.push_back(Rect(20 + dx, 20 + dy, 80 + dx, 40 + dy));
  }
  EXPECT_EQ(offsets, expected);
  EXPECT_EQ(calls[10].colour, "RGB(255,255,255)");
  EXPECT_EQ(calls[11].rect, Rect(20, 20, 80, 40));
  EXPECT_EQ(calls[12].colour, "RGB(1,2,3)");

  // Expand 2: 25 glow copies; shadow and glow together: 1 + 25 + 1 texts.
  m_style.glowExpand = 2;
  m_style.shadow = true;
  EXPECT_EQ(Drawn(Draw(rect, u"Wind", &m_style, DT_LEFT)).size(), 27u);
}

TEST_F(StyledTextCalls, CaseAndThemeColours) {
  RECT rect = {0, 0, 200, 30};
  m_style.upperCase = true;
  EXPECT_EQ(Drawn(Draw(rect, u"Clear Sky", &m_style, DT_LEFT)), std::vector<std::string>{"CLEAR SKY"});
  m_style.lowerCase = true;  // upper case wins
  EXPECT_EQ(Drawn(Draw(rect, u"Clear Sky", &m_style, DT_LEFT)), std::vector<std::string>{"CLEAR SKY"});
  m_style.upperCase = false;
  EXPECT_EQ(Drawn(Draw(rect, u"Clear Sky", &m_style, DT_LEFT)), std::vector<std::string>{"clear sky"});
  // Cased before shortening: the measured texts are cased too.
  m_style.lowerCase = false;
  m_style.upperCase = true;
  RECT narrow = {0, 0, Width(u"CL..."), 100};
  std::vector<Call> calls =
      Draw(narrow, u"Clearing", &m_style, DT_SINGLELINE | DT_NV_SHORTEN_TO_FIT);
  EXPECT_EQ(Measured(calls), (std::vector<std::string>{"CLEARING", "CLEA...", "CLE...", "CL..."}));
  EXPECT_EQ(Drawn(calls), std::vector<std::string>{"CL..."});
  m_style.upperCase = false;

  m_style.textColour = RGB(9, 9, 9);
  SetSkinTodayTextColour(RGB(11, 22, 33));
  SetSkinHighlightTextColour(RGB(44, 55, 66));
  EXPECT_EQ(Draw(rect, u"x", &m_style, DT_LEFT, true)[0].colour, "RGB(9,9,9)");
  m_style.themeColour = true;
  EXPECT_EQ(Draw(rect, u"x", &m_style, DT_LEFT, false)[0].colour, "RGB(11,22,33)");
  EXPECT_EQ(Draw(rect, u"x", &m_style, DT_LEFT, true)[0].colour, "RGB(44,55,66)");
  // The glow's inverse is taken from the style's own colour, not the theme's.
  m_style.shadow = true;
  EXPECT_EQ(Draw(rect, u"x", &m_style, DT_LEFT)[0].colour, "RGB(246,246,246)");
}

TEST_F(StyledTextCalls, NothingWithoutAStyle) {
  RECT rect = {0, 0, 100, 20};
  EXPECT_TRUE(Draw(rect, u"Nimbova", nullptr, DT_LEFT | DT_NV_SHORTEN_TO_FIT).empty());
}

TEST_F(StyledTextCalls, MeasureFillsEmptySidesAndAddsTheEffects) {
  const int w = Width(u"Rain"), h = LineHeight();
  RECT rect = {10, 20, 10, 20};
  nvgdi::StartRecording(m_dc);
  MeasureStyledText(m_dc, &rect, u"Rain", &m_style, DT_SINGLELINE);
  std::vector<Call> calls = Parse(nvgdi::TakeRecording(m_dc));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rect, Rect(10, 20, 210, 120));
  EXPECT_TRUE(calls[0].measure);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right, 10 + w);
  EXPECT_EQ(rect.bottom, 20 + h);

  m_style.shadow = true;
  m_style.glow = true;
  m_style.glowExpand = 2;
  rect = {10, 20, 10, 20};
  MeasureStyledText(m_dc, &rect, u"Rain", &m_style, DT_SINGLELINE);
  nvgdi::TakeRecording(m_dc);
  EXPECT_EQ(rect.left, 8);
  EXPECT_EQ(rect.top, 18);
  EXPECT_EQ(rect.right, 10 + w + 1 + 2);
  EXPECT_EQ(rect.bottom, 20 + h + 1 + 2);

  // The empty sides are DPI-scaled; an upper-case style measures the upper-case text.
  drawtest::SetScreenDpi(192);
  m_style = SkinTextStyle();
  m_style.upperCase = true;
  rect = {0, 0, 0, 0};
  nvgdi::StartRecording(m_dc);
  MeasureStyledText(m_dc, &rect, u"rain", &m_style, DT_SINGLELINE);
  calls = Parse(nvgdi::TakeRecording(m_dc));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rect, Rect(0, 0, 400, 200));
  EXPECT_EQ(calls[0].text, "RAIN");
  EXPECT_EQ(rect.right, Width(u"RAIN"));
}

}  // namespace
