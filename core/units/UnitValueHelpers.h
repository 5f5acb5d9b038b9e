#pragma once

// Pieces the measured-value classes (speed, distance, pressure, temperature) have in common:
// one rounding rule and one way to fetch a unit's language text, so the classes cannot drift
// apart on them. (Numbers are read with ParseDouble of core/text/TextHelpers.h.)

#include "platform/base/types.h"

namespace nvunits {

// Truncation toward zero that stays defined for values outside the range of int.
int TruncateToInt(double x);

// Writes the language text of a unit into buffer, or the built-in text where the language
// library has none. The caller has checked buffer and size.
void WriteUnitText(LPWSTR buffer, int size, UINT textId, const WCHAR* builtIn);

}  // namespace nvunits
