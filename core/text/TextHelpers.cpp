#include "core/text/TextHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

// Past the white space the scanner skips; a number's first character (as nearly every field
// starts) is no white space and needs no look-up.
const WCHAR* SkipSpace(const WCHAR* p) {
  while (!(*p >= u'0' && *p <= u'9') && *p != u'-' && iswspace(*p)) ++p;
  return p;
}

// An integer of any size, as "%ld" reads it; beyond 2^33 the value stops there, out of every
// 32-bit range.
size_t ScanInteger(LPCWSTR text, int64_t* value) {
  constexpr uint64_t kBeyond32Bits = 1ull << 33;
  const WCHAR* p = SkipSpace(text);
  const bool negative = *p == u'-';
  if (*p == u'+' || *p == u'-') ++p;
  uint64_t magnitude = 0;
  const WCHAR* digits = p;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    if (magnitude < kBeyond32Bits) magnitude = magnitude * 10u + (uint64_t)(*p - u'0');
  }
  if (p == digits) return 0;
  *value = negative ? -(int64_t)magnitude : (int64_t)magnitude;
  return (size_t)(p - text);
}

}  // namespace

WholeNumber ScanWholeNumber(LPCWSTR text, long long lowest, long long highest, long long* value,
                            size_t* used) {
  if (used) *used = 0;
  int64_t read = 0;
  const size_t length = text && value ? ScanInteger(text, &read) : 0;
  if (length == 0) return WholeNumber::kNone;
  if (used) *used = length;
  if (read < lowest) {
    *value = lowest;
    return WholeNumber::kBelow;
  }
  if (read > highest) {
    *value = highest;
    return WholeNumber::kAbove;
  }
  *value = read;
  return WholeNumber::kInRange;
}

size_t ScanLong(LPCWSTR text, LONG* value) {
  long long read = 0;
  size_t used = 0;
  if (ScanWholeNumber(text, INT32_MIN, INT32_MAX, &read, &used) != WholeNumber::kInRange) return 0;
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
