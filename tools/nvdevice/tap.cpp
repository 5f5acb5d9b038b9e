// nvdevice tap: a tap of the stylus at a point of a running program's screen, or of the device
// screen (the program whose window lies there).
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"
#include "tools/nvdevice/screen_target.h"

namespace nvdevice {

int Tap(int argc, char** argv) {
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
  return DriveProgram(program, {{InputStep::Down, at}, {InputStep::Up, at}});
}

}  // namespace nvdevice
