// The menus' font: "Tahoma" (the handheld's system face) at the menu's scaled height.
#include "platform/menu/menu_font.h"

#include "platform/draw/gdi.h"

namespace nvmenu {

MenuFont::MenuFont(HDC dc, const MenuMetrics& metrics, bool bold) : dc_(dc) {
  LOGFONTW lf{};
  lf.lfHeight = -metrics.FontHeight();
  lf.lfWeight = bold ? 700 : 400;
  const char16_t face[] = u"Tahoma";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  font_ = CreateFontIndirectW(&lf);
  if (font_ && dc_) previous_ = SelectObject(dc_, font_);
}

MenuFont::~MenuFont() {
  if (previous_) SelectObject(dc_, previous_);
  if (font_) DeleteObject(font_);
}

}  // namespace nvmenu
