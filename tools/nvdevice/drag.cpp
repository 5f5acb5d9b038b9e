// nvdevice drag: the stylus put down at one point, moved to another and lifted there.
#include "tools/nvdevice/commands.h"
#include "tools/nvdevice/common.h"
#include "tools/nvdevice/input_request.h"

namespace nvdevice {

int Drag(int argc, char** argv) {
  int v[4] = {};
  if (argc != 5) return Usage();
  for (int i = 0; i < 4; ++i) {
    if (!ParseCoordinate(argv[i + 1], &v[i])) return Usage();
  }
  POINT from{v[0], v[1]};
  POINT to{v[2], v[3]};
  // A halfway move as well, as a real stroke passes through the points between.
  POINT half{(from.x + to.x) / 2, (from.y + to.y) / 2};
  return DriveProgram(argv[0], {{InputStep::Down, from},
                                {InputStep::Move, half},
                                {InputStep::Move, to},
                                {InputStep::Up, to}});
}

}  // namespace nvdevice
