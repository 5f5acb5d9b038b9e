// The rows of a popup menu as it is drawn: one row per item (text, state, sub-menu) with its
// rectangle, and the sizes that follow from the screen's resolution. Popup windows, hit tests
// and the keys all use one layout, so what is drawn is what is tapped. Internal to the layer.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace nvmenu {

// Pixel sizes of menus, given for 96 DPI and scaled to the screen as the suite scales its own
// ((value x DPI + 48) / 96).
struct MenuMetrics {
  int dpiX = 96;
  int dpiY = 96;

  [[nodiscard]] int X(int v) const { return (v * dpiX + 48) / 96; }
  [[nodiscard]] int Y(int v) const { return (v * dpiY + 48) / 96; }
  [[nodiscard]] int FontHeight() const { return Y(12); }
  [[nodiscard]] int ItemHeight() const { return Y(20); }
  [[nodiscard]] int SeparatorHeight() const { return Y(7); }
  [[nodiscard]] int CheckColumn() const { return X(18); }
  [[nodiscard]] int ArrowColumn() const { return X(14); }
  [[nodiscard]] int RightPad() const { return X(6); }
  [[nodiscard]] int MinWidth() const { return X(60); }
  [[nodiscard]] int ScrollRowHeight() const { return Y(14); }
  [[nodiscard]] int Border() const { return 1; }

  static MenuMetrics OfScreen();
};

struct MenuRow {
  UINT id = 0;
  HMENU sub = nullptr;
  std::u16string text;
  UINT state = 0;  // MF_ state bits: MF_CHECKED, MF_GRAYED, MF_DISABLED
  UINT type = 0;   // MFT_ type bits: MFT_SEPARATOR, MFT_RADIOCHECK
  int top = 0;     // in the menu's own coordinates, the first row at the border
  int height = 0;

  [[nodiscard]] bool IsSeparator() const;
  // Whether the row can be chosen or opened: not a separator, not grey.
  [[nodiscard]] bool IsSelectable() const;
};

class MenuLayout {
 public:
  // Reads the menu's items now (after WM_INITMENUPOPUP filled it) and measures their texts
  // with the menu font on `dc`.
  [[nodiscard]] static MenuLayout Build(HMENU menu, HDC dc, const MenuMetrics& metrics);

  [[nodiscard]] const std::vector<MenuRow>& Rows() const { return rows_; }
  [[nodiscard]] bool Empty() const { return rows_.empty(); }
  // The whole menu's size, borders included, before any scrolling.
  [[nodiscard]] SIZE Size() const { return size_; }
  // The next selectable row from `from` (-1: from the start or the end) in the direction,
  // wrapping around; -1 when no row is selectable.
  [[nodiscard]] int NextSelectable(int from, bool forward) const;

 private:
  std::vector<MenuRow> rows_;
  SIZE size_{0, 0};
};

}  // namespace nvmenu
