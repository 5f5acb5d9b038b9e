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

// Where a reading met the first value beyond a skin's range, or passed one of the skin's totals:
// the file and its line (0: none), and which limit it was. A skin that has one is refused whole,
// with both named, rather than drawn with a value cut or read and drawn without end.
enum class SkinLimit { Size, Objects, FileBytes, PicturePixels };
struct SkinSizeFault {
  std::u16string file;
  int line = 0;
  SkinLimit limit = SkinLimit::Size;
};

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
  // While a file is read: where a value beyond the range is told, the file and the line read.
  SkinSizeFault* fault = nullptr;
  const std::u16string* file = nullptr;
  int line = 0;
};

// Whether a value as written or worked out lies within +-kLargestSkinValue (SkinScale.h); one
// beyond is told to the reference's fault record, which keeps the first of a reading.
[[nodiscard]] bool InSkinRange(long long value, const SkinReference& reference);
// A count or span of a skin (a day number, hours of a graph) within 0..largest, told as above.
[[nodiscard]] bool InSkinRange(long long value, long long largest, const SkinReference& reference);

// Reads up to `count` integers written "n,n,n" from the start of the text, as the skin's
// "%d,%d,..." lines are read (blanks before each number allowed, the comma right after it);
// how many were read. A number too long for any skin reads as one beyond every range, never
// wrapped into a small one.
[[nodiscard]] int ReadSkinIntegers(const std::u16string& text, long long* values, int count);
// The pixel value of a number written at the start of the text, scaled for the screen: false
// when there is none (value unchanged) or it lies beyond the range (told; value unchanged).
[[nodiscard]] bool ReadSkinPixelsX(const std::u16string& text, int& value,
                                   const SkinReference& reference);
[[nodiscard]] bool ReadSkinPixelsY(const std::u16string& text, int& value,
                                   const SkinReference& reference);

// One value in device pixels; false for a text that is no skin value, and for one beyond the
// range (told to the reference's fault record).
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
