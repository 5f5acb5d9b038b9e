// Test support: a menu as text, one line per item, so that tests compare whole menu trees with
// one expected string. Header only: test programs of every floor use it.
#pragma once

#include <string>

#include "platform/menu/menu.h"

namespace nvtest {

// One line per item: its id (">" for a sub-menu, "-" for a separator), its text (characters
// outside ASCII as "?") and " [x]" when checked, with markGreyed also " (grey)" when greyed; a
// sub-menu's items follow, indented by two blanks a level.
inline std::string DumpMenu(HMENU menu, bool markGreyed, int depth = 0) {
  std::string out;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    std::string line(depth * 2, ' ');
    HMENU sub = GetSubMenu(menu, i);
    // The high byte of a sub-menu item's state is its item count, not flags.
    UINT state = GetMenuState(menu, i, MF_BYPOSITION) & (sub ? 0xFFu : 0xFFFFu);
    if (state & MF_SEPARATOR) {
      out += line + "-\n";
      continue;
    }
    WCHAR text[256] = {};
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    line += sub ? std::string(">") : std::to_string(GetMenuItemID(menu, i));
    line += " ";
    for (const WCHAR* c = text; *c; ++c) line += *c < 128 ? (char)*c : '?';
    if (state & MF_CHECKED) line += " [x]";
    if (markGreyed && (state & MF_GRAYED)) line += " (grey)";
    out += line + "\n";
    if (sub) out += DumpMenu(sub, markGreyed, depth + 1);
  }
  return out;
}

}  // namespace nvtest
