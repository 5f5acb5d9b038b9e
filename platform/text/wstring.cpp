// Wide strings, character classes and case for UTF-16 text.
#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/text/wtext.h"

// Provides the C runtime's string functions for zero-terminated 16-bit text, character classes and
// case mapping through ICU, and a few system string calls on top. Functions that write into a
// caller's buffer check no capacity, so the caller must provide the room. Case-blind comparison
// and in-place conversion share towlower and towupper, and so agree with each other. lstrcmpiW
// instead asks a shared ICU collator and uses _wcsicmp only when that cannot be opened.
size_t wcslen(const WCHAR* s) {
  const WCHAR* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

// The count is tested before the character, so s[maxCount] is never read and s may lack a
// terminator.
size_t wcsnlen(const WCHAR* s, size_t maxCount) {
  size_t n = 0;
  while (n < maxCount && s[n]) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) {
  WCHAR* d = dest;
  // The terminator is copied before the test sees it, so an empty src still leaves dest an empty
  // string.
  while ((*d++ = *src++) != 0) {
  }
  return dest;
}

WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i]; ++i) dest[i] = src[i];
  // Goes on from where the copy stopped: "ab" with a count of 5 is followed by three NULs, with a
  // count of 2 by none.
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + wcslen(dest), src);
  return dest;
}

WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* d = dest + wcslen(dest);
  size_t i = 0;
  for (; i < count && src[i]; ++i) d[i] = src[i];
  // This can be one place beyond count, so dest needs room for its old length plus count + 1
  // characters.
  d[i] = 0;
  return dest;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  // Testing a alone is enough: while the two are equal, b cannot have ended either.
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Stopping at a shared terminator gives 0 and keeps the loop from reading past the end of
    // short texts.
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    WCHAR ca = towlower(*a);
    WCHAR cb = towlower(*b);
    // Folding to lower case affects the order: '_' (0x5F) sorts before every ASCII letter, whereas
    // upper-case folding would put it after them.
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WCHAR ca = towlower(a[i]);
    WCHAR cb = towlower(b[i]);
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // The match is tested before the end, so searching for 0 finds the terminator. Callers that
    // pass on characters of a text must rule out 0 first.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) {
  // The cast selects the const overload; without it this function would call itself for ever.
  return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) {
  return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsstr(const WCHAR* haystack, const WCHAR* needle) {
  if (*needle == 0) return haystack;
  for (; *haystack; ++haystack) {
    // The haystack's terminator differs from any remaining needle character, so this comparison
    // never runs past the end.
    size_t i = 0;
    while (needle[i] && haystack[i] == needle[i]) ++i;
    if (needle[i] == 0) return haystack;
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(haystack), needle));
}

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept) {
  for (; *s; ++s) {
    if (wcschr(accept, *s) != nullptr) return s;
  }
  return nullptr;
}

WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept) {
  return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), accept));
}

size_t wcsspn(const WCHAR* s, const WCHAR* accept) {
  // The loop checks s[n] first because wcschr would find 0 at the end of accept and the count
  // would run on past the text.
  size_t n = 0;
  while (s[n] && wcschr(accept, s[n]) != nullptr) ++n;
  return n;
}

size_t wcscspn(const WCHAR* s, const WCHAR* reject) {
  size_t n = 0;
  while (s[n] && wcschr(reject, s[n]) == nullptr) ++n;
  return n;
}

// Cuts the caller's text by writing a NUL over the delimiter after each token. With "a,,b" and ","
// the first call returns "a" and leaves *context at the second comma; the next skips that and
// returns "b"; the third returns null. Empty tokens are therefore never returned.
WCHAR* wcstok(WCHAR* s, const WCHAR* delimiters, WCHAR** context) {
  if (s == nullptr) s = *context;
  if (s == nullptr) return nullptr;
  s += wcsspn(s, delimiters);
  if (*s == 0) {
    *context = s;
    return nullptr;
  }
  WCHAR* end = s + wcscspn(s, delimiters);
  // At the end of the text *context stays on the terminator rather than beyond it, so the next
  // call finds nothing left.
  if (*end) {
    *end = 0;
    *context = end + 1;
  } else {
    *context = end;
  }
  return s;
}

WCHAR* _wcsdup(const WCHAR* s) {
  if (s == nullptr) return nullptr;
  size_t bytes = (wcslen(s) + 1) * sizeof(WCHAR);
  WCHAR* copy = static_cast<WCHAR*>(malloc(bytes));
  if (copy != nullptr) memcpy(copy, s, bytes);
  return copy;
}

WCHAR* _wcslwr(WCHAR* s) {
  if (s == nullptr) return nullptr;
  for (WCHAR* p = s; *p; ++p) *p = towlower(*p);
  return s;
}

WCHAR* _wcsupr(WCHAR* s) {
  if (s == nullptr) return nullptr;
  for (WCHAR* p = s; *p; ++p) *p = towupper(*p);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Classes and case. ICU answers for any code point; a code unit that is half of a surrogate pair
// is category Cs and belongs to no class.

namespace {
// A mapping that does not fit one code unit leaves the character as it was, since a plain cast
// would cut it to an unrelated one.
WCHAR KeepInPlane(UChar32 mapped, WCHAR original) {
  return mapped >= 0 && mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : original;
}
}  // namespace

// This is the one-to-one mapping, so U+00DF stays itself instead of becoming "SS", and text
// converted in place keeps its length.
WCHAR towupper(WCHAR c) { return KeepInPlane(u_toupper(c), c); }
WCHAR towlower(WCHAR c) { return KeepInPlane(u_tolower(c), c); }
// The C blanks (tab to carriage return, space) and Unicode's space and separator characters,
// no-break spaces included; not the information separators 1C..1F.
int iswspace(WCHAR c) {
  // ASCII is decided here because u_isspace also accepts 1C..1F. The terminator must stay outside
  // the class: loops that skip white space rely on it to stop.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20 ? 1 : 0;
  return u_isspace(c) ? 1 : 0;
}
int iswdigit(WCHAR c) { return c >= u'0' && c <= u'9' ? 1 : 0; }
int iswxdigit(WCHAR c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') ? 1 : 0;
}
int iswalpha(WCHAR c) { return u_isalpha(c) ? 1 : 0; }
int iswalnum(WCHAR c) { return u_isalpha(c) || u_isdigit(c) ? 1 : 0; }
int iswupper(WCHAR c) { return u_isupper(c) ? 1 : 0; }
int iswlower(WCHAR c) { return u_islower(c) ? 1 : 0; }
// As in C: every visible character that is neither a letter nor a digit.
int iswpunct(WCHAR c) { return u_isgraph(c) && !iswalnum(c) ? 1 : 0; }
int iswprint(WCHAR c) { return u_isprint(c) ? 1 : 0; }
int iswcntrl(WCHAR c) { return u_iscntrl(c) ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// The system's string calls.

namespace {
// Null falls in this range too; it is converted as character 0 and comes back as null.
bool IsCharacterArgument(const WCHAR* p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }
}  // namespace

// For a character argument the result is a value in pointer form, 0x61 giving 0x41, and must not
// be dereferenced.
LPWSTR CharUpperW(LPWSTR text) {
  if (IsCharacterArgument(text)) {
    WCHAR c = static_cast<WCHAR>(reinterpret_cast<uintptr_t>(text));
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(towupper(c)));
  }
  return _wcsupr(text);
}

LPWSTR CharLowerW(LPWSTR text) {
  if (IsCharacterArgument(text)) {
    WCHAR c = static_cast<WCHAR>(reinterpret_cast<uintptr_t>(text));
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(towlower(c)));
  }
  return _wcslwr(text);
}

int lstrlenW(LPCWSTR text) { return text == nullptr ? 0 : static_cast<int>(wcslen(text)); }

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src) {
  if (dest == nullptr || src == nullptr) return nullptr;
  return wcscpy(dest, src);
}

namespace {

// One collator for the process: opened once, then only read (ucol_strcoll takes it const,
// which ICU allows from any number of threads).
const UCollator* CaseBlindCollator() {
  // The language runs this initializer once even when threads arrive together. A failure is kept
  // as well: null is then returned for the rest of the process, without another attempt.
  static const UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);
    if (U_FAILURE(status)) {
      if (c != nullptr) ucol_close(c);
      return static_cast<UCollator*>(nullptr);
    }
    // Secondary strength compares base letters and accents but not case, which is a tertiary
    // difference. It is set before the collator is shared, because changing it later would race
    // with readers.
    ucol_setStrength(c, UCOL_SECONDARY);
    return c;
  }();
  return collator;
}

}  // namespace

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (a == nullptr || b == nullptr) {
    // Two nulls are equal, and a null sorts before any text, even an empty one.
    if (a == b) return 0;
    return a == nullptr ? -1 : 1;
  }
  const UCollator* collator = CaseBlindCollator();
  if (collator == nullptr) {
    int r = _wcsicmp(a, b);
    // _wcsicmp returns a difference of code units, reduced here to the same -1, 0 or 1 as below.
    // The order itself can differ: by code unit U+00E9 comes after 'z', while root collation puts
    // it next to 'e'.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  // A length of -1 tells ICU that the text ends at its terminator.
  UCollationResult r = ucol_strcoll(collator, a, -1, b, -1);
  if (r == UCOL_EQUAL) return 0;
  return r == UCOL_LESS ? -1 : 1;
}
