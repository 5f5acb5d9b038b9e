// Small text helpers shared by every program: reading one number, copying a text, and cutting
// texts at line breaks or leading blanks.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>

#include "platform/base/types.h"

// Each reads one value ("%f", "%lf", "%ld") at the start of a text the suite itself wrote (a
// stored record); true only when exactly one value was read. A number followed by other text
// still reads; a number too large for its type (beyond a LONG, or one that a float or double
// can only hold as infinity) does not, and leaves the value as it was. What a person or another
// device gave goes through ScanWholeNumber or ScanRealNumber, which take the whole text or none.
bool ParseFloat(LPCWSTR text, float* value);
bool ParseDouble(LPCWSTR text, double* value);
bool ParseLong(LPCWSTR text, LONG* value);
// A DWORD as the registry's texts hold one, written signed or unsigned ("%ld" or "%lu"): a
// whole number from -2147483648 to 4294967295, a negative one taken as its 32-bit pattern; the
// text is that number and nothing else but white space.
bool ParseDword(LPCWSTR text, DWORD* value);

// How a number read for a range came out.
enum class NumberRead {
  kNone,     // no number at the start of the text
  kInRange,  // read, within the range
  kBelow,    // a number below the range (however long), never wrapped into it
  kAbove,    // a number above the range
};
// The whole numbers' name for it.
using WholeNumber = NumberRead;

// The one reader of the numbers that come from outside (typed into a page, a settings or
// location file, the registry's texts, a download, a device, a command line): every call names
// the range the value has, since a number read without one wraps ("%d" takes 4294967297 for 1)
// or becomes infinite ("%lf" takes 1e400 for inf) and passes for a number typed. The scanners
// that read without a range are banned above the platform layer (BannedReaders.h).
//
// ScanWholeNumber takes the text as one whole number or as none: white space, a sign and
// decimal digits, with nothing after them but white space ("12abc", "0x2" and "1 2" are no
// number), checked against lowest..highest. A number outside the range sets *value to the
// range's nearer end, so that a reader with a narrower range of its own sees it as too large or
// too small and says so; without a number *value stays.
WholeNumber ScanWholeNumber(LPCWSTR text, long long lowest, long long highest, long long* value);
// The same for narrow text (a tool's argument, a line another program printed).
WholeNumber ScanWholeNumber(const char* text, long long lowest, long long highest,
                            long long* value);

// The number at the start of a text that goes on after it, for the readers of a field that holds
// more than one number (a list, a pair, a unit after the number): as ScanWholeNumber, but the
// text may go on, and used (required) gets the characters read up to the number's end (0 without
// a number), so that the caller reads on from there or refuses what follows.
WholeNumber ScanLeadingWholeNumber(LPCWSTR text, long long lowest, long long highest,
                                   long long* value, size_t* used);
WholeNumber ScanLeadingWholeNumber(const char* text, long long lowest, long long highest,
                                   long long* value, size_t* used);

namespace textdetail {
template <std::integral Number>
  requires(!std::same_as<Number, long long> && !std::same_as<Number, bool>)
WholeNumber IntoType(WholeNumber outcome, long long read, Number* value) {
  if (outcome != WholeNumber::kNone) *value = static_cast<Number>(read);
  return outcome;
}
template <std::integral Number>
constexpr long long Least(long long lowest) {
  constexpr Number kLeast = std::numeric_limits<Number>::min();
  return std::cmp_less(lowest, kLeast) ? (long long)kLeast : lowest;
}
template <std::integral Number>
constexpr long long Most(long long highest) {
  constexpr Number kMost = std::numeric_limits<Number>::max();
  return std::cmp_greater(highest, kMost) ? (long long)kMost : highest;
}
}  // namespace textdetail

// The same into a variable of another whole type; the range is cut to what the type holds.
template <class Char, std::integral Number>
  requires(!std::same_as<Number, long long> && !std::same_as<Number, bool>)
WholeNumber ScanWholeNumber(const Char* text, long long lowest, long long highest,
                            Number* value) {
  long long read = 0;
  const WholeNumber outcome = ScanWholeNumber(text, textdetail::Least<Number>(lowest),
                                              textdetail::Most<Number>(highest), &read);
  return textdetail::IntoType(outcome, read, value);
}
template <class Char, std::integral Number>
  requires(!std::same_as<Number, long long> && !std::same_as<Number, bool>)
WholeNumber ScanLeadingWholeNumber(const Char* text, long long lowest, long long highest,
                                   Number* value, size_t* used) {
  long long read = 0;
  const WholeNumber outcome = ScanLeadingWholeNumber(text, textdetail::Least<Number>(lowest),
                                                     textdetail::Most<Number>(highest), &read, used);
  return textdetail::IntoType(outcome, read, value);
}

// A field of up to width decimal digits at the start of the text, as coded reports and time
// stamps write their fixed fields ("1230" holds two fields of two digits): no white space and
// no sign before it. Checked against lowest..highest as ScanWholeNumber does.
WholeNumber ScanDigits(LPCWSTR text, size_t width, long long lowest, long long highest,
                       long long* value, size_t* used = nullptr);

template <std::integral Number>
  requires(!std::same_as<Number, long long> && !std::same_as<Number, bool>)
WholeNumber ScanDigits(LPCWSTR text, size_t width, long long lowest, long long highest,
                       Number* value, size_t* used = nullptr) {
  long long read = 0;
  const WholeNumber outcome = ScanDigits(text, width, lowest, highest, &read, used);
  if (outcome != WholeNumber::kNone) *value = static_cast<Number>(read);
  return outcome;
}

// A real number as "%lf" reads it (white space, a sign, digits, a point, an exponent), taken as
// ScanWholeNumber takes a whole one: the text is the number and nothing else but white space,
// checked against lowest..highest; one beyond what a double holds (1e400) lies above or below
// the range like any other, never infinity.
NumberRead ScanRealNumber(LPCWSTR text, double lowest, double highest, double* value);
NumberRead ScanRealNumber(const char* text, double lowest, double highest, double* value);
// The real number at the start of a text that goes on after it; used (required) as
// ScanLeadingWholeNumber gives it.
NumberRead ScanLeadingRealNumber(LPCWSTR text, double lowest, double highest, double* value,
                                 size_t* used);
NumberRead ScanLeadingRealNumber(const char* text, double lowest, double highest, double* value,
                                 size_t* used);

// The same into a float; the range is cut to what a float holds.
template <class Char>
NumberRead ScanRealNumber(const Char* text, double lowest, double highest, float* value) {
  constexpr double kMost = std::numeric_limits<float>::max();
  double read = 0.0;
  const NumberRead outcome = ScanRealNumber(text, lowest < -kMost ? -kMost : lowest,
                                            highest > kMost ? kMost : highest, &read);
  if (outcome != NumberRead::kNone) *value = static_cast<float>(read);
  return outcome;
}
template <class Char>
NumberRead ScanLeadingRealNumber(const Char* text, double lowest, double highest, float* value,
                                 size_t* used) {
  constexpr double kMost = std::numeric_limits<float>::max();
  double read = 0.0;
  const NumberRead outcome = ScanLeadingRealNumber(text, lowest < -kMost ? -kMost : lowest,
                                                   highest > kMost ? kMost : highest, &read, used);
  if (outcome != NumberRead::kNone) *value = static_cast<float>(read);
  return outcome;
}

// Numbers laid out in a text as the layout says, for the readers of several numbers in one
// field ("DATE-%-%-%", "%2%2/%2%2"): each '%' is one number read for lowest..highest (a '%'
// followed by a digit 1-9 a field of that many digits, as ScanDigits reads it), a blank matches
// any white space (none too), any other character itself. The count of numbers read before the
// text stops matching the layout or a number falls outside the range (that one is not stored);
// used, when given, gets the characters matched up to there.
int ScanWholeNumbers(LPCWSTR text, LPCWSTR layout, long long lowest, long long highest,
                     std::initializer_list<int*> numbers, size_t* used = nullptr);
int ScanWholeNumbers(const char* text, const char* layout, long long lowest, long long highest,
                     std::initializer_list<int*> numbers, size_t* used = nullptr);
// The same with real numbers (a digit after '%' is not used).
int ScanRealNumbers(LPCWSTR text, LPCWSTR layout, double lowest, double highest,
                    std::initializer_list<double*> numbers, size_t* used = nullptr);
int ScanRealNumbers(LPCWSTR text, LPCWSTR layout, double lowest, double highest,
                    std::initializer_list<float*> numbers, size_t* used = nullptr);
int ScanRealNumbers(const char* text, const char* layout, double lowest, double highest,
                    std::initializer_list<double*> numbers, size_t* used = nullptr);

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
