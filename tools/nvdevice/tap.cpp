// nvdevice tap: a tap of the stylus at a point of a running program's screen, or of the device
// screen (the program whose window lies there).
#include <string>

#include "platform/kernel/kernel.h"
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"
#include "tools/nvdevice/screen_target.h"

namespace nvdevice {

namespace {

// "--hold MS" ahead of the other arguments: how long the stylus stays down (0: a tap).
bool TakeHold(int* argc, char*** argv, int* holdMs) {
  *holdMs = 0;
  if (*argc < 1 || std::string((*argv)[0]) != "--hold") return true;
  if (*argc < 2 || !ParseCoordinate((*argv)[1], holdMs) || *holdMs <= 0) return false;
  *argc -= 2;
  *argv += 2;
  return true;
}

}  // namespace

int Tap(int argc, char** argv) {
  int holdMs = 0;
  if (!TakeHold(&argc, &argv, &holdMs)) return Usage();
  // Without a program name the tap goes to the device screen.
  const bool onScreen = argc == 2;
  if (argc != 3 && !onScreen) return Usage();
  char** xy = onScreen ? argv : argv + 1;
  int x = 0;
  int y = 0;
  if (!ParseCoordinate(xy[0], &x) || !ParseCoordinate(xy[1], &y)) return Usage();
  const POINT at{x, y};
  std::string program = onScreen ? std::string() : argv[0];
  std::string error;
  if (onScreen && !ProgramOnScreenAt(at, &program, &error)) return Fail(error);
  if (holdMs == 0) return DriveProgram(program, {{InputStep::Tap, at}});
  // A hold is the stylus kept down for the time asked: the program sees the release only then.
  if (int failed = DriveProgram(program, {{InputStep::Down, at}})) return failed;
  Sleep(static_cast<DWORD>(holdMs));
  return DriveProgram(program, {{InputStep::Up, at}});
}

}  // namespace nvdevice
