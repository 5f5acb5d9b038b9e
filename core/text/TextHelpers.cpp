#include "core/text/TextHelpers.h"

#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <limits>
#include <type_traits>
#include <string>

#include "platform/text/wtext.h"

bool ParseFloat(LPCWSTR text, float* value) {
  if (!text || !value) return false;
  return ScanFloat(text, value) > 0;
}

// ParseDouble and ParseLong read every number of every stored weather record, so they read the
// number directly instead of through a format string; each reads what swscanf's "%lf" and "%ld"
// read (white space skipped, then the number), except that a number too large for its type is
// no number: swscanf would wrap an integer at 32 bits and make a double infinite.
bool ParseDouble(LPCWSTR text, double* value) {
  if (!text || !value) return false;
  return ScanDouble(text, value) > 0;
}

bool ParseLong(LPCWSTR text, LONG* value) {
  if (!text || !value) return false;
  return ScanLong(text, value) > 0;
}

namespace {

bool IsSpace(WCHAR c) { return iswspace(c); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Past the white space the scanner skips; a number's first character (as nearly every field
// starts) is no white space and needs no look-up.
template <class Char>
const Char* SkipSpace(const Char* p) {
  while (!(*p >= '0' && *p <= '9') && *p != '-' && IsSpace(*p)) ++p;
  return p;
}

// Up to width digits as a magnitude; beyond 2^33 the value stops there, out of every 32-bit
// range. The end of the digits, or the start when there is none.
template <class Char>
const Char* ScanMagnitude(const Char* p, size_t width, uint64_t* magnitude) {
  constexpr uint64_t kBeyond32Bits = 1ull << 33;
  *magnitude = 0;
  for (size_t n = 0; n < width && *p >= '0' && *p <= '9'; ++p, ++n) {
    if (*magnitude < kBeyond32Bits) *magnitude = *magnitude * 10u + (uint64_t)(*p - '0');
  }
  return p;
}

// An integer of any size, as "%ld" reads it.
template <class Char>
size_t ScanInteger(const Char* text, int64_t* value) {
  const Char* p = SkipSpace(text);
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint64_t magnitude = 0;
  const Char* end = ScanMagnitude(p, SIZE_MAX, &magnitude);
  if (end == p) return 0;
  *value = negative ? -(int64_t)magnitude : (int64_t)magnitude;
  return (size_t)(end - text);
}

// What a number read (length characters, 0 for none) makes of the range.
template <class Number>
NumberRead WithinRange(size_t length, Number read, Number lowest, Number highest, Number* value,
                       size_t* used) {
  if (used) *used = length;
  if (length == 0) return NumberRead::kNone;
  if (read < lowest) {
    *value = lowest;
    return NumberRead::kBelow;
  }
  if (read > highest) {
    *value = highest;
    return NumberRead::kAbove;
  }
  *value = read;
  return NumberRead::kInRange;
}

template <class Char>
WholeNumber ScanWhole(const Char* text, long long lowest, long long highest, long long* value,
                      size_t* used) {
  int64_t read = 0;
  const size_t length = text && value ? ScanInteger(text, &read) : 0;
  return WithinRange<long long>(length, read, lowest, highest, value, used);
}

// The number only when nothing but white space follows it.
template <class Char>
size_t WholeWordLength(const Char* text, size_t length) {
  if (length == 0) return 0;
  for (const Char* p = text + length; *p; ++p)
    if (!IsSpace(*p)) return 0;
  return length;
}

template <class Char>
WholeNumber ScanWord(const Char* text, long long lowest, long long highest, long long* value) {
  int64_t read = 0;
  const size_t length = text && value ? WholeWordLength(text, ScanInteger(text, &read)) : 0;
  return WithinRange<long long>(length, read, lowest, highest, value, nullptr);
}

}  // namespace

WholeNumber ScanWholeNumber(LPCWSTR text, long long lowest, long long highest, long long* value) {
  return ScanWord(text, lowest, highest, value);
}

WholeNumber ScanWholeNumber(const char* text, long long lowest, long long highest,
                            long long* value) {
  return ScanWord(text, lowest, highest, value);
}

WholeNumber ScanLeadingWholeNumber(LPCWSTR text, long long lowest, long long highest,
                                   long long* value, size_t* used) {
  return ScanWhole(text, lowest, highest, value, used);
}

WholeNumber ScanLeadingWholeNumber(const char* text, long long lowest, long long highest,
                                   long long* value, size_t* used) {
  return ScanWhole(text, lowest, highest, value, used);
}

WholeNumber ScanDigits(LPCWSTR text, size_t width, long long lowest, long long highest,
                       long long* value, size_t* used) {
  uint64_t magnitude = 0;
  const size_t length =
      text && value ? (size_t)(ScanMagnitude(text, width, &magnitude) - text) : 0;
  return WithinRange<long long>(length, (long long)magnitude, lowest, highest, value, used);
}

NumberRead ScanLeadingRealNumber(LPCWSTR text, double lowest, double highest, double* value,
                                 size_t* used) {
  if (!text || !value) return WithinRange(0, 0.0, lowest, highest, value, used);
  WCHAR* end = nullptr;
  // The platform's reader takes decimals only (no "inf" or "nan"); beyond a double's range it
  // gives an infinity of the number's sign, which lies outside every range.
  const double read = wcstod(text, &end);
  return WithinRange((size_t)(end - text), read, lowest, highest, value, used);
}

NumberRead ScanLeadingRealNumber(const char* text, double lowest, double highest, double* value,
                                 size_t* used) {
  std::u16string wide;
  for (const char* p = text; p && *p; ++p) wide += (char16_t)(unsigned char)*p;
  return ScanLeadingRealNumber(text ? wide.c_str() : nullptr, lowest, highest, value, used);
}

NumberRead ScanRealNumber(LPCWSTR text, double lowest, double highest, double* value) {
  double read = 0.0;
  size_t used = 0;
  const NumberRead outcome = ScanLeadingRealNumber(text, lowest, highest, &read, &used);
  if (outcome == NumberRead::kNone || WholeWordLength(text, used) == 0) return NumberRead::kNone;
  *value = read;
  return outcome;
}

NumberRead ScanRealNumber(const char* text, double lowest, double highest, double* value) {
  std::u16string wide;
  for (const char* p = text; p && *p; ++p) wide += (char16_t)(unsigned char)*p;
  return ScanRealNumber(text ? wide.c_str() : nullptr, lowest, highest, value);
}

namespace {

// The numbers of a layout, each read by read(text, width, number, &length), true when in range.
template <class Char, class Number, class Reader>
int ScanLaidOut(const Char* text, const Char* layout, std::initializer_list<Number*> numbers,
                size_t* used, Reader read) {
  const Char* p = text ? text : layout;
  int count = 0;
  auto next = numbers.begin();
  for (const Char* l = layout; text && l && *l; ++l) {
    if (*l == '%') {
      size_t width = 0;
      if (l[1] >= '1' && l[1] <= '9') width = (size_t)(*++l - '0');
      size_t length = 0;
      if (next == numbers.end() || !read(p, width, *next, &length)) break;
      p += length;
      ++next;
      ++count;
    } else if (*l == ' ') {
      while (IsSpace(*p)) ++p;
    } else if (*p == *l) {
      ++p;
    } else {
      break;
    }
  }
  if (used) *used = text ? (size_t)(p - text) : 0;
  return count;
}

template <class Char>
int ScanWholes(const Char* text, const Char* layout, long long lowest, long long highest,
               std::initializer_list<int*> numbers, size_t* used) {
  return ScanLaidOut(text, layout, numbers, used,
                     [&](const Char* p, size_t width, int* number, size_t* length) {
                       long long read = 0;
                       WholeNumber outcome;
                       if constexpr (std::is_same_v<Char, WCHAR>) {
                         outcome = width ? ScanDigits(p, width, lowest, highest, &read, length)
                                         : ScanLeadingWholeNumber(p, lowest, highest, &read, length);
                       } else {
                         outcome = ScanLeadingWholeNumber(p, lowest, highest, &read, length);
                       }
                       if (outcome != WholeNumber::kInRange || read < INT_MIN || read > INT_MAX)
                         return false;
                       *number = (int)read;
                       return true;
                     });
}

template <class Char, class Real>
int ScanReals(const Char* text, const Char* layout, double lowest, double highest,
              std::initializer_list<Real*> numbers, size_t* used) {
  return ScanLaidOut(text, layout, numbers, used,
                     [&](const Char* p, size_t, Real* number, size_t* length) {
                       double read = 0.0;
                       if (ScanLeadingRealNumber(p, lowest, highest, &read, length) != NumberRead::kInRange)
                         return false;
                       *number = (Real)read;
                       return true;
                     });
}

}  // namespace

int ScanWholeNumbers(LPCWSTR text, LPCWSTR layout, long long lowest, long long highest,
                     std::initializer_list<int*> numbers, size_t* used) {
  return ScanWholes(text, layout, lowest, highest, numbers, used);
}

int ScanWholeNumbers(const char* text, const char* layout, long long lowest, long long highest,
                     std::initializer_list<int*> numbers, size_t* used) {
  return ScanWholes(text, layout, lowest, highest, numbers, used);
}

int ScanRealNumbers(LPCWSTR text, LPCWSTR layout, double lowest, double highest,
                    std::initializer_list<double*> numbers, size_t* used) {
  return ScanReals(text, layout, lowest, highest, numbers, used);
}

int ScanRealNumbers(LPCWSTR text, LPCWSTR layout, double lowest, double highest,
                    std::initializer_list<float*> numbers, size_t* used) {
  constexpr double kMost = std::numeric_limits<float>::max();
  return ScanReals(text, layout, lowest < -kMost ? -kMost : lowest,
                   highest > kMost ? kMost : highest, numbers, used);
}

int ScanRealNumbers(const char* text, const char* layout, double lowest, double highest,
                    std::initializer_list<double*> numbers, size_t* used) {
  return ScanReals(text, layout, lowest, highest, numbers, used);
}

size_t ScanLong(LPCWSTR text, LONG* value) {
  long long read = 0;
  size_t used = 0;
  if (ScanLeadingWholeNumber(text, INT32_MIN, INT32_MAX, &read, &used) != WholeNumber::kInRange) return 0;
  *value = (LONG)read;
  return used;
}

bool ParseDword(LPCWSTR text, DWORD* value) {
  if (!text || !value) return false;
  long long read = 0;
  if (ScanWholeNumber(text, INT32_MIN, UINT32_MAX, &read) != WholeNumber::kInRange) return false;
  *value = (DWORD)(uint32_t)read;
  return true;
}

size_t ScanDouble(LPCWSTR text, double* value) {
  WCHAR* end = nullptr;
  const double read = wcstod(text, &end);
  // The reader takes no "inf": an infinite value is a number beyond a double's range.
  if (end == text || !std::isfinite(read)) return 0;
  *value = read;
  return (size_t)(end - text);
}

namespace {

// The decimals one division reads exactly (ReadShortDecimal): rounding that double to a float
// gives the float nearest the decimal unless the double lies exactly halfway between two floats
// (no float halfway point can lie between the decimal and its nearest double), so those, and
// numbers outside a float's normal range, are left to the scanner. False for anything not read
// here.
bool ReadShortFloat(const WCHAR* p, float* value, size_t* used) {
  double read = 0.0;
  size_t length = 0;
  if (!ReadShortDecimal(p, &read, &length)) return false;
  const double magnitude = std::fabs(read);
  if (magnitude != 0.0) {
    if (!(magnitude >= 1e-37 && magnitude <= 1e38)) return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // A double has 29 bits of significand more than a float: halfway is their top one alone.
    constexpr uint64_t kBelowFloat = (1ull << 29) - 1;
    if ((bits & kBelowFloat) == (1ull << 28)) return false;
  }
  *value = static_cast<float>(read);
  *used = length;
  return true;
}

}  // namespace

size_t ScanFloat(LPCWSTR text, float* value) {
  const WCHAR* p = SkipSpace(text);
  size_t used = 0;
  if (ReadShortFloat(p, value, &used)) return (size_t)(p - text) + used;
  float read = 0.0f;
  int end = 0;
  if (swscanf(text, u"%f%n", &read, &end) != 1 || !std::isfinite(read)) return 0;
  *value = read;
  return (size_t)end;
}

std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
  std::unique_ptr<WCHAR[]> copy(new WCHAR[bytes / sizeof(WCHAR)]);
  memcpy(copy.get(), text, bytes);
  return copy;
}

void CutAtLineBreak(WCHAR* text) {
  if (!text) return;
  for (WCHAR* p = text; *p; ++p) {
    if (*p == u'\r' || *p == u'\n') *p = 0;
  }
}

WCHAR* TrimLeadingBlanks(WCHAR* text) {
  if (!text) return nullptr;
  size_t blanks = 0;
  while (text[blanks] == u' ') ++blanks;
  if (blanks > 0) memmove(text, text + blanks, (wcslen(text + blanks) + 1) * sizeof(WCHAR));
  return text;
}
