// The readers of skin values and geometry lines. Each value is tried as a percentage, a number,
// a lone W or H, and then a distance from the right or bottom edge, in that order.
#include "skin/geometry/SkinGeometry.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core/text/TextBasics.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"

namespace {

enum class Axis { X, Y };

// Beyond every skin range, and far from overflowing the sums a range check makes of it.
constexpr long long kTooLong = 1000000000000000LL;

int Scale(Axis axis, int value, const SkinReference& reference) {
  return axis == Axis::X ? ScaleSkinX(value, reference.hiRes, reference.hiDpi)
                         : ScaleSkinY(value, reference.hiRes, reference.hiDpi);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// An integer at `from` as "%d" reads it (blanks first, then a sign and digits): the position
// after it, or npos when there is none. Digits past any skin value saturate.
size_t ReadInteger(const std::u16string& text, size_t from, long long* value) {
  size_t i = from;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const size_t digits = i;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    magnitude = std::min(magnitude * 10 + (text[i] - u'0'), kTooLong);
  if (i == digits) return std::u16string::npos;
  *value = negative ? -magnitude : magnitude;
  return i;
}

int RectHeight(const SkinReference& reference) {
  if (reference.rectHeightUsed) *reference.rectHeightUsed = true;
  return reference.rect.bottom - reference.rect.top;
}

// The size percentages are taken of: the reference when it is at least one pixel, else the rect.
int Extent(Axis axis, const SkinReference& reference) {
  if (axis == Axis::X)
    return reference.width >= 1 ? reference.width : reference.rect.right - reference.rect.left;
  return reference.height >= 1 ? reference.height : RectHeight(reference);
}

// A lone letter takes the reference when it is above 0, else the rect (the same test as above).
int LetterExtent(bool width, const SkinReference& reference) {
  if (width)
    return reference.width > 0 ? reference.width : reference.rect.right - reference.rect.left;
  return reference.height > 0 ? reference.height : RectHeight(reference);
}

// The offset after "%": "-n" subtracts, "+n" adds, anything else none.
long long PercentOffset(const std::u16string& text, size_t afterPercent) {
  long long offset = 0;
  const bool minus = text.find(u'-') != std::u16string::npos;
  const char16_t sign = minus ? u'-' : u'+';
  if (!minus && text.find(u'+') == std::u16string::npos) return 0;
  if (afterPercent >= text.size() || text[afterPercent] != sign) return 0;
  if (ReadInteger(text, afterPercent + 1, &offset) == std::u16string::npos) return 0;
  return minus ? -offset : offset;
}

// False when the text is no percentage; otherwise `valid` tells whether it is within the range.
bool ParsePercentage(Axis axis, const std::u16string& text, int& value,
                     const SkinReference& reference, bool* valid) {
  long long percent = 0;
  const size_t end = ReadInteger(text, 0, &percent);
  if (end == std::u16string::npos || end >= text.size() || text[end] != u'%') return false;
  const long long offset = PercentOffset(text, end + 1);
  *valid = false;
  if (!InSkinRange(offset, reference)) return true;
  // Worked out in floating point, as a share is; the integer part toward zero.
  const double extent = static_cast<double>(Extent(axis, reference));
  const double share = std::trunc(extent * static_cast<double>(percent) * 0.01);
  const double result =
      static_cast<double>(Scale(axis, static_cast<int>(offset), reference)) + share;
  const bool huge = std::abs(result) > static_cast<double>(kTooLong);
  if (!InSkinRange(huge ? kTooLong : static_cast<long long>(result), reference)) return true;
  value = static_cast<int>(result);
  *valid = true;
  return true;
}

// An edge-relative value: the extent less n, n read from the third character on.
bool ParseFromEdge(Axis axis, const std::u16string& text, int& value,
                   const SkinReference& reference) {
  long long n = 0;
  if (text.size() <= 2 || ReadInteger(text, 2, &n) == std::u16string::npos) n = 0;
  if (!InSkinRange(n, reference)) return false;
  const long long result =
      static_cast<long long>(Extent(axis, reference)) - Scale(axis, static_cast<int>(n), reference);
  if (!InSkinRange(result, reference)) return false;
  value = static_cast<int>(result);
  return true;
}

bool ParseSkinValue(Axis axis, const std::u16string& text, int& value,
                    const SkinReference& reference) {
  bool valid = false;
  if (Contains(text, u"%") && ParsePercentage(axis, text, value, reference, &valid)) return valid;
  long long number = 0;
  if (ReadInteger(text, 0, &number) != std::u16string::npos) {
    if (!InSkinRange(number, reference)) return false;
    value = Scale(axis, static_cast<int>(number), reference);
    return true;
  }
  if (text.size() == 1) {
    char16_t letter = static_cast<char16_t>(towupper(text[0]));
    if (letter != u'W' && letter != u'H') return false;
    value = LetterExtent(letter == u'W', reference);
    return true;
  }
  if (Contains(text, u"W-") || Contains(text, u"w-"))
    return ParseFromEdge(Axis::X, text, value, reference);
  if (Contains(text, u"H-") || Contains(text, u"h-"))
    return ParseFromEdge(Axis::Y, text, value, reference);
  return false;
}

bool ReadSkinPixels(Axis axis, const std::u16string& text, int& value,
                    const SkinReference& reference) {
  long long number = 0;
  if (ReadInteger(text, 0, &number) == std::u16string::npos) return false;
  if (!InSkinRange(number, reference)) return false;
  value = Scale(axis, static_cast<int>(number), reference);
  return true;
}

bool EndsWithImageExtension(const std::u16string& line) {
  if (line.size() < 4) return false;
  std::u16string tail = UpperCase(line.substr(line.size() - 4));
  return tail == u".TGA" || tail == u".PNG" || tail == u".BMP";
}

}  // namespace

namespace {

bool TellSizeFault(const SkinReference& reference) {
  SkinSizeFault* fault = reference.fault;
  if (fault && fault->line == 0) {
    fault->file = reference.file ? *reference.file : std::u16string();
    // A line counter that has not started yet still names the file's first line.
    fault->line = reference.line > 0 ? reference.line : 1;
  }
  return false;
}

}  // namespace

bool InSkinRange(long long value, const SkinReference& reference) {
  return (value >= -kLargestSkinValue && value <= kLargestSkinValue) || TellSizeFault(reference);
}

bool InSkinRange(long long value, long long largest, const SkinReference& reference) {
  return (value >= 0 && value <= largest) || TellSizeFault(reference);
}

int ReadSkinIntegers(const std::u16string& text, long long* values, int count) {
  size_t at = 0;
  for (int read = 0; read < count; ++read) {
    if (read > 0) {
      if (at >= text.size() || text[at] != u',') return read;
      ++at;
    }
    at = ReadInteger(text, at, &values[read]);
    if (at == std::u16string::npos) return read;
  }
  return count;
}

bool ReadSkinPixelsX(const std::u16string& text, int& value, const SkinReference& reference) {
  return ReadSkinPixels(Axis::X, text, value, reference);
}

bool ReadSkinPixelsY(const std::u16string& text, int& value, const SkinReference& reference) {
  return ReadSkinPixels(Axis::Y, text, value, reference);
}

bool ParseSkinX(const std::u16string& text, int& value, const SkinReference& reference) {
  return ParseSkinValue(Axis::X, text, value, reference);
}

bool ParseSkinY(const std::u16string& text, int& value, const SkinReference& reference) {
  return ParseSkinValue(Axis::Y, text, value, reference);
}

std::vector<SkinToken> SplitSkinTokens(const std::u16string& line) {
  std::vector<SkinToken> tokens;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(u',', start);
    if (end == std::u16string::npos) end = line.size();
    size_t first = line.find_first_not_of(u" \t", start);
    if (first != std::u16string::npos && first < end)
      tokens.push_back({line.substr(first, end - first), first});
    start = end + 1;
  }
  return tokens;
}

bool ParseObjectGeometry(const std::u16string* line, const SkinReference& reference, int* x, int* y,
                         int* width, int* height, UINT* alignment) {
  if (!line) return true;
  if (EndsWithImageExtension(*line)) return false;
  std::vector<SkinToken> tokens = SplitSkinTokens(*line);
  int* outputs[4] = {x, y, width, height};
  for (size_t i = 0; i < tokens.size() && i < 5; ++i) {
    if (i == 4) {
      if (alignment) *alignment = ParseTextAlignment(&tokens[i].text);
      break;
    }
    int value = 0;
    bool horizontal = i % 2 == 0;
    bool valid = horizontal ? ParseSkinX(tokens[i].text, value, reference)
                            : ParseSkinY(tokens[i].text, value, reference);
    if (!valid) return false;
    if (outputs[i]) *outputs[i] = value;
  }
  return true;
}

UINT ParseTextAlignment(const std::u16string* text) {
  UINT flags = DT_NOPREFIX;
  if (!text) return flags;
  for (char16_t c : *text) {
    switch (towupper(c)) {
      case u'L':
        flags &= ~(DT_CENTER | DT_RIGHT);
        break;
      case u'C':
        flags = (flags & ~DT_RIGHT) | DT_CENTER;
        break;
      case u'R':
        flags = (flags & ~DT_CENTER) | DT_RIGHT;
        break;
      case u'T':
        flags &= ~(DT_VCENTER | DT_BOTTOM);
        break;
      case u'V':
        flags = (flags & ~DT_BOTTOM) | DT_VCENTER | DT_SINGLELINE;
        break;
      case u'B':
        flags = (flags & ~DT_VCENTER) | DT_BOTTOM | DT_SINGLELINE;
        break;
      case u'W':
        flags = (flags & ~DT_SINGLELINE) | DT_WORDBREAK;
        break;
      case u'E':
        flags |= SkinAlignShortenToFit;
        break;
      default:
        break;
    }
  }
  return flags;
}
