// Where the parts of the colour dialog lie for a client size and DPI, and the basic colours it
// offers, kept apart from the dialog so that the layout can be checked on its own.
#pragma once

#include <array>
#include <cstddef>

#include "platform/draw/gdi.h"

namespace nvctl {

constexpr size_t kBasicColors = 48;
constexpr size_t kCustomColors = 16;

struct ColorDialogLayout {
  RECT basicHeading{};
  std::array<RECT, kBasicColors> basic{};  // 8 columns, 6 rows
  RECT customHeading{};
  std::array<RECT, kCustomColors> custom{};  // 8 columns, 2 rows
  RECT preview{};
  std::array<RECT, 3> labels{};  // red, green, blue
  std::array<RECT, 3> edits{};   // the boxes, the up-downs' room included
  int spinWidth = 0;
  RECT ok{};
  RECT cancel{};
};

[[nodiscard]] ColorDialogLayout LayOutColorDialog(const RECT& client, int dpi);
[[nodiscard]] COLORREF BasicColor(size_t index);

}  // namespace nvctl
