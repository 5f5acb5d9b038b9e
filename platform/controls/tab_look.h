// How a tab strip looks and where its tabs lie: one row of tabs sized to their texts (and
// images), along the bottom edge with TCS_BOTTOM, the selected tab joined to the page it names.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/image_list.h"
#include "platform/draw/gdi.h"

namespace nvctl {

struct TabLookItem {
  std::u16string text;
  int image = -1;
};

struct TabLook {
  std::vector<TabLookItem> items;
  int selected = -1;
  bool bottom = false;
  bool enabled = true;
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
};

// The rectangle of every tab in client coordinates.
[[nodiscard]] std::vector<RECT> TabRects(HDC dc, const RECT& client, const TabLook& look);
void PaintTabs(HDC dc, const RECT& client, const TabLook& look);

}  // namespace nvctl
