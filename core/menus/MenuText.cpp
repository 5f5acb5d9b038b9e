// Fills the "%s" placeholders of a language string without treating it as a format (see
// MenuText.h for why).
#include "core/menus/MenuText.h"

#include <string>

SharedString FillStringPlaceholders(const SharedString& text, LPCWSTR argument) {
  std::u16string out;
  LPCWSTR p = text.GetText();
  for (int i = 0, n = text.GetLength(); i < n; ++i) {
    if (p[i] == u'%' && i + 1 < n && p[i + 1] == u's') {
      if (argument) out += argument;
      ++i;
    } else {
      out += p[i];
    }
  }
  return SharedString(out.c_str());
}
