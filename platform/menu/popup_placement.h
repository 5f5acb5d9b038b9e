// Where a popup menu goes on the screen: the alignment flags of TrackPopupMenu read against the
// point the caller gives, and sub-menus beside the item that opens them, always kept on the
// screen. Pure arithmetic, so the rules are tested without windows. Internal to the layer.
#pragma once

#include "platform/base/types.h"

namespace nvmenu {

// The popup's rectangle for a menu of `size` shown at (x, y) with the TPM_ alignment flags,
// moved so that it lies on `screen`; a menu larger than the screen is cut to the screen's size.
[[nodiscard]] RECT PlacePopup(SIZE size, int x, int y, UINT flags, const RECT& screen);

// A sub-menu of `size` opened by the item `item` (screen coordinates) of the popup `parent`:
// right of the parent at the item's top; left of it when the right side has no room; then kept
// on the screen.
[[nodiscard]] RECT PlaceSubmenu(SIZE size, const RECT& parent, const RECT& item, const RECT& screen);

}  // namespace nvmenu
