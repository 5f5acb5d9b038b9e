#include "core/units/UnitValueHelpers.h"

#include <climits>
#include <cmath>

#include "core/base/LanguageLibrary.h"
#include "platform/text/wtext.h"

namespace nvunits {

int TruncateToInt(double x) {
  if (std::isnan(x)) return 0;
  if (x >= (double)INT_MAX) return INT_MAX;
  if (x <= (double)INT_MIN) return INT_MIN;
  return (int)x;
}

void WriteUnitText(LPWSTR buffer, int size, UINT textId, const WCHAR* builtIn) {
  SharedString text = LoadLanguageString(textId, builtIn);
  if (text.IsEmpty()) text.Set(builtIn);
  swprintf(buffer, (size_t)size, u"%s", text.GetText());
}

}  // namespace nvunits
