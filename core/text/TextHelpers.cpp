#include "core/text/TextHelpers.h"

#include <cstdint>
#include <cstring>

#include "platform/text/wtext.h"

bool ParseFloat(LPCWSTR text, float* value) {
  if (!text || !value) return false;
  return swscanf(text, u"%f", value) == 1;
}

// ParseDouble and ParseLong read every number of every stored weather record, so they read the
// number directly instead of through a format string; each reads exactly what swscanf's "%lf"
// and "%ld" read: white space skipped, then the number (an integer wrapping at 32 bits).
bool ParseDouble(LPCWSTR text, double* value) {
  if (!text || !value) return false;
  WCHAR* end = nullptr;
  const double read = wcstod(text, &end);
  if (end == text) return false;
  *value = read;
  return true;
}

bool ParseLong(LPCWSTR text, LONG* value) {
  if (!text || !value) return false;
  const WCHAR* p = text;
  while (iswspace(*p)) ++p;
  const bool negative = *p == u'-';
  if (*p == u'+' || *p == u'-') ++p;
  uint32_t magnitude = 0;
  const WCHAR* digits = p;
  for (; *p >= u'0' && *p <= u'9'; ++p) magnitude = magnitude * 10u + (uint32_t)(*p - u'0');
  if (p == digits) return false;
  *value = (LONG)(negative ? 0u - magnitude : magnitude);
  return true;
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
