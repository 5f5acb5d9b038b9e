// Reading a text-style line. Sizes are points for the handheld's 96-DPI screens and are made
// smaller by a factor, which differs for the 120-140 DPI screens whose fonts come out larger.
#include "skin/geometry/SkinTextStyleLine.h"

#include <cfloat>
#include <algorithm>

#include "core/drawing/ScreenDpi.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinColour.h"
#include "skin/geometry/SkinGeometry.h"
#include "skin/host/SkinHomeScreen.h"

namespace {

// The glow is drawn once for every pixel of a square this many pixels out from the text: a few
// pixels look like a glow, and more only multiply the drawing.
constexpr int kLargestGlowExpand = 16;

void ReadStyleWords(const std::u16string& words, SkinTextStyle& style) {
  if (Contains(words, u"NORMAL")) style.weight = 400;
  if (Contains(words, u"BOLD")) style.weight = 700;
  style.upperCase = style.upperCase || Contains(words, u"UPPER");
  style.lowerCase = style.lowerCase || Contains(words, u"LOWER");
  style.italic = style.italic || Contains(words, u"ITALIC");
  style.underline = style.underline || Contains(words, u"UNDERLINE");
  style.shadow = style.shadow || Contains(words, u"SHADOW");
  size_t glow = words.find(u"GLOW-");
  if (glow != std::u16string::npos) {
    style.glow = true;
    COLORREF colour = 0;
    bool system = false;
    if (ParseSkinColor(words.substr(glow + 5), colour, system)) style.glowColour = colour;
  }
  size_t expand = words.find(u"GLOWEXPAND-");
  if (expand != std::u16string::npos) {
    int pixels = 0;
    if (ScanWholeNumbers(words.c_str() + expand, u"GLOWEXPAND-%", INT_MIN, INT_MAX, {&pixels}) == 1)
      style.glowExpand = std::min(pixels, kLargestGlowExpand);
  }
}

constexpr float kLargestTextSize = 2000.0f;

float SizeFactor() { return ScreenDpi().x >= 120 && ScreenDpi().x <= 140 ? 0.55f : 0.64f; }

}  // namespace

bool ParseTextStyle(const std::u16string* line, SkinTextStyle* style) {
  if (!line || !style) return false;
  style->SetDefaults();
  const CSkinHomeScreenHooks* homeScreen = SkinHomeScreenHooks();
  if (homeScreen && homeScreen->styleLineDefaults) homeScreen->styleLineDefaults(style);
  std::vector<SkinToken> tokens = SplitSkinTokens(*line);
  int count = 0;
  size_t next = 0;
  if (next < tokens.size()) {
    style->face = tokens[next++].text;
    ++count;
  }
  if (next < tokens.size()) {
    float size = 0;
    size_t used = 0;
    // A size beyond a float's range reads as its end, and is cut down below.
    bool read = ScanLeadingRealNumber(tokens[next++].text.c_str(), -FLT_MAX, FLT_MAX, &size,
                                      &used) != NumberRead::kNone;
    if (read) {
      style->size = size * SizeFactor();
      ++count;
    }
    // A size that is no number or is smaller than a point is the default one; one larger than
    // any screen is cut down, so that the font's pixel sums cannot overflow.
    if (!(style->size >= 1.0f)) style->size = 8.0f;
    if (style->size > kLargestTextSize) style->size = kLargestTextSize;
  }
  if (next < tokens.size()) {
    ReadStyleWords(tokens[next++].text, *style);
    ++count;
  }
  if (next < tokens.size()) {
    const SkinToken& token = tokens[next++];
    COLORREF colour = 0;
    bool system = false;
    int red = 0, green = 0, blue = 0;
    if (ParseSkinColor(token.text, colour, system)) {
      style->textColour = colour;
      style->themeColour = system;
      ++count;
    } else if (ScanWholeNumbers(line->c_str() + token.offset, u"%,%,%", INT_MIN, INT_MAX,
                                {&red, &green, &blue}) == 3) {
      // A colour written with commas takes three tokens.
      style->textColour = RGB(red, green, blue);
      style->themeColour = false;
      next += 2;
      ++count;
    }
  }
  if (next < tokens.size()) {
    int angle = 0;
    size_t used = 0;
    if (ScanLeadingWholeNumber(tokens[next].text.c_str(), INT_MIN, INT_MAX, &angle, &used) ==
        WholeNumber::kInRange)
      style->angle = angle;
  }
  return count > 3;
}
