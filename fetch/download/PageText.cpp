#include "fetch/download/PageText.h"

#include <string>

#include "core/text/TextBasics.h"
#include "platform/text/wtext.h"

namespace {

// Whether c is one of the characters of set (never the terminator).
bool InSet(LPCWSTR set, WCHAR c) { return set && c != 0 && wcschr(set, c) != nullptr; }

// The charset the Content-Type names, in capitals without quotes; empty when it names none.
std::u16string Charset(const std::u16string& contentType) {
  const std::u16string upper = UpperCase(contentType);
  const size_t at = upper.find(u"CHARSET=");
  if (at == std::u16string::npos) return u"";
  std::u16string name;
  for (size_t i = at + 8; i < upper.size() && upper[i] != u';' && upper[i] != u' '; ++i)
    if (upper[i] != u'"' && upper[i] != u'\'') name.push_back(upper[i]);
  return name;
}

bool ExpectsUtf8(const std::u16string& contentType) {
  const std::u16string charset = Charset(contentType);
  if (!charset.empty()) return charset == u"UTF-8" || charset == u"UTF8";
  const std::u16string type = UpperCase(contentType);
  return type.empty() || type.find(u"JSON") != std::u16string::npos;
}

}  // namespace

std::u16string DecodePageText(const WCHAR* page, size_t length,
                              const std::u16string& contentType) {
  if (!page) return u"";
  const std::u16string_view received(page, length);
  return ExpectsUtf8(contentType) ? DecodedUtf8Bytes(received) : std::u16string(received);
}

void HtmlToText(WCHAR* text, int length, LPCWSTR blanks, LPCWSTR lineBreaks, LPCWSTR startMarker) {
  if (!text) return;
  const int n = length >= 0 ? length : static_cast<int>(wcslen(text));
  bool open = false;
  bool close = false;
  for (int i = 0; i < n && text[i] && !(open && close); ++i) {
    if (text[i] == u'<') open = true;
    if (text[i] == u'>') close = true;
  }
  if (!open || !close) return;

  const int markerLength = startMarker ? static_cast<int>(wcslen(startMarker)) : 0;
  bool started = markerLength == 0;
  int depth = 0;
  int w = 0;  // the output is written over the text, never ahead of the reading position
  int r = 0;
  while (r < n) {
    const WCHAR c = text[r];
    if (c == u'<') {
      ++depth;
      ++r;
      continue;
    }
    if (c == u'>') {
      if (depth > 0) --depth;
      ++r;
      continue;
    }
    if (depth >= 1) {
      ++r;
      continue;
    }
    if (!started) {
      if (n - r >= markerLength && wcsncmp(text + r, startMarker, static_cast<size_t>(markerLength)) == 0) {
        started = true;
      } else {
        ++r;
        continue;
      }
    }
    if (n - r >= 6 && wcsncmp(text + r, u"&nbsp;", 6) == 0) {
      text[w++] = u' ';
      r += 6;
      continue;
    }
    if (InSet(blanks, c)) {
      text[w++] = u' ';
      ++r;
      continue;
    }
    if (InSet(lineBreaks, c)) {
      if (w > 0 && text[w - 1] != u' ' && w < r) text[w++] = u' ';
      text[w++] = u'\n';
      ++r;
      // The character after the break is still unread at r; a blank may only go before it.
      if (r < n && text[r] != u' ' && w < r) text[w++] = u' ';
      continue;
    }
    text[w++] = c;
    ++r;
  }
  if (w < n) text[w] = 0;
}
