// The test-only fault of the buffers sized from outside.
#include "platform/base/buffer_alloc.h"

#include <atomic>

namespace nvbase {
namespace {

std::atomic<bool> g_fault{false};

}  // namespace

void SetBufferAllocationFault(bool fail) { g_fault.store(fail); }

bool BufferAllocationFault() { return g_fault.load(); }

}  // namespace nvbase
