#include "core/text/TextHelpers.h"

#include <cstdint>
#include <cstring>

#include "platform/text/wtext.h"

bool ParseFloat(LPCWSTR text, float* value) {
  if (!text || !value) return false;
  return ScanFloat(text, value) > 0;
}

// ParseDouble and ParseLong read every number of every stored weather record, so they read the
// number directly instead of through a format string; each reads exactly what swscanf's "%lf"
// and "%ld" read: white space skipped, then the number (an integer wrapping at 32 bits).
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

}  // namespace

size_t ScanLong(LPCWSTR text, LONG* value) {
  const WCHAR* p = SkipSpace(text);
  const bool negative = *p == u'-';
  if (*p == u'+' || *p == u'-') ++p;
  uint32_t magnitude = 0;
  const WCHAR* digits = p;
  for (; *p >= u'0' && *p <= u'9'; ++p) magnitude = magnitude * 10u + (uint32_t)(*p - u'0');
  if (p == digits) return 0;
  *value = (LONG)(negative ? 0u - magnitude : magnitude);
  return (size_t)(p - text);
}

size_t ScanDouble(LPCWSTR text, double* value) {
  WCHAR* end = nullptr;
  const double read = wcstod(text, &end);
  if (end == text) return 0;
  *value = read;
  return (size_t)(end - text);
}

namespace {

// A decimal without an exponent of at most 15 digits, at most 22 of them after the point, is an
// exact double divided by an exact power of ten: one division rounds it correctly (Clinger's
// fast path). Rounding that double to a float gives the float nearest the decimal unless the
// double lies exactly halfway between two floats (no float halfway point can lie between the
// decimal and its nearest double), so those, and numbers outside a float's normal range, are
// left to the scanner. False for anything not read here.
bool ReadShortFloat(const WCHAR* p, float* value, size_t* used) {
  static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExactLimit = 1ull << 53;
  size_t i = 0;
  const bool negative = p[0] == u'-';
  if (p[0] == u'+' || p[0] == u'-') ++i;
  uint64_t mantissa = 0;
  size_t digits = 0, fraction = 0;
  for (; p[i] >= u'0' && p[i] <= u'9'; ++i, ++digits) {
    mantissa = mantissa * 10 + static_cast<uint64_t>(p[i] - u'0');
    if (mantissa > kExactLimit) return false;
  }
  if (p[i] == u'.') {
    for (++i; p[i] >= u'0' && p[i] <= u'9'; ++i, ++digits, ++fraction) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(p[i] - u'0');
      if (mantissa > kExactLimit || fraction >= 22) return false;
    }
  }
  if (digits == 0 || p[i] == u'e' || p[i] == u'E') return false;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  if (mantissa != 0) {
    if (!(magnitude >= 1e-37 && magnitude <= 1e38)) return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    // A double has 29 bits of significand more than a float: halfway is their top one alone.
    constexpr uint64_t kBelowFloat = (1ull << 29) - 1;
    if ((bits & kBelowFloat) == (1ull << 28)) return false;
  }
  const float rounded = static_cast<float>(magnitude);
  *value = negative ? -rounded : rounded;
  *used = i;
  return true;
}

}  // namespace

size_t ScanFloat(LPCWSTR text, float* value) {
  const WCHAR* p = SkipSpace(text);
  size_t used = 0;
  if (ReadShortFloat(p, value, &used)) return (size_t)(p - text) + used;
  float read = 0.0f;
  int end = 0;
  if (swscanf(text, u"%f%n", &read, &end) != 1) return 0;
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
