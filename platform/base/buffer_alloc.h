// Buffers whose size comes from outside the program (a picture's size, a file read whole): the
// layer bounds such a size, but a bounded size may still not be had, and the caller then fails
// with ERROR_NOT_ENOUGH_MEMORY. A test reaches that failure through the fault set here (as the
// image library's save faults, nvimg/save_faults.h); without a fault the allocation is untouched.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace nvbase {

// While set, every later NewBuffer fails (a test's; off by default).
void SetBufferAllocationFault(bool fail);
[[nodiscard]] bool BufferAllocationFault();

// count elements, uninitialised; null when they cannot be had.
template <class T>
[[nodiscard]] std::unique_ptr<T[]> NewBuffer(size_t count) {
  if (BufferAllocationFault()) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace nvbase
