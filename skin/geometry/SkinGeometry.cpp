// The readers of skin values and geometry lines. Each value is tried as a percentage, a number,
// a lone W or H, and then a distance from the right or bottom edge, in that order.
#include "skin/geometry/SkinGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>

#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"
#include "skin/geometry/SkinScale.h"

namespace {

enum class Axis { X, Y };

// Held within kLargestSkinValue (SkinScale.h) before anything is made of them.
int Clamped(long long value) {
  const long long limit = kLargestSkinValue;
  return static_cast<int>(std::clamp(value, -limit, limit));
}

int Clamped(double value) {
  if (std::isnan(value)) return 0;
  const double limit = static_cast<double>(kLargestSkinValue);
  return static_cast<int>(std::clamp(value, -limit, limit));
}

// One "%d" of a skin value through the checked reader: a number beyond an int reads as the
// nearer end, which Clamped holds as any too large value, where "%d" and _wtoi wrapped
// 4294967396 into 100. The characters read, 0 without a number.
size_t ReadSkinNumber(const WCHAR* text, long long* number) {
  size_t used = 0;
  return ScanWholeNumber(text, INT_MIN, INT_MAX, number, &used) == WholeNumber::kNone ? 0 : used;
}

int Scale(Axis axis, int value, const SkinReference& reference) {
  return axis == Axis::X ? ScaleSkinX(value, reference.hiRes, reference.hiDpi)
                         : ScaleSkinY(value, reference.hiRes, reference.hiDpi);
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

bool ParsePercentage(Axis axis, const std::u16string& text, int& value,
                     const SkinReference& reference) {
  // "%d%%", then "%d%%-%d" or "%d%%+%d" for an offset.
  long long percent = 0;
  const size_t used = ReadSkinNumber(text.c_str(), &percent);
  if (used == 0) return false;
  long long offset = 0;
  long long signedOffset = 0;
  const WCHAR* after = text.c_str() + used;
  const bool offsetRead = after[0] == u'%' && (after[1] == u'-' || after[1] == u'+') &&
                          ReadSkinNumber(after + 2, &offset) > 0;
  if (Contains(text, u"-")) {
    if (offsetRead && after[1] == u'-') signedOffset = -offset;
  } else if (Contains(text, u"+")) {
    if (offsetRead && after[1] == u'+') signedOffset = offset;
  }
  double share = static_cast<double>(Extent(axis, reference)) * static_cast<double>(percent) * 0.01;
  value = Clamped(static_cast<long long>(Scale(axis, Clamped(signedOffset), reference)) +
                  Clamped(share));
  return true;
}

bool ParseSkinValue(Axis axis, const std::u16string& text, int& value,
                    const SkinReference& reference) {
  if (Contains(text, u"%") && ParsePercentage(axis, text, value, reference)) return true;
  long long number = 0;
  if (ReadSkinNumber(text.c_str(), &number) > 0) {
    value = Scale(axis, Clamped(number), reference);
    return true;
  }
  if (text.size() == 1) {
    char16_t letter = static_cast<char16_t>(towupper(text[0]));
    if (letter != u'W' && letter != u'H') return false;
    value = LetterExtent(letter == u'W', reference);
    return true;
  }
  if (Contains(text, u"W-") || Contains(text, u"w-")) {
    long long wide = 0;
    const int n =
        text.size() > 2 && ReadSkinNumber(text.c_str() + 2, &wide) > 0 ? Clamped(wide) : 0;
    value = Clamped(static_cast<long long>(Extent(Axis::X, reference)) -
                    ScaleSkinX(n, reference.hiRes, reference.hiDpi));
    return true;
  }
  if (Contains(text, u"H-") || Contains(text, u"h-")) {
    long long wide = 0;
    const int n =
        text.size() > 2 && ReadSkinNumber(text.c_str() + 2, &wide) > 0 ? Clamped(wide) : 0;
    value = Clamped(static_cast<long long>(Extent(Axis::Y, reference)) -
                    ScaleSkinY(n, reference.hiRes, reference.hiDpi));
    return true;
  }
  return false;
}

bool EndsWithImageExtension(const std::u16string& line) {
  if (line.size() < 4) return false;
  std::u16string tail = UpperCase(line.substr(line.size() - 4));
  return tail == u".TGA" || tail == u".PNG" || tail == u".BMP";
}

}  // namespace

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
