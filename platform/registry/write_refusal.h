// Why the storage refused the registry's last write. A failed write is ERROR_CANTWRITE whatever
// the cause, as the handheld's callers expect; a program that must tell its user what is wrong
// with the card (full, or read-only) asks here, on the thread of the write, before its next
// registry write (reads in between, such as the clock's, leave the answer alone).
#pragma once

namespace nvreg {

enum class WriteRefusal {
  kNone,      // the last call met no refusal of the storage (or it failed for another cause)
  kFull,      // the disk is full
  kReadOnly,  // the store's file cannot be written
};

// What the statements of this thread's last registry write met (for a group: its writes and its
// commit).
[[nodiscard]] WriteRefusal LastWriteRefusal();

}  // namespace nvreg
