// nvdevice tap: a tap of the stylus at a point of a running program's screen.
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"

namespace nvdevice {

int Tap(int argc, char** argv) {
  POINT at{};
  int x = 0;
  int y = 0;
  if (argc != 3 || !ParseCoordinate(argv[1], &x) || !ParseCoordinate(argv[2], &y)) return Usage();
  at = POINT{x, y};
  return DriveProgram(argv[0], {{InputStep::Down, at}, {InputStep::Up, at}});
}

}  // namespace nvdevice
