// The font of menus and soft keys, selected into a device context for as long as the object
// lives, so every path that draws or measures a menu text uses the same font and gives it back.
// Internal to the layer.
#pragma once

#include "platform/base/types.h"
#include "platform/menu/menu_layout.h"

namespace nvmenu {

class MenuFont {
 public:
  MenuFont(HDC dc, const MenuMetrics& metrics, bool bold = false);
  ~MenuFont();
  MenuFont(const MenuFont&) = delete;
  MenuFont& operator=(const MenuFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace nvmenu
