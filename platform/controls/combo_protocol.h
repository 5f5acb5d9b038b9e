// How a combo box and its dropped list talk: the list holds the items and tells the combo box
// when the user chose a row or tapped beside the list. Not for programs.
#pragma once

#include "platform/window/window.h"

namespace nvctl {

// To the combo box, from its dropped list: the user chose row wParam (lParam 1 when the row
// changed while the list was dropped), or lParam 0 for a tap beside the list (cancel).
constexpr UINT kComboListChosen = 0x03E0;
constexpr UINT kComboListCancelled = 0x03E1;
// To the dropped list, from its combo box: follow (wParam 1) or let go (0) of the stylus; 2 when
// the stylus that dropped the list is still down, so that sliding it onto a row and lifting it
// there chooses the row.
constexpr UINT kComboListTrack = 0x03E2;

}  // namespace nvctl
