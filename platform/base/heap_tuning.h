// The C library's heap settings every program of the device runs with, set once at start-up.
//
// The updater runs each download on a thread of its own and frees the page on the calling
// thread; with the C library's defaults each such free shrinks the worker's heap again (and a
// large block goes back to the system at once), and every shrink makes the kernel flush the
// address translations of all the program's other threads. Fixed thresholds keep freed memory
// for the next thread instead, bounded well below a program's working size.
#pragma once

#include <cstddef>

namespace nvbase {

// Blocks this large and larger come from the system on their own and go back when freed.
constexpr size_t kHeapOwnMappingBytes = 4u * 1024 * 1024;
// Free memory at the top of a heap is given back only past this much.
constexpr size_t kHeapKeepFreeBytes = 8u * 1024 * 1024;

// Applies the two thresholds; false when the C library refused one (the program then runs with
// its defaults, only slower).
[[nodiscard]] bool TuneHeap();

}  // namespace nvbase
