// Driving a running program with stylus and key events (see input_request.h). The program's
// default window procedure takes each event, routes it as the touch screen or keypad would, and
// sets the named event "NvDevice Input <number>" once the thread that got it is idle.
#include "tools/nvdevice/input_request.h"

#include <cstdlib>

#include "tools/nvdevice/common.h"
#include "tools/nvdevice/program_windows.h"

namespace nvdevice {

bool ParseCoordinate(const char* text, int* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end || v < -32768 || v > 32767) return false;
  *value = static_cast<int>(v);
  return true;
}

int DriveProgram(const std::string& program, const std::vector<std::pair<InputStep, POINT>>& steps) {
  std::vector<HWND> targets;
  std::string error;
  if (!FindProgramWindows(program, &targets, &error)) return Fail(error);
  for (const auto& [step, at] : steps) {
    uint64_t packed = (static_cast<uint64_t>(step) << 32) |
                      (static_cast<uint64_t>(static_cast<uint16_t>(at.x)) << 16) |
                      static_cast<uint16_t>(at.y);
    if (!AskProgram(targets, u"NvDevice Input", static_cast<LPARAM>(packed), 10000, &error)) {
      return Fail(program + ": " + error + " (input)");
    }
  }
  return 0;
}

}  // namespace nvdevice
