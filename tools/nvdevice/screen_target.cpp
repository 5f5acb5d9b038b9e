// Finding the program the device screen shows at a point or in front (see screen_target.h).
#include "tools/nvdevice/screen_target.h"

#include "platform/window/device_screen.h"

namespace nvdevice {

bool ProgramOnScreenAt(POINT at, std::string* program, std::string* error) {
  uint32_t pid = nvwin::ProgramAt(at);
  if (!pid) {
    *error = "no program's window lies at " + std::to_string(at.x) + ", " + std::to_string(at.y) +
             " of the screen";
    return false;
  }
  *program = std::to_string(pid);
  return true;
}

bool ProgramInFront(std::string* program, std::string* error) {
  uint32_t pid = nvwin::ProgramInFront();
  if (!pid) {
    *error = "no program shows a window on the screen";
    return false;
  }
  *program = std::to_string(pid);
  return true;
}

}  // namespace nvdevice
