// The host keyboard as the handheld's keypad: the arrows, Enter as the action key (VK_RETURN),
// F1 and F2 as the two soft keys (VK_F1, VK_F2), Escape as back (VK_ESCAPE), letters and digits
// as themselves ('A'..'Z', '0'..'9'). Every other host key means nothing to the device as a key;
// what the keyboard types (capitals, signs, letters outside ASCII) reaches the program as
// characters of the host's text, as the handheld's input panel types them.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace nvdisplay {

// The virtual-key code of an SDL key code, or 0 for a key the device does not have.
[[nodiscard]] UINT VirtualKeyOfHostKey(int32_t sdlKeycode);
// True for a key whose character comes as host text (letters, digits, space), so the key itself
// must not make one as well.
[[nodiscard]] bool HostKeyTypesText(int32_t sdlKeycode);

}  // namespace nvdisplay
