// Reading single fields of a JSON answer (see JsonFields.h).
#include "fetch/download/JsonFields.h"

#include <cmath>
#include <string>

#include "core/text/TextHelpers.h"
#include "platform/text/wtext.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

size_t SkipBlanks(std::u16string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// Where the value of the first "key": from `from` on begins; npos when there is none.
size_t ValueOf(std::u16string_view text, std::u16string_view key, size_t from) {
  // The quotes belong to the search, so the key lat does not match inside "flat" or "latitude".
  const std::u16string quoted = u"\"" + std::u16string(key) + u"\"";
  // A quoted match with no colon after it is a value, not a key: in {"type":"lat","lat":5} the
  // first "lat" is followed by a comma and the search goes on. The position returned may equal
  // text.size() when nothing follows the colon, so callers check it before indexing.
  for (size_t at = text.find(quoted, from); at != std::u16string_view::npos;
       at = text.find(quoted, at + 1)) {
    size_t colon = SkipBlanks(text, at + quoted.size());
    if (colon < text.size() && text[colon] == u':') return SkipBlanks(text, colon + 1);
  }
  return std::u16string_view::npos;
}

}  // namespace

bool LooksLikeJson(std::u16string_view text) {
  const size_t at = SkipBlanks(text, 0);
  return at < text.size() && (text[at] == u'{' || text[at] == u'[');
}

bool ReadJsonNumber(std::u16string_view text, std::u16string_view key, double* value, size_t* at) {
  const size_t start = ValueOf(text, key, at ? *at : 0);
  if (start == std::u16string_view::npos) return false;
  size_t end = start;
  while (end < text.size() && end - start < 40 &&
         (text[end] == u'-' || text[end] == u'+' || text[end] == u'.' || text[end] == u'e' ||
          text[end] == u'E' || (text[end] >= u'0' && text[end] <= u'9')))
    ++end;
  // A value such as null or a quoted number stops the loop at its first character.
  if (end == start) return false;
  const std::u16string number(text.substr(start, end - start));
  constexpr double kMost = std::numeric_limits<double>::max();
  double read = 0.0;
  if (ScanRealNumber(number.c_str(), -kMost, kMost, &read) != NumberRead::kInRange) return false;
  *value = read;
  // In {"lat":5} the value starts at 7 and *at becomes 8, so the next call searches behind this
  // number. A failed read leaves both *value and *at as they were.
  if (at) *at = end;
  return true;
}

bool ReadJsonText(std::u16string_view text, std::u16string_view key, std::u16string* value) {
  size_t at = ValueOf(text, key, 0);
  if (at == std::u16string_view::npos || at >= text.size() || text[at] != u'"') return false;
  std::u16string out;
  for (++at; at < text.size() && text[at] != u'"'; ++at) {
    // Stepping over the backslash here keeps an escaped quote from ending the loop; \n stays as
    // two characters.
    if (text[at] == u'\\' && at + 1 < text.size() && (text[at + 1] == u'"' || text[at + 1] == u'\\')) ++at;
    out.push_back(text[at]);
  }
  // The text ended before its closing quote; *value is left untouched.
  if (at >= text.size()) return false;
  *value = std::move(out);
  return true;
}

bool ReadJsonFlag(std::u16string_view text, std::u16string_view key, bool* value) {
  const size_t at = ValueOf(text, key, 0);
  if (at == std::u16string_view::npos) return false;
  if (text.substr(at, 4) == u"true") *value = true;
  else if (text.substr(at, 5) == u"false") *value = false;
  else return false;
  return true;
}
