// Where the parts of a drawn message box go: its caption bar, icon, wrapped text and row of
// buttons, for a text and button set measured with the box's fonts, sized to the work area and
// centred in it. Kept apart from the window so that the sizes can be checked without one.
#pragma once

#include <string>
#include <vector>

#include "platform/draw/gdi.h"

namespace nvdlg {

struct MessageBoxLayout {
  RECT window{};  // on the screen
  // The rest in the box's own coordinates.
  RECT caption{};
  RECT icon{};  // empty without an icon
  RECT text{};
  std::vector<RECT> buttons;
  // The text as it is drawn: a word wider than the text's room (a long path) is broken after
  // the separators in it, or where the room ends, so none runs out at the right.
  std::u16string wrapped;
};

struct MessageBoxMetrics {
  int dpiX = 96;
  int dpiY = 96;
  [[nodiscard]] int X(int v) const { return (v * dpiX + 48) / 96; }
  [[nodiscard]] int Y(int v) const { return (v * dpiY + 48) / 96; }
};

// textFont measures the text and the buttons' labels; both fonts must be selectable into dc.
[[nodiscard]] MessageBoxLayout LayOutMessageBox(HDC dc, HFONT textFont, const RECT& workArea,
                                                const MessageBoxMetrics& m, const std::u16string& text,
                                                bool hasIcon, const std::vector<std::u16string>& labels);

}  // namespace nvdlg
