// The device screen as a target of the device tool: tap, drag and key without a program name go
// to the program the screen shows there (the window under the stylus, or the program in front).
#pragma once

#include <string>

#include "platform/base/types.h"

namespace nvdevice {

// The process id (as text) of the program whose window lies under the point; false with the
// reason in *error when none does.
bool ProgramOnScreenAt(POINT at, std::string* program, std::string* error);
// The process id (as text) of the program in front; false with the reason when none shows.
bool ProgramInFront(std::string* program, std::string* error);

}  // namespace nvdevice
