#include "core/text/TextHelpers.h"

#include <cstring>
#include <new>

#include "core/options/LanguageLibrary.h"
#include "platform/text/wtext.h"

bool ParseFloat(LPCWSTR text, float* value) {
  if (!text || !value) return false;
  return swscanf(text, u"%f", value) == 1;
}

bool ParseDouble(LPCWSTR text, double* value) {
  if (!text || !value) return false;
  return swscanf(text, u"%lf", value) == 1;
}

bool ParseLong(LPCWSTR text, LONG* value) {
  if (!text || !value) return false;
  return swscanf(text, u"%ld", value) == 1;
}

std::unique_ptr<WCHAR[]> CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
  std::unique_ptr<WCHAR[]> copy(new (std::nothrow) WCHAR[bytes / sizeof(WCHAR)]);
  if (copy) memcpy(copy.get(), text, bytes);
  return copy;
}

LPCWSTR LocalizeNumberedName(LPCWSTR name) {
  static WCHAR localized[1024];
  if (!name) return name;
  int number = 0;
  if (swscanf(name, u"%d", &number) != 1 || number < 47000) return name;
  if (!LoadLocalizedString((UINT)number, localized, 1024)) return name;
  return localized;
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
