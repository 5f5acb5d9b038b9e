// Memory a program is about to write (a block it will fill whole, or the heap a load is about to
// fill) made present in one call to the kernel, instead of one page fault per page as the writes
// reach it. Each first touch of a page traps into the kernel; on a virtual machine a trap costs
// about 10 µs, and a program's first load of many locations touches thousands of pages.
#pragma once

#include <cstddef>

namespace nvbase {

// Below this a block is left to fault page by page: the call would cost about what it saves.
constexpr size_t kPrefaultFromBytes = 8u * 1024;

// The pages lying wholly inside [block, block + bytes) made present and writable, their contents
// unchanged. False when nothing was done: a null or small block, or a kernel without the request
// (before Linux 5.14); the pages then fault in as they are written, as any memory's do.
bool PrefaultPages(void* block, size_t bytes);

// The heap is about to be filled in many small blocks (the registry's cache as a program's first
// load reads the store): the next `bytes` of its free memory made present at once, up to what the
// heap keeps free (heap_tuning.h, whose thresholds this applies). Called again before the blocks
// reach past them, it finds those pages present and costs little. False when nothing was done.
bool PrefaultHeap(size_t bytes);

}  // namespace nvbase
