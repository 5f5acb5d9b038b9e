// The keys of the input panel and where they lie, in one place for the panel's painting and for
// its taps: four rows of characters (their shifted forms while Shift is on) and a row with Shift,
// '_', Space, Backspace and Enter. Internal to the layer (the panel and its tests).
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace nvshell {

struct PanelKey {
  RECT rect{};
  // The character the key types, or 0 for a key that stands for a virtual key.
  char16_t ch = 0;
  // VK_SHIFT, VK_SPACE, VK_BACK or VK_RETURN; 0 for a character key.
  UINT vk = 0;
  const char16_t* label = nullptr;
};

// The keys of a panel whose client area is width x height, shifted or not.
[[nodiscard]] std::vector<PanelKey> PanelKeys(int width, int height, bool shifted);
// The key at a client point of the panel; null when the point is between keys.
[[nodiscard]] const PanelKey* PanelKeyAt(const std::vector<PanelKey>& keys, POINT at);

}  // namespace nvshell
