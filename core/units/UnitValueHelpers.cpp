/*
 * Truncates doubles to int, fetches unit names and matches downloaded unit texts against word
 * tables. A text goes through NormalUnitText before FindUnitWord, which compares characters as
 * they stand, so table words have to be lower case.
 */
#include "core/units/UnitValueHelpers.h"

#include <climits>
#include <cmath>

#include "core/base/LanguageLibrary.h"
#include "platform/text/wtext.h"

namespace nvunits {

int TruncateToInt(double x) {
  if (std::isnan(x)) return 0;
  // The limits are tested before the cast because casting a double outside int's range is
  // undefined: 3e9 gives INT_MAX, -2.7 gives -2.
  if (x >= (double)INT_MAX) return INT_MAX;
  if (x <= (double)INT_MIN) return INT_MIN;
  return (int)x;
}

void WriteUnitText(LPWSTR buffer, int size, UINT textId, const WCHAR* builtIn) {
  SharedString text = LoadLanguageString(textId, builtIn);
  if (text.IsEmpty()) text.Set(builtIn);
  swprintf(buffer, (size_t)size, u"%s", text.GetText());
}

}  // namespace nvunits

namespace nvunits {

std::u16string NormalUnitText(LPCWSTR text) {
  std::u16string out;
  if (!text) return out;
  for (const WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    // U+00B0 is the degree sign, U+00BA the ordinal sign written for it; U+00C2 leads the
    // degree sign's UTF-8 form read one byte per character.
    if (c == 0x00B0 || c == 0x00BA || (c == 0x00C2 && (p[1] == 0x00B0 || p[1] == 0x00BA))) continue;
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    out.push_back(c);
  }
  const size_t first = out.find_first_not_of(u" \t\r\n");
  if (first == std::u16string::npos) return std::u16string();
  const size_t last = out.find_last_not_of(u" \t\r\n");
  return out.substr(first, last - first + 1);
}

bool FindUnitWord(const std::u16string& text, const UnitWord* words, size_t count, bool exact,
                  int* unit) {
  // Table order decides when exact is false: with "m" ahead of "mm", the text "mm" yields the unit
  // of "m".
  for (size_t i = 0; i < count; ++i) {
    const bool hit =
        exact ? text == words[i].word : text.find(words[i].word) != std::u16string::npos;
    if (hit) {
      if (unit) *unit = words[i].unit;
      return true;
    }
  }
  return false;
}

}  // namespace nvunits
