// Reading a menu's items into rows and measuring them (see menu_layout.h).
#include "platform/menu/menu_layout.h"

#include <algorithm>

#include "platform/draw/gdi.h"
#include "platform/menu/menu.h"
#include "platform/menu/menu_font.h"
#include "platform/window/screen.h"

namespace nvmenu {

// Works out the geometry that painting, hit tests and key moves rely on. OfScreen fetches the
// resolution, keeping the 96 DPI defaults when there is no screen DC; Build then walks the menu
// once, stacking rows from the top border down and tracking the widest text. The result is a
// snapshot: later changes to the menu show only in a new Build.
MenuMetrics MenuMetrics::OfScreen() {
  MenuMetrics m;
  HDC screen = GetDC(nullptr);
  if (screen) {
    m.dpiX = std::max(1, GetDeviceCaps(screen, LOGPIXELSX));
    m.dpiY = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }
  return m;
}

bool MenuRow::IsSeparator() const { return (type & MFT_SEPARATOR) != 0; }

bool MenuRow::IsSelectable() const {
  return !IsSeparator() && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

MenuLayout MenuLayout::Build(HMENU menu, HDC dc, const MenuMetrics& metrics) {
  MenuLayout layout;
  MenuFont font(dc, metrics);
  int count = ItemCount(menu);
  int y = metrics.Border();
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    MenuRow row;
    WCHAR text[256];
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = 256;
    if (!GetMenuItemInfoW(menu, (UINT)i, TRUE, &info)) continue;
    row.type = info.fType;
    row.state = info.fState;
    row.sub = info.hSubMenu;
    // A row with a sub-menu opens it and yields no command, so its id stays 0.
    row.id = row.sub ? 0 : info.wID;
    if (!row.IsSeparator() && !(info.fType & (MFT_BITMAP | MFT_OWNERDRAW))) {
      row.text.assign(text, info.cch);
    }
    row.top = y;
    row.height = row.IsSeparator() ? metrics.SeparatorHeight() : metrics.ItemHeight();
    y += row.height;
    if (!row.text.empty()) {
      SIZE extent{0, 0};
      GetTextExtentPoint32W(dc, row.text.c_str(), (int)row.text.size(), &extent);
      widest = std::max(widest, (int)extent.cx);
    }
    layout.rows_.push_back(std::move(row));
  }
  // At 96 DPI a widest text of 50 gives 18 + 50 + 14 + 6 = 88, and 90 with both borders; a text of
  // 10 gives 48, raised to the minimum 60, so 62.
  int width = metrics.CheckColumn() + widest + metrics.ArrowColumn() + metrics.RightPad();
  layout.size_.cx = std::max(width, metrics.MinWidth()) + 2 * metrics.Border();
  layout.size_.cy = y + metrics.Border();
  return layout;
}

// Takes at most n steps, so a lone selectable row is found again from itself. Adding n before the
// modulo keeps the backward step from going negative: from row 0 of 3, (0 + 3 - 1) % 3 = 2.
int MenuLayout::NextSelectable(int from, bool forward) const {
  int n = (int)rows_.size();
  if (n == 0) return -1;
  int at = from;
  for (int step = 0; step < n; ++step) {
    if (at < 0) {
      at = forward ? 0 : n - 1;
    } else {
      at = forward ? (at + 1) % n : (at + n - 1) % n;
    }
    if (rows_[(size_t)at].IsSelectable()) return at;
  }
  return -1;
}

}  // namespace nvmenu
