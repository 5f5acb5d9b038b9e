// The small text tests and copies that skins, templates, feeds and menus all need: whether a
// text holds, begins or ends with another, case-changed copies and trimmed copies. They live
// here once, tested, instead of in a private copy per file; where callers need different rules
// (case, which characters a trim removes) the rule is in the function's name. Only the platform's
// text functions are used, so that every folder of core may build on this one.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

// Whether part occurs in text, case as written. An empty part occurs in every text. The
// pointer form is false when either text is null.
[[nodiscard]] bool Contains(std::u16string_view text, std::u16string_view part);
[[nodiscard]] bool Contains(LPCWSTR text, LPCWSTR part);

// The same ignoring case: both sides lower-cased with towlower, as _wcsicmp compares.
[[nodiscard]] bool ContainsNoCase(LPCWSTR text, LPCWSTR part);

// Whether text begins (ends) with part, case as written; an empty part always fits. The pointer
// form is false when either text is null.
[[nodiscard]] bool StartsWith(std::u16string_view text, std::u16string_view part);
[[nodiscard]] bool StartsWith(LPCWSTR text, LPCWSTR part);
[[nodiscard]] bool EndsWith(std::u16string_view text, std::u16string_view part);

// The text with each code unit passed through towupper (towlower).
[[nodiscard]] std::u16string UpperCase(std::u16string text);
[[nodiscard]] std::u16string LowerCase(std::u16string text);

// The 8-bit text with the ASCII letters a-z upper-cased and every other byte kept.
[[nodiscard]] std::string UpperCaseAscii(std::string text);

// The text without blanks at either end. TrimmedBlanks removes blanks, tabs, carriage returns
// and line feeds only (what a line of a file or a feed pads with); TrimmedWhiteSpace removes
// every character iswspace names, Unicode's spaces and no-break spaces included.
[[nodiscard]] std::u16string TrimmedBlanks(std::u16string_view text);
[[nodiscard]] std::u16string TrimmedWhiteSpace(std::u16string_view text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
[[nodiscard]] int HexDigit(char16_t c);

// A downloaded text whose characters are its bytes, one each, decoded as UTF-8; the text as it
// came when a character is above 0xFF (it is no page of bytes) or the bytes are no well-formed
// UTF-8.
[[nodiscard]] std::u16string DecodedUtf8Bytes(std::u16string_view bytes);

// A free text for a stored value whose fields "|" separates: each "|" becomes "/", so that the
// text cannot split into fields when it is read back.
[[nodiscard]] std::u16string BarsAsSlashes(std::u16string_view text);
