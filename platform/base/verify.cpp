// What a failed NV_VERIFY of the platform layer does: one line on stderr, then the program ends.
#include "platform/base/verify.h"

#include <cstdio>
#include <cstdlib>

namespace nvbase {

void VerifyFailed(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: NV_VERIFY(%s) failed\n", file, line, expression);
  std::fflush(stderr);
  std::abort();
}

}  // namespace nvbase
