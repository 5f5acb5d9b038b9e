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

// The file name of the program a running process runs ("Skytune.exe"); empty when unknown.
std::string ProgramName(DWORD pid);

// What came of a request: the number the program answered (0 when it did not), or that the
// program ended before it answered: a key that answers a program's last question ends it, and
// the key was taken all the same.
struct ProgramAnswer {
  uint32_t id = 0;
  bool ended = false;
};

// How long the tool waits for a program to answer a request (a screenshot, a tap, a key) before
// it says the program did not answer: a guard against a program that hangs, long enough for one
// that is only slow, as on a machine busy with builds and tests beside it (a program making its
// screen there went past ten seconds).
inline constexpr DWORD kAnswerGuardMs = 60000;

// Posts the registered message NAME with a fresh request number and lParam to the windows (of one
// program) and waits up to timeoutMs for the program to set the named event "NAME <number>", or
// to end. A request that got no answer has the reason in *error.
ProgramAnswer AskProgram(const std::vector<HWND>& windows, const char16_t* name, LPARAM lParam,
                         DWORD timeoutMs, std::string* error);

}  // namespace nvdevice
