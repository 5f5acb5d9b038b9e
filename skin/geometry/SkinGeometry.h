// Skin objects place themselves with lines of five comma-separated fields (x, y, width,
// height, alignment) whose values may be pixels, percentages of a reference size, or distances
// from its right or bottom edge. One reader for those lines keeps every object kind placing
// itself the same way.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// The text format bit, beside the DrawText flags, that asks the text renderer to shorten the
// text with "..." until it fits (alignment letter E).
constexpr UINT SkinAlignShortenToFit = 0x40000;

// What a skin value is measured against: the reference size of the layout named by the caller
// and, where that is not positive, the rectangle the skin is read for; and how pixel values
// scale.
struct SkinReference {
  RECT rect{};
  bool hiRes = false;
  bool hiDpi = false;
  int width = 0;
  int height = 0;
  // Set (when given) whenever a value was measured against the rectangle's height.
  bool* rectHeightUsed = nullptr;
};

// One value in device pixels; false for a text that is no skin value.
[[nodiscard]] bool ParseSkinX(const std::u16string& text, int& value, const SkinReference& reference);
[[nodiscard]] bool ParseSkinY(const std::u16string& text, int& value, const SkinReference& reference);

// Reads x, y, width, height and alignment; a null output skips its field and a missing field
// leaves its output alone. False at the first field that is no skin value (the fields before it
// keep what they read), and for a line naming an image file (".TGA", ".PNG", ".BMP").
[[nodiscard]] bool ParseObjectGeometry(const std::u16string* line, const SkinReference& reference,
                                       int* x, int* y, int* width, int* height, UINT* alignment);

// DrawText flags from alignment letters (L C R T V B W E), applied in order; DT_NOPREFIX always.
[[nodiscard]] UINT ParseTextAlignment(const std::u16string* text);

// Splits a line at "," into tokens as the skin lines do: empty tokens are dropped and each token
// loses its leading blanks. The offsets are where each token starts in the line.
struct SkinToken {
  std::u16string text;
  size_t offset = 0;
};
[[nodiscard]] std::vector<SkinToken> SplitSkinTokens(const std::u16string& line);
