// The colour dialog's layout scales with the DPI and the screen, so the same dialog fits QVGA
// portrait and VGA landscape: swatches as wide as eight fit across, values and buttons below.
#include "platform/dialog/color_dialog_layout.h"

#include <algorithm>

namespace nvctl {
namespace {

int At(int dpi, int pixelsAt96) { return (pixelsAt96 * dpi + 48) / 96; }

}  // namespace

COLORREF BasicColor(size_t index) {
  // Six rows: greys, then five shades each of eight hues from light to dark.
  static const COLORREF hues[8] = {RGB(255, 0, 0),   RGB(255, 128, 0), RGB(255, 255, 0),
                                   RGB(0, 192, 0),   RGB(0, 192, 192), RGB(0, 0, 255),
                                   RGB(128, 0, 255), RGB(255, 0, 255)};
  const size_t row = index / 8, column = index % 8;
  if (row == 0) {
    const int grey = 255 - (int)column * 255 / 7;
    return RGB(grey, grey, grey);
  }
  const COLORREF hue = hues[column];
  // Rows 1 and 2 lighten towards white, 3 is the hue, 4 and 5 darken towards black.
  static const int mix[6] = {0, 160, 80, 0, -64, -128};
  const int m = mix[row];
  auto channel = [&](int c) {
    return m >= 0 ? c + (255 - c) * m / 255 : c * (255 + m * 3 / 2) / 255;
  };
  return RGB(channel(GetRValue(hue)), channel(GetGValue(hue)), channel(GetBValue(hue)));
}

ColorDialogLayout LayOutColorDialog(const RECT& client, int dpi) {
  ColorDialogLayout l;
  const int margin = At(dpi, 6), gap = At(dpi, 3), row = At(dpi, 20);
  const int width = client.right - client.left - 2 * margin;
  const int buttonHeight = At(dpi, 24);
  // What is not swatches: margins, two headings, three value rows, the buttons and the gaps.
  const int fixed = 2 * margin + 2 * row + 3 * (row + gap) + 3 * gap + buttonHeight;
  const int byHeight = (client.bottom - client.top - fixed) / 8 - gap;
  const int cell = std::max(4, std::min((width - 7 * gap) / 8, byHeight));
  int y = client.top + margin;
  l.basicHeading = RECT{client.left + margin, y, client.right - margin, y + row};
  y += row;
  for (size_t i = 0; i < kBasicColors; ++i) {
    const int x = client.left + margin + (int)(i % 8) * (cell + gap);
    const int top = y + (int)(i / 8) * (cell + gap);
    l.basic[i] = RECT{x, top, x + cell, top + cell};
  }
  y += 6 * (cell + gap);
  l.customHeading = RECT{client.left + margin, y, client.right - margin, y + row};
  y += row;
  for (size_t i = 0; i < kCustomColors; ++i) {
    const int x = client.left + margin + (int)(i % 8) * (cell + gap);
    const int top = y + (int)(i / 8) * (cell + gap);
    l.custom[i] = RECT{x, top, x + cell, top + cell};
  }
  y += 2 * (cell + gap) + gap;
  const int labelWidth = At(dpi, 44), editWidth = At(dpi, 56);
  l.spinWidth = At(dpi, 16);
  for (int i = 0; i < 3; ++i) {
    const int top = y + i * (row + gap);
    l.labels[(size_t)i] =
        RECT{client.left + margin, top + At(dpi, 2), client.left + margin + labelWidth, top + row};
    const int left = l.labels[(size_t)i].right + gap;
    l.edits[(size_t)i] = RECT{left, top, left + editWidth, top + row};
  }
  const int previewLeft = l.edits[0].right + 2 * margin;
  l.preview = RECT{previewLeft, y, std::max(previewLeft + row, client.right - margin),
                   y + 3 * row + 2 * gap};
  y += 3 * (row + gap) + gap;
  const int buttonWidth = (width - gap) / 2;
  l.ok = RECT{client.left + margin, y, client.left + margin + buttonWidth, y + buttonHeight};
  l.cancel = RECT{l.ok.right + gap, y, client.right - margin, y + buttonHeight};
  return l;
}

}  // namespace nvctl
