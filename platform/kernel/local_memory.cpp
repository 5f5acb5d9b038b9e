// Local memory blocks carry their size in front of the caller's bytes, so that LocalSize and the
// clipboard can tell how much a block holds without trusting a terminator.
#include "platform/kernel/local_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct alignas(std::max_align_t) BlockHead {
  size_t size;
  size_t check;  // size ^ kMagic while the block is live
};
constexpr size_t kMagic = 0x4E564C4D454D3031ull;

BlockHead* HeadOf(HLOCAL h) { return static_cast<BlockHead*>(h) - 1; }

}  // namespace

HLOCAL LocalAlloc(UINT uFlags, size_t uBytes) {
  if (uBytes > ((size_t)1 << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + uBytes));
  if (!head) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  head->size = uBytes;
  head->check = uBytes ^ kMagic;
  if (uFlags & LMEM_ZEROINIT) std::memset(head + 1, 0, uBytes);
  return head + 1;
}

HLOCAL LocalFree(HLOCAL hMem) {
  if (!hMem) return nullptr;
  BlockHead* head = HeadOf(hMem);
  if (head->check != (head->size ^ kMagic)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  head->check = 0;
  std::free(head);
  return nullptr;
}

size_t LocalSize(HLOCAL hMem) { return hMem ? HeadOf(hMem)->size : 0; }
