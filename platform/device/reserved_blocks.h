// Files that programs share through mappings (a program's message spool, its published screen,
// the change counters) must own their storage before they are mapped: a file merely sized is
// sparse, and the first write into a page that the full card cannot give ends the program by a
// bus error, where a write call would have failed with a code. The same full card, or a device
// folder made read-only, is told at once and the same way by every program that meets it.
#pragma once

#include <cstdint>

namespace nvdev {

// Gives the open file fd at least size bytes of storage of its own, from its start: 0 on
// success, else the host's error number (ENOSPC on a full card). The file's contents stay.
[[nodiscard]] int ReserveFileBlocks(int fd, uint64_t size);

// Exit codes of a program that cannot start on its device: the handheld's own numbers for a
// full disk and a write-protected one.
constexpr int kExitStorageFull = 112;     // ERROR_DISK_FULL
constexpr int kExitStorageReadOnly = 19;  // ERROR_WRITE_PROTECT

// Whether a host error number says that the device's storage refuses to keep anything more:
// it is full, over its quota, or mounted read-only.
[[nodiscard]] bool IsStorageRefusal(int error);

// Ends the program because the device's storage refused what it must keep to run (error, as
// ReserveFileBlocks or a failed open gave it; what names the file in words): one line on
// stderr, which `nvdevice run` passes on, then the exit code above for the error.
[[noreturn]] void ExitForStorage(int error, const char* what);

}  // namespace nvdev
