// Finding a running program of the device by name or process id, and asking it something over
// its top-level windows: how screenshot and the tap/key driver reach a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace nvdevice {

// The top-level windows of the one running program PROGRAM (its file name, ".exe" may be left
// out, or its process id). False with the reason in *error.
bool FindProgramWindows(const std::string& program, std::vector<HWND>* windows, std::string* error);

// Posts the registered message NAME with a fresh request number and lParam to the windows and
// waits up to timeoutMs for the program to set the named event "NAME <number>". Returns the
// number, 0 with the reason in *error.
uint32_t AskProgram(const std::vector<HWND>& windows, const char16_t* name, LPARAM lParam,
                    DWORD timeoutMs, std::string* error);

}  // namespace nvdevice
