// Small text helpers shared by every program: reading one number, copying a text, and cutting
// texts at line breaks or leading blanks.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/base/types.h"

// Each reads one value ("%f", "%lf", "%ld"); true only when exactly one value was read. A
// number followed by other text still reads; a number too large for its type (beyond a LONG,
// or one that a float or double can only hold as infinity) does not, and leaves the value as it
// was.
bool ParseFloat(LPCWSTR text, float* value);
bool ParseDouble(LPCWSTR text, double* value);
bool ParseLong(LPCWSTR text, LONG* value);
// A DWORD as the registry's texts hold one, written signed or unsigned ("%ld" or "%lu"): a
// whole number from -2147483648 to 4294967295, a negative one taken as its 32-bit pattern.
bool ParseDword(LPCWSTR text, DWORD* value);

// How a whole number read for a range came out.
enum class WholeNumber {
  kNone,     // no number at the start of the text
  kInRange,  // read, within the range
  kBelow,    // a number below the range (however long), never wrapped into it
  kAbove,    // a number above the range
};

// The one reader of the whole numbers that come from outside (typed into a page, a settings
// file, the registry, a download): what "%ld" reads at the start of the text (white space, a
// sign, decimal digits), checked against lowest..highest (within the 32-bit ranges) where the
// scanner would wrap. A number outside the range sets *value to the range's nearer end, so that
// a reader with a narrower range of its own sees it as too large or too small and says so;
// without a number *value stays. used, when given, gets the characters read up to the number's
// end (0 without a number).
WholeNumber ScanWholeNumber(LPCWSTR text, long long lowest, long long highest, long long* value,
                            size_t* used = nullptr);

// What swscanf's "%ld", "%lf" and "%f" read at the start of the text, white space first, for
// readers of several numbers in one field: the characters used up to the number's end, 0 when
// there is no number or it is too large for its type (the value is then left as it was).
[[nodiscard]] size_t ScanLong(LPCWSTR text, LONG* value);

[[nodiscard]] size_t ScanDouble(LPCWSTR text, double* value);
[[nodiscard]] size_t ScanFloat(LPCWSTR text, float* value);

// A copy of the text that owns its memory; null for a null text.
[[nodiscard]] std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text);

// Ends the text at its first carriage return or line feed (every one becomes a terminator).
void CutAtLineBreak(WCHAR* text);

// Removes the leading blanks (U+0020 only) in place and returns the text; null for null.
WCHAR* TrimLeadingBlanks(WCHAR* text);
