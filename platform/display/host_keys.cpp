// The one table from host keys to the device's virtual keys. Key codes rather than scan codes,
// so a letter is the letter the host's keyboard layout prints on the key.
#include "platform/display/host_keys.h"

#include <SDL.h>

namespace nvdisplay {
namespace {

// The handheld's virtual-key codes for the keys of its keypad.
constexpr UINT kVkReturn = 0x0D;
constexpr UINT kVkEscape = 0x1B;
constexpr UINT kVkLeft = 0x25;
constexpr UINT kVkUp = 0x26;
constexpr UINT kVkRight = 0x27;
constexpr UINT kVkDown = 0x28;
constexpr UINT kVkF1 = 0x70;
constexpr UINT kVkF2 = 0x71;

struct KeyPair {
  SDL_Keycode host;
  UINT device;
};

constexpr KeyPair kKeys[] = {
    {SDLK_LEFT, kVkLeft},     {SDLK_UP, kVkUp},         {SDLK_RIGHT, kVkRight},
    {SDLK_DOWN, kVkDown},     {SDLK_RETURN, kVkReturn}, {SDLK_KP_ENTER, kVkReturn},
    {SDLK_F1, kVkF1},         {SDLK_F2, kVkF2},         {SDLK_ESCAPE, kVkEscape},
};

}  // namespace

UINT VirtualKeyOfHostKey(int32_t sdlKeycode) {
  for (const KeyPair& k : kKeys) {
    if (k.host == sdlKeycode) return k.device;
  }
  // A letter's virtual key is its capital; a digit's is the digit itself.
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return (UINT)('A' + (sdlKeycode - SDLK_a));
  if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return (UINT)sdlKeycode;
  return 0;
}

}  // namespace nvdisplay
