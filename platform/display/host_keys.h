// The host keyboard as the handheld's keypad: the arrows, Enter as the action key (VK_RETURN),
// F1 and F2 as the two soft keys (VK_F1, VK_F2), Escape as back (VK_ESCAPE), letters and digits
// as themselves ('A'..'Z', '0'..'9'). Every other host key means nothing to the device.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace nvdisplay {

// The virtual-key code of an SDL key code, or 0 for a key the device does not have.
[[nodiscard]] UINT VirtualKeyOfHostKey(int32_t sdlKeycode);

}  // namespace nvdisplay
