// Stop and abort flags: a byte that one thread sets and other threads poll while they work.
// Every read and write of such a flag goes through these two, so that the polling threads are
// sure to see the write.
#pragma once

#include <atomic>

#include "platform/base/types.h"

inline bool IsFlagSet(const volatile BYTE* flag) {
  return flag && std::atomic_ref<BYTE>(*const_cast<BYTE*>(flag)).load() != 0;
}

inline void SetFlag(volatile BYTE* flag, bool on) {
  if (flag) std::atomic_ref<BYTE>(*const_cast<BYTE*>(flag)).store(on ? 1 : 0);
}
