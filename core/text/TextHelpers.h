// Small text helpers shared by every program: reading one number, copying a text, and cutting
// texts at line breaks or leading blanks.
#pragma once

#include <memory>

#include "platform/base/types.h"

// Each reads one value ("%f", "%lf", "%ld"); true only when exactly one value was read. A
// number followed by other text still reads.
bool ParseFloat(LPCWSTR text, float* value);
bool ParseDouble(LPCWSTR text, double* value);
bool ParseLong(LPCWSTR text, LONG* value);

// A copy of the text that owns its memory; null for a null text.
[[nodiscard]] std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text);

// Ends the text at its first carriage return or line feed (every one becomes a terminator).
void CutAtLineBreak(WCHAR* text);

// Removes the leading blanks (U+0020 only) in place and returns the text; null for null.
WCHAR* TrimLeadingBlanks(WCHAR* text);
