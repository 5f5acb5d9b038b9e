// nvdevice drag: the stylus put down at one point, moved to another and lifted there, in a
// running program or on the device screen (the program whose window lies where it goes down).
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"
#include "tools/nvdevice/screen_target.h"

namespace nvdevice {

int Drag(int argc, char** argv) {
  const bool onScreen = argc == 4;
  if (argc != 5 && !onScreen) return Usage();
  char** points = onScreen ? argv : argv + 1;
  int v[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!ParseCoordinate(points[i], &v[i])) return Usage();
  }
  POINT from{v[0], v[1]};
  POINT to{v[2], v[3]};
  std::string program = onScreen ? std::string() : argv[0];
  std::string error;
  if (onScreen && !ProgramOnScreenAt(from, &program, &error)) return Fail(error);
  // A halfway move as well, as a real stroke passes through the points between.
  POINT half{(from.x + to.x) / 2, (from.y + to.y) / 2};
  return DriveProgram(program, {{InputStep::Down, from},
                                {InputStep::Move, half},
                                {InputStep::Move, to},
                                {InputStep::Up, to}});
}

}  // namespace nvdevice
