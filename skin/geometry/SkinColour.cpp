// The colour words share the core library's theme colours, so a skin and the core's text
// drawing agree on what "TODAY" looks like.
#include "skin/geometry/SkinColour.h"

#include "core/drawing/SkinServices.h"
#include "platform/draw/gdi.h"
#include "platform/text/wtext.h"

bool ParseSkinColor(const std::u16string& text, COLORREF& colour, bool& systemColour) {
  int red = 0, green = 0, blue = 0;
  if (swscanf(text.c_str(), u"%d-%d-%d", &red, &green, &blue) == 3) {
    colour = RGB(red, green, blue);
    systemColour = false;
    return true;
  }
  if (text.rfind(u"TODAY", 0) == 0) {
    colour = SkinTodayTextColour;
    systemColour = true;
    return true;
  }
  if (text.rfind(u"HIGHLIGHTTEXT", 0) == 0 || text.rfind(u"HIGHLIGHTEXT", 0) == 0) {
    colour = SkinHighlightTextColour;
    systemColour = false;
    return true;
  }
  if (text.rfind(u"HIGHLIGHT", 0) == 0) {
    colour = RGB(192, 192, 192);
    systemColour = false;
    return true;
  }
  return false;
}
