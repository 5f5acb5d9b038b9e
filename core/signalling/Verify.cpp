// What a failed NV_VERIFY does: one line on stderr, then the program ends.
#include "core/signalling/Verify.h"

#include <cstdio>
#include <cstdlib>

void NvVerifyFailed(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: NV_VERIFY(%s) failed\n", file, line, expression);
  std::fflush(stderr);
  std::abort();
}
