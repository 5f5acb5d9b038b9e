// Numbers read from and written to UTF-16 text, always with a '.' decimal point.
#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/text/text_internal.h"
#include "platform/text/wtext.h"

namespace nvtext::detail {

namespace {

// Reads integers and floating-point numbers from UTF-16 text and writes integers back to it.
// wcstol and wcstoul share ParseInteger, which returns sign and magnitude apart, and each then
// applies its own range. wcstod first tries ReadShortDecimal, an exact shortcut, and otherwise has
// ScanDecimal copy the number to ASCII for the C library to convert in the "C" locale. The integer
// writers all end in UnsignedToText, which trusts the caller's buffer to be large enough.
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The "C" locale, so that the process locale never changes the decimal point.
locale_t ClassicLocale() {
  // Created once, on first use, and kept for the life of the process. It is 0 if creation failed,
  // which the callers test for.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

// With maxChars at SIZE_MAX the text must be zero-terminated; the terminator matches none of the
// tests and so ends the scan.
size_t ScanDecimal(const char16_t* text, size_t maxChars, std::string& ascii) {
  ascii.clear();
  size_t i = 0;
  if (i < maxChars && (text[i] == u'+' || text[i] == u'-')) {
    // A '+' is not copied to ascii but still counts as a character used.
    if (text[i] == u'-') ascii.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < maxChars && IsAsciiDigit(text[i])) {
    ascii.push_back(static_cast<char>(text[i++]));
    ++digits;
  }
  if (i < maxChars && text[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < maxChars && IsAsciiDigit(text[i])) {
      ascii.push_back(static_cast<char>(text[i++]));
      ++digits;
    }
  }
  // Digits on either side of the point will do, so "5." and ".5" pass, while "-." is dropped here.
  if (digits == 0) {
    ascii.clear();
    return 0;
  }
  if (i < maxChars && (text[i] == u'e' || text[i] == u'E')) {
    // The exponent is read ahead with its own index and taken only if it has digits: "2em" uses
    // one character and leaves "em" unread.
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < maxChars && (text[j] == u'+' || text[j] == u'-')) {
      exponent.push_back(static_cast<char>(text[j++]));
    }
    size_t expDigits = 0;
    while (j < maxChars && IsAsciiDigit(text[j])) {
      exponent.push_back(static_cast<char>(text[j++]));
      ++expDigits;
    }
    if (expDigits > 0) {
      ascii += exponent;
      i = j;
    }
  }
  return i;
}

float AsciiToFloat(const std::string& ascii) {
  locale_t loc = ClassicLocale();
  // Without the "C" locale this falls back to the current one, whose decimal point may differ.
  if (loc == static_cast<locale_t>(0)) return strtof(ascii.c_str(), nullptr);
  return strtof_l(ascii.c_str(), nullptr, loc);
}

double AsciiToDouble(const std::string& ascii) {
  locale_t loc = ClassicLocale();
  if (loc == static_cast<locale_t>(0)) return strtod(ascii.c_str(), nullptr);
  return strtod_l(ascii.c_str(), nullptr, loc);
}

long double AsciiToLongDouble(const std::string& ascii) {
  locale_t loc = ClassicLocale();
  if (loc == static_cast<locale_t>(0)) return strtold(ascii.c_str(), nullptr);
  return strtold_l(ascii.c_str(), nullptr, loc);
}

}  // namespace nvtext::detail

namespace {

// 99 is above every permitted base, so the comparison with the base ends the digit loop at any
// other character, the terminator included.
int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// The common part of wcstol and wcstoul: sign, base prefix and digits, with the magnitude
// saturated just above 32 bits so that overflow can be told.
struct ParsedInteger {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
};

bool ParseInteger(const WCHAR* s, WCHAR** endPtr, int base, ParsedInteger& out) {
  const WCHAR* p = s;
  // Set up front so that every failure reports the start of the text, before any white space or
  // sign.
  if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(s);
  if (s == nullptr) return false;
  if (base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return false;
  }
  while (iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') {
    out.negative = *p == u'-';
    ++p;
  }
  // The prefix counts only with a hex digit behind it; "0xg" is read as the number 0, ending at
  // the 'x'.
  bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && iswxdigit(p[2]);
  if (base == 0) {
    if (hexPrefix) {
      base = 16;
      p += 2;
    } else {
      // The leading 0 is left for the digit loop, so a plain "0" still has a digit; "010" gives 8.
      base = p[0] == u'0' ? 8 : 10;
    }
  } else if (base == 16 && hexPrefix) {
    p += 2;
  }
  const WCHAR* digitsStart = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    out.magnitude = out.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Holding the value at 2^32 keeps the next multiplication within 64 bits, while the loop runs
    // on so that endPtr lands after the last digit.
    if (out.magnitude > 0xFFFFFFFFull) {
      out.overflow = true;
      out.magnitude = 0x100000000ull;
    }
  }
  if (p == digitsStart) return false;
  if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(p);
  return true;
}

// The buffer must hold the longest result: 33 characters with the terminator for radix 2, or 12
// for a signed decimal. A bad radix gives an empty string.
WCHAR* UnsignedToText(uint32_t value, bool negative, WCHAR* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  WCHAR digits[33];
  int n = 0;
  // Digits come out lowest first and are reversed on copying. Testing at the end makes 0 give "0"
  // rather than nothing.
  do {
    uint32_t d = value % static_cast<uint32_t>(radix);
    digits[n++] = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
    value /= static_cast<uint32_t>(radix);
  } while (value != 0);
  WCHAR* out = buffer;
  if (negative) *out++ = u'-';
  while (n > 0) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

}  // namespace

LONG wcstol(const WCHAR* s, WCHAR** endPtr, int base) {
  ParsedInteger v;
  if (!ParseInteger(s, endPtr, base, v)) return 0;
  // The negative side reaches one further: "-2147483648" is valid, but "2147483648" gives
  // INT32_MAX with ERANGE.
  uint64_t limit = v.negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (v.overflow || v.magnitude > limit) {
    errno = ERANGE;
    return v.negative ? INT32_MIN : INT32_MAX;
  }
  // Negating in 64 bits avoids overflow for a magnitude of 0x80000000.
  int64_t value = static_cast<int64_t>(v.magnitude);
  return static_cast<LONG>(v.negative ? -value : value);
}

ULONG wcstoul(const WCHAR* s, WCHAR** endPtr, int base) {
  ParsedInteger v;
  if (!ParseInteger(s, endPtr, base, v)) return 0;
  if (v.overflow) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  uint32_t value = static_cast<uint32_t>(v.magnitude);
  // A minus sign wraps modulo 2^32 without an error, so "-1" gives 0xFFFFFFFF.
  return v.negative ? static_cast<ULONG>(0u - value) : value;
}

// Handles numbers whose digits form an integer up to 2^53 with at most 22 decimals. Both operands
// of the division are then exact doubles, so its single rounding gives the nearest double. On
// false, value and used are untouched and the caller must take the slower path.
bool ReadShortDecimal(const WCHAR* p, double* value, size_t* used) {
  static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExactLimit = 1ull << 53;
  size_t i = 0;
  // The sign is applied to the double, not the integer, so "-0" keeps its negative zero.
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
      // fraction is tested before it is incremented, so 22 decimals pass and the table index never
      // exceeds 22.
      if (mantissa > kExactLimit || fraction >= 22) return false;
    }
  }
  // Any 'e' is left to ScanDecimal, which decides whether it really starts an exponent.
  if (digits == 0 || p[i] == u'e' || p[i] == u'E') return false;
  // "3.14" arrives as 314 with fraction 2 and is divided by 1e2.
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
  *value = negative ? -magnitude : magnitude;
  *used = i;
  return true;
}

double wcstod(const WCHAR* s, WCHAR** endPtr) {
  if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(s);
  if (s == nullptr) return 0.0;
  const WCHAR* p = s;
  while (iswspace(*p)) ++p;
  double quick = 0.0;
  size_t quickUsed = 0;
  if (ReadShortDecimal(p, &quick, &quickUsed)) {
    if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(p + quickUsed);
    return quick;
  }
  std::string ascii;
  size_t used = nvtext::detail::ScanDecimal(p, SIZE_MAX, ascii);
  // No number found: endPtr still points at s, not past the white space.
  if (used == 0) return 0.0;
  if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(p + used);
  return nvtext::detail::AsciiToDouble(ascii);
}

// Text without a number gives 0, just like "0"; values out of range saturate as in wcstol.
int _wtoi(const WCHAR* s) { return s == nullptr ? 0 : static_cast<int>(wcstol(s, nullptr, 10)); }

LONG _wtol(const WCHAR* s) { return s == nullptr ? 0 : wcstol(s, nullptr, 10); }

double _wtof(const WCHAR* s) { return s == nullptr ? 0.0 : wcstod(s, nullptr); }

WCHAR* _itow(int value, WCHAR* buffer, int radix) {
  // Only radix 10 shows a sign; elsewhere the 32-bit pattern is written, so -1 in radix 16 is
  // "ffffffff".
  bool negative = radix == 10 && value < 0;
  uint32_t bits = static_cast<uint32_t>(value);
  // Unsigned negation also works for INT_MIN, giving 2147483648.
  return UnsignedToText(negative ? 0u - bits : bits, negative, buffer, radix);
}

WCHAR* _ltow(LONG value, WCHAR* buffer, int radix) { return _itow(value, buffer, radix); }

WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix) {
  return UnsignedToText(value, false, buffer, radix);
}
