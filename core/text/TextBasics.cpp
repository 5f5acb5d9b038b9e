/*
 * Searches, trims and converts short texts without keeping any state; changed texts come back as
 * new strings. The pointer forms of the searches answer false for null, and an empty part is found
 * in every text.
 */
#include "core/text/TextBasics.h"

#include <string>

#include "platform/text/wtext.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsWhiteSpace(char16_t c) { return iswspace(c) != 0; }

template <typename Trims>
std::u16string TrimmedBy(std::u16string_view text, Trims trims) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && trims(text[first])) ++first;
  while (end > first && trims(text[end - 1])) --end;
  return std::u16string(text.substr(first, end - first));
}

}  // namespace

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

bool Contains(LPCWSTR text, LPCWSTR part) { return text && part && wcsstr(text, part) != nullptr; }

bool ContainsNoCase(LPCWSTR text, LPCWSTR part) {
  // Must come first: building a std::u16string from a null pointer is undefined.
  if (!text || !part) return false;
  return Contains(LowerCase(text), LowerCase(part));
}

bool StartsWith(std::u16string_view text, std::u16string_view part) {
  // substr stops at the text's end, so a text shorter than the part simply compares unequal.
  return text.substr(0, part.size()) == part;
}

bool StartsWith(LPCWSTR text, LPCWSTR part) {
  return text && part && wcsncmp(text, part, wcslen(part)) == 0;
}

bool EndsWith(std::u16string_view text, std::u16string_view part) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter text and
  // substr would then throw.
  return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) c = towupper(c);
  return text;
}

std::u16string LowerCase(std::u16string text) {
  for (char16_t& c : text) c = towlower(c);
  return text;
}

std::string UpperCaseAscii(std::string text) {
  for (char& c : text) {
    // Bytes of 0x80 and above fail this test whether char is signed or not, so UTF-8 sequences
    // pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::u16string TrimmedBlanks(std::u16string_view text) { return TrimmedBy(text, IsBlank); }

std::u16string TrimmedWhiteSpace(std::u16string_view text) { return TrimmedBy(text, IsWhiteSpace); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Takes each character as one byte, so the two characters U+00C3 U+00A9 become the single U+00E9.
// A character above 0xFF, or bytes that FromUtf8Strict refuses, give the input back as it was.
std::u16string DecodedUtf8Bytes(std::u16string_view bytes) {
  std::string narrow;
  narrow.reserve(bytes.size());
  for (char16_t c : bytes) {
    if (c > 0xFF) return std::u16string(bytes);
    narrow.push_back(static_cast<char>(c));
  }
  std::u16string wide;
  return nvtext::FromUtf8Strict(narrow, &wide) ? wide : std::u16string(bytes);
}

std::u16string BarsAsSlashes(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == u'|') c = u'/';
  }
  return out;
}
