#include "fetch/template/AnswerChecks.h"

#include <vector>

namespace nvsources {

namespace {

const size_t kErrorTextLimit = 200;

bool IsJsonWhite(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The text of the JSON string whose opening quote is at `at`, escapes kept as written; npos in
// *end when it does not close.
std::u16string JsonStringAt(const WCHAR* text, size_t length, size_t at, size_t* end) {
  std::u16string value;
  for (size_t i = at + 1; i < length; ++i) {
    if (text[i] == u'\\' && i + 1 < length) {
      value.push_back(text[++i]);
    } else if (text[i] == u'"') {
      *end = i;
      return value;
    } else {
      value.push_back(text[i]);
    }
  }
  *end = std::u16string::npos;
  return value;
}

// The string value of the first member of that name, or empty.
std::u16string JsonMember(const WCHAR* text, size_t length, const std::u16string& name) {
  const std::u16string key = u"\"" + name + u"\"";
  const std::u16string all(text, length);
  for (size_t at = all.find(key); at != std::u16string::npos; at = all.find(key, at + 1)) {
    size_t i = at + key.size();
    while (i < length && IsJsonWhite(text[i])) ++i;
    if (i >= length || text[i] != u':') continue;
    ++i;
    while (i < length && IsJsonWhite(text[i])) ++i;
    if (i >= length || text[i] != u'"') continue;
    size_t end = 0;
    std::u16string value = JsonStringAt(text, length, i, &end);
    if (end != std::u16string::npos) return value;
  }
  return std::u16string();
}

// Words without tags, white space runs as one blank, no control characters.
std::u16string PlainWords(const std::u16string& text) {
  std::u16string out;
  bool inTag = false;
  for (WCHAR c : text) {
    if (c == u'<') {
      inTag = true;
    } else if (c == u'>' && inTag) {
      inTag = false;
      c = u' ';
    }
    if (inTag) continue;
    if (c < 0x20 || c == 0x7F) c = u' ';
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

}  // namespace

bool IsCutJsonAnswer(const WCHAR* text, size_t length) {
  if (!text) return false;
  size_t i = 0;
  while (i < length && IsJsonWhite(text[i])) ++i;
  if (i >= length || (text[i] != u'{' && text[i] != u'[')) return false;
  // The brackets still open, innermost last: a closing bracket must match its opener.
  std::vector<WCHAR> open;
  for (; i < length; ++i) {
    const WCHAR c = text[i];
    if (c == u'"') {
      size_t end = 0;
      (void)JsonStringAt(text, length, i, &end);
      if (end == std::u16string::npos) return true;
      i = end;
    } else if (c == u'{' || c == u'[') {
      open.push_back(c == u'{' ? u'}' : u']');
    } else if (c == u'}' || c == u']') {
      if (open.empty() || open.back() != c) return true;
      open.pop_back();
      if (open.empty()) return false;
    }
  }
  return true;
}

std::u16string ServiceErrorText(const WCHAR* text, size_t length) {
  if (!text || length == 0) return std::u16string();
  std::u16string reason;
  for (const char16_t* name : {u"reason", u"message", u"error"}) {
    reason = JsonMember(text, length, name);
    if (!reason.empty()) break;
  }
  if (reason.empty()) reason.assign(text, length);
  reason = PlainWords(reason);
  if (reason.size() > kErrorTextLimit) reason.resize(kErrorTextLimit);
  return reason;
}

}  // namespace nvsources
