// The one table from host keys to the device's virtual keys. Key codes rather than scan codes,
// so a letter is the letter the host's keyboard layout prints on the key.
#include "platform/display/host_keys.h"

#include <SDL.h>

#include "platform/window/window.h"

namespace nvdisplay {
namespace {

struct KeyPair {
  SDL_Keycode host;
  UINT device;
};

constexpr KeyPair kKeys[] = {
    {SDLK_LEFT, VK_LEFT},     {SDLK_UP, VK_UP},         {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},     {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_F1, VK_F1},         {SDLK_F2, VK_F2},         {SDLK_ESCAPE, VK_ESCAPE},
    // What corrects and moves through typed text reaches edit boxes as the device's own keys.
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_DELETE, VK_DELETE}, {SDLK_HOME, VK_HOME},
    {SDLK_END, VK_END},       {SDLK_SPACE, VK_SPACE},
    // The settings program's pages move the focus with it, as with Up and Down.
    {SDLK_TAB, VK_TAB},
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

bool HostKeyTypesText(int32_t sdlKeycode) {
  return sdlKeycode == SDLK_SPACE || (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) ||
         (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9);
}

}  // namespace nvdisplay
