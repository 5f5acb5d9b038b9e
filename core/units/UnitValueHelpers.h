#pragma once

// Pieces the measured-value classes (speed, distance, pressure, temperature) have in common:
// one rounding rule and one way to fetch a unit's language text, so the classes cannot drift
// apart on them. (Numbers are read with ParseDouble of core/text/TextHelpers.h.)

#include <string>

#include "platform/base/types.h"

namespace nvunits {

// Truncation toward zero that stays defined for values outside the range of int.
int TruncateToInt(double x);

// Writes the language text of a unit into buffer, or the built-in text where the language
// library has none. The caller has checked buffer and size.
void WriteUnitText(LPWSTR buffer, int size, UINT textId, const WCHAR* builtIn);

// A word of a unit text and the unit it names.
struct UnitWord {
  const WCHAR* word;
  int unit;
};

// A unit text as the readers compare it: lower case, without white space at either end and
// without degree signs (also the sign that arrived as the two bytes of its UTF-8 form).
std::u16string NormalUnitText(LPCWSTR text);

// The unit of the first word of the table that the text equals (exact) or holds; false when
// none does.
[[nodiscard]] bool FindUnitWord(const std::u16string& text, const UnitWord* words, size_t count,
                                bool exact, int* unit);

}  // namespace nvunits
