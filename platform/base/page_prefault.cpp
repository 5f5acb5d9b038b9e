// MADV_POPULATE_WRITE faults the pages in as a write would, without writing: a page already
// present stays as it is, so a block cut from memory the heap had used before costs only the walk
// of its page tables. Only whole pages are asked for; the ones at the block's ends may hold other
// blocks, which their own writes fault in.
#include "platform/base/page_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/heap_tuning.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace nvbase {

bool PrefaultPages(void* block, size_t bytes) {
  if (!block || bytes < kPrefaultFromBytes) return false;
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= first) return false;
  return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

bool PrefaultHeap(size_t bytes) {
  // Blocks below the heap's own-mapping size come from the top of the heap, and once freed join
  // it again and stay: the next allocations are cut from the pages made present. With the C
  // library's own thresholds the frees would give the pages straight back.
  if (!TuneHeap()) return false;
  constexpr size_t kPiece = 2u * 1024 * 1024;
  std::vector<void*> pieces;
  bool done = false;
  // Past the free top the heap keeps, the last free would give it all back.
  const size_t kept = kHeapKeepFreeBytes - kPiece;
  for (size_t left = bytes < kept ? bytes : kept; left >= kPrefaultFromBytes;) {
    const size_t piece = left < kPiece ? left : kPiece;
    void* block = malloc(piece);
    if (!block) break;
    pieces.push_back(block);
    done = PrefaultPages(block, piece) || done;
    left -= piece;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) free(*it);
  return done;
}

}  // namespace nvbase
