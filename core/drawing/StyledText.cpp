/*
 * Measures and draws text with a skin style's case, shadow, glow and colour. DrawTextWithEllipsis
 * first shortens the text, if the format asks for it, by measuring ever shorter candidates with
 * MeasureStyledText, so the room for shadow and glow counts towards the fit. It then paints the
 * effects and finally the letters. The font is not set here: both functions use the one selected
 * in the DC.
 */
#include "core/drawing/StyledText.h"

#include <string>

#include "core/drawing/ScreenDpi.h"
#include "platform/text/wtext.h"

namespace {

// The text in the case the style asks for.
std::u16string CasedText(LPCWSTR text, const SkinTextStyle* style) {
  std::u16string cased = text ? text : u"";
  if (style && !cased.empty()) {
    // Upper case wins when both flags are set. The change is made in the copy, never in the
    // caller's text.
    if (style->upperCase) {
      CharUpperW(cased.data());
    } else if (style->lowerCase) {
      CharLowerW(cased.data());
    }
  }
  return cased;
}

COLORREF GlowColour(const SkinTextStyle& style) {
  // The mask clears the top byte that the inversion sets: black, 0, gives 0x00FFFFFF.
  if (style.glowColour == SKIN_GLOW_COLOUR_INVERSE) return ~style.textColour & 0x00FFFFFFu;
  return style.glowColour;
}

// Cuts the last four characters and appends "...", so the text loses one character of its own.
void ShortenByOne(std::u16string* text) {
  // Needs at least four characters, or the subtraction wraps around; the caller's loop ensures it.
  // The first cut takes four of the text's own: "Loading" becomes "Loa...", then "Lo...".
  size_t keep = text->size() - 4;
  // Never keep half of a surrogate pair.
  if (keep > 0 && (*text)[keep - 1] >= 0xD800 && (*text)[keep - 1] < 0xDC00) --keep;
  text->resize(keep);
  text->append(u"...");
}

void Draw(HDC dc, const RECT& rect, int dx, int dy, const std::u16string& text, UINT format) {
  RECT moved = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  DrawText(dc, text.c_str(), (int)text.size(), &moved, format);
}

}  // namespace

void MeasureStyledText(HDC dc, RECT* rect, LPCWSTR text, const SkinTextStyle* style, UINT format) {
  if (!rect) return;
  // An empty height or width is opened up to give the measurement room; the measured size then
  // replaces it.
  if (rect->bottom == rect->top) rect->bottom = rect->top + ScaleY(100);
  if (rect->right == rect->left) rect->right = rect->left + ScaleX(200);
  std::u16string cased = CasedText(text, style);
  if (DrawText(dc, cased.c_str(), (int)cased.size(), rect, format | DT_CALCRECT) == 0) return;
  if (!style) return;
  if (style->shadow) {
    rect->bottom += ScaleY(1);
    rect->right += ScaleX(1);
  }
  if (style->glow) {
    // The glow grows on all sides, so the left and top move out too: an expand of 1 adds 2 to the
    // width and the height.
    rect->left -= style->glowExpand;
    rect->top -= style->glowExpand;
    rect->right += style->glowExpand;
    rect->bottom += style->glowExpand;
  }
}

void DrawTextWithEllipsis(HDC dc, const RECT* rect, LPCWSTR text, const SkinTextStyle* style,
                          UINT format, bool selected) {
  if (!style || !rect) return;
  std::u16string shown = CasedText(text, style);

  if (format & DT_NV_SHORTEN_TO_FIT) {
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    auto fits = [&](const std::u16string& candidate, bool checkHeight) {
      // Measured in a copy, since measuring overwrites the rectangle.
      RECT measured = *rect;
      MeasureStyledText(dc, &measured, candidate.c_str(), style, format);
      if (measured.right - measured.left > width) return false;
      return !checkHeight || measured.bottom - measured.top <= height;
    };
    const std::u16string full = shown;
    // The first attempt wants the text to fit in both directions; when even "..." does not, a
    // second one is content with the width.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool checkHeight = attempt == 0;
      // The second attempt starts from the full text again, so it cuts only as much as the width
      // requires.
      shown = full;
      bool fitted = false;
      while (!(fitted = fits(shown, checkHeight)) && shown.size() > 3) ShortenByOne(&shown);
      if (fitted) break;
    }
  }

  const COLORREF previous = GetTextColor(dc);
  const RECT& r = *rect;
  if (style->shadow) {
    SetTextColor(dc, GlowColour(*style));
    Draw(dc, r, ScaleX(1), ScaleY(1), shown, format);
  }
  if (style->glow) {
    SetTextColor(dc, GlowColour(*style));
    const int expand = style->glowExpand;
    // Draws the text once at each offset of a square: an expand of 1 makes 3 x 3 = 9 passes.
    for (int i = -expand; i <= expand; ++i) {
      for (int j = -expand; j <= expand; ++j) Draw(dc, r, i, j, shown, format);
    }
  }
  COLORREF colour = style->textColour;
  if (style->themeColour) {
    colour = selected ? GetSkinHighlightTextColour() : GetSkinTodayTextColour();
  }
  SetTextColor(dc, colour);
  // The letters go down last so that they lie on top of the shadow and the glow.
  Draw(dc, r, 0, 0, shown, format);
  SetTextColor(dc, previous);
}
