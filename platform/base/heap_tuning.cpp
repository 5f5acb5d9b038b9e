// Sets the heap thresholds of heap_tuning.h through mallopt. Setting them also ends the C
// library's own adjustment of the thresholds, which would otherwise move them with every large
// free and bring the trimming back.
#include "platform/base/heap_tuning.h"

#include <malloc.h>

namespace nvbase {

bool TuneHeap() {
  const bool mapping = mallopt(M_MMAP_THRESHOLD, (int)kHeapOwnMappingBytes) == 1;
  const bool trim = mallopt(M_TRIM_THRESHOLD, (int)kHeapKeepFreeBytes) == 1;
  return mapping && trim;
}

}  // namespace nvbase
