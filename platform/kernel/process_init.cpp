#include "platform/kernel/process_init.h"

namespace nvk {

// Placeholder until the process area records the command line.
void InitProcess(int, char**) {}

}  // namespace nvk
