// The steps the tap/key driver hands a program: one stylus or key event each, answered once the
// program has handled it and is idle again.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

namespace nvdevice {

// Tap is down and up at once, as the stylus taps: a program looking for a hold finds the release.
enum class InputStep : uint8_t { Down = 1, Move = 2, Up = 3, KeyDown = 4, KeyUp = 5, Tap = 6 };

// Runs the steps in order against PROGRAM, each waiting for the program to be idle; 0 or the
// exit code of a failure (with the reason printed).
int DriveProgram(const std::string& program, const std::vector<std::pair<InputStep, POINT>>& steps);

// A screen coordinate argument; false when it is not a whole number of the screen's range.
bool ParseCoordinate(const char* text, int* value);

}  // namespace nvdevice
