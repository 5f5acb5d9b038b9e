// UTF-16 text: the C runtime's wide-string functions, character classes, printf- and scanf-style
// formatting and the code-page conversions, for char16_t text (WCHAR) as the suite uses them.
//
// The functions carry the C runtime's and the system's names in the global namespace. Where the
// C library has a function of the same name for wchar_t, these are overloads for char16_t beside
// it; call them with WCHAR arguments (an int argument to towupper and the isw... classes is
// ambiguous on purpose: cast it to WCHAR).
//
// Conventions kept from the handheld:
// - long is 32 bits: wcstol/wcstoul return LONG/ULONG, "%ld"/"%lu"/"%lx" read and write 32-bit
//   values (pass LONG or DWORD), "%lld"/"%I64d" 64-bit ones.
// - In a wide format "%s" and "%c" take WIDE text (const WCHAR*, WCHAR), "%S" and "%C" narrow
//   text (const char*, char); "%hs"/"%hc" are always narrow and "%ls"/"%lc" always wide. Narrow
//   text is read and written in the ANSI code page (Windows-1252) in both directions.
// - Numbers are written and read with a '.' decimal point whatever the process locale.
// - Number parsing (wcstod, _wtof, the scanf float conversions) accepts decimal numbers only:
//   [sign] digits [. digits] [e [sign] digits]; no hexadecimal floats, no "inf" or "nan", so a
//   word such as "info" in downloaded text never reads as a number.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cwctype>
#include <string>
#include <string_view>

#include "platform/base/types.h"

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// ---------------------------------------------------------------------------------------------
// Strings. A WCHAR compares as its unsigned 16-bit code unit.
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t maxCount);
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
// Copies at most count characters and pads with NULs up to count; no terminator when src has
// count characters or more (as in C).
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
// Appends at most count characters of src and always terminates.
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
// Case-insensitive, ordinal: both sides are lower-cased (towlower) and compared as code units.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* haystack, const WCHAR* needle);
WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle);
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept);
size_t wcsspn(const WCHAR* s, const WCHAR* accept);
size_t wcscspn(const WCHAR* s, const WCHAR* reject);
// Re-entrant tokenizer: pass the text on the first call and null afterwards; *context keeps the
// position between calls.
WCHAR* wcstok(WCHAR* s, const WCHAR* delimiters, WCHAR** context);
// A malloc'ed copy (free it with free); null for a null text or when memory runs out.
WCHAR* _wcsdup(const WCHAR* s);
// Case conversion in place (one code unit at a time, Unicode simple case mapping); return s.
WCHAR* _wcslwr(WCHAR* s);
WCHAR* _wcsupr(WCHAR* s);

// ---------------------------------------------------------------------------------------------
// Numbers from text. Leading white space (iswspace) is skipped. Out of range values are clamped
// and errno becomes ERANGE; endPtr (when given) receives the first character not used, or the
// text itself when no number was read.
LONG wcstol(const WCHAR* s, WCHAR** endPtr, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** endPtr, int base);
double wcstod(const WCHAR* s, WCHAR** endPtr);
// The decimals that one division reads exactly (Clinger's fast path): a sign, digits making at
// most 2^53 and at most 22 of them after the point, no exponent, no white space before. The
// value is wcstod's to the last bit and used the characters read; false, nothing read, for
// anything else. Stored weather is such numbers, tens of thousands of them in a first load.
[[nodiscard]] bool ReadShortDecimal(const WCHAR* s, double* value, size_t* used);
int _wtoi(const WCHAR* s);
LONG _wtol(const WCHAR* s);
double _wtof(const WCHAR* s);
// Numbers to text in radix 2..36 with lower-case letters; only radix 10 writes a '-' sign, other
// radices show the value's bits as unsigned. The caller's buffer must be large enough (33
// characters always are). Return buffer.
WCHAR* _itow(int value, WCHAR* buffer, int radix);
WCHAR* _ltow(LONG value, WCHAR* buffer, int radix);
WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix);

// ---------------------------------------------------------------------------------------------
// Character classes and case of one UTF-16 code unit, for the whole Basic Multilingual Plane
// (a lone surrogate belongs to no class and keeps its case). iswdigit and iswxdigit are the
// ASCII digits only, as in C, so that digit loops never meet other scripts' digits; iswalnum
// also takes the other scripts' decimal digits.
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
int iswspace(WCHAR c);
int iswdigit(WCHAR c);
int iswxdigit(WCHAR c);
int iswalpha(WCHAR c);
int iswalnum(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswpunct(WCHAR c);
int iswprint(WCHAR c);
int iswcntrl(WCHAR c);

// Calls with wchar_t keep going to the C library's functions, as they would without these
// overloads.
inline wint_t towupper(wchar_t c) { return ::towupper(static_cast<wint_t>(c)); }
inline wint_t towlower(wchar_t c) { return ::towlower(static_cast<wint_t>(c)); }
inline int iswspace(wchar_t c) { return ::iswspace(static_cast<wint_t>(c)); }
inline int iswdigit(wchar_t c) { return ::iswdigit(static_cast<wint_t>(c)); }
inline int iswxdigit(wchar_t c) { return ::iswxdigit(static_cast<wint_t>(c)); }
inline int iswalpha(wchar_t c) { return ::iswalpha(static_cast<wint_t>(c)); }
inline int iswalnum(wchar_t c) { return ::iswalnum(static_cast<wint_t>(c)); }
inline int iswupper(wchar_t c) { return ::iswupper(static_cast<wint_t>(c)); }
inline int iswlower(wchar_t c) { return ::iswlower(static_cast<wint_t>(c)); }
inline int iswpunct(wchar_t c) { return ::iswpunct(static_cast<wint_t>(c)); }
inline int iswprint(wchar_t c) { return ::iswprint(static_cast<wint_t>(c)); }
inline int iswcntrl(wchar_t c) { return ::iswcntrl(static_cast<wint_t>(c)); }

// ---------------------------------------------------------------------------------------------
// Formatting (see the conventions above). Conversions: d i u x X o c C s S e E f F g G a A p %;
// flags - + space # 0; width and precision as numbers or '*'; sizes hh h l ll L I64 I32 I z j t.
// "%p" writes the pointer as upper-case hexadecimal digits, zero-padded to the pointer's width.
// A null "%s"/"%S" writes "(null)". An unknown conversion is written out as it stands.
//
// swprintf/vswprintf (C semantics): write at most count characters including the terminator and
// always terminate when count > 0; return the length written, or -1 when the output did not fit
// (the buffer then holds the cut text) or the format is invalid.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// _snwprintf/_vsnwprintf (the handheld runtime's semantics): when the output is shorter than count it is
// written with its terminator and its length returned; when it is exactly count characters long
// they are written WITHOUT a terminator and count is returned; when it is longer, count
// characters are written WITHOUT a terminator and -1 is returned. Never writes past count.
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// ---------------------------------------------------------------------------------------------
// Scanning, as C's swscanf with the conventions above: d i u x X o (int*, with h hh l ll I64 z
// sizes; l is 32-bit LONG*/DWORD*), e E f g G a (float*, l: double*, L: long double*), s and c
// (WCHAR*; S, C, hs, hc: char* in the ANSI code page), [...] scansets (ranges, '^' negation, a
// leading ']' as a member; in wide output unless h is given), n, '*' suppression and widths.
// Returns the number of fields assigned; -1 (EOF) when the input ends before the first
// conversion; on a mismatch the count so far.
int swscanf(const WCHAR* input, const WCHAR* format, ...);
int vswscanf(const WCHAR* input, const WCHAR* format, va_list args);

// ---------------------------------------------------------------------------------------------
// Code pages: CP_UTF8 and the ANSI code page Windows-1252 (CP_ACP, CP_THREAD_ACP or 1252).
#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The system's sizing rules: a source count of -1 converts up to and including the terminator (which
// then counts in the result); an output size of 0 returns the size needed; an output that is
// too small fails with ERROR_INSUFFICIENT_BUFFER. Invalid UTF-8 and lone surrogates become
// U+FFFD, or fail with ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS /
// WC_ERR_INVALID_CHARS. Characters that Windows-1252 cannot hold become the default character
// ('?', or defaultChar's first byte), and *usedDefaultChar tells whether that happened; there is
// no best-fit mapping. Returns the characters (or bytes) written or needed, 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                        LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                        BOOL* usedDefaultChar);

// ---------------------------------------------------------------------------------------------
// The system's string calls.
// A pointer whose value is below 0x10000 is one character (in the low word), which is converted
// and returned the same way; otherwise the text is converted in place and returned.
LPWSTR CharUpperW(LPWSTR text);
LPWSTR CharLowerW(LPWSTR text);
int lstrlenW(LPCWSTR text);  // 0 for null
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);  // null when either is null
// Linguistic comparison ignoring case (the root collation order: accents count, case does
// not); negative, zero or positive.
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// ---------------------------------------------------------------------------------------------
// Helpers for the layer itself.
namespace nvtext {

// UTF-16 to UTF-8 and back; lone surrogates and invalid UTF-8 become U+FFFD. A null text gives
// an empty string.
std::string ToUtf8(const char16_t* text);
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// The same, refusing what is not well-formed (lone surrogates; overlong, surrogate or
// out-of-range UTF-8): false, with *out unspecified.
bool ToUtf8Strict(std::u16string_view text, std::string* out);
bool FromUtf8Strict(std::string_view text, std::u16string* out);

// Formats into a string of whatever length the output needs; empty for an invalid format.
std::u16string Format(const WCHAR* format, ...);
std::u16string FormatV(const WCHAR* format, va_list args);

// Searches of long texts (downloaded pages of hundreds of KiB) with the C library's block
// searches rather than a character at a time. Both look in [begin, end) and return null when
// there is nothing: the first c there, and the first place where the n characters of text begin
// and end inside the range (n of 0 finds begin when the range is not empty).
const WCHAR* FindChar(const WCHAR* begin, const WCHAR* end, WCHAR c);
const WCHAR* FindText(const WCHAR* begin, const WCHAR* end, const WCHAR* text, size_t n);

}  // namespace nvtext
