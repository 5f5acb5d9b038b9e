// Code-page conversions: UTF-8 and the ANSI code page, Windows-1252.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/page_prefault.h"
#include "platform/text/text_internal.h"
#include "platform/text/wtext.h"

namespace nvtext::detail {

namespace {

// Bytes 0x80..0x9F of Windows-1252. The five bytes 1252 leaves undefined (81 8D 8F 90 9D) map to
// the C1 control of the same number, so every byte survives a round trip.
const char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

// Only 0x80..0x9F needs the table; in 1252 every other byte equals its code point, so 0x80 gives
// U+20AC while 0xE9 gives U+00E9.
char16_t AnsiToWide(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kAnsiHigh[byte - 0x80];
  return byte;
}

// Inverse of AnsiToWide. U+0080..U+009F must go through the table search: U+0081 is found at index
// 1 and gives 0x81, but U+0080 is in no slot and gives -1. The result is an int so that -1 stays
// distinct from byte 0xFF.
int WideToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i) {
    if (kAnsiHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

void AppendAnsi(std::u16string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size());
  for (unsigned char b : bytes) out.push_back(AnsiToWide(b));
}

namespace {

// Decodes UTF-8; each maximal ill-formed subpart becomes one U+FFFD. Returns false (at once)
// when strict and the input is ill-formed.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  // One unit per input byte is the upper bound: even a four-byte sequence yields just two units,
  // and a replacement uses up at least one byte. So nothing below reallocates, and the pages
  // touched next are the ones written to.
  out.reserve(out.size() + n);
  // A downloaded page of some hundred kilobytes: its text's pages made present in one call, not
  // faulted in one by one as the widening reaches them.
  (void)nvbase::PrefaultPages(out.data() + out.size(),
                              (out.capacity() - out.size()) * sizeof(char16_t));
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      // A page is mostly ASCII: each run of it is widened in one append, not a byte at a time.
      size_t end = i + 1;
      while (end < n && s[end] < 0x80) ++end;
      const size_t at = out.size();
      out.resize(at + (end - i));
      // An element-wise copy is needed because each byte becomes a 16-bit unit; a raw memory copy
      // would pack two characters into one.
      std::copy(s + i, s + end, out.begin() + static_cast<std::ptrdiff_t>(at));
      i = end;
      continue;
    }
    // The lead byte sets how many continuation bytes follow. lower and upper narrow the range of
    // the first one only; later ones take the full 80..BF.
    int need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only encode values below 0x80, which must be a
    // single byte.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lower = 0xA0;  // no overlong forms
      if (b == 0xED) upper = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      // F0 90 80 80 is U+10000; a smaller second byte would spell a value that fits in three
      // bytes.
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
      // Reached by a stray continuation byte, C0, C1 and F5..FF. Just this one byte is consumed,
      // so decoding resumes at the next.
      if (strict) return false;
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    // Each continuation byte adds six bits: E2 82 AC starts with cp = 2, becomes 0x82, then
    // 0x20AC.
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char lo = k == 0 ? lower : 0x80;
      unsigned char hi = k == 0 ? upper : 0xBF;
      // The length test comes first, so a sequence cut off by the end of the input is ill-formed
      // rather than read past.
      if (j >= n || s[j] < lo || s[j] > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    if (!ok) {
      if (strict) return false;
      // For E2 82 41 the loop stops at 41: E2 82 becomes one U+FFFD and the 'A' is then decoded
      // normally. j is at least i + 1, so the outer loop always advances.
      out.push_back(kReplacement);
      i = j;  // the lead byte and the valid continuation bytes before the fault
      continue;
    }
    // Beyond the 16-bit range a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose
    // upper ten bits give D83D and lower ten DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return true;
}

// Writes the shortest form, for example U+20AC as E2 82 AC. It does not check cp, so the caller
// must have dealt with surrogates already, as EncodeUtf8 does.
void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD, or fails when strict.
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out, bool strict) {
  // This is a lower bound, exact for ASCII; other text can take up to three bytes per unit and
  // makes the string grow.
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    // A high surrogate counts as a pair only if a low one follows within n. D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i skips the low half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // What was encoded before the lone surrogate stays in out.
      if (strict) return false;
      c = kReplacement;
    }
    PutUtf8(out, c);
  }
  return true;
}

// Encodes UTF-16 as Windows-1252; one default character per code point that 1252 lacks.
void EncodeAnsi(const char16_t* s, size_t n, std::string& out, char defaultChar, bool* usedDefault) {
  // Each unit gives at most one byte, so this reservation suffices. usedDefault is set but never
  // cleared here, so the caller must start it at false.
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    int b = WideToAnsi(s[i]);
    if (b < 0) {
      *usedDefault = true;
      out.push_back(defaultChar);
      // Skips the low half of a pair so that one character outside 1252 gives one default
      // character, not two. A lone high surrogate uses up just itself.
      if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
      }
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
}

bool IsAnsiCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == 1252;
}

// Copies a finished conversion into the caller's buffer with the system's sizing rules.
template <typename Ch>
int Deliver(const std::basic_string<Ch>& result, Ch* out, int outCount) {
  // The count is returned as an int, so a longer result must be refused before the cast.
  if (result.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(result.size());
  // A zero count is a size query: the buffer is not touched and may be null.
  if (outCount == 0) return needed;
  // A short buffer is still filled with as much as fits, without a terminator, yet the call
  // reports failure: "abcd" into three characters leaves "abc" and returns 0.
  if (needed > outCount) {
    memcpy(out, result.data(), static_cast<size_t>(outCount) * sizeof(Ch));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added; there is one only if the converted input included it.
  memcpy(out, result.data(), static_cast<size_t>(needed) * sizeof(Ch));
  return needed;
}

}  // namespace
}  // namespace nvtext::detail

using namespace nvtext::detail;

// Validates, converts the whole input into a temporary string, then lets Deliver apply the sizing
// rules. An empty input is refused and any other yields at least one character, so a return of 0
// always means failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
  if (multiByte == nullptr || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 ||
      (wide == nullptr && wideCount > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool utf8 = codePage == CP_UTF8;
  if (!utf8 && !IsAnsiCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // For the ANSI page both flags are accepted but change nothing, since every byte has a
  // character.
  DWORD allowed = utf8 ? MB_ERR_INVALID_CHARS : (MB_PRECOMPOSED | MB_ERR_INVALID_CHARS);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too, so "abc" gives 4; an explicit count is
  // taken as it is, zeros included.
  size_t n = multiByteCount == -1 ? strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
  std::u16string result;
  if (utf8) {
    if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(multiByte), n, result,
                    (flags & MB_ERR_INVALID_CHARS) != 0)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    AppendAnsi(result, std::string_view(multiByte, n));
  }
  return Deliver(result, wide, wideCount);
}

// Mirrors MultiByteToWideChar, with the same order of checks and the same meaning of 0.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                        LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                        BOOL* usedDefaultChar) {
  if (wide == nullptr || wideCount == 0 || wideCount < -1 || multiByteCount < 0 ||
      (multiByte == nullptr && multiByteCount > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool utf8 = codePage == CP_UTF8;
  if (!utf8 && !IsAnsiCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 can encode every code point, so the default-character arguments are rejected rather than
  // ignored.
  if (utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = wideCount == -1 ? wcslen(wide) + 1 : static_cast<size_t>(wideCount);
  std::string result;
  if (utf8) {
    if (!EncodeUtf8(wide, n, result, (flags & WC_ERR_INVALID_CHARS) != 0)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    bool used = false;
    // Only the first byte of defaultChar is used.
    EncodeAnsi(wide, n, result, defaultChar != nullptr ? defaultChar[0] : '?', &used);
    // Set before Deliver, so the caller gets the answer even from a size query or when the buffer
    // is too short.
    if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  }
  return Deliver(result, multiByte, multiByteCount);
}

namespace nvtext {

std::string ToUtf8(const char16_t* text) {
  if (text == nullptr) return std::string();
  return ToUtf8(std::u16string_view(text, wcslen(text)));
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // The result can be ignored because a non-strict encoding never fails.
  EncodeUtf8(text.data(), text.size(), out, false);
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
  return out;
}

// out must not be null. After a false return it holds the text encoded before the fault, so
// callers should not use it as a result.
bool ToUtf8Strict(std::u16string_view text, std::string* out) {
  out->clear();
  return EncodeUtf8(text.data(), text.size(), *out, true);
}

// As with ToUtf8Strict, a failure leaves the part decoded so far in out.
bool FromUtf8Strict(std::string_view text, std::u16string* out) {
  out->clear();
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), *out, true);
}

}  // namespace nvtext
