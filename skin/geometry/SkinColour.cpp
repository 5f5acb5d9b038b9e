// The colour words share the core library's theme colours, so a skin and the core's text
// drawing agree on what "TODAY" looks like.
#include "skin/geometry/SkinColour.h"

#include "core/drawing/SkinServices.h"
#include "core/text/TextBasics.h"
#include "core/text/TextHelpers.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"

bool ParseSkinColor(const std::u16string& text, COLORREF& colour, bool& systemColour) {
  int red = 0, green = 0, blue = 0;
  if (ScanWholeNumbers(text.c_str(), u"%-%-%", INT_MIN, INT_MAX, {&red, &green, &blue}) == 3) {
    colour = RGB(red, green, blue);
    systemColour = false;
    return true;
  }
  if (StartsWith(text, u"TODAY")) {
    colour = GetSkinTodayTextColour();
    systemColour = true;
    return true;
  }
  if (StartsWith(text, u"HIGHLIGHTTEXT") || StartsWith(text, u"HIGHLIGHTEXT")) {
    colour = GetSkinHighlightTextColour();
    systemColour = false;
    return true;
  }
  if (StartsWith(text, u"HIGHLIGHT")) {
    colour = RGB(192, 192, 192);
    systemColour = false;
    return true;
  }
  return false;
}
