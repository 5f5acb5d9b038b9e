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
  DWORD pid = 0;
  GetWindowThreadProcessId(targets.front(), &pid);
  for (size_t i = 0; i < steps.size(); ++i) {
    // A step may open or close windows (a key that ends a message box, a tap on Close): each
    // step goes to the windows the program has then. A program left without any has taken the
    // input that closed them, so the rest of the gesture has nobody to go to.
    if (i > 0) {
      targets.clear();
      std::string gone;
      if (!FindProgramWindows(std::to_string(pid), &targets, &gone)) return 0;
    }
    const auto& [step, at] = steps[i];
    uint64_t packed = (static_cast<uint64_t>(step) << 32) |
                      (static_cast<uint64_t>(static_cast<uint16_t>(at.x)) << 16) |
                      static_cast<uint16_t>(at.y);
    const ProgramAnswer answer =
        AskProgram(targets, u"NvDevice Input", static_cast<LPARAM>(packed), kAnswerGuardMs, &error);
    // A key that answered the program's last question, or a tap on its Close, ended it: taken.
    if (answer.ended) return 0;
    if (!answer.id) return Fail(program + ": " + error + " (input)");
  }
  return 0;
}

}  // namespace nvdevice
