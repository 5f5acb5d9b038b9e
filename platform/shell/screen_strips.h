// The strips along the bottom of the screen that the shell's own windows take from the work
// area: the menu bar's and, above it, the input panel's. Internal to the layer.
#pragma once

#include "platform/base/types.h"

namespace nvshell {

// Works out which strips are taken now and hands them to the screen's work area; `changing` (a
// menu bar or the input panel about to be shown or hidden) counts as `visible`.
void UpdateScreenStrips(HWND changing = nullptr, bool visible = false);

}  // namespace nvshell
