// One soft key of a menu bar: its command, text, the menu it opens (if any) and its state, as
// the tool-bar messages read and change them. Internal to the layer.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvshell {

struct SoftKey {
  int command = 0;
  std::u16string text;
  HMENU menu = nullptr;  // the popup the key opens, or null for a command key
  BYTE state = 0x04;     // TBSTATE_ENABLED
  BYTE style = 0;        // TBSTYLE_DROPDOWN for a key with a menu
  int image = 0;

  [[nodiscard]] bool Hidden() const { return (state & 0x08) != 0; }   // TBSTATE_HIDDEN
  [[nodiscard]] bool Enabled() const { return (state & 0x04) != 0; }  // TBSTATE_ENABLED
};

}  // namespace nvshell
