// Text drawn with a skin object's text style: upper or lower case, a drop shadow, an outline
// glow, the style's colour or the theme's, and shortening with "..." to fit a rectangle.
#pragma once

#include "core/drawing/SkinServices.h"
#include "platform/base/types.h"
#include "platform/draw/gdi.h"

// The format bit (beside the DrawText flags) that asks for the text to be shortened with "..."
// until it fits the rectangle.
#define DT_NV_SHORTEN_TO_FIT 0x00040000u

// Draws the text into the rectangle with the DC's font and the style; nothing without a style.
// With DT_NV_SHORTEN_TO_FIT in the format the text loses characters from its end, "..." taking
// their place, until it fits (first in width and height, then in width alone); it never becomes
// shorter than "...". The shadow is drawn one pixel (DPI-scaled) right and down, the glow as
// copies moved by up to the style's expand in every direction, both in the glow colour (or the
// text colour inverted). Theme-coloured text takes GetSkinTodayTextColour, or
// GetSkinHighlightTextColour when selected. The DC's text colour is left as it was.
void DrawTextWithEllipsis(HDC dc, const RECT* rect, LPCWSTR text, const SkinTextStyle* style,
                          UINT format, bool selected);

// Measures the cased text with DrawText (DT_CALCRECT added to the format) into the rectangle,
// which gives its left and top; an empty height is taken as 100 pixels and an empty width as
// 200 (DPI-scaled) for the measure. A shadow adds its offset to the right and bottom, a glow its
// expand on every side.
void MeasureStyledText(HDC dc, RECT* rect, LPCWSTR text, const SkinTextStyle* style, UINT format);
