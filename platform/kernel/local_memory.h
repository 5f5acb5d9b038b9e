// Local memory blocks: the clipboard takes text in such a block and hands one back, so the
// suite allocates them by the handheld's calls. A block's handle is its address (fixed memory).
#pragma once

#include "platform/base/types.h"

typedef HANDLE HLOCAL;

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had; movable blocks are not offered.
HLOCAL LocalAlloc(UINT uFlags, size_t uBytes);
// Null on success, as on the handheld; the handle itself for a block it does not know.
HLOCAL LocalFree(HLOCAL hMem);
// The size asked for at allocation; 0 for null.
size_t LocalSize(HLOCAL hMem);
